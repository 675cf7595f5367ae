// The web-view shell on its own, with a few stand-in commands in place of the
// program's dispatcher: what the shell's end-to-end tests and benchmarks run,
// and a way to look at the interface before the application is assembled.
//
//   virako-pennwick-shell-demo [--backend loopback]
//
// It serves on loopback, prints "Serving at <address>" and runs until it is
// interrupted or terminated.

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/known_folders.hpp"
#include "shell/webview/builtin_services.hpp"
#include "shell/webview/demo_commands.hpp"
#include "shell/webview/embedded_config.hpp"
#include "shell/webview/loopback/loopback_server.hpp"

namespace {

using namespace vp::shell::webview;

int usage() {
  std::fputs("usage: virako-pennwick-shell-demo [--backend loopback]\n", stderr);
  return 2;
}

int serve_loopback(WebShell& shell) {
  // The signals are taken from every thread before any starts, then awaited.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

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

}  // namespace

int main(int argc, char** argv) {
  std::string_view backend = "loopback";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--backend" && i + 1 < argc) {
      backend = argv[++i];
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
  WebShell shell(std::move(*config), std::move(*permissions), embedded_ui());
  if (auto data = vp::platform::app_data_dir()) shell.set_app_data_dir(*data);
  register_app_service(shell);
  register_event_service(shell);
  install_demo_commands(shell);
  if (backend == "loopback") return serve_loopback(shell);
  return usage();
}
