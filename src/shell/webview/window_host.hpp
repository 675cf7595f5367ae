#pragma once
// The window as the program sees it before the window libraries are loaded.
// GTK and WebKitGTK bring in close to two hundred shared libraries, and a
// process that binds them at start pays for that on every command-line run.
// The window backend is therefore built as a shared module, kept inside the
// executable, and loaded only when the window opens (load_window_host); the
// rest of the program talks to it through this interface alone.

#include <functional>
#include <memory>
#include <span>

#include "base/result.hpp"
#include "shell/webview/dialog_service.hpp"
#include "shell/webview/native_menu.hpp"
#include "shell/webview/system_services.hpp"
#include "shell/webview/web_shell.hpp"
#include "shell/webview/window_service.hpp"

namespace vp::shell::webview {

struct WindowHostOptions {
  // Lets WebKitWebDriver drive the main web view (see GtkBackendOptions).
  bool automation = false;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Opens the display and creates the configured windows, hidden.
  virtual Status init(int& argc, char**& argv) = 0;
  // Runs the loop until quit(); returns the code given to quit().
  virtual int run() = 0;
  // From any thread.
  virtual void quit(int code) = 0;
  // Runs `fn` on the main thread.
  virtual void post(std::function<void()> fn) = 0;
  virtual void set_window_event_handler(WindowEventHandler handler) = 0;
  virtual void clear_browsing_data() = 0;

  virtual WindowBackend& windows() = 0;
  virtual MenuBackend& menus() = 0;
  virtual std::shared_ptr<DialogBackend> dialogs() = 0;
  virtual Launcher launcher() = 0;
};

// The function the module exports under kWindowHostEntry.
using CreateWindowHost = WindowHost* (*)(WebShell& shell, const WindowHostOptions& options);
inline constexpr const char* kWindowHostEntry = "vp_create_window_host";

// Loads the module whose bytes are `module` (from memory: nothing is written
// to disk) and creates its window host. The module's references to the rest
// of the program are bound to the executable's own symbols, so both share
// one copy of every global. Fails with the loader's text.
Result<std::unique_ptr<WindowHost>> load_window_host(std::span<const unsigned char> module,
                                                     WebShell& shell,
                                                     const WindowHostOptions& options);

// The module as the program carries it: defined by a generated unit that only
// the executable links (vp_shell_webview_window_bytes).
std::span<const unsigned char> window_module_bytes();

}  // namespace vp::shell::webview
