#pragma once
// The window service and the window-state service over a window backend:
// the GTK windows, or, on loopback, plain window records in memory (the
// browser's tab is the main window; nothing native is there to move).
//
// A close request reaches the backend's event handler first, which may
// prevent the close; the main window's close becomes the core's exit
// handshake, which ends with the page destroying the window.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

// A rectangle of the screen in physical pixels.
struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What the services need of the windows. The operations run only inside
// with_windows, which puts them where the windows may be touched (the GTK
// main thread) and waits for them.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual void with_windows(const std::function<void()>& fn) = 0;

  virtual bool has_window(std::string_view label) const = 0;
  virtual void show(std::string_view label) = 0;
  virtual void set_title(std::string_view label, std::string_view title) = 0;
  virtual std::string title(std::string_view label) const = 0;
  virtual void set_min_size(std::string_view label, int width, int height) = 0;
  virtual WindowGeometry geometry(std::string_view label) const = 0;
  virtual void apply_geometry(std::string_view label, const WindowGeometry& geometry) = 0;
  virtual void maximize(std::string_view label, bool on) = 0;
  virtual void destroy(std::string_view label) = 0;
  virtual double scale_factor(std::string_view label) const = 0;
  // The work area of the monitor the window is on (the monitor without its
  // docked bars); none without the window or a monitor. Windows that are
  // only records have none.
  virtual std::optional<ScreenRect> work_area(std::string_view) const { return std::nullopt; }
  // Sets the window's size, then its position, leaving its maximised or
  // full-screen state alone.
  virtual void set_size_and_position(std::string_view, const ScreenRect&) {}
  // Opens a further window on the page's files (the config's label must be
  // free). What the page should do besides, if anything, is the answer: a
  // browser tab, where the windows are only records, has to open the address
  // itself ({"open": address}); a real window needs nothing (null).
  virtual Result<Json> open_window(const WindowConfig& config) = 0;
};

// Windows as records: what the loopback backend and the tests use.
class MemoryWindows : public WindowBackend {
 public:
  struct Record {
    std::string title;
    WindowGeometry geometry;
    int min_width = 0;
    int min_height = 0;
  };

  // The configured windows, hidden, at their configured size.
  explicit MemoryWindows(const AppConfig& config);

  void set_window_event_handler(WindowEventHandler handler);
  // The user asks to close a window: the handler may prevent it, else the
  // window goes.
  void request_close(std::string_view label);
  std::optional<Record> record(std::string_view label) const;

  void with_windows(const std::function<void()>& fn) override;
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
  // A record of the window, shown; the answer names the address the browser
  // is to open for it, when set_window_address gave one.
  Result<Json> open_window(const WindowConfig& config) override;
  void set_window_address(std::function<std::string(const WindowConfig&)> address);

 private:
  mutable std::recursive_mutex mutex_;
  std::map<std::string, Record, std::less<>> windows_;
  WindowEventHandler handler_;
  std::function<std::string(const WindowConfig&)> address_;
};

void register_window_service(WebShell& shell, WindowBackend& backend);

// The one further window the page may open, from the options of its
// create_webview_window call: the state-machine debugger, labelled
// "fsm-debug-" and digits, on "index.html?window=fsm-debugger", with a title
// and a size of 200 to 10000 pixels a side. Anything else is refused, so that
// no page can open a window on another address or under another window's
// label (and with that window's rights).
Result<WindowConfig> debugger_window_config(const Json& options);

// The "webview" service: create_webview_window opens the debugger window.
void register_webview_service(WebShell& shell, WindowBackend& backend);

// The "window-state" service: restore_state applies the saved state of a
// window and shows it (a first start shows it at its configured size);
// save_window_state writes the current one.
void register_window_state_service(WebShell& shell, WindowBackend& backend,
                                   std::filesystem::path file);

}  // namespace vp::shell::webview
