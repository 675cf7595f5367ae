#include "shell/webview/loopback/loopback_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>

#include "shell/webview/builtin_services.hpp"
#include "shell/webview/demo_commands.hpp"
#include "shell/webview/embedded_config.hpp"

namespace vp::shell::webview {
namespace {

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    auto config = embedded_app_config();
    auto permissions = embedded_permissions();
    ASSERT_TRUE(config && permissions);
    shell_ = std::make_unique<WebShell>(*config, *permissions, embedded_ui());
    register_app_service(*shell_);
    register_event_service(*shell_);
    install_demo_commands(*shell_);
    server_ = std::make_unique<LoopbackServer>(*shell_);
    ASSERT_TRUE(server_->start().has_value());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    client_->set_read_timeout(5);
  }

  httplib::Headers auth(std::string token = {}) const {
    return {{"Authorization", "Bearer " + (token.empty() ? server_->token() : token)}};
  }

  std::unique_ptr<WebShell> shell_;
  std::unique_ptr<LoopbackServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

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

  auto rejected =
      client_->Post("/ipc/demo_fail", auth(), R"({"text":"だめです"})", "application/json");
  ASSERT_TRUE(rejected);
  EXPECT_EQ(rejected->status, 400);
  EXPECT_EQ(rejected->body, "だめです");
  EXPECT_EQ(rejected->get_header_value("Content-Type"), "text/plain; charset=utf-8");

  auto service = client_->Post("/ipc/plugin:app%7Cversion", auth(), "{}", "application/json");
  ASSERT_TRUE(service);
  EXPECT_EQ(service->status, 200);
  EXPECT_EQ(service->body, "\"0.0.1\"");

  auto refused = client_->Post("/ipc/plugin:window%7Cclose", auth(), "{}", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->body, "Command `plugin:window|close` is not allowed for the window `main`");

  auto bad_json = client_->Post("/ipc/ping", auth(), "{", "application/json");
  ASSERT_TRUE(bad_json);
  EXPECT_EQ(bad_json->status, 400);
}

TEST_F(Loopback, WrongOrMissingTokenRunsNothing) {
  std::atomic<int> runs{0};
  shell_->set_command_handler([&](std::string_view, const Json&, const CallContext&) {
    ++runs;
    return std::expected<Json, std::string>(Json());
  });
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

TEST_F(Loopback, HostAndOriginMustNameThisServer) {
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
  auto page = client_->Get("/index.html?window=fsm-debugger");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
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
    std::lock_guard lock(mutex);
    EXPECT_EQ(received, (Json{{"payload", {{"n", 1}}}, {"window", "main"}}));
  }

  // From the core to the page, over the event stream. Events sent while no
  // page listens (the page's own event is passed on to every page too) wait
  // for the first one.
  shell_->emit("early", Json("before"));
  std::string stream;
  httplib::Client reader("127.0.0.1", server_->port());
  reader.set_read_timeout(5);
  std::thread emitter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    shell_->emit("trigger-auto-save", Json());
    shell_->emit_to("fsm-debug-1", "elsewhere", Json(1));
    shell_->emit("demo-core-event", Json{{"text", "コアから"}});
  });
  reader.Get(("/events?token=" + server_->token()).c_str(),
             [&](const char* data, std::size_t length) {
               stream.append(data, length);
               return stream.find("demo-core-event") == std::string::npos;
             });
  emitter.join();
  EXPECT_EQ(stream,
            ": connected\n\n"
            "event: auto-save-done\ndata: {\"n\":1}\n\n"
            "event: early\ndata: \"before\"\n\n"
            "event: trigger-auto-save\ndata: null\n\n"
            "event: demo-core-event\ndata: {\"text\":\"コアから\"}\n\n");
}

}  // namespace
}  // namespace vp::shell::webview
