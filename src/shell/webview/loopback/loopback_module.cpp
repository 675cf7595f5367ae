// The entry point of the loopback module: the HTTP server behind the
// program's LoopbackHost interface.

#include "shell/webview/loopback/loopback_server.hpp"
#include "shell/webview/loopback_host.hpp"

namespace vp::shell::webview {
namespace {

// Puts a LoopbackServer, held by value, behind the LoopbackHost interface; the server's destructor
// stops it.
class ServerHost final : public LoopbackHost {
 public:
  ServerHost(WebShell& shell, const LoopbackLimits& limits) : server_(shell, limits) {}

  Status start() override { return server_.start(); }
  // Usable only after start() succeeds: before that the port is 0 and the token empty.
  std::string address() const override { return server_.address(); }
  std::string debugger_address() const override { return server_.debugger_address(); }
  // Counts only event streams opened with the main page's token; a debugger's stream or a
  // WebSocket leaves it false.
  bool page_attached() const override { return server_.page_listening(); }

 private:
  LoopbackServer server_;
};

}  // namespace
}  // namespace vp::shell::webview

extern "C" __attribute__((visibility("default"))) vp::shell::webview::LoopbackHost*
vp_create_loopback_host(vp::shell::webview::WebShell& shell,
                        const vp::shell::webview::LoopbackLimits& limits) {
  return new vp::shell::webview::ServerHost(shell, limits);
}
