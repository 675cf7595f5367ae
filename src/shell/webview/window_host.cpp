/*
 * Turns the bytes of the window module into a WindowHost by loading them and calling the function
 * exported under kWindowHostEntry.
 */
#include "shell/webview/window_host.hpp"

#include "shell/webview/embedded_module.hpp"

namespace vp::shell::webview {

Result<std::unique_ptr<WindowHost>> load_window_host(std::span<const unsigned char> module,
                                                     WebShell& shell,
                                                     const WindowHostOptions& options) {
  auto entry = load_embedded_module(module, "window module", kWindowHostEntry);
  if (!entry) return fail(entry.error());
  // The cast checks nothing: the exported function must have exactly this signature.
  auto create = reinterpret_cast<CreateWindowHost>(*entry);
  return std::unique_ptr<WindowHost>(create(shell, options));
}

}  // namespace vp::shell::webview
