/*
 * Runs the four machine commands against a real manager and checks the exact JSON or rejection
 * text of each. The fixture keeps the receiving end of the command queue and never applies what
 * arrives, so a test can look at queued commands while the machines stay in the states the
 * constructor gave them. The last test fills the queue to see a send wait and then fail.
 */
#include "workflow/machine_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "base/json_writer.hpp"
#include "fsm/monotonic_clock.hpp"
#include "workflow/app_machines/app_machines.hpp"
#include "workflow/fsm_manager.hpp"
#include "workflow/testing_support.hpp"

namespace vp::workflow {
namespace {

using namespace std::chrono_literals;

Json args(std::string_view text) { return Json::parse(text); }

class MachineCommandsTest : public ::testing::Test {
 protected:
  // Leaves three machines in three different conditions: app running, editor started and then
  // stopped, project_io never started. The state texts and the telemetry expected below depend on
  // this.
  MachineCommandsTest() {
    auto created = create_fsm_manager();
    manager_ = created.manager;
    commands_ = std::move(created.commands);
    manager_->write_machines([this](MachineMap& machines) {
      for (auto& named : build_application_machines(clock_.clock())) {
        machines.emplace(std::move(named.id), std::move(named.machine));
      }
      auto& app = *machines.at("app");
      // The assertions sit in a void lambda because ASSERT_TRUE cannot compile directly in a
      // constructor.
      ASSERT_TRUE(app.start());
      auto& editor = *machines.at("editor");
      ASSERT_TRUE(editor.start());
      ASSERT_TRUE(editor.stop("project_io"));
    });
  }

  // Declared first and so destroyed last, after the manager whose machines were built with its
  // clock. Time stands still until a test advances it.
  fsm::ManualClock clock_;
  std::shared_ptr<FsmManager> manager_;
  runtime::Receiver<FsmCommand> commands_;
};

using Handler = std::function<Result<Json>(const Json&, const FsmManager&)>;

TEST_F(MachineCommandsTest, BadArgumentsAreRefusedBeforeAnythingRuns) {
  struct Case {
    std::string_view command;
    Handler handler;
    std::string_view args;
    std::string error;
  };
  // An array has no keys, so `[]` fails like an empty object, as a missing key, while null for a
  // required key fails as a wrong type.
  const Case cases[] = {
      {"get_fsm_state", get_fsm_state, "{}",
       "invalid args `fsmId` for command `get_fsm_state`: command get_fsm_state missing required "
       "key fsmId"},
      {"get_fsm_state", get_fsm_state, R"({"fsmId":null})",
       "invalid args `fsmId` for command `get_fsm_state`: invalid type: null, expected a string"},
      {"get_fsm_definition", get_fsm_definition, R"({"fsmId":5})",
       "invalid args `fsmId` for command `get_fsm_definition`: invalid type: integer `5`, "
       "expected a string"},
      {"get_fsm_telemetry", get_fsm_telemetry, "[]",
       "invalid args `fsmId` for command `get_fsm_telemetry`: command get_fsm_telemetry missing "
       "required key fsmId"},
      // The first bad argument in declared order decides.
      {"send_fsm_event", send_fsm_event, R"({"source":5})",
       "invalid args `fsmId` for command `send_fsm_event`: command send_fsm_event missing required "
       "key fsmId"},
      {"send_fsm_event", send_fsm_event, R"({"fsmId":"app","event":true})",
       "invalid args `event` for command `send_fsm_event`: invalid type: boolean `true`, expected "
       "a string"},
      {"send_fsm_event", send_fsm_event, R"({"fsmId":"app","event":"EXIT_START","source":5})",
       "invalid args `source` for command `send_fsm_event`: invalid type: integer `5`, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    auto reply = c.handler(args(c.args), *manager_);
    ASSERT_FALSE(reply.has_value()) << c.command << " " << c.args;
    EXPECT_EQ(reply.error(), c.error);
  }
  // The last case has a good id and event and only a bad source, so it would leave a command here
  // if sending began before every argument was read.
  EXPECT_EQ(commands_.size(), 0U) << "nothing was queued";
}

TEST_F(MachineCommandsTest, ReadingCommandsAnswerOrRejectEachInTheirOwnWay) {
  struct Case {
    Handler handler;
    std::string_view args;
    Result<std::string> reply;  // compact JSON, or the rejection
  };
  // Ids must match in case and underscore, so App and projectio are not found, and a surplus key
  // such as `extra` is ignored. An unknown id is a rejection for state and definition but a null
  // value for telemetry.
  const Case cases[] = {
      {get_fsm_state, R"({"fsmId":"app"})", R"("LanguageSelect")"},
      {get_fsm_state, R"({"fsmId":"project_io"})", R"("unstarted")"},
      {get_fsm_state, R"({"fsmId":"editor"})", R"("stopped")"},
      {get_fsm_state, R"({"fsmId":"App"})", fail("not found")},
      {get_fsm_state, R"({"fsmId":"projectio"})", fail("not found")},
      {get_fsm_definition, R"({"fsmId":"unknown"})", fail("FSM unknown not found")},
      {get_fsm_definition, R"({"fsmId":"auto_export","extra":1})",
       R"({"id":"auto_export","initial":"Inactive","states":["Inactive","Running"],)"
       R"("transitions":[{"from":"Inactive","event":"ProjectOpen","to":"Running"},)"
       R"({"from":"Running","event":"ProjectClose","to":"Inactive"}]})"},
      {get_fsm_telemetry, R"({"fsmId":"unknown"})", "null"},
      {get_fsm_telemetry, R"({"fsmId":"app"})",
       R"("[app] Status: Running, State: Some(LanguageSelect), Source: Some(\"system\"), )"
       R"(Elapsed: 1.50s, Budget: None")"},
  };
  // app was started at construction, so this step is the 1.50s in its telemetry line.
  clock_.advance(1500ms);
  for (const auto& c : cases) {
    auto reply = c.handler(args(c.args), *manager_);
    SCOPED_TRACE(c.args);
    ASSERT_EQ(reply.has_value(), c.reply.has_value()) << (reply ? "" : reply.error());
    if (reply) {
      EXPECT_EQ(json::to_compact(*reply), *c.reply);
    } else {
      EXPECT_EQ(reply.error(), c.reply.error());
    }
  }
}

TEST_F(MachineCommandsTest, SendQueuesTheCommandWithItsSourceAndAnswersNull) {
  struct Case {
    std::string_view args;
    FsmCommand queued;
  };
  const Case cases[] = {
      {R"({"fsmId":"app","event":"LANGUAGE_SELECTED"})", {"app", "LANGUAGE_SELECTED", "UI"}},
      {R"({"fsmId":"app","event":"X","source":null})", {"app", "X", "UI"}},
      {R"({"fsmId":"app","event":"X","source":""})", {"app", "X", ""}},
      {R"({"fsmId":"nope","event":"exit_start","source":"menu"})", {"nope", "exit_start", "menu"}},
  };
  for (const auto& c : cases) {
    auto reply = send_fsm_event(args(c.args), *manager_);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_TRUE(reply->is_null());
    EXPECT_EQ(commands_.try_recv(), c.queued) << c.args;
  }
  EXPECT_EQ(manager_->get_fsm_state_name("app"), "LanguageSelect") << "queued, not applied";
}

TEST_F(MachineCommandsTest, SendWaitsForRoomAndFailsOnceTheActorIsGone) {
  // Nobody receives yet, so all 100 must fit for this loop to end, and the send below is the
  // 101st.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(manager_->queue_fsm_event("app", "X", "fill"));
  }
  std::atomic<bool> replied{false};
  std::jthread caller([&] {
    EXPECT_TRUE(send_fsm_event(args(R"({"fsmId":"app","event":"Y"})"), *manager_).has_value());
    replied = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(replied.load());
  // Taking one command leaves 99, which makes room for the waiting one and brings the queue back
  // to 100.
  ASSERT_TRUE(commands_.try_recv().has_value());
  ASSERT_TRUE(testing::eventually([&] { return replied.load(); }));
  caller.join();

  // Assigning an empty receiver drops the receiving end. The queue is full again at this point, so
  // the next send has to notice the closed channel instead of waiting for room.
  commands_ = {};
  auto reply = send_fsm_event(args(R"({"fsmId":"app","event":"Y"})"), *manager_);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "channel closed");
}

}  // namespace
}  // namespace vp::workflow
