/*
 * Loads the embedded loopback module, calls the creating function it exports and gives the caller
 * ownership of the host, which still has to be started.
 */
#include "shell/webview/loopback_host.hpp"

#include "shell/webview/embedded_module.hpp"

namespace vp::shell::webview {

Result<std::unique_ptr<LoopbackHost>> load_loopback_host(std::span<const unsigned char> module,
                                                         WebShell& shell,
                                                         const LoopbackLimits& limits) {
  auto entry = load_embedded_module(module, "loopback module", kLoopbackHostEntry);
  if (!entry) return fail(entry.error());
  // The loader's result is untyped here, so the module's export must match CreateLoopbackHost
  // exactly.
  auto create = reinterpret_cast<CreateLoopbackHost>(*entry);
  return std::unique_ptr<LoopbackHost>(create(shell, limits));
}

}  // namespace vp::shell::webview
