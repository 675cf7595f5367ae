#include "app/run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "app/application.hpp"
#include "app/context_thread.hpp"
#include "app/fatal.hpp"
#include "app/hooks/exit_sequence.hpp"
#include "app/main_queue.hpp"
#include "lifecycle/exit_services.hpp"
#include "platform/heap_memory.hpp"
#include "platform/known_folders.hpp"
#include "shell/webview/loopback_host.hpp"
#include "shell/webview/page_dialogs.hpp"
#include "shell/webview/single_instance.hpp"
#include "shell/webview/window_host.hpp"

namespace vp::app {

namespace {

bool display_available() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

bool loopback_wanted() {
  const char* wanted = std::getenv("VIRAKO_PENNWICK_BACKEND");
  return (wanted != nullptr && std::string_view(wanted) == "loopback") || !display_available();
}

// SIGINT and SIGTERM run the same exit as closing the window: the page is
// asked to save before anything stops, so a signal loses no typed text. A
// second one while the exit runs waits for it like any other. The handler only writes the signal to
// a pipe, which a thread of its own reads.
int signal_pipe[2] = {-1, -1};

extern "C" void note_exit_signal(int received) {
  const unsigned char byte = static_cast<unsigned char>(received);
  [[maybe_unused]] const auto written = ::write(signal_pipe[1], &byte, 1);
}

// `page_attached` tells whether a page listens at the moment; empty: one
// always does (the window's own).
void forward_exit_signals(Application& application, std::function<bool()> page_attached = {}) {
  if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return;
  std::thread([&application, page_attached = std::move(page_attached)] {
    unsigned char byte = 0;
    for (;;) {
      const auto got = ::read(signal_pipe[0], &byte, 1);
      if (got == 1) {
        if (auto services = application.exit_services()) {
          if (page_attached && !page_attached()) {
            (void)hooks::begin_exit_without_page(*services);
          } else {
            (void)hooks::cmd_begin_app_exit(*services);
          }
        } else {
          application.app()->request_exit(0);
        }
      }
      if (got == 0 || (got < 0 && errno != EINTR)) return;
    }
  }).detach();
  struct sigaction action {};
  action.sa_handler = &note_exit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// The loop has ended. Ending it any other way than through the exit handling
// (the last window destroyed) still releases what the orderly shutdown holds.
[[noreturn]] void finish(Application& application,
                         std::unique_ptr<shell::webview::SingleInstance>& instance, int code,
                         const RunOptions& options) {
  // The window is gone: a launch from now on must open its own.
  instance->refuse_launches();
  if (auto services = application.exit_services(); services && !services->exit->released()) {
    // The process ends with _Exit: an automatic export still writing would be cut off.
    if (services->await_exports) services->await_exports();
    (void)lifecycle::graceful_shutdown_within(*services, lifecycle::kShutdownLimit);
    if (services->flush_logs) services->flush_logs();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  instance.reset();
  if (application.app()->restart_requested() && !options.arguments.empty()) {
    std::vector<char*> argv;
    for (const auto& argument : options.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
  }
  std::_Exit(code);
}

// The page's own chooser and questions, which the page draws on the event
// "dialog-chooser-request".
std::shared_ptr<shell::webview::PageDialogs> page_dialogs(shell::webview::WebShell& shell) {
  return std::make_shared<shell::webview::PageDialogs>(
      [&shell](std::string_view label, const Json& payload) {
        shell.emit_to(label, "dialog-chooser-request", payload);
      },
      []() -> std::optional<std::filesystem::path> {
        auto home = platform::home_dir();
        return home ? std::optional(*home) : std::nullopt;
      });
}

// A window driven by WebKitWebDriver cannot reach a native file chooser, which
// lies outside the page: its file dialogs are the page's own chooser, as on
// loopback, and only a run started with --automation gets them. Questions and
// messages stay native.
class AutomationDialogs final : public shell::webview::DialogBackend {
 public:
  AutomationDialogs(std::shared_ptr<shell::webview::DialogBackend> native,
                    std::shared_ptr<shell::webview::PageDialogs> page)
      : native_(std::move(native)), page_(std::move(page)) {}

  void show(shell::webview::DialogRequest request, shell::webview::DialogDone done) override {
    const bool file = request.kind == shell::webview::DialogKind::Open ||
                      request.kind == shell::webview::DialogKind::Save;
    (file ? *page_ : *native_).show(std::move(request), std::move(done));
  }
  std::optional<Result<Json>> serve_command(const shell::webview::ServiceCall& call) override {
    if (auto served = page_->serve_command(call)) return served;
    return native_->serve_command(call);
  }

 private:
  std::shared_ptr<shell::webview::DialogBackend> native_;
  std::shared_ptr<shell::webview::PageDialogs> page_;
};

[[noreturn]] void serve_loopback(shell::webview::WebShell& shell, Application& application,
                                 std::unique_ptr<shell::webview::SingleInstance>& instance,
                                 const RunOptions& options) {
  shell::webview::MemoryWindows windows(shell.config());
  // A browser shows no native dialog: the page's own chooser answers them.
  application.register_services(windows, page_dialogs(shell),
                                [](const std::string&) -> Status { return {}; });
  windows.set_window_event_handler([&](const shell::webview::WindowEvent& event) {
    return application.window_event(event, windows);
  });
  MainQueue loop;
  application.app()->set_backend({[&loop](std::function<void()> fn) { loop.post(std::move(fn)); },
                                  [&loop](int code) { loop.quit(code); },
                                  {}});
  if (auto ready = application.on_ready(windows); !ready) fatal("set-up failed: " + ready.error());
  auto server = shell::webview::load_loopback_host(shell::webview::loopback_module_bytes(), shell);
  if (!server) fatal("building the application failed: " + server.error());
  if (auto started = (*server)->start(); !started) fatal(started.error());
  windows.set_window_address([host = server->get()](const shell::webview::WindowConfig&) {
    return host->debugger_address();
  });
  // Whoever reads the address may signal at once: the exit handling is in
  // place before it is printed.
  forward_exit_signals(application, [host = server->get()] { return host->page_attached(); });
  std::printf("Serving at %s\n", (*server)->address().c_str());
  std::fflush(stdout);
  const int code = loop.run();
  finish(application, instance, code, options);
}

[[noreturn]] void open_window(shell::webview::WebShell& shell, Application& application,
                              std::unique_ptr<shell::webview::SingleInstance>& instance,
                              const RunOptions& options) {
  auto loaded = shell::webview::load_window_host(shell::webview::window_module_bytes(), shell,
                                                 {.automation = options.automation});
  if (!loaded) fatal("building the application failed: " + loaded.error());
  shell::webview::WindowHost& host = **loaded;
  std::string program = options.arguments.empty() ? "virako-pennwick" : options.arguments[0];
  char* gtk_argv_storage[] = {program.data(), nullptr};
  int gtk_argc = 1;
  char** gtk_argv = gtk_argv_storage;
  if (auto ready = host.init(gtk_argc, gtk_argv); !ready) {
    fatal("building the application failed: " + ready.error());
  }
  std::shared_ptr<shell::webview::DialogBackend> dialogs = host.dialogs();
  if (options.automation) {
    dialogs = std::make_shared<AutomationDialogs>(std::move(dialogs), page_dialogs(shell));
  }
  application.register_services(host.windows(), dialogs, host.launcher());
  host.set_window_event_handler([&](const shell::webview::WindowEvent& event) {
    return application.window_event(event, host.windows());
  });
  application.attach_menu(host.menus());
  application.app()->set_backend({[&host](std::function<void()> fn) { host.post(std::move(fn)); },
                                  [&host](int code) { host.quit(code); },
                                  [&host] { host.clear_browsing_data(); }});
  if (auto ready = application.on_ready(host.windows()); !ready) {
    fatal("set-up failed: " + ready.error());
  }
  forward_exit_signals(application);
  const int code = host.run();
  finish(application, instance, code, options);
}

}  // namespace

void run(const RunOptions& options) {
  platform::limit_heap_arenas();  // before any thread starts
  auto machines = workflow::create_fsm_manager();
  auto context = create_context_on_thread(&generate_context);
  if (!context) context_creation_failed(context.error());

  shell::webview::WebShell shell(std::move(context->config), std::move(context->permissions),
                                 *context->assets);
  Application application(shell, std::move(machines), options.startup_path);

  // A second launch hands its command line to this one and ends before any
  // window exists.
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  auto socket = shell::webview::single_instance_socket(shell.config().identifier);
  if (!socket) fatal("building the application failed: " + socket.error());
  auto instance = shell::webview::SingleInstance::acquire(
      *socket, options.arguments, cwd,
      [&application](std::vector<std::string> arguments, std::string working_directory) {
        return application.second_instance(std::move(arguments), working_directory);
      });
  if (!instance) fatal("building the application failed: " + instance.error());
  if (*instance == nullptr) {
    std::fflush(stdout);
    std::_Exit(0);
  }

  if (loopback_wanted()) serve_loopback(shell, application, *instance, options);
  open_window(shell, application, *instance, options);
}

}  // namespace vp::app
