#include "shell/webview/loopback/loopback_server.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "base/json_parser.hpp"
#include "base/json_writer.hpp"
#include "shell/webview/builtin_services.hpp"
#include "shell/webview/demo_commands.hpp"
#include "shell/webview/embedded_config.hpp"
#include "shell/webview/loopback/websocket.hpp"

namespace vp::shell::webview {
namespace {

// Gives each test a fresh shell and a started server, so handlers, kept replies and waiting events
// never carry over from one test to the next. The server is built from a reference to the shell,
// and members are destroyed in reverse order: client, then server, then shell. Keep that
// declaration order.
class Loopback : public ::testing::Test {
 protected:
  // Asked from SetUp, not from the constructor, so a derived fixture's override is the one that
  // counts.
  virtual LoopbackLimits limits() const { return {}; }
  void SetUp() override {
    auto config = embedded_app_config();
    auto permissions = embedded_permissions();
    ASSERT_TRUE(config && permissions);
    shell_ = std::make_unique<WebShell>(*config, *permissions, embedded_ui());
    register_app_service(*shell_);
    register_event_service(*shell_);
    install_demo_commands(*shell_);
    server_ = std::make_unique<LoopbackServer>(*shell_, limits());
    // The port is read just below, so the server has to be started before the client is made.
    ASSERT_TRUE(server_->start().has_value());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    client_->set_read_timeout(5);
  }

  // An empty token stands for the main page's token, so a test cannot use this to send an empty
  // bearer; it passes bare headers for that.
  httplib::Headers auth(std::string token = {}) const {
    return {{"Authorization", "Bearer " + (token.empty() ? server_->token() : token)}};
  }

  std::unique_ptr<WebShell> shell_;
  std::unique_ptr<LoopbackServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

// A browser does not send the part after # in its requests, so the token reaches the page's script
// without travelling in the request for the page.
TEST_F(Loopback, AddressCarriesPortAndTokenInTheFragment) {
  EXPECT_EQ(server_->address(),
            "http://127.0.0.1:" + std::to_string(server_->port()) + "/#token=" + server_->token());
  EXPECT_EQ(server_->token().size(), 64u);
}

TEST_F(Loopback, CallRoundTripAndRejection) {
  auto reply = client_->Post("/ipc/ping", auth(), R"({"text":"やあ"})", "application/json");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, R"({"pong":"やあ"})");
  EXPECT_EQ(reply->get_header_value("Content-Type"), "application/json");

  // A command that fails answers 400 with its bare error text as plain UTF-8, not wrapped in JSON;
  // a page has to tell the two apart by status.
  auto rejected =
      client_->Post("/ipc/demo_fail", auth(), R"({"text":"だめです"})", "application/json");
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->status, 400);
  EXPECT_EQ(rejected->body, "だめです");
  EXPECT_EQ(rejected->get_header_value("Content-Type"), "text/plain; charset=utf-8");

  // %7C is the escaped form of |, so the path names the command plugin:app|version. The refusal
  // further down quotes the name with the plain bar, which shows it is decoded before the
  // permissions are looked up.
  auto service = client_->Post("/ipc/plugin:app%7Cversion", auth(), "{}", "application/json");
  ASSERT_TRUE(service);
  EXPECT_EQ(service->status, 200);
  EXPECT_EQ(service->body, "\"0.0.1\"");

  auto refused = client_->Post("/ipc/plugin:window%7Cclose", auth(), "{}", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->body, "Command `plugin:window|close` is not allowed for the window `main`");

  // A body that is not whole JSON is answered 400 on the same client, and no reply from ping is
  // expected.
  auto bad_json = client_->Post("/ipc/ping", auth(), "{", "application/json");
  ASSERT_TRUE(bad_json);
  EXPECT_EQ(bad_json->status, 400);
}

// A long reply's kana travel as escapes, which the browser takes in faster;
// a short one stays as it was written.
TEST_F(Loopback, ALongReplyTravelsAsAsciiAndReadsBackTheSame) {
  std::string kana;
  // The sign takes 3 bytes in UTF-8, so this is 90,000 bytes of text; as escapes of 6 characters
  // each it becomes 180,000.
  for (int i = 0; i < 30000; ++i) kana += "猫";
  std::string escaped;
  for (int i = 0; i < 30000; ++i) escaped += "\\u732b";
  // The second pass names a reply event, which lets the server answer later over the stream. Ping
  // ends at once, so both passes must still get 200 with the value in the body, and with the same
  // escapes.
  for (const bool on_stream : {false, true}) {
    httplib::Headers headers = auth();
    if (on_stream) headers.emplace("X-Reply-Event", "ascii-1");
    auto reply = client_->Post("/ipc/ping", headers, json::to_compact(Json{{"text", kana}}),
                               "application/json");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << on_stream;
    EXPECT_EQ(reply->body, R"({"pong":")" + escaped + "\"}") << on_stream;
    // Parsing the escaped body has to give back the very text that was sent: the escapes change
    // the bytes on the wire, not the value.
    auto value = json::parse(reply->body);
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(value->at("pong"), kana);
  }
}

TEST_F(Loopback, WrongOrMissingTokenRunsNothing) {
  std::atomic<int> runs{0};
  // Replaces the demo commands with a counter, so a call that slips past the token check shows up
  // as a run even if its answer looked right.
  shell_->set_command_handler([&](std::string_view, const Json&, const CallContext&) {
    ++runs;
    return std::expected<Json, std::string>(Json());
  });
  // Four ways to fail: no header, a token of the right length with wrong digits, one of the wrong
  // length, and the right token without the word Bearer before it.
  for (const httplib::Headers& headers :
       {httplib::Headers{}, auth(std::string(64, '0')), auth("short"),
        httplib::Headers{{"Authorization", server_->token()}}}) {
    auto reply = client_->Post("/ipc/ping", headers, "{}", "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 401);
    auto emitted = client_->Post("/emit/demo-page-event", headers, "{}", "application/json");
    ASSERT_TRUE(emitted);
    EXPECT_EQ(emitted->status, 401);
  }
  // The token in the query is for the event stream only.
  auto query =
      client_->Post(("/ipc/ping?token=" + server_->token()).c_str(), "{}", "application/json");
  ASSERT_TRUE(query);
  EXPECT_EQ(query->status, 401);
  auto events = client_->Get("/events?token=wrong");
  ASSERT_TRUE(events);
  EXPECT_EQ(events->status, 401);
  EXPECT_EQ(runs.load(), 0);
}

// The debugger's page has a token of its own: its calls come from the
// debugger's label (which may only read) and it sends no events.
TEST_F(Loopback, TheDebuggersTokenCallsAsTheDebuggerWindow) {
  const std::string debugger = server_->debugger_token();
  EXPECT_EQ(debugger.size(), 64u);
  EXPECT_NE(debugger, server_->token());
  EXPECT_EQ(server_->debugger_address(), "http://127.0.0.1:" + std::to_string(server_->port()) +
                                             "/index.html?window=fsm-debugger#token=" + debugger);
  // Filled on the server's side and guarded by the mutex. The two calls go out one after the other
  // and each answer is awaited, so the order of the labels is fixed and the comparison below needs
  // no lock.
  std::vector<std::string> callers;
  std::mutex mutex;
  shell_->set_command_handler([&](std::string_view, const Json&, const CallContext& context) {
    std::lock_guard lock(mutex);
    callers.push_back(context.window_label);
    return std::expected<Json, std::string>(Json());
  });
  for (const std::string& token : {server_->token(), debugger}) {
    auto reply = client_->Post("/ipc/get_runtime_snapshot", auth(token), "{}", "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
  }
  EXPECT_EQ(callers, (std::vector<std::string>{"main", std::string(kDebuggerBrowserLabel)}));

  // Reading commands stay open to the debugger; the emit that follows uses the same token and is
  // refused by name, so the rule hangs on the command and not on the token alone.
  auto version =
      client_->Post("/ipc/plugin:app%7Cversion", auth(debugger), "{}", "application/json");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
  auto write = client_->Post("/ipc/plugin:event%7Cemit", auth(debugger),
                             R"({"event":"auto-save-done","payload":null})", "application/json");
  ASSERT_TRUE(write);
  EXPECT_EQ(write->status, 400);
  EXPECT_EQ(write->body, "The debugger window only reads: plugin:event|emit is refused there");

  // The other way to send an event, the /emit path, is closed to this token too. It answers 403
  // where the command answered 400, and the listener must not have heard either attempt.
  std::atomic<int> heard{0};
  shell_->listen("auto-save-done", [&](const Json&, const CallContext&) { ++heard; });
  auto emitted = client_->Post("/emit/auto-save-done", auth(debugger), "{}", "application/json");
  ASSERT_TRUE(emitted);
  EXPECT_EQ(emitted->status, 403);
  EXPECT_EQ(heard.load(), 0);
}

TEST_F(Loopback, HostAndOriginMustNameThisServer) {
  // httplib fills in a Host header only when none is given, so this one replaces its own. The
  // token is right, which leaves the host as the one reason for the 403.
  httplib::Headers wrong_host = auth();
  wrong_host.emplace("Host", "attacker.example:80");
  auto host = client_->Post("/ipc/ping", wrong_host, "{}", "application/json");
  ASSERT_TRUE(host);
  EXPECT_EQ(host->status, 403);

  httplib::Headers wrong_origin = auth();
  wrong_origin.emplace("Origin", "http://attacker.example");
  auto origin = client_->Post("/ipc/ping", wrong_origin, "{}", "application/json");
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->status, 403);

  // An Origin that names this server, port included, is let through; the calls in the other tests
  // send none and pass as well, so a missing Origin is no ground for refusal.
  httplib::Headers own_origin = auth();
  own_origin.emplace("Origin", "http://127.0.0.1:" + std::to_string(server_->port()));
  auto own = client_->Post("/ipc/ping", own_origin, "{}", "application/json");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);

  auto page = client_->Get("/", httplib::Headers{{"Host", "evil.example"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 403);
}

TEST_F(Loopback, ServesTheInterfaceFilesWithThePolicy) {
  // The query plays no part in finding the file: the debugger's address gets the same index.html.
  // No token is sent here.
  auto page = client_->Get("/index.html?window=fsm-debugger");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
  // Checks the policy only up to the start of the hash, so a changed inline script does not break
  // the test.
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self' 'sha256-"),
            std::string::npos);
  EXPECT_NE(page->body.find("<div id=\"root\">"), std::string::npos);
  auto icon = client_->Get("/app-icon.svg");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->get_header_value("Content-Type"), "image/svg+xml");
}

TEST_F(Loopback, EventsTravelBothWays) {
  // From the page to the core.
  std::mutex mutex;
  std::condition_variable seen;
  Json received;
  shell_->listen("auto-save-done", [&](const Json& payload, const CallContext& context) {
    std::lock_guard lock(mutex);
    received = Json{{"payload", payload}, {"window", context.window_label}};
    seen.notify_all();
  });
  auto emitted = client_->Post("/emit/auto-save-done", auth(), R"({"n":1})", "application/json");
  ASSERT_TRUE(emitted);
  EXPECT_EQ(emitted->status, 204);
  {
    // The 204 has just arrived and nothing waits on the condition variable here, so the listener
    // must have run before the answer was sent.
    std::lock_guard lock(mutex);
    EXPECT_EQ(received, (Json{{"payload", {{"n", 1}}}, {"window", "main"}}));
  }

  // From the core to the page, over the event stream. Events sent while no
  // page listens (the page's own event is passed on to every page too) wait
  // for the first one.
  shell_->emit("early", Json("before"));
  std::string stream;
  // A client of its own, because the Get below occupies its connection until the stream is given
  // up.
  httplib::Client reader("127.0.0.1", server_->port());
  reader.set_read_timeout(5);
  // The pause lets the stream open first, so these events go out live, after the two that were
  // waiting. The one sent to fsm-debug-1 is meant for another window and must be missing from the
  // text compared below.
  std::thread emitter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    shell_->emit("trigger-auto-save", Json());
    shell_->emit_to("fsm-debug-1", "elsewhere", Json(1));
    shell_->emit("demo-core-event", Json{{"text", "コアから"}});
  });
  // Get does not return by itself while the stream stays open. The receiver ends it by returning
  // false once the last event has been seen, or the read timeout does.
  reader.Get(("/events?token=" + server_->token()).c_str(),
             [&](const char* data, std::size_t length) {
               stream.append(data, length);
               return stream.find("demo-core-event") == std::string::npos;
             });
  emitter.join();
  // The whole stream is compared, so order, the absence of the other window's event and the blank
  // line that ends each event are all checked. A line that starts with a colon is a comment to an
  // event stream's reader and raises no event.
  EXPECT_EQ(stream,
            ": connected\n\n"
            "event: auto-save-done\ndata: {\"n\":1}\n\n"
            "event: early\ndata: \"before\"\n\n"
            "event: trigger-auto-save\ndata: null\n\n"
            "event: demo-core-event\ndata: {\"text\":\"コアから\"}\n\n");
}

// A call that ends after its 202 sends its reply on the stream; a long one
// is kept instead, and the stream only says so: the page fetches it once,
// with its token. The oldest kept reply is given up past sixteen.
TEST_F(Loopback, ALongReplyEndingLateIsKeptForOneFetch) {
  const std::string long_text(100 * 1024, 'x');
  // One more than the sixteen that are kept, so storing long-17 pushes out exactly one reply, the
  // oldest.
  constexpr int kLong = 17;
  std::vector<std::thread> running;
  std::mutex running_mutex;
  // Each call hands its reply to a thread that sleeps 200 ms, so the request has to be answered
  // before the result exists. That is what turns the answer into a 202 and sends the result
  // elsewhere.
  shell_->set_async_command_handler(
      [&](std::string_view name, const Json&, const CallContext&, ReplyCallback reply) {
        std::lock_guard lock(running_mutex);
        // Whether the call is long is worked out now, because the name is only a view and the
        // thread runs after the handler has returned. The text is held by reference, so these
        // threads must be joined before the test ends.
        running.emplace_back([&long_text, long_call = name == "long", reply = std::move(reply)] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          reply(json::Reply(Json(long_call ? long_text : std::string("short"))));
        });
      });
  std::string stream;
  httplib::Client reader("127.0.0.1", server_->port());
  reader.set_read_timeout(10);
  // Counts the notices by searching on from one character past the last hit. It runs on the
  // reading thread, inside the receiver, on the text gathered so far.
  const auto kept_words = [&] {
    int n = 0;
    for (auto at = stream.find("\"kept\":true"); at != std::string::npos;
         at = stream.find("\"kept\":true", at + 1)) {
      ++n;
    }
    return n;
  };
  // Reads until the short reply and all seventeen notices are in, in whatever order they come;
  // should one be lost, the 10 second timeout ends it and the checks below report it.
  std::thread reading([&] {
    reader.Get(("/events?token=" + server_->token()).c_str(),
               [&](const char* data, std::size_t length) {
                 stream.append(data, length);
                 return stream.find("short-1") == std::string::npos || kept_words() < kLong;
               });
  });
  // Gives the stream time to open before the calls start, so that the replies find a listener.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<std::pair<std::string, std::string>> calls = {{"short", "short-1"}};
  for (int i = 1; i <= kLong; ++i) calls.emplace_back("long", "long-" + std::to_string(i));
  // Each call waits for its 202 before the next goes out, so the calls start in the order of their
  // numbers and long-1 is the first to be kept. The id travels in X-Reply-Event and comes back as
  // the id on the stream.
  for (const auto& [name, id] : calls) {
    httplib::Headers headers = auth();
    headers.emplace("X-Reply-Event", id);
    auto answered = client_->Post(("/ipc/" + name).c_str(), headers, "{}", "application/json");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 202) << id;
  }
  // Once the reader has finished, every reply has been handed over and no handler adds threads any
  // more, so the list can be walked without its lock.
  reading.join();
  for (std::thread& call : running) call.join();
  EXPECT_NE(stream.find("data: {\"id\":\"long-2\",\"ok\":true,\"kept\":true}\n\n"),
            std::string::npos)
      << stream.substr(0, 400);
  EXPECT_NE(stream.find("data: {\"id\":\"short-1\",\"ok\":true,\"value\":\"short\"}\n\n"),
            std::string::npos);
  EXPECT_EQ(stream.find(long_text), std::string::npos);

  // A wrong token gets 401 and must not use up the one fetch: the same path answers 200 just
  // below.
  auto stranger = client_->Post("/reply/long-2", auth("0"), "", "application/json");
  ASSERT_TRUE(stranger);
  EXPECT_EQ(stranger->status, 401);
  const std::string newest = "/reply/long-" + std::to_string(kLong);
  // With long-1 pushed out, long-2 is the oldest still kept and long-17 the newest. Both ends of
  // the store are fetched.
  for (const std::string& kept : {std::string("/reply/long-2"), newest}) {
    auto answer = client_->Post(kept.c_str(), auth(), "", "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << kept;
    EXPECT_EQ(answer->body, "\"" + long_text + "\"");
  }
  // Three reasons for the same 404: long-1 was given up, long-2 was fetched a moment ago, and
  // short-1 went out whole on the stream and was never kept.
  for (const char* gone : {"/reply/long-1", "/reply/long-2", "/reply/short-1"}) {
    auto again = client_->Post(gone, auth(), "", "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 404) << gone;
  }
}

// ---- Against the raw socket, as a hostile local process would speak -----------

// A blocking connection to the server; reads and writes give up after `wait`.
class Raw {
 public:
  // The connection is not asserted here; tests that depend on it ask connected(). The time limits
  // are set once the connect is done, so they bound sends and receives only.
  explicit Raw(int port, std::chrono::milliseconds wait = std::chrono::seconds(5))
      : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Splits the wait into whole seconds and the rest in microseconds: 1500 ms would give 1 s and
    // 500 × 1000 = 500,000 µs.
    timeval tv{static_cast<time_t>(wait.count() / 1000),
               static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  ~Raw() { ::close(fd_); }
  // The object owns its descriptor and closes it; a copy would close the same number twice,
  // perhaps after another socket had been given it.
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  bool connected() const { return connected_; }
  // A send may take only part of the text, so it goes on from where the last one stopped. False
  // means the peer closed or the buffers stayed full for the whole wait, and some of the text may
  // already have gone out.
  bool send(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
      // Writing to a connection the server has closed would otherwise raise SIGPIPE and end the
      // test program; with this flag it is a plain error. Several tests go on writing until that
      // happens.
      const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  // What arrives until `until` is found, the peer closes or the wait ends.
  std::string read_until(std::string_view until) {
    std::string got;
    char buffer[4096];
    // Searches the whole text again after each receive, so a mark split between two receives is
    // still found.
    while (got.find(until) == std::string::npos) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Adds what arrives next to `into`; false once the peer closed or the wait ended.
  bool read_more(std::string& into) {
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // Whether the server has closed the connection (within the read wait).
  bool closed_by_server() {
    char byte;
    while (true) {
      const ssize_t n = ::recv(fd_, &byte, 1, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

std::string head(std::string_view request_line, int port, std::string_view more = {}) {
  return std::string(request_line) + "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
         std::string(more) + "\r\n";
}

class LoopbackUnderLoad : public Loopback {
 protected:
  LoopbackLimits limits() const override {
    // Limits not set here keep their defaults. The one-second head timeout keeps the waiting tests
    // short, and the body limit of 1,048,576 bytes is what the sizes in the tests below are chosen
    // around.
    LoopbackLimits l;
    l.head_timeout = std::chrono::seconds(1);
    l.max_body = std::size_t{1} << 20;
    return l;
  }
  // Counts the program's command runs.
  void count_runs() {
    // Replaces the demo commands and answers like ping, so tests can check the reply and the count
    // together. Arguments without text give an empty pong, not an error.
    shell_->set_command_handler([this](std::string_view, const Json& args, const CallContext&) {
      ++runs_;
      return std::expected<Json, std::string>(Json{{"pong", args.value("text", "")}});
    });
  }
  std::atomic<int> runs_{0};
};

TEST_F(LoopbackUnderLoad, ThePageKeepsAnsweringWithIdleConnectionsAndStreamsOpen) {
  // Both ends of each connection live in this process, so 500 idle ones, the slow one and 100
  // streams can need about 1200 descriptors at once, more than a soft limit of 1024 allows.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 2048) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur < 2048) GTEST_SKIP() << "too few file descriptors allowed";
  const int port = server_->port();

  // Their 4 second wait is longer than the 1 second the server grants a head, so a close by the
  // server is seen before the read gives up.
  std::vector<std::unique_ptr<Raw>> idle;
  for (int i = 0; i < 500; ++i) {
    idle.push_back(std::make_unique<Raw>(port, std::chrono::seconds(4)));
    ASSERT_TRUE(idle.back()->connected());
  }
  // Has begun a request and will go on feeding it byte by byte, unlike the idle ones, which send
  // nothing at all.
  Raw slow(port, std::chrono::seconds(4));
  ASSERT_TRUE(slow.send("P"));
  std::vector<std::unique_ptr<Raw>> streams;
  int open = 0;
  int refused = 0;
  for (int i = 0; i < 100; ++i) {
    streams.push_back(std::make_unique<Raw>(port));
    auto& s = *streams.back();
    ASSERT_TRUE(s.send(head("GET /events?token=" + server_->token() + " HTTP/1.1", port)));
    // Each answer is read before the next stream is asked for, so the first sixteen are the ones
    // let in and the front one can be used below. The other 84 of the 100 get 429.
    const std::string answer = s.read_until("\r\n\r\n");
    if (answer.starts_with("HTTP/1.1 200")) ++open;
    if (answer.starts_with("HTTP/1.1 429")) ++refused;
  }
  EXPECT_EQ(open, 16);
  EXPECT_EQ(refused, 84);

  // Every call is answered while all of that is open.
  for (int i = 0; i < 40; ++i) {
    auto reply = client_->Post("/ipc/ping", auth(), R"({"text":"まだ"})", "application/json");
    ASSERT_TRUE(reply) << "call " << i << " went unanswered";
    EXPECT_EQ(reply->body, R"({"pong":"まだ"})");
  }
  // An open stream still carries events.
  shell_->emit("still-here", Json(1));
  EXPECT_NE(streams.front()->read_until("still-here").find("event: still-here"), std::string::npos);

  // A head that does not arrive in time, slowly or not at all, loses its
  // connection.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  // A byte every 200 ms for 1.5 s outlasts the one-second limit. If each byte restarted the clock,
  // this connection would stay open, so the limit has to run over the whole head.
  while (std::chrono::steady_clock::now() < until) {
    // The result is ignored on purpose: once the server has closed the connection, these sends are
    // expected to fail.
    slow.send("O");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(slow.closed_by_server());
  EXPECT_TRUE(idle.front()->closed_by_server());
  EXPECT_TRUE(idle.back()->closed_by_server());
}

// Out of file descriptors, a connection waits in the listening socket's queue
// and keeps it readable: the server rests instead of asking again and again,
// and takes the connection once descriptors are free again.
TEST_F(Loopback, RunningOutOfDescriptorsNeitherSpinsNorSticks) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The limit bounds the descriptor's number, not how many are open, so the highest one in use is
  // looked up first. If that were 20, a limit of 52 would leave 21 to 51 to fill, along with any
  // gaps below.
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  }
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(highest) + 32;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  // Opens until the limit refuses, then gives one back. The client's socket takes that last one,
  // which leaves none for the server to accept with.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  ::close(fillers.back());
  // Already closed, so it has to leave the list; otherwise the clean-up would close that number
  // again, and by then it belongs to the client's socket.
  fillers.pop_back();
  auto client = std::make_unique<Raw>(server_->port());
  // The kernel completes the connection from the listening queue without an accept, so this should
  // be true even now. It is only noted here, since a failed assertion would leave the test with
  // the limit still lowered.
  const bool connected = client->connected();

  // User and system time of the whole process, all threads together, so work done by the server's
  // threads is counted.
  const auto cpu = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  };
  const auto before = cpu();
  // The test itself sleeps, so the processor time spent is almost all the server's. A loop polling
  // without rest would use up to 800 ms of it; the check allows 50.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const auto spent = cpu() - before;

  // Descriptors and limit are restored before any assertion can leave the test, as the other tests
  // in this process need both.
  for (int fd : fillers) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(connected);
  EXPECT_LT(spent, std::chrono::milliseconds(50)) << "the server spun while out of descriptors";
  // The request is sent on the connection that was waiting in the queue, so an answer proves the
  // server went back to accept it. The page needs no token.
  ASSERT_TRUE(client->send(head("GET / HTTP/1.1", server_->port())));
  EXPECT_TRUE(client->read_until("\r\n\r\n").starts_with("HTTP/1.1 200"));
}

TEST_F(LoopbackUnderLoad, HeadsAreJudgedBeforeAnyBodyIsRead) {
  count_runs();
  const int port = server_->port();
  const std::string bearer = "Authorization: Bearer " + server_->token() + "\r\n";
  struct Case {
    std::string line;
    std::string headers;
    const char* status;
  };
  // No body is ever sent, so a server that waited for one would miss the 3 second read. Without a
  // token even 60,000,000 bytes give 401, not 413: the token comes first. %69 is an escaped i, so
  // the path is decoded before it is judged. 1048577 is one byte over the limit; the long row of
  // nines fits no 64-bit number and is malformed, not too big. Two lengths, or a length beside
  // chunked, leave the body's end in doubt and give 400.
  const Case cases[] = {
      {"POST /ipc/ping HTTP/1.1", "Content-Length: 60000000\r\n", "401"},
      {"POST /ipc/ping HTTP/1.1", "Transfer-Encoding: chunked\r\n", "401"},
      {"POST /ipc/ping HTTP/1.1", "Content-Length: 100\r\nExpect: 100-continue\r\n", "401"},
      {"POST /%69pc/ping HTTP/1.1", "Content-Length: 100\r\n", "401"},
      {"POST /emit/x HTTP/1.1", "Content-Length: 100\r\nAuthorization: Bearer 00\r\n", "401"},
      {"POST /ipc/ping HTTP/1.1", bearer + "Content-Length: 1048577\r\n", "413"},
      {"POST /ipc/ping HTTP/1.1", bearer + "Content-Length: 99999999999999999999999\r\n", "400"},
      {"POST /ipc/ping HTTP/1.1", bearer + "Content-Length: 5\r\nContent-Length: 6\r\n", "400"},
      {"POST /ipc/ping HTTP/1.1", bearer + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
       "400"},
      {"POST /ipc/ping HTTP/1.1", bearer + "Transfer-Encoding: gzip\r\n", "501"},
      {"GET /index.html HTTP/1.1", "Content-Length: 10\r\n", "413"},
      {"GET /events HTTP/1.1", "", "401"},
  };
  for (const Case& c : cases) {
    Raw raw(port, std::chrono::seconds(3));
    ASSERT_TRUE(raw.send(head(c.line, port, c.headers)));
    const std::string answer = raw.read_until("\r\n\r\n");
    EXPECT_TRUE(answer.starts_with(std::string("HTTP/1.1 ") + c.status))
        << c.line << " | " << c.headers << " -> " << answer;
    // An early "100 Continue" would invite the client to send a body that is about to be refused.
    EXPECT_EQ(answer.find("100 Continue"), std::string::npos);
    EXPECT_TRUE(raw.closed_by_server()) << c.line;
  }
  Raw huge(port, std::chrono::seconds(3));
  // 70 KiB of path without a line end: the head never finishes, so the 431 has to come from its
  // size alone.
  ASSERT_TRUE(huge.send("GET /" + std::string(70 * 1024, 'a')));
  EXPECT_TRUE(huge.read_until("\r\n\r\n").starts_with("HTTP/1.1 431"));
  EXPECT_EQ(runs_.load(), 0);
}

// An answer leaves gathered, in one send; none may be held back by it: not
// the "100 Continue" a client waits for before its body, not the answer to
// the first of two requests sent at once, not a body longer than what is
// gathered.
TEST_F(LoopbackUnderLoad, EveryAnswerArrivesWholeAndInTurn) {
  count_runs();
  const int port = server_->port();
  const std::string bearer = "Authorization: Bearer " + server_->token() + "\r\n";
  // Builds the head only, with the length of the body it is given; the caller sends the body with
  // it, later, or after "100 Continue".
  const auto call = [&](std::string_view body, std::string_view more = {}) {
    return head(
        "POST /ipc/ping HTTP/1.1", port,
        bearer + "Content-Length: " + std::to_string(body.size()) + "\r\n" + std::string(more));
  };
  const auto pong = [](std::string_view text) {
    return R"({"pong":")" + std::string(text) + "\"}";
  };
  const std::string long_text(200 * 1024, 'l');
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // sent with a pause between them
    std::string after_continue;       // the body, once "100 Continue" came
    std::vector<std::string> answers;
  };
  const std::string a = R"({"text":"a"})";
  const std::string b = R"({"text":"b"})";
  const std::string split = call(a);
  const std::string long_body = R"({"text":")" + long_text + "\"}";
  // The second case cuts the head after 20 characters, just behind "HTTP/", so neither the first
  // line nor the head is whole in the first piece. The last case sends about 200 KiB, far below
  // the 1 MiB body limit, and expects as much back.
  const Case cases[] = {
      {"two requests in one send", {call(a) + a + call(b) + b}, "", {pong("a"), pong("b")}},
      {"a head in pieces, its body later",
       {split.substr(0, 20), split.substr(20), a},
       "",
       {pong("a")}},
      {"a body after 100 Continue", {call(b, "Expect: 100-continue\r\n")}, b, {pong("b")}},
      {"a body longer than one gathering", {call(long_body) + long_body}, "", {pong(long_text)}},
  };
  int runs = 0;
  for (const Case& c : cases) {
    Raw raw(port, std::chrono::seconds(3));
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      // The pause lets a piece arrive on its own; sent back to back, the pieces could reach the
      // server as one.
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
      ASSERT_TRUE(raw.send(c.pieces[i])) << c.name;
    }
    if (!c.after_continue.empty()) {
      // Read before the body is sent, so a "100 Continue" held back for gathering would leave both
      // sides waiting and the read would run out. It also takes the interim answer out of the text
      // checked below.
      ASSERT_TRUE(raw.read_until("\r\n\r\n").starts_with("HTTP/1.1 100")) << c.name;
      ASSERT_TRUE(raw.send(c.after_continue));
    }
    const std::string got = raw.read_until(c.answers.back());
    // Each search starts behind the previous answer, so both replies must be there and in the
    // order of their requests; pong b before pong a would fail.
    std::size_t from = 0;
    for (const std::string& answer : c.answers) {
      const std::size_t at = got.find(answer, from);
      ASSERT_NE(at, std::string::npos) << c.name << ": " << got.substr(0, 200);
      from = at + answer.size();
    }
    EXPECT_EQ(got.find("HTTP/1.1 200"), 0u) << c.name;
    runs += static_cast<int>(c.answers.size());
  }
  EXPECT_EQ(runs_.load(), runs);
}

TEST_F(LoopbackUnderLoad, AChunkedBodyStopsAtTheLimit) {
  count_runs();
  const int port = server_->port();
  const std::string bearer = "Authorization: Bearer " + server_->token() + "\r\n";
  {
    Raw within(port);
    // The chunks of 5 and 8 bytes join to {"text":"x"}, cut in the middle of the key, so the parts
    // must be put together before parsing. The chunk of size 0 ends the body.
    ASSERT_TRUE(within.send(
        head("POST /ipc/ping HTTP/1.1", port, bearer + "Transfer-Encoding: chunked\r\n") +
        "5\r\n{\"tex\r\n8\r\nt\":\"x\"}\r\n0\r\n\r\n"));
    const std::string answer = within.read_until("}");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_NE(answer.find(R"({"pong":"x"})"), std::string::npos);
  }
  EXPECT_EQ(runs_.load(), 1);

  Raw flood(port);
  ASSERT_TRUE(
      flood.send(head("POST /ipc/ping HTTP/1.1", port, bearer + "Transfer-Encoding: chunked\r\n")));
  // Chunk sizes are written in hex: 10000 is 65,536 bytes, the same as 0x10000. Sixteen such
  // chunks already fill the 1 MiB limit, and no closing chunk is ever sent.
  const std::string piece = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
  std::size_t sent = 0;
  // 256 MiB if nothing stopped it; the server reads 2 MiB at most (the
  // socket buffers hold a few more).
  while (sent < (std::size_t{256} << 20) && flood.send(piece)) sent += 0x10000;
  // The loop has to end because a send failed, not because 256 MiB went through. The count stays
  // at the one run of the good request, so the cut-off body was not handed to the command.
  EXPECT_LT(sent, std::size_t{64} << 20);
  EXPECT_EQ(runs_.load(), 1);
}

TEST_F(Loopback, StoredBrotliIsServedAsItIsOnOneKeptConnection) {
  const EmbeddedFile* page = embedded_ui().find("/index.html");
  ASSERT_NE(page, nullptr);
  // The expected plain page comes from the stored bytes themselves, so the test follows the
  // embedded file when it changes.
  auto plain = decompress(*page);
  ASSERT_TRUE(plain);
  const std::string stored(reinterpret_cast<const char*>(page->stored.data()), page->stored.size());

  int connects = 0;
  httplib::Client client("127.0.0.1", server_->port());
  client.set_keep_alive(true);
  // Leaves the body as it came over the wire; otherwise httplib might unpack it, and the stored
  // bytes could not be compared.
  client.set_decompress(false);
  client.set_read_timeout(5);
  // Called when httplib sets up a new socket, which makes it a count of connections.
  client.set_socket_options([&connects](socket_t) { ++connects; });
  struct Case {
    const char* accept;
    bool brotli;
  };
  // br;q=0 names brotli only to refuse it, so finding "br" in the header is not enough, and BR
  // shows that case does not matter. The empty entry sends no header at all and gets the plain
  // page.
  const Case cases[] = {
      {"br", true}, {"gzip, deflate, br", true}, {"gzip, deflate", false}, {"br;q=0, gzip", false},
      {"", false},  {"BR;q=0.5", true}};
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      httplib::Headers headers;
      if (*c.accept != '\0') headers.emplace("Accept-Encoding", c.accept);
      auto reply = client.Get("/index.html", headers);
      ASSERT_TRUE(reply) << c.accept;
      EXPECT_EQ(reply->status, 200);
      EXPECT_EQ(reply->get_header_value("Content-Encoding"), c.brotli ? "br" : "") << c.accept;
      // Expected with the plain page too, as a cache must know that the answer depends on the
      // header in either case.
      EXPECT_EQ(reply->get_header_value("Vary"), "Accept-Encoding");
      // Compared inside EXPECT_TRUE, so a mismatch prints the header value and not two whole
      // pages.
      EXPECT_TRUE(reply->body == (c.brotli ? stored : *plain)) << c.accept;
      auto call = client.Post("/ipc/ping", auth(), R"({"text":"a"})", "application/json");
      ASSERT_TRUE(call);
      EXPECT_EQ(call->body, R"({"pong":"a"})");
    }
  }
  // Two rounds of six cases with a page and a call each make 24 requests, all over one connection.
  // A wrong length on any answer would spoil the next one or force a new connection.
  EXPECT_EQ(connects, 1);
}

// ---- The socket's framing ------------------------------------------------------

using websocket::MessageReader;
using websocket::Opcode;
using websocket::read_client_frame;

std::string hex(const std::array<std::uint8_t, 20>& digest) {
  // 20 bytes make 40 hex digits, and sodium_bin2hex adds a closing zero byte, which the return
  // also relies on.
  char out[41];
  sodium_bin2hex(out, sizeof out, digest.data(), digest.size());
  return out;
}

// A client's frame: masked, as every frame from a browser is.
std::string client_frame(std::uint8_t first_byte, std::string_view payload,
                         std::uint32_t mask = 0x37fa213d) {
  // The first byte carries the "last piece" bit 0x80 and the opcode: 0x81 is a whole text, 0x01 a
  // first piece, 0x00 a middle one and 0x80 the last. Callers may pass combinations that are not
  // allowed.
  std::string out(1, static_cast<char>(first_byte));
  if (payload.size() < 126) {
    // 0x80 in the second byte says that a mask follows. Up to 125 the length sits in the same
    // byte; 126 and 127 there announce two or eight length bytes, highest first. So 300 becomes
    // 126, 0x01, 0x2c.
    out.push_back(static_cast<char>(0x80 | payload.size()));
  } else if (payload.size() <= 0xFFFF) {
    out.push_back(static_cast<char>(0x80 | 126));
    out.push_back(static_cast<char>(payload.size() >> 8));
    out.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    out.push_back(static_cast<char>(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8) {
      out.push_back(static_cast<char>(static_cast<std::uint64_t>(payload.size()) >> shift));
    }
  }
  const std::uint8_t key[4] = {
      static_cast<std::uint8_t>(mask >> 24), static_cast<std::uint8_t>(mask >> 16),
      static_cast<std::uint8_t>(mask >> 8), static_cast<std::uint8_t>(mask)};
  out.append(reinterpret_cast<const char*>(key), 4);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    // The key repeats every four bytes and starts anew with each frame's payload. The same XOR
    // undoes it on the server's side.
    out.push_back(static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^ key[i % 4]));
  }
  return out;
}

TEST(SocketFraming, Sha1GivesTheStandardDigests) {
  // The 56-byte text is there for the padding: with the end mark and the 8-byte length it no
  // longer fits one 64-byte block and needs a second. The million letters run over many blocks.
  const std::pair<std::string, std::string> cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& [text, digest] : cases)
    EXPECT_EQ(hex(websocket::sha1(text)), digest) << text.size();
}

TEST(SocketFraming, AcceptKeyAndClientKeysAsTheRfcGivesThem) {
  EXPECT_EQ(websocket::accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  // A key must be base64 for exactly 16 bytes. The bad ones are empty, lack their padding, hold a
  // character outside the alphabet, or, with a single = at the end, make 17 bytes.
  EXPECT_TRUE(websocket::valid_client_key("dGhlIHNhbXBsZSBub25jZQ=="));
  for (const char* bad :
       {"", "dGhlIHNhbXBsZSBub25jZQ", "dGhlIHNhbXBsZSBub25jZQ=!", "dGhlIHNhbXBsZSBub25jZXM="}) {
    EXPECT_FALSE(websocket::valid_client_key(bad)) << bad;
  }
}

TEST(SocketFraming, ReadsMaskedFramesOfEveryLengthForm) {
  // Sizes on both sides of each change of form: 125 is the last in one byte, 126 and 65,535 the
  // ends of the two-byte form, 65,536 the first with eight.
  for (const std::size_t size : {std::size_t{0}, std::size_t{125}, std::size_t{126},
                                 std::size_t{65'535}, std::size_t{65'536}, std::size_t{200'003}}) {
    std::string payload(size, '\0');
    for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<char>('a' + i % 26);
    const std::string frame = client_frame(0x81, payload);
    // Short of its last byte, the frame waits for it.
    auto partial = read_client_frame(std::string_view(frame).substr(0, frame.size() - 1), 1 << 20);
    // Two layers: the outer one is an error that ends the connection, the inner one is empty while
    // bytes are missing. An unfinished frame must be the second, or a slow sender would be cut
    // off.
    ASSERT_TRUE(partial.has_value());
    EXPECT_FALSE(partial->has_value()) << size;
    // The bytes behind the frame must be neither taken nor counted: used tells the caller where
    // the next frame starts.
    auto read = read_client_frame(frame + "next", 1 << 20);
    ASSERT_TRUE(read.has_value() && read->has_value()) << size;
    EXPECT_EQ((*read)->used, frame.size());
    EXPECT_EQ((*read)->frame.payload, payload);
    EXPECT_EQ((*read)->frame.opcode, Opcode::Text);
  }
}

TEST(SocketFraming, RefusesWhatAClientMayNotSend) {
  const std::string unmasked = std::string("\x81\x02hi", 4);
  // Read with a limit of 100. The ping of 126 bytes breaks two rules, as a control frame may carry
  // 125 at most; the protocol error must win over the size. The last case is one byte too long and
  // otherwise correct.
  const std::pair<std::string, std::uint16_t> cases[] = {
      {unmasked, websocket::kProtocolError},
      {client_frame(0xC1, "hi"), websocket::kProtocolError},  // a reserved bit
      {client_frame(0x83, "hi"), websocket::kProtocolError},  // an unknown opcode
      {client_frame(0x09, "hi"), websocket::kProtocolError},  // a ping in pieces
      {client_frame(0x89, std::string(126, 'p')), websocket::kProtocolError},
      {client_frame(0x81, std::string(101, 'x')), websocket::kTooBig},
  };
  for (const auto& [frame, code] : cases) {
    auto read = read_client_frame(frame, 100);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), code);
  }
  // Too long is known from the head alone.
  const std::string head = client_frame(0x81, std::string(70'000, 'x')).substr(0, 10);
  auto early = read_client_frame(head, 65'536);
  ASSERT_FALSE(early.has_value());
  EXPECT_EQ(early.error(), websocket::kTooBig);
}

TEST(SocketFraming, PiecesMakeOneMessageWithControlFramesBetween) {
  MessageReader reader(10);
  // The ping sits between the pieces of a text, which control frames may do. It comes out first
  // because it is whole at once, while "ab", "cd" and "e" wait to be joined as "abcde".
  std::string in = client_frame(0x01, "ab") + client_frame(0x89, "p") + client_frame(0x00, "cd") +
                   client_frame(0x80, "e") + client_frame(0x81, "f");
  const std::pair<Opcode, std::string> expected[] = {
      {Opcode::Ping, "p"}, {Opcode::Text, "abcde"}, {Opcode::Text, "f"}};
  for (const auto& [opcode, payload] : expected) {
    // The reader takes what it has used off the front of the text, so repeated calls with the same
    // string walk through the frames.
    auto message = reader.next(in);
    ASSERT_TRUE(message.has_value() && message->has_value());
    EXPECT_EQ((*message)->opcode, opcode);
    EXPECT_EQ((*message)->payload, payload);
  }
  EXPECT_TRUE(in.empty());
  auto none = reader.next(in);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());

  // The bound holds for the whole message, not only for each piece.
  std::string long_one = client_frame(0x01, "123456") + client_frame(0x80, "78901");
  auto refused = MessageReader(10).next(long_one);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), websocket::kTooBig);

  const std::pair<std::string, std::uint16_t> out_of_turn[] = {
      {client_frame(0x80, "x"), websocket::kProtocolError},  // a piece of nothing
      {client_frame(0x01, "a") + client_frame(0x81, "b"),
       websocket::kProtocolError},  // a new one inside
      {client_frame(0x82, "b"), websocket::kUnacceptedData},
  };
  // A copy, not a reference, because the reader eats the string it is given and the cases are
  // const.
  for (auto [frames, code] : out_of_turn) {
    MessageReader fresh(10);
    std::expected<std::optional<MessageReader::Message>, std::uint16_t> got;
    // Goes on past any whole message, so that the result checked is the error itself or the lack
    // of one.
    do {
      got = fresh.next(frames);
    } while (got.has_value() && got->has_value());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), code);
  }
}

TEST(SocketFraming, ServerFramesAreUnmaskedWithTheLengthInItsShortestForm) {
  EXPECT_EQ(websocket::server_frame(Opcode::Text, "hi"), std::string("\x81\x02hi", 4));
  const std::string mid = websocket::server_frame(Opcode::Text, std::string(300, 'x'));
  // 300 is 0x012c, so the length takes the two-byte form marked 0x7e; 70,000 is 0x11170 and needs
  // the eight-byte form marked 0x7f. The mask bit is clear in each. The close frame carries 1009
  // as 0x03 0xf1.
  EXPECT_EQ(mid.substr(0, 4), std::string("\x81\x7e\x01\x2c", 4));
  const std::string wide = websocket::server_frame(Opcode::Text, std::string(70'000, 'x'));
  EXPECT_EQ(wide.substr(0, 10), std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x11\x70", 10));
  EXPECT_EQ(websocket::close_frame(websocket::kTooBig), std::string("\x88\x02\x03\xf1", 4));
}

// ---- The page's socket ----------------------------------------------------------

constexpr std::string_view kSampleKey = "dGhlIHNhbXBsZSBub25jZQ==";

// Connection holds a list, as some browsers send it, so the server must find Upgrade within it and
// not compare the whole value. Lines in more have to end in \r\n.
std::string socket_head(int port, std::string_view token, std::string_view more = {}) {
  return head("GET /socket?token=" + std::string(token) + " HTTP/1.1", port,
              "Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Key: " +
                  std::string(kSampleKey) + "\r\nSec-WebSocket-Version: 13\r\n" +
                  std::string(more));
}

// The next whole frame from the server: its first byte and its payload.
std::optional<std::pair<std::uint8_t, std::string>> next_frame(Raw& raw, std::string& in) {
  // Parses what has been gathered so far and reads more only when the frame is not whole, so a
  // frame that arrived together with an earlier one is returned without touching the socket.
  while (true) {
    if (in.size() >= 2) {
      const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(in[i]); };
      EXPECT_EQ(byte(1) & 0x80, 0) << "a server's frame is never masked";
      std::uint64_t length = byte(1) & 0x7F;
      std::size_t at = 2;
      if (length == 126 && in.size() >= 4) {
        length = (std::uint64_t{byte(2)} << 8) | byte(3);
        at = 4;
      } else if (length == 127 && in.size() >= 10) {
        length = 0;
        for (std::size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
        at = 10;
      }
      // The length is known when it was short, or when the longer form's bytes were there and at
      // moved past 2. With 126 in the second byte and only three bytes gathered, neither holds and
      // more is read first.
      if (length < 126 || at > 2) {
        if (in.size() >= at + length) {
          std::pair<std::uint8_t, std::string> frame{byte(0), in.substr(at, length)};
          // What follows the frame stays for the next call, so the same string must be passed each
          // time.
          in.erase(0, at + length);
          return frame;
        }
      }
    }
    // No frame: the server closed or the wait ended. The two look the same to the caller.
    if (!raw.read_more(in)) return std::nullopt;
  }
}

// An open socket: the handshake's answer read, the frames after it kept.
struct OpenSocket {
  explicit OpenSocket(int port, std::string_view token) : raw(port) {
    EXPECT_TRUE(raw.send(socket_head(port, token)));
    answer = raw.read_until("\r\n\r\n");
    // The server's first frames may come in the same receive as the handshake's answer. They are
    // moved to in, or they would be lost to frame().
    const std::size_t end = answer.find("\r\n\r\n");
    if (end != std::string::npos) {
      in = answer.substr(end + 4);
      answer.resize(end + 4);
    }
  }
  std::optional<std::pair<std::uint8_t, std::string>> frame() { return next_frame(raw, in); }
  Raw raw;
  std::string answer;
  std::string in;
};

TEST_F(Loopback, TheSocketOpensOnlyWithTheTokenFromThisServer) {
  const int port = server_->port();
  const std::string own_origin = "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string key_line = "Sec-WebSocket-Key: " + std::string(kSampleKey) + "\r\n";
  const std::string upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
  // The status tells which check failed: 401 for a wrong or missing token, 403 for a foreign
  // Origin or Host even with the right token, 400 for a handshake without Upgrade, with version 8,
  // or with a key too short for 16 bytes. A missing Origin is accepted, and the debugger's token
  // opens a socket as well.
  const struct {
    std::string request;
    std::string status;
  } cases[] = {
      {socket_head(port, server_->token()), "101"},
      {socket_head(port, server_->token(), own_origin), "101"},
      {socket_head(port, server_->debugger_token()), "101"},
      {socket_head(port, std::string(64, '0')), "401"},
      {head("GET /socket HTTP/1.1", port, upgrade + key_line + "Sec-WebSocket-Version: 13\r\n"),
       "401"},
      {socket_head(port, server_->token(), "Origin: http://attacker.example\r\n"), "403"},
      {"GET /socket?token=" + server_->token() + " HTTP/1.1\r\nHost: attacker.example\r\n" +
           upgrade + key_line + "Sec-WebSocket-Version: 13\r\n\r\n",
       "403"},
      {head("GET /socket?token=" + server_->token() + " HTTP/1.1", port,
            "Connection: Upgrade\r\n" + key_line + "Sec-WebSocket-Version: 13\r\n"),
       "400"},
      {head("GET /socket?token=" + server_->token() + " HTTP/1.1", port,
            upgrade + key_line + "Sec-WebSocket-Version: 8\r\n"),
       "400"},
      {head("GET /socket?token=" + server_->token() + " HTTP/1.1", port,
            upgrade + "Sec-WebSocket-Key: c2hvcnQ=\r\nSec-WebSocket-Version: 13\r\n"),
       "400"},
  };
  for (const auto& c : cases) {
    Raw raw(port);
    ASSERT_TRUE(raw.send(c.request));
    const std::string answer = raw.read_until("\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + c.status)) << c.request << "\n" << answer;
    if (c.status == "101") {
      // The answer to the fixed sample key, the same pair as in the framing test, so the handshake
      // must use the key that was sent.
      EXPECT_NE(answer.find("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
                std::string::npos);
      EXPECT_NE(answer.find("\r\nUpgrade: websocket\r\n"), std::string::npos);
    } else {
      EXPECT_TRUE(raw.closed_by_server());
    }
  }
}

TEST_F(Loopback, CallsTravelOnTheSocketWholeOrInPieces) {
  OpenSocket socket(server_->port(), server_->token());
  ASSERT_TRUE(socket.answer.starts_with("HTTP/1.1 101 ")) << socket.answer;
  // A failed command answers on the socket with ok false and its text, and the connection stays
  // open for the next call. The last call leaves args out, which is allowed.
  const std::pair<std::string, std::string> calls[] = {
      {R"({"id":"a-1","name":"ping","args":{"text":"やあ"}})",
       R"({"id":"a-1","ok":true,"value":{"pong":"やあ"}})"},
      {R"({"id":"a-2","name":"demo_fail","args":{"text":"だめです"}})",
       R"({"id":"a-2","ok":false,"error":"だめです"})"},
      {R"({"id":"a-3","name":"plugin:app|version"})", R"({"id":"a-3","ok":true,"value":"0.0.1"})"},
  };
  for (const auto& [call, reply] : calls) {
    ASSERT_TRUE(socket.raw.send(client_frame(0x81, call)));
    auto frame = socket.frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->first, 0x81);
    EXPECT_EQ(frame->second, reply);
  }
  // A call in three pieces with a ping between them: the pong comes first.
  const std::string call = R"({"id":"b-1","name":"ping","args":{"text":"ながい"}})";
  // Cut after 10 and 30 bytes, inside the id and inside the name args, so no piece is valid JSON
  // alone. The middle piece has another mask, since each frame brings its own.
  ASSERT_TRUE(socket.raw.send(client_frame(0x01, call.substr(0, 10)) +
                              client_frame(0x89, "生きてる") +
                              client_frame(0x00, call.substr(10, 20), 0x01020304)));
  ASSERT_TRUE(socket.raw.send(client_frame(0x80, call.substr(30))));
  auto pong = socket.frame();
  ASSERT_TRUE(pong);
  // 0x8A is a whole pong. It has to carry the ping's payload back unchanged.
  EXPECT_EQ(pong->first, 0x8A);
  EXPECT_EQ(pong->second, "生きてる");
  auto reply = socket.frame();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->second, R"({"id":"b-1","ok":true,"value":{"pong":"ながい"}})");

  // The page's close is answered with its code, and the connection ends.
  ASSERT_TRUE(socket.raw.send(client_frame(0x88, std::string("\x03\xe8", 2))));
  // 0x03 0xe8 is 1000, the code for a normal end. The server has to send its own close frame first
  // and then close the connection.
  auto close = socket.frame();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->first, 0x88);
  EXPECT_EQ(close->second, std::string("\x03\xe8", 2));
  EXPECT_TRUE(socket.raw.closed_by_server());
}

// A call that waits (a download) holds back neither the socket's reading nor
// the calls sent after it.
TEST_F(Loopback, AWaitingCallHoldsNoLaterOneOnTheSocket) {
  std::mutex mutex;
  std::vector<std::thread> late;
  shell_->set_async_command_handler(
      [&](std::string_view name, const Json&, const CallContext&, ReplyCallback reply) {
        // Anything but slow is answered inside the handler; slow only leaves its reply to a thread
        // and returns.
        if (name != "slow") return reply(json::Reply(Json("quick")));
        std::lock_guard lock(mutex);
        late.emplace_back([reply = std::move(reply)] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          reply(json::Reply(Json("slow")));
        });
      });
  OpenSocket socket(server_->port(), server_->token());
  ASSERT_TRUE(socket.answer.starts_with("HTTP/1.1 101 ")) << socket.answer;
  // Both calls go out in one send with the slow one in front, so the quick reply can come first
  // only if reading went on while slow was waiting. The ids tell the page which call each reply
  // belongs to.
  ASSERT_TRUE(socket.raw.send(client_frame(0x81, R"({"id":"s","name":"slow","args":{}})") +
                              client_frame(0x81, R"({"id":"q","name":"save","args":{}})")));
  auto first = socket.frame();
  auto second = socket.frame();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->second, R"({"id":"q","ok":true,"value":"quick"})");
  EXPECT_EQ(second->second, R"({"id":"s","ok":true,"value":"slow"})");
  std::lock_guard lock(mutex);
  // The threads refer to nothing of the test but must be joined before the list goes, as
  // destroying a running std::thread ends the program.
  for (auto& thread : late) thread.join();
}

// What no page sends ends the socket with the close code that says why, and
// nothing of it runs; a frame too long is refused from its head.
TEST_F(LoopbackUnderLoad, TheSocketRefusesWhatNoPageSends) {
  count_runs();
  // A head saying 2 MiB follow, and no more of them.
  const std::string too_long_head =
      std::string("\x81\xff\x00\x00\x00\x00\x00\x20\x00\x00", 10) + "mask";
  // The head alone announces 0x200000 bytes, twice the limit. The two pieces of 600,000 are each
  // allowed but add up to 1,200,000, over 1,048,576. The last three are well-formed frames whose
  // text is no proper call: not JSON, an id with a space and a quote in it, and args that are a
  // list instead of an object.
  const std::pair<std::string, std::uint16_t> cases[] = {
      {too_long_head, websocket::kTooBig},
      {client_frame(0x01, std::string(600'000, 'x')) +
           client_frame(0x80, std::string(600'000, 'y')),
       websocket::kTooBig},
      {std::string("\x81\x02{}", 4), websocket::kProtocolError},
      {client_frame(0x82, "{}"), websocket::kUnacceptedData},
      {client_frame(0x81, "not a call"), websocket::kInvalidText},
      {client_frame(0x81, R"({"id":"bad id\"","name":"ping","args":{}})"), websocket::kInvalidText},
      {client_frame(0x81, R"({"id":"x","name":"ping","args":[1]})"), websocket::kInvalidText},
  };
  for (const auto& [frames, code] : cases) {
    // A new socket for each case, since each one ends its connection.
    OpenSocket socket(server_->port(), server_->token());
    ASSERT_TRUE(socket.answer.starts_with("HTTP/1.1 101 ")) << socket.answer;
    // Not asserted: the server may refuse and close while the large pieces are still on their way,
    // and then the send fails.
    socket.raw.send(frames);
    auto close = socket.frame();
    ASSERT_TRUE(close) << code;
    EXPECT_EQ(close->first, 0x88);
    // The close frame's payload is the code alone, high byte first, with no reason text after it.
    const char expected[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    EXPECT_EQ(close->second, std::string(expected, 2));
    EXPECT_TRUE(socket.raw.closed_by_server());
  }
  EXPECT_EQ(runs_, 0);
}
}  // namespace
}  // namespace vp::shell::webview
