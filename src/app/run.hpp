#pragma once
// The windowed application's entry: assembles it and runs its event loop on
// the calling thread, which becomes the main thread. It does not return: the
// process ends from the exit handling with the status it settled on.
//
// The window opens where there is a display; without one, or with
// VIRAKO_PENNWICK_BACKEND=loopback, the same interface is served on loopback
// and the address is printed ("Serving at http://127.0.0.1:<port>/#token=…").
// A second launch hands its command line to the running instance and ends
// with status 0. SIGINT and SIGTERM raise the same exit request as the window
// manager.

#include <optional>
#include <string>
#include <vector>

namespace vp::app {

struct RunOptions {
  // The process's arguments, the program first.
  std::vector<std::string> arguments;
  // A project folder given on the command line, handed to the interface.
  std::optional<std::string> startup_path;
  // Lets WebKitWebDriver drive the main window.
  bool automation = false;
};

[[noreturn]] void run(const RunOptions& options);

}  // namespace vp::app
