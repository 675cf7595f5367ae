#pragma once
// The loopback backend: the interface in an ordinary browser, over HTTP on
// 127.0.0.1 only, on a random port, with a random token for this launch.
//
//   POST /ipc/<command>   JSON arguments -> 200 JSON result, or 400 with the
//                         rejection text (text/plain; charset=utf-8)
//   POST /emit/<event>    JSON payload   -> 204, delivered to the core
//   GET  /events?token=   Server-Sent Events: "event: <name>", "data: <JSON>"
//   GET  /socket?token=   a WebSocket for the page's calls: text messages
//                         {"id","name","args"} -> {"id","ok","value"|"error"}
//   GET  /asset/<path>?token=   a local file of the asset protocol (403 outside
//                         the allowed roots)
//   anything else         the embedded interface files
//
// Calls and events need the token, as "Authorization: Bearer <token>" (the
// event stream and the socket, which a browser opens without headers, take
// "?token=");
// without it the answer is 401 and nothing runs. The interface files are
// served without it, since a browser fetches a page's scripts without
// headers of ours and the files hold nothing secret; the token reaches the
// page in the address fragment, which no request carries. Every request must
// name this server as its Host, and a request from a page must come from this
// server's origin (403 otherwise), so no other site can reach it through the
// user's browser. The debugger's page gets a second token: its calls may only
// read, and its events are refused (403).
//
// Any local process can connect, so nobody may tie the server up: one thread
// watches every connection until its request's head has arrived, and closes
// it when that takes longer than `head_timeout`; Host, Origin, token and body
// size are judged from the head, before a byte of a body is read; only then
// does a request get one of the threads that run calls. A body (chunked or
// not) may hold at most `max_body` bytes, and only a request with the token
// may carry one. Event streams need the token, are written by the watching
// thread (they hold no thread of their own) and are limited in number; so
// are sockets, whose frames the watching thread reads, each message no longer
// than a body may be, and whose calls run on the calls' threads.
// Connections stay open between requests for the page's life (up to
// `idle_timeout` of silence), so the browser's few connections are reused.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/webview/loopback_host.hpp"
#include "shell/webview/web_shell.hpp"

namespace vp::shell::webview {

// The label of the calls made with the debugger's token.
inline constexpr std::string_view kDebuggerBrowserLabel = "fsm-debug-0";

class LoopbackServer {
 public:
  explicit LoopbackServer(WebShell& shell, LoopbackLimits limits = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Binds a random port of 127.0.0.1 and serves on threads of its own.
  Status start();
  // Ends open event streams and the server; also done by the destructor.
  void stop();

  int port() const;
  const std::string& token() const;
  // "http://127.0.0.1:<port>/#token=<token>", the address to open.
  std::string address() const;
  // The state-machine debugger's page, with a token of its own: calls made
  // with it come from the debugger window (label kDebuggerBrowserLabel), so
  // they may only read, and it sends no events.
  std::string debugger_address() const;
  const std::string& debugger_token() const;
  // Whether a page of the main token has its event stream open, so that an
  // event reaches it now rather than waiting in the backlog.
  bool page_listening() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vp::shell::webview
