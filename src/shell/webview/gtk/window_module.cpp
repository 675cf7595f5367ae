// The entry point of the window module: the GTK backend behind the program's
// WindowHost interface.

#include <memory>
#include <utility>

#include "shell/webview/gtk/gtk_backend.hpp"
#include "shell/webview/window_host.hpp"

namespace vp::shell::webview {
namespace {

// Adapts one GtkBackend, held by value, to the WindowHost interface: the same object runs the main
// loop and serves as both the window and the menu backend.
class GtkWindowHost final : public WindowHost {
 public:
  GtkWindowHost(WebShell& shell, const WindowHostOptions& options)
      : backend_(shell, {.automation = options.automation}) {}

  Status init(int& argc, char**& argv) override { return backend_.init(argc, argv); }
  int run() override { return backend_.run(); }
  void quit(int code) override { backend_.quit(code); }
  void post(std::function<void()> fn) override { GtkBackend::post(std::move(fn)); }
  void set_window_event_handler(WindowEventHandler handler) override {
    backend_.set_window_event_handler(std::move(handler));
  }
  void clear_browsing_data() override { backend_.clear_browsing_data(); }
  // This reference and the one from menus() point into backend_, so neither may be used after the
  // host is destroyed.
  WindowBackend& windows() override { return backend_; }
  MenuBackend& menus() override { return backend_; }
  std::shared_ptr<DialogBackend> dialogs() override { return gtk_dialogs(backend_); }
  Launcher launcher() override { return desktop_launcher(); }

 private:
  GtkBackend backend_;
};

}  // namespace
}  // namespace vp::shell::webview

// C linkage keeps the symbol's name unmangled and default visibility exports it, so a loader can
// find it by name. Nothing here keeps the new host: the caller owns it.
extern "C" __attribute__((visibility("default"))) vp::shell::webview::WindowHost*
vp_create_window_host(vp::shell::webview::WebShell& shell,
                      const vp::shell::webview::WindowHostOptions& options) {
  return new vp::shell::webview::GtkWindowHost(shell, options);
}
