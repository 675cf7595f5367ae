// The entry point: record the start time, then either run one command-line
// tool or start the windowed application.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "app/run.hpp"
#include "cli/cli_main.hpp"
#include "cli/process_args.hpp"
#include "platform/program_start.hpp"

int main(int argc, char** argv) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) {
    std::fputs("Time went backwards\n", stderr);
    return 1;
  }
  vp::platform::set_program_start_ms(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count()));

#ifndef _WIN32
  // A closed standard handle would be handed out again by the next open():
  // results meant for the caller could then land in a project file. Filling
  // the gaps with /dev/null makes whatever is written there vanish instead.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int null_fd = ::open("/dev/null", O_RDWR);
      if (null_fd >= 0 && null_fd != fd) {
        ::dup2(null_fd, fd);
        ::close(null_fd);
      }
    }
  }
#endif

#ifdef SIGPIPE
  // A reader that went away (`| head`) must not kill a tool half-way through a
  // write to a project; what cannot be printed is dropped.
  std::signal(SIGPIPE, SIG_IGN);
#endif

  vp::cli::remember_process_arguments(argc, argv);
  std::vector<std::string> arguments = vp::cli::process_arguments();
  // WebKitWebDriver starts the program with this word; it only lets a driver
  // take the window and is no part of the command line proper.
  bool automation = false;
  std::erase_if(arguments, [&](const std::string& word) {
    return word == "--automation" && (automation = true);
  });
  return vp::cli::run_program(arguments, std::cout, std::cerr, [&](const vp::cli::Cli& cli) -> int {
    vp::app::run({.arguments = vp::cli::process_arguments(),
                  .startup_path = cli.path,
                  .automation = automation});
  });
}
