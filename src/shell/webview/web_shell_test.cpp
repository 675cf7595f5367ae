/*
 * Drives a WebShell the way a backend would, with calls and events from named windows, and checks
 * who gets to run. Counters, recorded calls and a recording sink show not only what was answered
 * but also what was never reached. Each test gets a fresh shell from the fixture, so handlers,
 * services and listeners do not carry over.
 */
#include "shell/webview/web_shell.hpp"

#include <gtest/gtest.h>

#include "shell/webview/embedded_config.hpp"

namespace vp::shell::webview {
namespace {

struct RecordingSink : EventSink {
  std::vector<std::string> seen;
  void deliver(std::string_view label, std::string_view event, const Json& payload) override {
    // Written as "label|event|payload", so an event for every window, whose label is empty, starts
    // with a bar.
    seen.push_back(std::string(label) + "|" + std::string(event) + "|" + payload.dump());
  }
};

class Shell : public ::testing::Test {
 protected:
  // Uses the embedded configuration and permission table, so the grants expected below are those
  // of that table and change with it.
  Shell() : shell_(*embedded_app_config(), *embedded_permissions(), embedded_ui()) {}
  WebShell shell_;
};

TEST_F(Shell, ServiceCodeRunsOnlyForGrantedCalls) {
  int runs = 0;
  std::string last_command;
  // "store" is left out on purpose: the last case needs a service that is granted but not
  // registered.
  for (const char* service : {"window", "os"}) {
    shell_.register_service(service, [&](const ServiceCall& call) -> Result<Json> {
      ++runs;
      last_command = std::string(call.command);
      return Json("ran");
    });
  }
  const CallContext main{"main", true};
  const CallContext debugger{"fsm-debug-5", true};
  EXPECT_EQ(shell_.call("plugin:window|show", Json::object(), main), Json("ran"));
  EXPECT_EQ(last_command, "show");
  EXPECT_EQ(shell_.call("plugin:os|platform", Json::object(), main), Json("ran"));
  EXPECT_EQ(runs, 2);

  auto close = shell_.call("plugin:window|close", Json::object(), main);
  ASSERT_FALSE(close.has_value());
  EXPECT_EQ(close.error(), "Command `plugin:window|close` is not allowed for the window `main`");
  // The window service and "os" are both registered, so these refusals come from the checks.
  // "os|platform" is not among the commands a debugger window may use, and "show", granted above,
  // is refused once the page is not the program's own.
  EXPECT_FALSE(shell_.call("plugin:os|platform", Json::object(), debugger).has_value());
  EXPECT_FALSE(shell_.call("plugin:window|show", Json::object(), {"main", false}).has_value());
  // Still 2: the three refused calls never entered a service.
  EXPECT_EQ(runs, 2);

  // The error names the missing service, which shows that the permission check had already let the
  // call through.
  auto absent = shell_.call("plugin:store|get", Json::object(), main);
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error(), "The service `store` is not available");
}

TEST_F(Shell, ProgramCommandsGoToTheHandlerFromEveryWindow) {
  auto none = shell_.call("cmd_open_project", Json::object(), {});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "Command cmd_open_project not found");

  std::vector<std::string> calls;
  shell_.set_command_handler([&](std::string_view name, const Json& args,
                                 const CallContext& c) -> std::expected<Json, std::string> {
    calls.push_back(std::string(name) + " " + args.dump() + " " + c.window_label);
    return Json(42);
  });
  // A debugger window's label does not stop a program command; the handler receives the label
  // along with the arguments.
  EXPECT_EQ(shell_.call("cmd_open_project", Json{{"path", "/p"}}, {"fsm-debug-1", true}), Json(42));
  EXPECT_EQ(calls, std::vector<std::string>{"cmd_open_project {\"path\":\"/p\"} fsm-debug-1"});
}

// A caller of call_async is free as soon as the command is handed over; the
// reply comes when the command has one. Services still answer at once.
TEST_F(Shell, AnAsynchronousHandlerHoldsNoCallerWhileItsCommandWaits) {
  // Holds the reply of "slow" open, as a command still at work would.
  ReplyCallback pending;
  shell_.set_async_command_handler(
      [&](std::string_view name, const Json&, const CallContext&, ReplyCallback reply) {
        if (name == "slow") {
          pending = std::move(reply);
        } else {
          reply(Json(std::string(name)));
        }
      });
  std::vector<std::string> replies;
  auto record = [&](std::expected<json::Reply, std::string> r) {
    replies.push_back(r ? std::move(*r).take_text() : "error: " + r.error());
  };
  shell_.call_async("slow", Json::object(), {}, record);
  EXPECT_TRUE(replies.empty());
  shell_.call_async("quick", Json::object(), {}, record);
  // Refused by the permission check, which answers on this thread without reaching the
  // asynchronous handler.
  shell_.call_async("plugin:os|platform", Json::object(), {"nobody", false}, record);
  // Only "quick" and the refused service call have answered; "slow" is still waiting.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], "\"quick\"");
  EXPECT_TRUE(replies[1].starts_with("error: ")) << replies[1];
  ASSERT_TRUE(pending);
  // The late reply runs `record` right here, so the third entry is there on the next line.
  pending(Json(1));
  EXPECT_EQ(replies.back(), "1");
  // The waiting form still answers through the same handler.
  EXPECT_EQ(shell_.call("quick", Json::object(), {}), Json("quick"));
}

TEST_F(Shell, PageEventsReachTheCoreAndThePages) {
  RecordingSink sink;
  shell_.add_sink(&sink);
  std::vector<std::string> heard;
  const auto id = shell_.listen("auto-save-done", [&](const Json& payload, const CallContext& c) {
    heard.push_back(payload.dump() + " " + c.window_label);
  });
  shell_.page_event("auto-save-done", Json(1), {"main", true});
  shell_.page_event("other", Json(2), {"main", true});
  shell_.unlisten(id);
  // With the listener gone the core hears nothing, yet the event still goes out to the pages, as
  // the third entry in `seen` shows.
  shell_.page_event("auto-save-done", Json(3), {"main", true});
  EXPECT_EQ(heard, std::vector<std::string>{"1 main"});

  shell_.emit_to("main", "app-exit-requested", Json());
  shell_.remove_sink(&sink);
  // Sent after the sink was removed, so it must be absent from `seen`.
  shell_.emit("after", Json());
  EXPECT_EQ(sink.seen,
            (std::vector<std::string>{"|auto-save-done|1", "|other|2", "|auto-save-done|3",
                                      "main|app-exit-requested|null"}));
}

}  // namespace
}  // namespace vp::shell::webview
