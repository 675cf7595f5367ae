#pragma once
// The window backend: GTK 3 windows, each with a WebKitGTK web view that
// loads the embedded interface from the custom scheme ("vp://localhost/").
//
// The GTK loop runs on the thread that calls run(), which becomes the main
// thread; everything that touches a window is marshalled onto it. Command
// calls from a page run on worker threads and their replies go back to the
// page's promise. Windows are created hidden; the page shows them once their
// saved state is restored.
//
// A close request of a window reaches the window-event handler first, which
// may prevent the close (the main window's close starts the core's exit
// handshake instead).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/webview/dialog_service.hpp"
#include "shell/webview/native_menu.hpp"
#include "shell/webview/system_services.hpp"
#include "shell/webview/web_shell.hpp"
#include "shell/webview/window_service.hpp"
#include "shell/webview/window_state.hpp"

namespace vp::shell::webview {

struct GtkBackendOptions {
  // Lets WebKitWebDriver drive the main web view. The page may then also
  // open the menu bar's submenus and activate an item by its id (the page
  // event "vp-automation-menu"), which a driver cannot reach.
  bool automation = false;
};

// The main window carries the application's menu bar above its web view.
class GtkBackend : public WindowBackend, public MenuBackend {
 public:
  GtkBackend(WebShell& shell, GtkBackendOptions options);
  ~GtkBackend();
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  // Opens the display and creates the configured windows, hidden. Fails when
  // there is no display.
  Status init(int& argc, char**& argv);
  // Runs the GTK loop until quit(); returns the exit code given to quit().
  int run();
  // From any thread.
  void quit(int code = 0);

  void set_window_event_handler(WindowEventHandler handler);

  // Clears the cookies, caches and web storage of the web views (they share
  // one context); from any thread, returning before the clearing finishes.
  void clear_browsing_data();

  // Runs `fn` on the main thread; from the main thread at once.
  static void post(std::function<void()> fn);
  // Runs `fn` on the main thread and waits for it.
  static void post_and_wait(const std::function<void()>& fn);

  // ---- Window operations, main thread only.
  void with_windows(const std::function<void()>& fn) override { post_and_wait(fn); }
  bool has_window(std::string_view label) const override;
  void show(std::string_view label) override;
  void set_title(std::string_view label, std::string_view title) override;
  std::string title(std::string_view label) const override;
  void set_min_size(std::string_view label, int width, int height) override;
  WindowGeometry geometry(std::string_view label) const override;
  void apply_geometry(std::string_view label, const WindowGeometry& geometry) override;
  void maximize(std::string_view label, bool on) override;
  void destroy(std::string_view label) override;
  double scale_factor(std::string_view label) const override;
  std::optional<ScreenRect> work_area(std::string_view label) const override;
  void set_size_and_position(std::string_view label, const ScreenRect& rect) override;
  // A window of its own with its own web view, whose calls carry its label.
  Result<Json> open_window(const WindowConfig& config) override;
  // The native window of a label (a GtkWindow), for dialogs placed over it.
  void* native_window(std::string_view label) const;

  // ---- The menu bar, from any thread.
  Status install_menu(MenuBar menu) override;
  void set_menu_event_handler(MenuEventHandler handler) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Opens an address with the desktop's default application (GIO).
Launcher desktop_launcher();

// Native dialogs: GTK file choosers and message dialogs, shown on the main
// thread over the window that asked, answered from their response signal.
std::shared_ptr<DialogBackend> gtk_dialogs(GtkBackend& backend);

}  // namespace vp::shell::webview
