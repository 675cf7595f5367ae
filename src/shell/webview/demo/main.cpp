// The web-view shell on its own, with a few stand-in commands in place of the
// program's dispatcher: what the shell's end-to-end tests and benchmarks run,
// and a way to look at the interface before the application is assembled.
//
//   virako-pennwick-shell-demo [--backend window|loopback] [--automation]
//                              [--scripted-dialogs] [PATH]
//
// Without --backend it opens the window where there is a display and
// VIRAKO_PENNWICK_BACKEND is not "loopback"; otherwise it serves on loopback,
// prints "Serving at <address>" and runs until it is interrupted or
// terminated. --automation lets WebKitWebDriver drive the window;
// --scripted-dialogs answers the window's dialogs from the queue the
// demo_queue_dialog command fills, as the loopback backend always does.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/known_folders.hpp"
#include "shell/webview/builtin_services.hpp"
#include "shell/webview/demo_commands.hpp"
#include "shell/webview/embedded_config.hpp"
#include "shell/webview/fs_service.hpp"
#include "shell/webview/gtk/gtk_backend.hpp"
#include "shell/webview/loopback/loopback_server.hpp"
#include "shell/webview/path_service.hpp"
#include "shell/webview/single_instance.hpp"
#include "shell/webview/store_service.hpp"
#include "shell/webview/updater/updater_service.hpp"
#include "shell/webview/window_service.hpp"

namespace {

using namespace vp::shell::webview;
using vp::Json;

int usage() {
  std::fputs(
      "usage: virako-pennwick-shell-demo [--backend window|loopback] [--automation]\n"
      "                                  [--scripted-dialogs] [PATH]\n",
      stderr);
  return 2;
}

// Registers the window services over a backend, with the close handling: the
// main window's close becomes an event; the page finishes and destroys it.
template <typename Backend>
void serve_windows(WebShell& shell, Backend& backend) {
  register_window_service(shell, backend);
  const std::filesystem::path state_file = shell.path_places().app_data / kWindowStateFile;
  register_window_state_service(shell, backend, state_file);
  backend.set_window_event_handler([&shell, &backend, state_file](const WindowEvent& event) {
    if (event.kind != WindowEventKind::CloseRequested || event.label != "main") return false;
    // Where the window was is kept before anything else can end the process.
    (void)save_window_state(state_file, event.label, backend.geometry(event.label));
    shell.emit_to("main", "app-exit-requested", Json());
    return true;
  });
}

int serve_loopback(WebShell& shell, std::shared_ptr<ScriptedDialogs> dialogs) {
  // The signals are taken from every thread before any starts, then awaited.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  MemoryWindows windows(shell.config());
  serve_windows(shell, windows);
  register_dialog_service(shell, dialogs);
  LoopbackServer server(shell);
  if (auto started = server.start(); !started) {
    std::fprintf(stderr, "virako-pennwick: %s\n", started.error().c_str());
    return 1;
  }
  std::printf("Serving at %s\n", server.address().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  server.stop();
  return 0;
}

bool display_available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

int open_window(WebShell& shell, int& argc, char**& argv, bool automation,
                std::shared_ptr<ScriptedDialogs> scripted) {
  GtkBackend backend(shell, {.automation = automation});
  if (auto ready = backend.init(argc, argv); !ready) {
    std::fprintf(stderr, "virako-pennwick: %s\n", ready.error().c_str());
    return 1;
  }
  serve_windows(shell, backend);
  if (scripted) {
    register_dialog_service(shell, scripted);
  } else {
    register_dialog_service(shell, gtk_dialogs(backend));
  }
  return backend.run();
}

}  // namespace

int main(int argc, char** argv) {
  const char* wanted = std::getenv("VIRAKO_PENNWICK_BACKEND");
  std::string_view backend =
      (wanted != nullptr && std::string_view(wanted) == "loopback") || !display_available()
          ? "loopback"
          : "window";
  bool automation = false;
  bool scripted_dialogs = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--backend" && i + 1 < argc) {
      backend = argv[++i];
    } else if (arg == "--automation") {
      automation = true;
    } else if (arg == "--scripted-dialogs") {
      scripted_dialogs = true;
    } else if (!arg.starts_with("-")) {
      // A project path, as the program takes one: it matters only when it is
      // handed to a running instance.
    } else {
      return usage();
    }
  }
  auto config = embedded_app_config();
  auto permissions = embedded_permissions();
  if (!config || !permissions) {
    std::fprintf(stderr, "virako-pennwick: %s\n",
                 (!config ? config.error() : permissions.error()).c_str());
    return 1;
  }
  // The page shows its shell demonstration rather than the application,
  // whose commands this program does not have.
  for (auto& window : config->windows) {
    if (window.label == "main") window.url += "?window=shell-demo";
  }
  WebShell shell(std::move(*config), std::move(*permissions), embedded_ui());
  // A second launch hands its command line to the running one and ends.
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  auto socket = single_instance_socket(shell.config().identifier);
  if (!socket) {
    std::fprintf(stderr, "virako-pennwick: %s\n", socket.error().c_str());
    return 1;
  }
  auto instance =
      SingleInstance::acquire(*socket, std::vector<std::string>(argv, argv + argc), cwd,
                              [&shell](std::vector<std::string> arguments, std::string) {
                                shell.emit("single-instance", Json(arguments));
                                return true;
                              });
  if (!instance) {
    std::fprintf(stderr, "virako-pennwick: %s\n", instance.error().c_str());
    return 1;
  }
  if (*instance == nullptr) return 0;
  if (auto data = vp::platform::app_data_dir()) shell.set_app_data_dir(*data);
  register_app_service(shell);
  register_event_service(shell);
  register_store_service(shell, std::make_shared<KeyValueStores>(shell.path_places().app_data));
  register_os_service(shell);
  register_opener_service(shell, desktop_launcher());
  register_path_service(shell);
  register_fs_service(shell);
  {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    register_updater_service(
        shell, {updater_settings(shell.config()), shell.path_places().app_data / "updates", self});
  }
  auto dialogs =
      backend == "loopback" || scripted_dialogs ? std::make_shared<ScriptedDialogs>() : nullptr;
  install_demo_commands(shell, dialogs);
  if (backend == "loopback") return serve_loopback(shell, dialogs);
  if (backend == "window") return open_window(shell, argc, argv, automation, dialogs);
  return usage();
}
