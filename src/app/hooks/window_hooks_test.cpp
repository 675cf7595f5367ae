/*
 * Drives both hooks against fakes and judges them by one shared trace. The fake app, the log, the
 * runner, the flush and a shutdown participant all write to it, so a test can compare the order of
 * entries or count them. The exits run on other tasks, which is why a test waits for a trace entry
 * or for the exit before it asserts on the outcome. The limits are measured on a manual clock, so
 * no test sits through the five seconds.
 */
#include "app/hooks/window_hooks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>

#include "app/hooks/exit_sequence.hpp"
#include "lifecycle/testing_support.hpp"

namespace vp::app::hooks {
namespace {

using namespace std::chrono_literals;
using lifecycle::testing::FakeApp;
using lifecycle::testing::Participant;
using lifecycle::testing::Trace;

class WindowHooksTest : public ::testing::Test {
 protected:
  WindowHooksTest() {
    // The callbacks below capture the trace by value, not `this`, since a task may still call them
    // once the fixture is gone.
    services_.app = app_;
    services_.lifecycle = std::make_shared<lifecycle::LifecycleManager>(Trace::writer(trace_));
    services_.shutdown_runner = [trace = trace_] { trace->add("runner shutdown"); };
    services_.flush_logs = [trace = trace_] { trace->add("flush"); };
    services_.clock = clock_;
    // A close's wait runs on a detached task that may outlive the test: the
    // state keeps its flag alive for as long as anything holds the state.
    services_.exit = std::shared_ptr<lifecycle::ExitState>(
        new lifecycle::ExitState(*flag_),
        [flag = flag_](lifecycle::ExitState* state) { delete state; });
    services_.log = Trace::writer(trace_);
    lock_ = std::make_shared<Participant>([trace = trace_] {
      trace->add("lock released");
      return Status{};
    });
    // Stands for something the orderly shutdown must let go of: exactly one "lock released" shows
    // that the shutdown reached it and did not run twice.
    services_.lifecycle->register_shutdown_participant(lock_);
  }

  // The entries name, in order, the points after which a wait is made to run out. Tests assert the
  // result, as the trace is complete enough to check only once the exit is reached.
  bool run_until_exit(const std::vector<std::string_view>& each_wait_after) {
    return lifecycle::testing::expire_waits_then_exit(*clock_, *trace_, each_wait_after);
  }
  // Matches whole entries, so a log message needs its level in front, such as "WRN ".
  long count(std::string_view entry) const {
    const auto entries = trace_->entries();
    return std::count(entries.begin(), entries.end(), entry);
  }

  std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
  // Stays ahead of app_, whose initialiser uses it: members are initialised in the order of
  // declaration.
  std::shared_ptr<Trace> trace_ = std::make_shared<Trace>();
  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>(trace_);
  std::shared_ptr<lifecycle::ManualWaitClock> clock_ =
      std::make_shared<lifecycle::ManualWaitClock>();
  std::shared_ptr<Participant> lock_;
  lifecycle::ExitServices services_;
};

// Each call fails one half of the condition: the first has the wrong label, the second is no close
// request. The empty trace shows that neither emitted or logged anything.
TEST_F(WindowHooksTest, OnlyTheMainWindowsCloseIsHeld) {
  EXPECT_EQ(handle_window_event(services_, "debug-fsm", true), HookAnswer::Default);
  EXPECT_EQ(handle_window_event(services_, "main", false), HookAnswer::Default);
  EXPECT_TRUE(trace_->entries().empty());
}

TEST_F(WindowHooksTest, ClosingWhenThePageNeverAnswersStillShutsDown) {
  // Neither "app-exit-requested" nor "trigger-auto-save" is answered.
  EXPECT_EQ(handle_window_event(services_, "main", true), HookAnswer::Prevent);
  // Two waits run out in turn: first the one for an answer to the close, then the one for the
  // auto-save.
  ASSERT_TRUE(run_until_exit({"emit app-exit-requested", "emit trigger-auto-save"}));
  const auto entries = trace_->entries();
  // Guards the begin() + 4 below, which would run past the end of a shorter trace.
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 4),
            (std::vector<std::string>{
                "emit app-exit-requested",
                "WRN [Exit] The interface did not answer app-exit-requested within 5s; exiting "
                "without it",
                "INF [Exit] Beginning core-orchestrated exit sequence",
                "INF [Exit] Requesting frontend auto-save..."}));
  EXPECT_EQ(count("WRN [Exit] Frontend auto-save timed out after 5s"), 1);
  EXPECT_EQ(count("lock released"), 1);
  EXPECT_EQ(handle_run_event(services_, RunEvent::ExitRequested), HookAnswer::Default);
}

TEST_F(WindowHooksTest, SecondCloseExitsWithoutWaitingForThePage) {
  // The fake page confirms the auto-save as soon as it is asked, so the exit is reached without
  // moving the clock.
  app_->on_emit["trigger-auto-save"] = [](FakeApp& app) { app.page_emits("auto-save-done"); };
  EXPECT_EQ(handle_window_event(services_, "main", true), HookAnswer::Prevent);
  EXPECT_EQ(handle_window_event(services_, "main", true), HookAnswer::Prevent);
  ASSERT_TRUE(trace_->await("exit 0"));
  EXPECT_EQ(count("WRN [Exit] Main window closed again; exiting without the interface"), 1);
  EXPECT_EQ(count("INF [Exit] Frontend auto-save completed"), 1);
  EXPECT_EQ(count("lock released"), 1);
  // The second close goes straight to the exit sequence and does not ask the page again.
  EXPECT_EQ(count("emit app-exit-requested"), 1);
  clock_->advance(
      lifecycle::kCloseAnswerLimit);  // the first close's wait ends, finding the exit begun
}

TEST_F(WindowHooksTest, FailedCloseEventExitsAtOnce) {
  app_->failing["app-exit-requested"] = "page not loaded";
  EXPECT_EQ(handle_window_event(services_, "main", true), HookAnswer::Prevent);
  // Just one wait is listed: a failed emit starts the sequence directly, with no wait for an
  // answer.
  ASSERT_TRUE(run_until_exit({"emit trigger-auto-save"}));
  EXPECT_EQ(count("WRN [Exit] Failed to emit app-exit-requested: page not loaded; exiting "
                  "without the interface"),
            1);
  EXPECT_EQ(count("lock released"), 1);
}

TEST_F(WindowHooksTest, HeldBackExitRequestRunsTheShutdownOnce) {
  // Holds the shutdown open so that the second request meets it running.
  auto release = std::make_shared<std::latch>(1);
  auto gate = std::make_shared<Participant>([release] {
    release->wait();
    return Status{};
  });
  services_.lifecycle->register_shutdown_participant(gate);
  EXPECT_EQ(handle_run_event(services_, RunEvent::Other), HookAnswer::Default);
  EXPECT_EQ(handle_run_event(services_, RunEvent::ExitRequested), HookAnswer::Prevent);
  // From here the shutdown has begun but cannot complete while the gate is shut, so the next
  // request is held back by the running exit.
  ASSERT_TRUE(trace_->await("INF Graceful shutdown initiated..."));
  EXPECT_EQ(handle_run_event(services_, RunEvent::ExitRequested), HookAnswer::Prevent);
  release->count_down();
  ASSERT_TRUE(trace_->await("exit 0"));
  // Compares the whole trace, so a second shutdown or a flush ahead of the last message would fail
  // here. The gate adds no entry of its own.
  EXPECT_EQ(trace_->entries(),
            (std::vector<std::string>{"INF [Shutdown] Cancelling all active BT trees...",
                                      "runner shutdown", "INF Graceful shutdown initiated...",
                                      "lock released", "INF Graceful shutdown complete.",
                                      "INF [Shutdown] All clear. Exiting.", "flush", "exit 0"}));
  EXPECT_TRUE(flag_->load());
  // The flag is still set, yet the request passes, because the release is checked first.
  EXPECT_EQ(handle_run_event(services_, RunEvent::ExitRequested), HookAnswer::Default);
}

TEST_F(WindowHooksTest, ShutdownTaskExitsWhenAParticipantHangs) {
  auto release = std::make_shared<std::latch>(1);
  auto hanging = std::make_shared<Participant>([release] {
    release->wait();
    return Status{};
  });
  services_.lifecycle->register_shutdown_participant(hanging);
  EXPECT_EQ(handle_run_event(services_, RunEvent::ExitRequested), HookAnswer::Prevent);
  // The hanging participant keeps the shutdown from finishing, so the exit can come only from the
  // time limit running out.
  ASSERT_TRUE(run_until_exit({"INF Graceful shutdown initiated..."}));
  EXPECT_EQ(count("WRN [Shutdown] Orderly shutdown did not finish within 5s; exiting without it"),
            1);
  EXPECT_EQ(count("INF Graceful shutdown complete."), 0);
  // With the shutdown incomplete, the Default below can come only from the release.
  EXPECT_FALSE(services_.lifecycle->shutdown_complete());
  EXPECT_EQ(handle_run_event(services_, RunEvent::ExitRequested), HookAnswer::Default);
  // Lets the participant return at last; its lambda shares ownership of the latch, so the latch
  // outlives this test if needed.
  release->count_down();
}

TEST_F(WindowHooksTest, ExitRequestAfterCompletedShutdownPasses) {
  // Runs the shutdown directly, without begin(). The request then passes because the shutdown is
  // complete, and the unset flag shows that no new exit was started.
  services_.lifecycle->graceful_shutdown();
  EXPECT_EQ(handle_run_event(services_, RunEvent::ExitRequested), HookAnswer::Default);
  EXPECT_FALSE(flag_->load());
}

}  // namespace
}  // namespace vp::app::hooks
