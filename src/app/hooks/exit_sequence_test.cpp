/*
 * Runs the exit sequence against real state machines, a FakeApp and a clock moved by hand, and
 * compares the outcome line by line. ExitHarness wires these into one ExitServices whose log,
 * runner, flush and app write to the same Trace, so the order across them is checked too. A
 * sequence that has to wait runs on its own jthread: the test moves the clock to the awaited
 * deadline, waits for "exit 0" and joins before it compares. Shared opening and closing lines
 * frame the part that differs from case to case.
 */
#include "app/hooks/exit_sequence.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <stdexcept>
#include <thread>

#include "app/hooks/window_hooks.hpp"
#include "lifecycle/testing_support.hpp"
#include "workflow/fsm_actor.hpp"

namespace vp::app::hooks {
namespace {

using namespace std::chrono_literals;
using lifecycle::testing::FakeApp;
using lifecycle::testing::Participant;
using lifecycle::testing::Trace;

// A project_io that reports a state no event of the real machine reaches, and
// answers events from a script.
class ScriptedProjectIo final : public fsm::StateMachineHandle {
 public:
  ScriptedProjectIo(std::string state, std::map<std::string, Result<std::string>> answers)
      : state_(std::move(state)), answers_(std::move(answers)) {}
  Result<std::string> start() override { return state_; }
  Result<std::string> stop(std::string_view) override { return state_; }
  // An event without a row fails and leaves the state alone. A row holding a value makes that
  // value the new state; a row holding an error returns it and changes nothing.
  Result<std::string> handle_event(std::string_view, std::string_view event) override {
    auto it = answers_.find(std::string(event));
    if (it == answers_.end()) return fail("no row");
    if (it->second) state_ = *it->second;
    return it->second;
  }
  std::string current_state() const override { return state_; }
  std::string id() const override { return "project_io"; }
  bool is_running() const override { return true; }
  fsm::TimeoutCheck check_timeout() const override { return {}; }
  std::string telemetry() const override { return {}; }
  fsm::FsmDefinition definition() const override { return {}; }

 private:
  std::string state_;
  std::map<std::string, Result<std::string>> answers_;
};

// How the page reacts to the request to save: Answered replies from within the emit, Dropped
// removes the listeners so the channel closes, and Never stays silent until the clock reaches the
// limit.
enum class Save { Answered, Dropped, Never };

// Declared ahead because the two types name each other: run_case takes a Case, and a Case's
// `setup` takes an ExitHarness.
struct Case;

// Kept apart from the gtest fixture so the table test can build a fresh one for each case, while
// ExitSequenceTest inherits it for the single tests.
struct ExitHarness {
  ExitHarness() {
    auto created = workflow::create_fsm_manager();
    manager_ = created.manager;
    commands_ = std::move(created.commands);
    services_.app = app_;
    services_.lifecycle = std::make_shared<lifecycle::LifecycleManager>(Trace::writer(trace_));
    services_.machines = manager_;
    services_.transitions.app = app_;
    // The transitions get an empty writer instead of the trace's, which keeps their own log
    // messages out of the compared lines.
    services_.transitions.log = workflow::LogWriter{};
    services_.shutdown_runner = [this] { trace_->add("runner shutdown"); };
    services_.flush_logs = [this] { trace_->add("flush"); };
    services_.clock = clock_;
    services_.exit = std::make_shared<lifecycle::ExitState>(flag_);
    services_.log = Trace::writer(trace_);
    // Started last, because it is handed `services_.transitions`, which must have its app and log
    // by then.
    workflow::start_fsm_actor(*manager_, services_.transitions);
  }

  void run_case(const Case& c);

  // Sends the events one at a time and waits for each. A refused event ends this helper only,
  // since ASSERT_TRUE returns from the function it stands in.
  void drive(std::string_view id, std::initializer_list<std::string_view> events) {
    for (std::string_view event : events) {
      ASSERT_TRUE(
          workflow::send_fsm_event_and_wait(*manager_, services_.transitions, id, event, "test"))
          << id << " " << event;
    }
  }
  // Walks the app machine through its start-up events to "Main", the one state from which the
  // sequence sends it EXIT_START.
  void to_main() {
    drive("app", {"LANGUAGE_SELECTED", "SKIN_SELECTED", "LEGAL_ACCEPTED", "INIT_SUCCESS",
                  "UPDATER_DONE", "RESTORE_DONE"});
    trace_->clear();  // project_io's start
  }
  void replace_project_io(std::unique_ptr<fsm::StateMachineHandle> machine) {
    manager_->write_machines(
        [&](workflow::MachineMap& machines) { machines["project_io"] = std::move(machine); });
  }
  // Never installs nothing, so the request is recorded and remains unanswered. Must be called
  // before the sequence emits it.
  void page_answers_save(Save save) {
    if (save == Save::Answered) {
      app_->on_emit["trigger-auto-save"] = [](FakeApp& app) { app.page_emits("auto-save-done"); };
    } else if (save == Save::Dropped) {
      app_->on_emit["trigger-auto-save"] = [](FakeApp& app) { app.drop_listeners(); };
    }
  }
  std::shared_ptr<Participant> add_participant(std::function<Status()> body) {
    auto participant = std::make_shared<Participant>(std::move(body));
    services_.lifecycle->register_shutdown_participant(participant);
    return participant;
  }

  bool run_until_exit(const std::vector<std::string_view>& each_wait_after) {
    return lifecycle::testing::expire_waits_then_exit(*clock_, *trace_, each_wait_after);
  }

  // Drops the "fsm-state-changed" entries that the machines' transitions put between the lines.
  // Other emits, such as "project-io-closed", stay, so their place in the order is still checked.
  std::vector<std::string> exit_lines() const {
    std::vector<std::string> out;
    for (auto& entry : trace_->entries()) {
      if (!entry.starts_with("emit fsm-state-changed")) out.push_back(entry);
    }
    return out;
  }

  // Declared before `services_`, whose ExitState is built over it: members are destroyed in
  // reverse order, so the flag is still there while the services go.
  std::atomic<bool> flag_{false};
  std::shared_ptr<Trace> trace_ = std::make_shared<Trace>();
  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>(trace_);
  std::shared_ptr<lifecycle::ManualWaitClock> clock_ =
      std::make_shared<lifecycle::ManualWaitClock>();
  std::shared_ptr<workflow::FsmManager> manager_;
  runtime::Receiver<workflow::FsmCommand> commands_;
  lifecycle::ExitServices services_;
};

class ExitSequenceTest : public ::testing::Test, public ExitHarness {};

const std::vector<std::string> kOpening = {
    "INF [Exit] Beginning core-orchestrated exit sequence",
    "INF [Exit] Requesting frontend auto-save...",
    "emit trigger-auto-save",
};
// The end of an exit with no participants registered and no exports to await; tests that add
// either spell out their own lines.
const std::vector<std::string> kClosing = {
    "runner shutdown",
    "INF Graceful shutdown initiated...",
    "INF Graceful shutdown complete.",
    "INF [Exit] All clear. Exiting process.",
    "flush",
    "exit 0",
};

// Joins the blocks in the given order. A braced list of strings forms one block, as {kSaved} does
// in {kOpening, {kSaved}, kClosing}.
std::vector<std::string> lines(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct Case {
  const char* name;
  Save save;
  std::function<void(ExitHarness&)> setup;
  std::vector<std::string> middle;  // between the opening and the closing lines
  // An empty list means that the sleeps are not compared, not that none may happen.
  std::vector<lifecycle::SteadyDuration> sleeps;
};

void ExitHarness::run_case(const Case& c) {
  {
    c.setup(*this);
    // The setup drives machines and so leaves entries of its own; they must go before the exit
    // starts.
    trace_->clear();
    page_answers_save(c.save);
    const lifecycle::SteadyTime start = clock_->now();
    std::jthread sequence([this] { (void)cmd_begin_app_exit(services_); });
    // Only an unanswered save has to have its time run out from here. The deadline must lie 5 s
    // after `start`, and the clock is moved exactly that far, since the sequence does not go on
    // until then.
    if (c.save == Save::Never) {
      const auto deadline = clock_->next_deadline();
      ASSERT_TRUE(deadline);
      EXPECT_EQ(*deadline - start, 5s);
      clock_->advance(*deadline - start);
    }
    // "exit 0" is the sequence's last entry; with the join after it, nothing is still being added
    // when the lines are compared.
    ASSERT_TRUE(trace_->await("exit 0"));
    sequence.join();
    EXPECT_EQ(exit_lines(), lines({kOpening, c.middle, kClosing})) << c.name;
    if (!c.sleeps.empty()) EXPECT_EQ(clock_->sleeps(), c.sleeps) << c.name;
    EXPECT_TRUE(flag_.load());
    EXPECT_EQ(app_->listener_count(), 0u) << "the auto-save-done listener is removed";
  }
}

const std::string kSaved = "INF [Exit] Frontend auto-save completed";
const std::string kAppExiting = "INF [Exit] app → Exiting";

TEST(ExitSequenceCases, LineByLine) {
  // Leaves project_io in "Opened", the state that takes both exit events with 200 ms between them.
  const auto opened = [](ExitHarness& t) {
    t.to_main();
    t.drive("project_io", {"LOAD_START", "LOAD_SUCCESS"});
  };
  // "project-io-closed" stands before "→ Closed" because the sequence logs the new state only
  // after the event has been answered, and the machine emits on the way there.
  const std::vector<std::string> opened_exit = {kAppExiting, "INF [Exit] project_io → Closing",
                                                "emit project-io-closed",
                                                "INF [Exit] project_io → Closed"};
  // 2000 ms of waiting in steps of 20 ms make 100 sleeps. After the last one the clock stands on
  // the deadline, so the sequence gives up without another.
  std::vector<lifecycle::SteadyDuration> settle_polls(100, 20ms);
  const std::vector<Case> cases = {
      {"opened, saved", Save::Answered, opened, lines({{kSaved}, opened_exit}), {200ms}},
      {"opened, save timed out",
       Save::Never,
       opened,
       lines({{"WRN [Exit] Frontend auto-save timed out after 5s"}, opened_exit}),
       {200ms}},
      {"opened, save channel closed",
       Save::Dropped,
       opened,
       lines({{"WRN [Exit] auto-save-done channel closed without signal"}, opened_exit}),
       {200ms}},
      {"closing",
       Save::Answered,
       [&](ExitHarness& t) {
         // Puts the machine in "Closing" before the exit begins. That does not count as settled,
         // so the whole wait is spent; then EXIT_DONE goes out alone, visible only by its emit
         // because its reply is not logged.
         opened(t);
         t.drive("project_io", {"EXIT_START"});
       },
       {kSaved, "WRN [Exit] project_io wait timed out (state=Closing)", kAppExiting,
        "emit project-io-closed"},
       settle_polls},
      {"loading",
       Save::Answered,
       [](ExitHarness& t) {
         t.to_main();
         // "Loading" is neither settled nor a state with an exit event, so after the full wait
         // only the app machine moves.
         t.drive("project_io", {"LOAD_START"});
       },
       {kSaved, "WRN [Exit] project_io wait timed out (state=Loading)", kAppExiting},
       settle_polls},
      {"saving",
       Save::Answered,
       [](ExitHarness& t) {
         t.to_main();
         // The script has no rows, so an EXIT_START sent here would add a "failed: no row"
         // warning; the expected lines have the skip message instead.
         t.replace_project_io(std::make_unique<ScriptedProjectIo>(
             "Saving", std::map<std::string, Result<std::string>>{}));
       },
       {kSaved, "WRN [Exit] project_io wait timed out (state=Saving)", kAppExiting,
        "WRN [Exit] project_io still Saving after save wait; skipping EXIT_START"},
       settle_polls},
      {"exit start refused",
       Save::Answered,
       [](ExitHarness& t) {
         t.to_main();
         // The refusal leaves the state at "Opened". The sequence still sleeps 200 ms and sends
         // EXIT_DONE, whose row closes the machine.
         t.replace_project_io(std::make_unique<ScriptedProjectIo>(
             "Opened", std::map<std::string, Result<std::string>>{{"EXIT_START", fail("refused")},
                                                                  {"EXIT_DONE", "Closed"}}));
       },
       {kSaved, kAppExiting, "WRN [Exit] project_io EXIT_START failed: refused",
        "emit project-io-closed", "INF [Exit] project_io → Closed"},
       {200ms}},
      {"no project",
       Save::Answered,
       [](ExitHarness& t) { t.to_main(); },
       {kSaved, kAppExiting},
       {}},
      {"machines unstarted", Save::Answered, [](ExitHarness&) {}, {kSaved}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A finished exit leaves the flag set and the machines moved, so a second exit on the same
    // harness would do nothing.
    ExitHarness fresh;
    fresh.run_case(c);
  }
}

TEST_F(ExitSequenceTest, NoMachinesCountsAsClosedAndSendsNothing) {
  services_.machines = nullptr;
  // The answer arrives within the emit, so the sequence can run on the test's own thread with
  // nobody moving the clock.
  page_answers_save(Save::Answered);
  (void)cmd_begin_app_exit(services_);
  EXPECT_EQ(exit_lines(), lines({kOpening, {kSaved}, kClosing}));
  EXPECT_TRUE(clock_->sleeps().empty());
}

// A signal to a program whose page has gone (or never came): nobody would
// answer the request to save, and no machine is on its way anywhere.
TEST_F(ExitSequenceTest, WithNoPageAttachedTheExitWaitsForNothing) {
  std::jthread sequence([this] { (void)begin_exit_without_page(services_); });
  const bool ended_alone = trace_->await("exit 0", std::chrono::seconds(5));
  // If the sequence did wait after all, this runs its waits out so that the join can return; the
  // failure is then reported by the expectation below.
  if (!ended_alone) ASSERT_TRUE(run_until_exit({"emit trigger-auto-save"}));
  sequence.join();
  EXPECT_TRUE(ended_alone) << "the exit waited on the clock";
  EXPECT_TRUE(clock_->sleeps().empty());
  EXPECT_EQ(exit_lines(), lines({{"INF [Exit] Beginning core-orchestrated exit sequence",
                                  "INF [Exit] No page is attached; no frontend save to wait for"},
                                 kClosing}));
}

TEST_F(ExitSequenceTest, FailedEmitDoesNotWait) {
  to_main();
  // Makes this emit return an error. The page is given no answer and the clock is not moved, so
  // the call returns only if the save wait is skipped.
  app_->failing["trigger-auto-save"] = "window gone";
  (void)cmd_begin_app_exit(services_);
  EXPECT_EQ(exit_lines(),
            lines({{"INF [Exit] Beginning core-orchestrated exit sequence",
                    "INF [Exit] Requesting frontend auto-save...",
                    "WRN [Exit] Failed to emit trigger-auto-save: window gone", kAppExiting},
                   kClosing}));
}

TEST_F(ExitSequenceTest, SecondExitRequestWaitsForTheRunningSequence) {
  to_main();
  std::jthread sequence([this] { (void)cmd_begin_app_exit(services_); });
  const auto deadline = clock_->next_deadline();  // held in the save wait
  ASSERT_TRUE(deadline);

  // The first sequence holds the exit, so the second command returns null at once, and both the
  // exit request and the window event are held back in the meantime.
  EXPECT_TRUE(cmd_begin_app_exit(services_).is_null());
  EXPECT_EQ(handle_run_event(services_, RunEvent::ExitRequested), HookAnswer::Prevent);
  EXPECT_EQ(handle_window_event(services_, "main", true), HookAnswer::Prevent);

  // Moves the clock by what is left of the 5 s, which lets the save time out and the first
  // sequence run to its end.
  clock_->advance(*deadline - clock_->now());
  ASSERT_TRUE(trace_->await("exit 0"));
  sequence.join();
  EXPECT_EQ(handle_run_event(services_, RunEvent::ExitRequested), HookAnswer::Default)
      << "the sequence's own exit passes";
  const auto entries = exit_lines();
  // One request to save proves that one sequence ran. The two zero counts show that the events
  // held back above started no shutdown of their own.
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "emit trigger-auto-save"), 1);
  EXPECT_EQ(std::count(entries.begin(), entries.end(),
                       "INF [Shutdown] Cancelling all active BT trees..."),
            0);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "emit app-exit-requested"), 0);
}

TEST_F(ExitSequenceTest, FailingParticipantIsLoggedAndTheOthersRun) {
  to_main();
  page_answers_save(Save::Answered);
  // The first one logs before its result is collected, so the order is fixed.
  auto fine = add_participant([this] {
    trace_->add("lock released");
    return Status{};
  });
  // One participant returns an error and the next one throws; each must end as a single ERR line,
  // with the shutdown still completing.
  auto failing = add_participant([] { return Status(fail("disk full")); });
  auto throwing = add_participant([]() -> Status { throw std::runtime_error("broken"); });
  (void)cmd_begin_app_exit(services_);
  EXPECT_EQ(exit_lines(),
            lines({kOpening,
                   {kSaved, kAppExiting, "runner shutdown", "INF Graceful shutdown initiated...",
                    "lock released", "ERR Shutdown hook failed: disk full",
                    "ERR Shutdown hook panicked: broken", "INF Graceful shutdown complete.",
                    "INF [Exit] All clear. Exiting process.", "flush", "exit 0"}}));
}

TEST_F(ExitSequenceTest, TheAutomaticExportsAreAwaitedAfterTheProjectClosed) {
  to_main();
  page_answers_save(Save::Answered);
  // The harness leaves this hook unset, so the other tests skip the step. Its line belongs after
  // the machine events and before the runner is stopped.
  services_.await_exports = [this] { trace_->add("exports awaited"); };
  (void)cmd_begin_app_exit(services_);
  EXPECT_EQ(exit_lines(),
            lines({kOpening,
                   {kSaved, kAppExiting, "exports awaited", "runner shutdown",
                    "INF Graceful shutdown initiated...", "INF Graceful shutdown complete.",
                    "INF [Exit] All clear. Exiting process.", "flush", "exit 0"}}));
}

TEST_F(ExitSequenceTest, ParticipantHangingPastTheLimitDoesNotKeepTheProcessAlive) {
  to_main();
  page_answers_save(Save::Answered);
  // Shared with the participant by value, because its body may still be using the latch after this
  // test's locals are gone.
  auto release = std::make_shared<std::latch>(1);
  auto hanging = add_participant([release] {
    release->wait();
    return Status{};
  });
  std::jthread sequence([this] { (void)cmd_begin_app_exit(services_); });
  EXPECT_TRUE(run_until_exit({"INF Graceful shutdown initiated..."}));
  sequence.join();
  // The lines are copied before the latch opens, since a released participant lets the abandoned
  // shutdown go on and could add to the trace.
  const auto seen = exit_lines();
  release->count_down();
  EXPECT_EQ(seen,
            lines({kOpening,
                   {kSaved, kAppExiting, "runner shutdown", "INF Graceful shutdown initiated...",
                    "WRN [Exit] Orderly shutdown did not finish within 5s; exiting without it",
                    "INF [Exit] All clear. Exiting process.", "flush", "exit 0"}}));
}

TEST_F(ExitSequenceTest, FinalShutdownWithoutInterfaceOrMachines) {
  to_main();
  (void)cmd_final_shutdown(services_);
  EXPECT_EQ(exit_lines(),
            (std::vector<std::string>{"runner shutdown", "INF Graceful shutdown initiated...",
                                      "INF Graceful shutdown complete.", "exit 0"}));
  // The app machine still stands in "Main" and the flag is clear: this path runs the shutdown
  // without sending an event or claiming the exit.
  EXPECT_EQ(manager_->get_fsm_state_name("app"), "Main");
  EXPECT_FALSE(flag_.load());
  EXPECT_EQ(handle_run_event(services_, RunEvent::ExitRequested), HookAnswer::Default)
      << "its exit passes once the shutdown completed";
}

}  // namespace
}  // namespace vp::app::hooks
