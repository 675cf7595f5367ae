#pragma once
// The loopback backend as the program sees it before its libraries are
// loaded. The HTTP server library brings OpenSSL, zlib and the brotli encoder
// with it, and binding them cost every command-line run more than its own
// work; the backend is therefore a shared module kept inside the executable
// and loaded when the program serves its interface on loopback
// (load_loopback_host). The server itself is LoopbackServer
// (shell/webview/loopback), which the module wraps.

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "base/result.hpp"
#include "shell/webview/web_shell.hpp"

namespace vp::shell::webview {

struct LoopbackLimits {
  std::chrono::milliseconds head_timeout{std::chrono::seconds(5)};
  std::chrono::milliseconds idle_timeout{std::chrono::minutes(5)};
  std::size_t max_body = std::size_t{64} << 20;
  std::size_t max_streams = 16;        // open event streams of the token
  std::size_t max_connections = 2048;  // the longest waiting one goes for a new one
  std::size_t call_threads = 16;
};

class LoopbackHost {
 public:
  virtual ~LoopbackHost() = default;
  // Binds a random port of 127.0.0.1 and serves on threads of its own.
  virtual Status start() = 0;
  // "http://127.0.0.1:<port>/#token=<token>", the address to open.
  virtual std::string address() const = 0;
  // The state-machine debugger's page with its own token, whose calls may
  // only read.
  virtual std::string debugger_address() const = 0;
  // Whether the program's page listens to its events at this moment.
  virtual bool page_attached() const = 0;
};

// The function the module exports under kLoopbackHostEntry.
using CreateLoopbackHost = LoopbackHost* (*)(WebShell& shell, const LoopbackLimits& limits);
inline constexpr const char* kLoopbackHostEntry = "vp_create_loopback_host";

// Loads the module whose bytes are `module` and creates its server (not yet
// started). Fails with the loader's text.
Result<std::unique_ptr<LoopbackHost>> load_loopback_host(std::span<const unsigned char> module,
                                                         WebShell& shell,
                                                         const LoopbackLimits& limits = {});

// The module as the program carries it: defined by a generated unit that only
// the executable links (vp_shell_webview_loopback_bytes).
std::span<const unsigned char> loopback_module_bytes();

}  // namespace vp::shell::webview
