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
#include "shell/webview/system_services.hpp"
#include "shell/webview/web_shell.hpp"
#include "shell/webview/window_state.hpp"

namespace vp::shell::webview {

enum class WindowEventKind { CloseRequested, Destroyed, Resized, Moved, Focused };

struct WindowEvent {
  std::string label;
  WindowEventKind kind = WindowEventKind::CloseRequested;
};

// Returns true to prevent what the event would do by default (only a close
// request can be prevented).
using WindowEventHandler = std::function<bool(const WindowEvent&)>;

struct GtkBackendOptions {
  // Lets WebKitWebDriver drive the main web view.
  bool automation = false;
};

class GtkBackend {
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

  // Runs `fn` on the main thread; from the main thread at once.
  static void post(std::function<void()> fn);
  // Runs `fn` on the main thread and waits for it.
  static void post_and_wait(const std::function<void()>& fn);

  // ---- Window operations, main thread only.
  bool has_window(std::string_view label) const;
  void show(std::string_view label);
  void set_title(std::string_view label, std::string_view title);
  std::string title(std::string_view label) const;
  void set_min_size(std::string_view label, int width, int height);
  WindowGeometry geometry(std::string_view label) const;
  void apply_geometry(std::string_view label, const WindowGeometry& geometry);
  void maximize(std::string_view label, bool on);
  void destroy(std::string_view label);
  double scale_factor(std::string_view label) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Opens an address with the desktop's default application (GIO).
Launcher desktop_launcher();

// The "window" service over the backend's windows.
void register_window_service(WebShell& shell, GtkBackend& backend);

// The "window-state" service: restore_state applies the saved state of a
// window and shows it (a first start shows it at its configured size);
// save_window_state writes the current one.
void register_window_state_service(WebShell& shell, GtkBackend& backend,
                                   std::filesystem::path file);

}  // namespace vp::shell::webview
