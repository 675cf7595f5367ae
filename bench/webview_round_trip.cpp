// A command round trip through the loopback backend (HTTP on 127.0.0.1, the
// way the page in a browser calls) against a direct call of the same handler.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "shell/webview/demo_commands.hpp"
#include "shell/webview/embedded_config.hpp"
#include "shell/webview/loopback/loopback_server.hpp"

namespace {

using namespace vp::shell::webview;

// The shell is built on first use and then shared by both benchmarks. The second static depends on
// the first: it installs the demo commands into the finished shell exactly once, so "ping" exists
// before any call is timed.
WebShell& shell() {
  static WebShell s = [] {
    return WebShell(*embedded_app_config(), *embedded_permissions(), embedded_ui());
  }();
  static const bool ready = (install_demo_commands(s), true);
  (void)ready;
  return s;
}

void DirectCall(benchmark::State& state) {
  const vp::Json args{{"text", "こんにちは"}};
  for (auto _ : state) {
    auto reply = shell().call("ping", args, CallContext{});
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(DirectCall);

// The server, the connection and the token header are all made before the timed loop, and
// keep-alive lets the iterations reuse one connection, so the figure is the request itself rather
// than connection set-up.
void LoopbackCall(benchmark::State& state) {
  LoopbackServer server(shell());
  if (!server.start()) {
    state.SkipWithError("the loopback server did not start");
    return;
  }
  httplib::Client client("127.0.0.1", server.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  const httplib::Headers auth{{"Authorization", "Bearer " + server.token()}};
  for (auto _ : state) {
    auto reply = client.Post("/ipc/ping", auth, R"({"text":"こんにちは"})", "application/json");
    if (!reply || reply->status != 200) {
      state.SkipWithError("the call failed");
      break;
    }
    benchmark::DoNotOptimize(reply->body);
  }
}
// The calling thread mostly waits for the reply, which CPU time would hardly count, so wall time
// is used.
BENCHMARK(LoopbackCall)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
