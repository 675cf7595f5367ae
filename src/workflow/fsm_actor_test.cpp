/*
 * Checks the machine actor from start-up to shutdown, mostly by comparing exact sequences of what
 * it sends out. The main fixture joins the real application machines to a recording emitter, an
 * exit hook and scripted trees; emitter and hook write into one trace, so their relative order can
 * be asserted. Tests register trees first, then call start(), then drive machines with send() or
 * through the command loop. Two smaller groups work without those services: one applies the child
 * rules straight to a machine map, the other runs the watchdog with a scripted wait or a very
 * short period.
 */
#include "workflow/fsm_actor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "base/time.hpp"
#include "platform/clock.hpp"
#include "workflow/actor_test_support.hpp"
#include "workflow/app_machines/app_machines.hpp"
#include "workflow/change_follow_up.hpp"
#include "workflow/child_machines.hpp"
#include "workflow/extension_hooks.hpp"
#include "workflow/extension_runner.hpp"
#include "workflow/request_forwarder.hpp"
#include "workflow/testing_support.hpp"

namespace vp::workflow {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::LogRecorder;
using testing::Probe;
using testing::RecordingEmitter;
using testing::ScriptedNode;
using testing::Trace;

constexpr std::int64_t kNowMs = 1741305901042;  // 2025-03-07T00:05:01.042Z

// The two state-change events of one change, as the recorder writes them.
std::vector<std::string> changed(std::string_view id, std::string_view from, std::string_view to) {
  // Doubled braces are fmt's escape for literal ones. The timestamp can be a constant because the
  // fixture's wall clock stands at kNowMs.
  const std::string payload =
      fmt::format(R"({{"fsm_id":"{}","from":"{}","to":"{}","timestamp":{},"context":null}})", id,
                  from, to, kNowMs);
  // Order matters to the tests: the general event comes first, then the one with the id in its
  // name, both with the same payload. For app these are "fsm-state-changed" and
  // "fsm-state-changed:app".
  return {fmt::format("fsm-state-changed {}", payload),
          fmt::format("fsm-state-changed:{} {}", id, payload)};
}

// Keeps the order of its arguments, and an empty part adds nothing, which lets a test list an
// event that is expected only in some cases.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Construction stops short of starting the actor, so that a test can first register trees or set
// requests_; start() then hands both to the runner.
class FsmActorTest : public ::testing::Test {
 protected:
  FsmActorTest() {
    auto created = create_fsm_manager();
    manager_ = created.manager;
    commands_ = std::move(created.commands);
    hooks_ = std::make_shared<ExtensionHooks>(
        HookSources{[this] { return project_path(); }, [] { return std::optional<std::string>{}; }},
        LogWriter{});
    // The hook writes to the same trace as the emitter, which is what makes its place among the
    // events testable. The path is included to show which project the hook was told of.
    hooks_->join(kOnExitHook, "test", [this](const HookContext& context) {
      trace_->add("hook " + context.hook + " " + context.project_path);
    });
  }

  ~FsmActorTest() override {
    // The command loop is joined before the runner shuts down, so no queued change is still being
    // applied at that point. The null check covers a test that never got as far as start().
    tasks_.reset();
    if (runner_) runner_->shutdown();
  }

  std::optional<std::string> project_path() {
    // The lock is needed because a change applied by the command loop reads the path on that
    // loop's thread, while the test sets it on its own.
    std::lock_guard lock(path_mutex_);
    return path_;
  }
  void set_project_path(std::optional<std::string> path) {
    std::lock_guard lock(path_mutex_);
    path_ = std::move(path);
  }

  // A leaf that keeps running, registered for the state, reporting to the
  // probe returned.
  std::shared_ptr<Probe> register_tree(std::string_view state_text) {
    // One probe is shared by all nodes the factory makes for this state, so its counts add up over
    // restarts: entering the state three times gives three starts.
    auto probe = std::make_shared<Probe>();
    const std::string name(state_text);
    registry_->register_logic(parse_state_key(state_text).value(),
                              [probe, name](const AppHandle&) -> BtNodePtr {
                                return std::make_unique<ScriptedNode>(
                                    name, std::vector<NodeStatus>{NodeStatus::Running}, probe);
                              });
    return probe;
  }

  TransitionServices services() {
    TransitionServices out;
    out.app = emitter_;
    out.runner = runner_;
    out.active_project_path = [this] { return project_path(); };
    out.hooks = hooks_;
    out.clock = wall_clock_;
    out.log = log_.writer();
    return out;
  }

  // Builds the runner over the trees registered so far and starts the actor.
  void start() {
    // The one-millisecond tick lets trees make progress quickly, while the long waits leave slow
    // machines enough time to finish a halt.
    ExtensionRunnerOptions options;
    options.tick_period = 1ms;
    options.cancel_wait = 5s;
    options.shutdown_wait = 5s;
    runner_ = std::make_shared<ExtensionRunner>(registry_, emitter_, nullptr, requests_, nullptr,
                                                options, LogWriter{});
    // Must follow the creation of the runner: services() copies the pointer, and an earlier call
    // would hand the actor a null one.
    services_ = services();
    start_fsm_actor(*manager_, services_, machine_clock_.clock());
  }

  Result<std::string> send(std::string_view id, std::string_view event,
                           std::string_view source = "test") {
    return send_fsm_event_and_wait(*manager_, services_, id, event, source);
  }

  void drive(std::string_view id, std::initializer_list<std::string_view> events) {
    for (std::string_view event : events) {
      // A failed ASSERT leaves only this helper, not the calling test, so the message names the
      // machine and event that were refused.
      ASSERT_TRUE(send(id, event).has_value()) << id << " " << event;
    }
  }
  void to_restore() {
    // Takes app from LanguageSelect, where start() leaves it, to Restore. Entering Restore also
    // starts project_io and ui_panel, so both are running afterwards.
    drive("app",
          {"LANGUAGE_SELECTED", "SKIN_SELECTED", "LEGAL_ACCEPTED", "INIT_SUCCESS", "UPDATER_DONE"});
  }
  void to_main() {
    to_restore();
    drive("app", {"RESTORE_DONE"});
  }
  // Needs project_io to be in Closed, so app must have reached Restore first. Ending in Opened
  // also starts editor and auto_export.
  void open_project() { drive("project_io", {"LOAD_START", "LOAD_SUCCESS"}); }

  // An unregistered id gives "-", so a comparison with a real state name fails with a readable
  // value.
  std::string state(std::string_view id) { return manager_->get_fsm_state_name(id).value_or("-"); }

  // Declared ahead of emitter_, whose initialiser takes it; members are initialised in declaration
  // order.
  std::shared_ptr<Trace> trace_ = std::make_shared<Trace>();
  std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>(trace_);
  std::shared_ptr<const platform::Clock> wall_clock_ =
      std::make_shared<platform::ManualClock>(from_unix_millis(kNowMs));
  // No test of this fixture advances this clock, so time budgets do not move while the machines
  // are driven.
  fsm::ManualClock machine_clock_;
  std::shared_ptr<ExtensionRegistry> registry_ = std::make_shared<ExtensionRegistry>();
  std::shared_ptr<ExtensionHooks> hooks_;
  LogRecorder log_;
  std::mutex path_mutex_;
  std::optional<std::string> path_;
  std::shared_ptr<FsmManager> manager_;
  runtime::Receiver<FsmCommand> commands_;
  std::optional<MachineRequestSender> requests_;
  std::shared_ptr<ExtensionRunner> runner_;
  TransitionServices services_;
  std::unique_ptr<FsmActorTasks> tasks_;
};

TEST_F(FsmActorTest, StartRegistersTheFiveMachinesAndStartsOnlyApp) {
  start();
  EXPECT_EQ(trace_->entries(), changed("app", "unstarted", "LanguageSelect"));
  for (std::string_view id : {"project_io", "editor", "ui_panel", "auto_export"}) {
    EXPECT_EQ(state(id), "unstarted") << id;
  }
  // Ids are matched by exact case, so "App" is not "app".
  EXPECT_EQ(manager_->get_fsm_state_name("App"), std::nullopt);
}

TEST_F(FsmActorTest, AppEnteringRestoreStartsProjectIoThenUiPanel) {
  start();
  drive("app", {"LANGUAGE_SELECTED", "SKIN_SELECTED", "LEGAL_ACCEPTED", "INIT_SUCCESS"});
  trace_->clear();

  ASSERT_EQ(send("app", "UPDATER_DONE"), "Restore");
  // The start of project_io is finished, with its own follow-up, before ui_panel is started. Going
  // from unstarted to Closed counts as entering Closed, hence the project-io-closed event although
  // no project was open.
  EXPECT_EQ(trace_->entries(), concat({changed("app", "Updater", "Restore"),
                                       changed("project_io", "unstarted", "Closed"),
                                       {"project-io-closed null"},
                                       changed("ui_panel", "unstarted", "Main")}));

  trace_->clear();
  ASSERT_EQ(send("app", "RESTORE_DONE"), "Main");
  // Both children are running already and Main lets them run on, so the walk finds nothing to do.
  EXPECT_EQ(trace_->entries(), changed("app", "Restore", "Main")) << "no child changes";
}

TEST_F(FsmActorTest, LoadingToOpenedAnnouncesTheProjectOnlyWhenAPathIsSet) {
  struct Case {
    std::optional<std::string> path;
    std::vector<std::string> project_event;
  };
  const Case cases[] = {
      {"/home/w/novel", {R"(project-io-fully-ready {"path":"/home/w/novel"})"}},
      {std::nullopt, {}},
      {"", {}},  // an empty path is no project
  };
  auto opened_probe = register_tree("project_io:Opened");
  start();
  to_main();
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.value_or("no path"));
    set_project_path(c.path);
    ASSERT_EQ(send("project_io", "LOAD_START"), "Loading");
    trace_->clear();
    // The Opened tree exists before the children hear of anything.
    std::optional<std::size_t> trees_at_editor_start;
    emitter_->on_emit = [&](std::string_view event) {
      if (event == "fsm-state-changed:editor") trees_at_editor_start = runner_->active_tree_count();
    };
    ASSERT_EQ(send("project_io", "LOAD_SUCCESS"), "Opened");
    // The callback refers to a variable of this loop round, so it has to be removed before the
    // round ends.
    emitter_->on_emit = nullptr;

    // In the first round editor and auto_export have never run. In later rounds the CLOSE_PROJECT
    // at the end of the round before has stopped them, so they start from "stopped".
    const std::string editor_from = round == 0 ? "unstarted" : "stopped";
    EXPECT_EQ(trace_->entries(), concat({changed("project_io", "Loading", "Opened"),
                                         c.project_event, changed("editor", editor_from, "Idle"),
                                         changed("auto_export", editor_from, "Inactive")}));
    EXPECT_EQ(trees_at_editor_start, 1U);
    // The probe counts over all rounds, giving 1, 2 and 3 starts. The wait is needed because the
    // tree runs on its own thread and may start after send returns.
    ASSERT_TRUE(eventually([&] { return opened_probe->starts == round + 1; }));

    // Brings project_io back to Closed, from which the next round's LOAD_START is accepted.
    ASSERT_EQ(send("project_io", "CLOSE_PROJECT"), "Closed");
    ++round;
  }
}

TEST_F(FsmActorTest, ClosingAProjectAnnouncesItThenStopsTheChildrenAndTheirTrees) {
  auto text_probe = register_tree("editor:Text");
  start();
  to_main();
  set_project_path("/p");
  open_project();
  drive("editor", {"SELECT_TEXT"});
  // Waits for a tick so that closing the project has to halt a leaf that is really running.
  ASSERT_TRUE(eventually([&] { return text_probe->ticks > 0; }));
  trace_->clear();

  ASSERT_EQ(send("project_io", "CLOSE_PROJECT"), "Closed");
  EXPECT_EQ(trace_->entries(), concat({changed("project_io", "Opened", "Closed"),
                                       {"project-io-closed null"},
                                       changed("editor", "Text", "stopped"),
                                       changed("auto_export", "Inactive", "stopped")}));
  // Read without waiting: the send returns only after the cancelled tree has halted. The flag
  // below shows that the leaf could already see the cancellation during its halt.
  EXPECT_EQ(text_probe->halts.load(), 1);
  EXPECT_TRUE(text_probe->saw_cancel_in_halt.load());
  EXPECT_EQ(runner_->active_tree_count(), 0U);
  EXPECT_EQ(state("editor"), "stopped");
}

TEST_F(FsmActorTest, ExitStartOfProjectIoRunsTheExitHookBeforeTheChildWalk) {
  start();
  to_main();
  set_project_path("/p");
  open_project();
  trace_->clear();

  ASSERT_EQ(send("project_io", "EXIT_START"), "Closing");
  // The hook comes after the state-change events but before editor and auto_export stop, so it
  // runs while the children are still in their states, and it still receives the project's path.
  EXPECT_EQ(trace_->entries(), concat({changed("project_io", "Opened", "Closing"),
                                       {"hook on_exit /p"},
                                       changed("editor", "Idle", "stopped"),
                                       changed("auto_export", "Inactive", "stopped")}));

  trace_->clear();
  ASSERT_EQ(send("project_io", "EXIT_DONE"), "Closed");
  // No child appears here, since Closing has already stopped both of them.
  EXPECT_EQ(trace_->entries(),
            concat({changed("project_io", "Closing", "Closed"), {"project-io-closed null"}}))
      << "entering Closed runs no hook";
}

TEST_F(FsmActorTest, ClosedToLoadingSendsOnlyTheStateChange) {
  start();
  to_main();
  set_project_path("/p");
  trace_->clear();
  ASSERT_EQ(send("project_io", "LOAD_START"), "Loading");
  // A path is set, yet nothing announces the project: that waits for Opened. Loading starts no
  // child either.
  EXPECT_EQ(trace_->entries(), changed("project_io", "Closed", "Loading"));
}

TEST_F(FsmActorTest, TreeOfAStateRunsWhileInItAndIsReplacedOnLeaving) {
  auto text_probe = register_tree("editor:Text");
  auto toc_probe = register_tree("editor:Toc");
  start();
  to_main();
  open_project();

  drive("editor", {"SELECT_TEXT"});
  // Several ticks against a single start show that the same tree keeps running, not that it is
  // started anew for each tick.
  ASSERT_TRUE(eventually([&] { return text_probe->ticks >= 3; }));
  EXPECT_EQ(text_probe->starts.load(), 1);

  // Text to Text repeats the state: both events go out, the tree is kept.
  trace_->clear();
  ASSERT_EQ(send("editor", "SELECT_TEXT"), "Text");
  EXPECT_EQ(trace_->entries(), changed("editor", "Text", "Text"));
  EXPECT_EQ(text_probe->starts.load(), 1);
  EXPECT_EQ(text_probe->halts.load(), 0);

  // Leaving: the interface hears of the change while the old tree still runs.
  std::optional<int> halts_at_event;
  emitter_->on_emit = [&](std::string_view event) {
    if (event == "fsm-state-changed:editor") halts_at_event = text_probe->halts.load();
  };
  ASSERT_EQ(send("editor", "SELECT_TOC"), "Toc");
  emitter_->on_emit = nullptr;
  // Zero means the old tree had not been halted when the event went out. Had the event never come,
  // the optional would be empty and the check would fail too.
  EXPECT_EQ(halts_at_event, 0);
  EXPECT_EQ(text_probe->halts.load(), 1) << "cancelled and halted before the send returned";
  ASSERT_TRUE(eventually([&] { return toc_probe->ticks > 0; }));

  // A state without a tree: the old one is cancelled, nothing replaces it.
  ASSERT_EQ(send("editor", "CLEAR_SELECTION"), "Idle");
  EXPECT_EQ(toc_probe->halts.load(), 1);
  EXPECT_EQ(runner_->active_tree_count(), 0U);
}

TEST_F(FsmActorTest, ShutdownOfTheRunnerCancelsEveryTree) {
  std::vector<std::shared_ptr<Probe>> probes{register_tree("project_io:Opened"),
                                             register_tree("editor:Text"),
                                             register_tree("ui_panel:Activity")};
  start();
  to_main();
  open_project();
  drive("editor", {"SELECT_TEXT"});
  drive("ui_panel", {"GOTO_ACTIVITY"});
  // One tree for each of three machines. Waiting for all three to appear in the snapshot makes
  // sure the shutdown has something to cancel in each.
  ASSERT_TRUE(
      eventually([&] { return runner_->snapshot_active_trees().active_trees.size() == 3; }));

  // The fixture's destructor calls shutdown again, so this also relies on a second call being
  // harmless.
  runner_->shutdown();
  EXPECT_EQ(runner_->active_tree_count(), 0U);
  EXPECT_EQ(runner_->running_tree_threads(), 0U);
  for (const auto& probe : probes) {
    EXPECT_EQ(probe->halts.load(), 1);
    EXPECT_TRUE(probe->saw_cancel_in_halt.load());
  }
}

TEST_F(FsmActorTest, AppEnteringExitingStopsUiPanelAndKeepsProjectIo) {
  auto activity_probe = register_tree("ui_panel:Activity");
  start();
  to_main();
  drive("ui_panel", {"GOTO_ACTIVITY"});
  ASSERT_TRUE(eventually([&] { return activity_probe->ticks > 0; }));
  trace_->clear();

  ASSERT_EQ(send("app", "EXIT_START", "exit"), "Exiting");
  // Only ui_panel is stopped. Exiting leaves project_io as it is, which the state check below
  // confirms.
  EXPECT_EQ(trace_->entries(), concat({changed("app", "Main", "Exiting"),
                                       changed("ui_panel", "Activity", "stopped")}));
  EXPECT_EQ(activity_probe->halts.load(), 1);
  EXPECT_EQ(state("project_io"), "Closed");
  // The event was sent to app with the source "exit", but the child's stop is recorded under
  // "app": the child walk names the parent as the source, not the sender of the event.
  EXPECT_NE(
      manager_->read_machines([](const MachineMap& m) { return m.at("ui_panel")->telemetry(); })
          .find("Source: Some(\"app\")"),
      std::string::npos);
}

TEST_F(FsmActorTest, RefusedEventsChangeNothingAndSendNothing) {
  start();
  to_main();
  trace_->clear();
  struct Case {
    std::string_view id;
    std::string_view event;
    std::string error;
  };
  // Each row fails at a different point: an id that is not registered, an id in the wrong case, an
  // unknown event name, a known event with no transition from Main, and a machine that was never
  // started.
  const Case cases[] = {
      {"nope", "EXIT_START", "FSM with id 'nope' not found"},
      {"App", "EXIT_START", "FSM with id 'App' not found"},
      {"app", "exit_start", "Invalid event: exit_start"},
      {"app", "RESTORE_DONE", "No transition found for event RestoreDone in state Main"},
      {"editor", "SELECT_TEXT", "Machine editor is not running: Unstarted"},
  };
  for (const auto& c : cases) {
    auto result = send(c.id, c.event);
    ASSERT_FALSE(result.has_value()) << c.id << " " << c.event;
    EXPECT_EQ(result.error(), c.error);
  }
  // A refusal ends before the follow-up, so not even a state-change event may appear in the trace.
  EXPECT_TRUE(trace_->entries().empty());
  EXPECT_EQ(state("app"), "Main");
}

TEST_F(FsmActorTest, EmitFailuresAreIgnoredOrLoggedAndProcessingGoesOn) {
  auto opened_probe = register_tree("project_io:Opened");
  start();
  to_main();
  set_project_path("/p");
  ASSERT_EQ(send("project_io", "LOAD_START"), "Loading");
  // Covers both state-change events and the project announcement. The transition must stand all
  // the same, with its tree started and its children walked.
  emitter_->fail_event("fsm-state-changed");
  emitter_->fail_event("fsm-state-changed:project_io");
  emitter_->fail_event("project-io-fully-ready");

  ASSERT_EQ(send("project_io", "LOAD_SUCCESS"), "Opened");
  // Three emits are set to fail, yet a single line is expected in the log.
  ASSERT_EQ(log_.lines().size(), 1U);
  EXPECT_EQ(log_.lines()[0],
            (testing::LogLine{logging::LogLevel::Error, logging::LogCode::UiError,
                              "FSM: Failed to emit state change for project_io: boom"}));
  EXPECT_TRUE(eventually([&] { return opened_probe->starts == 1; }));
  EXPECT_EQ(state("editor"), "Idle") << "the child walk still ran";
}

TEST_F(FsmActorTest, CommandLoopDropsWhatNoMachineAcceptsAndGoesOn) {
  start();
  to_main();
  trace_->clear();
  tasks_ = std::make_unique<FsmActorTasks>(manager_, services_, commands_);
  // The two commands that will be refused are queued first. As commands are taken one at a time in
  // order, the success of the third proves that the loop survived both.
  ASSERT_TRUE(manager_->queue_fsm_event("nope", "EXIT_START", "UI"));
  ASSERT_TRUE(manager_->queue_fsm_event("app", "exit_start", "UI"));
  ASSERT_TRUE(manager_->queue_fsm_event(FsmCommand{"ui_panel", "GOTO_ASSETS", std::nullopt}));
  ASSERT_TRUE(eventually([&] { return state("ui_panel") == "Assets"; }));
  // The new state becomes readable before its events are emitted, so seeing "Assets" is not
  // enough; the test also waits for the two trace entries.
  ASSERT_TRUE(eventually([&] { return trace_->entries().size() == 2; }));
  EXPECT_EQ(trace_->entries(), changed("ui_panel", "Main", "Assets"));
  // The command was queued without a source, and apply_fsm_command fills in "unknown".
  EXPECT_NE(
      manager_->read_machines([](const MachineMap& m) { return m.at("ui_panel")->telemetry(); })
          .find("Source: Some(\"unknown\")"),
      std::string::npos);
}

TEST_F(FsmActorTest, AChangeWaitsUntilTheFollowUpBeforeItIsDone) {
  auto text_probe = register_tree("editor:Text");
  auto toc_probe = register_tree("editor:Toc");
  start();
  to_main();
  open_project();
  tasks_ = std::make_unique<FsmActorTasks>(manager_, services_, commands_);

  // While the follow-up of Idle -> Text is telling the interface, a queued
  // change arrives. It must not be applied until this follow-up (with its
  // tree start) is over, or the Text tree would be started after the Toc
  // change and outlive it.
  std::vector<std::string> seen_during_follow_up;
  bool injected = false;
  emitter_->on_emit = [&](std::string_view event) {
    // The flag limits this to the first change. The same event name comes again for the change to
    // Toc, this time on the loop's thread, and must not queue another command.
    if (event != "fsm-state-changed:editor" || injected) return;
    injected = true;
    ASSERT_TRUE(manager_->queue_fsm_event("editor", "SELECT_TOC", "UI"));
    // About twenty milliseconds of polling give the command loop ample time to pick up the queued
    // event, so applying it too early would show up as "Toc" among the readings.
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(1ms);
      seen_during_follow_up.push_back(state("editor"));  // readers never wait
    }
  };
  ASSERT_EQ(send("editor", "SELECT_TEXT"), "Text");
  // All twenty readings are "Text": the queued change stayed out, and reading the state did not
  // block although the transition lock was held throughout.
  EXPECT_EQ(seen_during_follow_up, std::vector<std::string>(20, "Text"));

  ASSERT_TRUE(eventually([&] { return state("editor") == "Toc"; }));
  tasks_.reset();  // the loop finishes the change it is applying
  // Removed only once the loop thread has been joined, since that thread calls the handler while
  // it applies the change to Toc.
  emitter_->on_emit = nullptr;
  ASSERT_TRUE(eventually([&] {
    const auto trees = runner_->snapshot_active_trees().active_trees;
    return trees.size() == 1 && trees[0].state == "Toc";
  }));
  EXPECT_EQ(text_probe->starts.load(), 1);
  EXPECT_TRUE(eventually([&] { return text_probe->halts == 1 && toc_probe->starts == 1; }));
}

TEST_F(FsmActorTest, ATreesRequestReachesItsMachineThroughTheForwarder) {
  auto channel = make_machine_request_channel();
  // Has to be set before start(), which passes it to the runner when it builds it.
  requests_ = channel.sender;
  RequestForwarder forwarder(channel.receiver, manager_);
  registry_->register_logic(parse_state_key("ui_panel:Activity").value(), [](const AppHandle&) {
    auto node =
        std::make_unique<ScriptedNode>("back", std::vector<NodeStatus>{NodeStatus::Running});
    node->on_tick = [sent = false](const BtContext& ctx) mutable {
      // std::exchange returns the old value, so the first tick sees false and sends the request,
      // and later ticks see true and do nothing.
      if (!std::exchange(sent, true)) request_fsm_event(*ctx.tree, "ui_panel", "GOTO_MAIN");
    };
    return node;
  });
  start();
  to_main();
  tasks_ = std::make_unique<FsmActorTasks>(manager_, services_, commands_);
  ASSERT_TRUE(manager_->queue_fsm_event("ui_panel", "GOTO_ACTIVITY", "UI"));
  // The state alone would prove nothing, because ui_panel starts out in Main. The source
  // "BehaviorTree" shows that it came back through the tree's own request.
  ASSERT_TRUE(eventually([&] {
    const auto line =
        manager_->read_machines([](const MachineMap& m) { return m.at("ui_panel")->telemetry(); });
    return line.find("State: Some(Main), Source: Some(\"BehaviorTree\")") != std::string::npos;
  }));
  tasks_.reset();
}

TEST_F(FsmActorTest, EveryProcessedChangeIsPublishedAfterItsFollowUp) {
  start();
  // Subscribed after start(), so the listener does not see the change from app's own start.
  auto listener = manager_->state_changes().subscribe();
  ASSERT_EQ(send("app", "LANGUAGE_SELECTED"), "SkinSelect");
  // No waiting is needed, because the change has been published by the time send returns. The
  // second try_recv below must find nothing, as this event moves no child.
  auto change = listener.try_recv();
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(*change, (FsmTransitionEvent{"app", "LanguageSelect", "SkinSelect",
                                         static_cast<std::uint64_t>(kNowMs), nullptr}));
  EXPECT_FALSE(listener.try_recv().has_value());
}

TEST(FsmTransitionEventTest, ClockBefore1970StampsZero) {
  auto before = std::make_shared<platform::ManualClock>(from_unix_millis(-5000));
  // Five seconds before the epoch would be -5000 ms. The timestamp is unsigned, so the result is
  // held at 0 instead of wrapping to a huge number.
  EXPECT_EQ(wall_clock_millis(before), 0U);
  TransitionServices services;
  services.clock = before;
  // Only the clock is set in these services; emitter, runner and hooks are left empty, and the
  // record is still produced.
  const auto record = process_fsm_event(services, StateChange{"app", "Main", "Exiting"});
  EXPECT_EQ(json::to_compact(fsm_transition_event_json(record)),
            R"({"fsm_id":"app","from":"Main","to":"Exiting","timestamp":0,"context":null})");
}

// ---- the child walk on a map of its own ----

class ChildRulesTest : public ::testing::Test {
 protected:
  // Registers the machines without starting any, so each test decides which ones run. There is no
  // emitter or runner here, only the map and the rules.
  ChildRulesTest() {
    auto created = create_fsm_manager();
    manager_ = created.manager;
    manager_->write_machines([](MachineMap& machines) {
      for (auto& named : build_application_machines()) {
        machines.emplace(std::move(named.id), std::move(named.machine));
      }
    });
  }
  void start_machine(std::string_view id) {
    // The id must be registered, as the lookup result is used without a check.
    manager_->write_machines([&](MachineMap& m) { ASSERT_TRUE(m.find(id)->second->start()); });
  }
  std::shared_ptr<FsmManager> manager_;
};

TEST_F(ChildRulesTest, StoppingAParentStopsItsDescendantsDepthFirstWithOneSource) {
  for (std::string_view id : {"app", "project_io", "editor", "auto_export", "ui_panel"}) {
    start_machine(id);
  }
  std::vector<StateChange> stopped;
  manager_->write_machines([&](MachineMap& machines) {
    // The last argument is the source recorded with each stop. App itself is not stopped or
    // listed, only its descendants.
    ASSERT_TRUE(apply_parent_rules(machines, "app", stopped, "app"));
  });
  // Depth first means project_io is followed by its own children, editor and auto_export, before
  // app's second child ui_panel comes up.
  EXPECT_EQ(stopped, (std::vector<StateChange>{{"project_io", "Closed", "stopped"},
                                               {"editor", "Idle", "stopped"},
                                               {"auto_export", "Inactive", "stopped"},
                                               {"ui_panel", "Main", "stopped"}}));
  for (const auto& change : stopped) {
    const auto line = manager_->read_machines(
        [&](const MachineMap& m) { return m.find(change.fsm_id)->second->telemetry(); });
    // Editor's direct parent is project_io, but its source is still "app": the source is passed
    // down the whole walk unchanged.
    EXPECT_NE(line.find("Source: Some(\"app\")"), std::string::npos) << line;
  }
}

TEST_F(ChildRulesTest, ParentStatesDecideWhichChildrenRun) {
  struct Case {
    std::string_view parent;
    std::string_view state;
    std::vector<StateChange> changes;
  };
  start_machine("app");
  // In order: each case starts from what the one before left.
  const Case cases[] = {
      {"app",
       "Restore",
       {{"project_io", "unstarted", "Closed"}, {"ui_panel", "unstarted", "Main"}}},
      {"app", "Main", {}},
      {"project_io", "Loading", {}},
      {"project_io",
       "Opened",
       {{"editor", "unstarted", "Idle"}, {"auto_export", "unstarted", "Inactive"}}},
      {"editor", "Text", {}},
      {"project_io",
       "Closing",
       {{"editor", "Idle", "stopped"}, {"auto_export", "Inactive", "stopped"}}},
      {"project_io",
       "Opened",
       {{"editor", "stopped", "Idle"}, {"auto_export", "stopped", "Inactive"}}},
      {"app", "Exiting", {{"ui_panel", "Main", "stopped"}}},
  };
  for (const auto& c : cases) {
    // The state is passed in as text, and the parent machine is not moved to it. That is why
    // project_io still reads "Closed" after the loop, although the rules ran for Loading, Opened
    // and Closing.
    auto changes = apply_child_rules(*manager_, c.parent, c.state);
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(*changes, c.changes) << c.parent << " " << c.state;
  }
  EXPECT_EQ(manager_->get_fsm_state_name("project_io"), "Closed");
}

// ---- the watchdog ----

TEST(FsmWatchdogTest, WaitsOnePeriodBeforeEachPassAndReportsBudgets) {
  auto created = create_fsm_manager();
  auto& manager = *created.manager;
  fsm::ManualClock clock;
  manager.write_machines([&](MachineMap& machines) {
    for (auto& named : build_application_machines(clock.clock())) {
      machines.emplace(std::move(named.id), std::move(named.machine));
    }
    auto& project_io = *machines.at("project_io");
    // Only project_io is started and given a state with a budget; the other four stay unstarted
    // but are still read in each pass.
    ASSERT_TRUE(project_io.start());
    ASSERT_TRUE(project_io.handle_event("test", "LOAD_START"));  // 10 s budget
  });

  Trace order;
  std::vector<std::chrono::steady_clock::duration> waits;
  std::vector<std::vector<WatchdogReading>> passes;
  WatchdogOptions options;
  options.sleep = [&](std::chrono::steady_clock::duration period, const std::stop_token&) {
    order.add("wait");
    waits.push_back(period);
    // The manual clock moves six seconds per wait, whatever the period. The first pass therefore
    // sees 6 s, within the 10 s budget, and the second 12 s, beyond it.
    clock.advance(6s);
    // The current wait is already counted, so waits one and two return true and the third returns
    // false. That gives three waits but two passes.
    return waits.size() <= 2;  // two passes, then the wait is ended
  };
  options.on_pass = [&](const std::vector<WatchdogReading>& readings) {
    order.add("pass");
    passes.push_back(readings);
  };
  // An empty stop token can never be triggered, so only the false from the scripted sleep ends
  // this call.
  run_fsm_watchdog(manager, {}, options);

  EXPECT_EQ(order.entries(), (std::vector<std::string>{"wait", "pass", "wait", "pass", "wait"}));
  EXPECT_EQ(waits, (std::vector<std::chrono::steady_clock::duration>(3, 5s)));
  ASSERT_EQ(passes.size(), 2U);
  std::vector<std::string> ids;
  for (const auto& reading : passes[0]) ids.push_back(reading.fsm_id);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"app", "project_io", "editor", "ui_panel", "auto_export"}));
  // Readings follow kMachineIds order: index 1 is project_io and index 0 is app.
  EXPECT_FALSE(passes[0][1].check.exceeded);
  EXPECT_DOUBLE_EQ(passes[0][1].check.elapsed, 6.0);
  EXPECT_TRUE(passes[1][1].check.exceeded);
  EXPECT_DOUBLE_EQ(passes[1][1].check.elapsed, 12.0);
  EXPECT_FALSE(passes[1][0].check.exceeded) << "unstarted app has no budget";
}

TEST(FsmWatchdogTest, StopsWhenItsTokenIsTriggered) {
  auto created = create_fsm_manager();
  // Atomic because the watchdog's thread increments it while the test reads it. It is declared
  // before the jthread, so it outlives that thread even if an assertion leaves the test early.
  std::atomic<int> passes{0};
  WatchdogOptions options;
  options.period = 1ms;
  // No machine is registered here, so the readings are empty, but on_pass is still called for each
  // pass.
  options.on_pass = [&](const std::vector<WatchdogReading>&) { ++passes; };
  std::jthread watchdog(
      [&](std::stop_token stop) { run_fsm_watchdog(*created.manager, stop, options); });
  ASSERT_TRUE(eventually([&] { return passes >= 2; }));
  watchdog.request_stop();
  watchdog.join();
  // Taken after the join, so the count is final. The sleep that follows spans about five periods,
  // in which a watchdog still running would have raised it.
  const int seen = passes;
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(passes.load(), seen);
}

}  // namespace
}  // namespace vp::workflow
