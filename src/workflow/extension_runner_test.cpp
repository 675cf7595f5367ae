/*
 * Drives the extension runner with real threads and scripted leaf nodes, and checks which trees
 * start, tick, halt and show up in snapshots or the log. The fixture puts leaf factories into a
 * registry and builds one runner from its fields on the first use, so a test changes limits or the
 * request channel before that. Each tree thread reports to a probe that the test shares, and the
 * tests poll the probe or the runner's counts because a start returns before the new thread has
 * run. The last test needs no runner: it feeds hand-built node snapshots to the failure summary.
 */
#include "workflow/extension_runner.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <set>

#include "runtime/timer.hpp"
#include "workflow/testing_support.hpp"

namespace vp::workflow {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Journal;
using testing::LogLine;
using testing::LogRecorder;
using testing::Probe;
using testing::ScriptedNode;

// The text must be a key that parse_state_key accepts, such as "editor:Text"; a rejected one is
// not handled here.
StateKey runner_key(std::string_view text) { return parse_state_key(text).value(); }

// GoogleTest makes a new fixture object for each test, so journal, registry, log and runner start
// afresh. The fields hold the runner's settings until runner() copies them into its options.
class ExtensionRunnerTest : public ::testing::Test {
 protected:
  ExtensionRunnerTest() { journal_ = std::make_shared<Journal>(); }

  // Registers a leaf for the state that answers its ticks from the script and
  // reports to the probe returned.
  std::shared_ptr<Probe> register_leaf(std::string_view state_text, std::vector<NodeStatus> script,
                                       std::function<void(ScriptedNode&)> adjust = {}) {
    // Both the test and the factory own the probe, so its counters stay readable after the tree
    // thread has destroyed its node.
    auto probe = std::make_shared<Probe>();
    probe->journal = journal_;
    const std::string name(state_text);
    // The factory runs on each start of the state, so a second start gets a new node with the
    // script from its beginning, while the probe keeps adding to the same counts. The captures are
    // copies because the registry keeps the factory after this method has returned.
    registry_->register_logic(runner_key(state_text),
                              [probe, name, script, adjust](const AppHandle&) -> BtNodePtr {
                                auto node = std::make_unique<ScriptedNode>(name, script, probe);
                                // An empty std::function throws when called, so a leaf registered
                                // without an adjustment must skip this step.
                                if (adjust) adjust(*node);
                                return node;
                              });
    return probe;
  }

  // Builds the runner on the first call and returns the same one afterwards. A change to the
  // limits or to requests_ after that first call has no effect on it.
  ExtensionRunner& runner() {
    if (!runner_) {
      ExtensionRunnerOptions options;
      // With a pause of 1 ms instead of the default 50 ms, five ticks need a few milliseconds
      // rather than about a quarter of a second.
      options.tick_period = 1ms;
      options.cancel_wait = cancel_wait_;
      options.shutdown_wait = shutdown_wait_;
      // The application handle and the writing rhythm are null; the factories registered above
      // ignore the handle they are given.
      runner_ = std::make_unique<ExtensionRunner>(registry_, nullptr, nullptr, requests_, tasks_,
                                                  options, log_.writer());
    }
    return *runner_;
  }

  // Keeps only the text of each recorded line; a test that cares about level or code reads log_
  // itself.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& line : log_.lines()) out.push_back(line.message);
    return out;
  }

  std::shared_ptr<Journal> journal_;
  std::shared_ptr<ExtensionRegistry> registry_ = std::make_shared<ExtensionRegistry>();
  LogRecorder log_;
  // The task manager gets an empty writer, so its own lines cannot mix with those in log_, which
  // the tests compare in full.
  std::shared_ptr<TaskManager> tasks_ = std::make_shared<TaskManager>(4, LogWriter{});
  std::optional<MachineRequestSender> requests_;
  // An upper bound, not a delay: the wait ends as soon as the tree thread marks its task as ended,
  // so a generous value costs a passing test no time.
  std::chrono::steady_clock::duration cancel_wait_ = 5s;
  std::chrono::steady_clock::duration shutdown_wait_ = 5s;
  // Declared last so that it is destroyed first: the runner's destructor joins the tree threads,
  // which may still use the log and the probes' journal until then.
  std::unique_ptr<ExtensionRunner> runner_;
};

// The one-entry script has to keep answering Running for as long as the tree is ticked; the five
// ticks awaited below depend on that.
TEST_F(ExtensionRunnerTest, TreeStartedForAStateIsTickedAndCancelledOnLeavingIt) {
  auto probe = register_leaf("editor:Text", {NodeStatus::Running});
  runner().start_state_tree("editor", "Text");
  ASSERT_TRUE(eventually([&] { return probe->ticks >= 5; }));
  EXPECT_EQ(probe->starts.load(), 1);
  EXPECT_EQ(runner().active_tree_count(), 1U);

  ASSERT_TRUE(eventually([&] { return !runner().snapshot_active_trees().active_trees.empty(); }));
  const auto picture = runner().snapshot_active_trees();
  ASSERT_EQ(picture.active_trees.size(), 1U);
  EXPECT_EQ(picture.active_trees[0].fsm_id, "editor");
  EXPECT_EQ(picture.active_trees[0].state, "Text");
  // The fifth tick begins only after the picture of the fourth is stored, so this is the status of
  // a ticked leaf and not the one left by on_start.
  EXPECT_EQ(picture.active_trees[0].tree.status, NodeStatus::Running);

  runner().cancel_machine_tree("editor");
  // Cancel returns only once the thread is done: halt ran, with the token
  // cancelled, and no tick comes after it.
  EXPECT_EQ(probe->halts.load(), 1);
  EXPECT_TRUE(probe->saw_cancel_in_halt.load());
  EXPECT_EQ(runner().active_tree_count(), 0U);
  EXPECT_EQ(runner().running_tree_threads(), 0U);
  const int ticks_after_cancel = probe->ticks;
  // Five milliseconds are several tick periods, enough for a tree that was still alive to raise
  // the count.
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(probe->ticks.load(), ticks_after_cancel);
  EXPECT_TRUE(runner().snapshot_active_trees().active_trees.empty());
  // A cancelled tree is not a failed one: no failure summary in the log.
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(ExtensionRunnerTest, ChangingStateReplacesTheTreeAndAStateWithoutTreeLeavesNone) {
  auto text = register_leaf("editor:Text", {NodeStatus::Running});
  auto toc = register_leaf("editor:Toc", {NodeStatus::Running});

  // Nothing runs yet, so no entry is found and the call only collects ended threads. A caller may
  // therefore cancel before each start without asking first.
  runner().cancel_machine_tree("editor");
  runner().start_state_tree("editor", "Text");
  ASSERT_TRUE(eventually([&] { return text->ticks >= 1; }));
  runner().cancel_machine_tree("editor");
  runner().start_state_tree("editor", "Toc");
  ASSERT_TRUE(eventually([&] { return toc->ticks >= 1; }));
  // The order is fixed because the cancel returns after the Text thread has ended, and the Toc
  // thread is created only later. Ticks leave no entry in the journal, so the halt directly
  // follows the start.
  EXPECT_EQ(journal_->entries()[0], "editor:Text:start");
  EXPECT_EQ(journal_->entries()[1], "editor:Text:halt");
  EXPECT_EQ(journal_->entries()[2], "editor:Toc:start");

  runner().cancel_machine_tree("editor");
  runner().start_state_tree("editor", "Idle");  // nothing registered
  // The halt comes from the cancel; the start for Idle finds no factory and returns without adding
  // an entry.
  EXPECT_EQ(toc->halts.load(), 1);
  EXPECT_EQ(runner().active_tree_count(), 0U);
}

TEST_F(ExtensionRunnerTest, StartingAgainCancelsTheTreeStillRunningForTheMachine) {
  auto text = register_leaf("editor:Text", {NodeStatus::Running});
  auto toc = register_leaf("editor:Toc", {NodeStatus::Running});
  runner().start_state_tree("editor", "Text");
  ASSERT_TRUE(eventually([&] { return text->ticks >= 1; }));
  runner().start_state_tree("editor", "Toc");  // no cancel in between
  // Can be checked without polling: the second start waits for the old thread to end before it
  // builds the new tree.
  EXPECT_EQ(text->halts.load(), 1);
  EXPECT_EQ(runner().active_tree_count(), 1U);
  // The new thread calls on_start in its own time, so its journal entry may not be there yet when
  // start_state_tree returns.
  ASSERT_TRUE(eventually([&] { return toc->starts == 1; }));
  EXPECT_EQ(journal_->entries(), (std::vector<std::string>{"editor:Text:start", "editor:Text:halt",
                                                           "editor:Toc:start"}));
  runner().shutdown();
  EXPECT_EQ(toc->halts.load(), 1);
}

// Many threads starting and cancelling the same machine's trees at once: every
// tree that was started is halted, and in the end at most one is running.
TEST_F(ExtensionRunnerTest, ConcurrentStartsAndCancelsNeverOrphanATree) {
  auto probe = register_leaf("editor:Text", {NodeStatus::Running});
  // Made before the callers start: the lazy accessor is not for threads.
  ExtensionRunner& shared = runner();
  {
    // The jthreads join when the vector goes out of scope, so the checks after this block run with
    // no caller still active.
    std::vector<std::jthread> callers;
    for (int t = 0; t < 4; ++t) {
      callers.emplace_back([&shared, t] {
        for (int i = 0; i < 25; ++i) {
          // Shifting by t makes the callers cancel at different rounds: caller 0 cancels at 0, 3,
          // 6 and so on, caller 1 at 2, 5, 8. Over the 100 calls that gives 34 cancels and 66
          // starts, which often overlap.
          if ((i + t) % 3 == 0) {
            shared.cancel_machine_tree("editor");
          } else {
            shared.start_state_tree("editor", "Text");
          }
        }
      });
    }
  }
  EXPECT_LE(runner().active_tree_count(), 1U);
  // Every cancelled tree has finished: the only thread left is the active tree's.
  EXPECT_EQ(runner().running_tree_threads(), runner().active_tree_count());
  const int active = static_cast<int>(runner().active_tree_count());
  // Polled because the last tree's thread may not have reached on_start yet, in which case starts
  // is still one short.
  EXPECT_TRUE(eventually([&] { return probe->starts - probe->halts == active; }));
  runner().cancel_machine_tree("editor");
  // Holds even for a tree cancelled before its thread ran: on_start comes before the first look at
  // the token, and halt follows however the loop ends.
  EXPECT_EQ(probe->starts.load(), probe->halts.load());
  EXPECT_EQ(runner().running_tree_threads(), 0U);
}

TEST_F(ExtensionRunnerTest, TreeEndingByItselfIsHaltedAndLeavesTheMap) {
  // A tick result other than Running ends the tree, Idle included, but only Failure is worth a
  // warning.
  const std::vector<std::pair<NodeStatus, bool>> table = {
      {NodeStatus::Idle, false}, {NodeStatus::Success, false}, {NodeStatus::Failure, true}};
  for (const auto& [final_status, logs_failure] : table) {
    SCOPED_TRACE(std::string(node_status_text(final_status)));
    // The old runner goes first, joining its threads; the next call of runner() then builds one on
    // the new registry, where the key can be registered again with another script.
    runner_.reset();
    registry_ = std::make_shared<ExtensionRegistry>();
    // The log recorder lives through all three rows, so each row looks only at the lines added
    // after this count.
    const std::size_t lines_before = log_.lines().size();
    auto probe = register_leaf("ui_panel:Activity", {NodeStatus::Running, final_status});
    runner().start_state_tree("ui_panel", "Activity");
    // A thread removes its map entry and writes its failure line before it counts as ended, so the
    // checks below need no polling. The count cannot be zero too early either, since the thread is
    // listed before the start returns.
    ASSERT_TRUE(eventually([&] { return runner().running_tree_threads() == 0U; }));
    EXPECT_EQ(probe->ticks.load(), 2);
    EXPECT_EQ(probe->halts.load(), 1);
    // The tree ended without a cancel, so its token is still clear at halt; the same condition
    // lets the runner log the failure summary.
    EXPECT_FALSE(probe->saw_cancel_in_halt.load());
    EXPECT_EQ(runner().active_tree_count(), 0U);
    const auto all = log_.lines();
    const std::vector<LogLine> added(all.begin() + static_cast<std::ptrdiff_t>(lines_before),
                                     all.end());
    if (logs_failure) {
      EXPECT_EQ(added,
                (std::vector<LogLine>{{logging::LogLevel::Warn, logging::LogCode::AppSystemStatus,
                                       "[ExtensionRunner] Tree for ui_panel:Activity failed: "
                                       "ui_panel:Activity [Leaf]"}}));
    } else {
      EXPECT_TRUE(added.empty());
    }
  }
}

TEST_F(ExtensionRunnerTest, InvalidKeysAndUnregisteredStatesStartNothing) {
  register_leaf("editor:Text", {NodeStatus::Running});
  runner().start_state_tree("editor", "");
  runner().start_state_tree("nope", "Text");
  runner().start_state_tree("app", "Main");
  // Whether the key is rejected or has no factory, start_state_tree returns before it adds an
  // entry or creates a thread, so the counts can be read at once.
  EXPECT_EQ(runner().active_tree_count(), 0U);
  EXPECT_EQ(runner().running_tree_threads(), 0U);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(ExtensionRunnerTest, ShutdownCancelsEveryTreeAndEveryBackgroundTask) {
  std::vector<std::shared_ptr<Probe>> probes = {
      register_leaf("project_io:Opened", {NodeStatus::Running}),
      register_leaf("editor:Text", {NodeStatus::Running}),
      register_leaf("ui_panel:Activity", {NodeStatus::Running}),
  };
  std::atomic<bool> task_running{false};
  std::atomic<bool> task_saw_cancel{false};
  tasks_->start_task("waiting", [&](const runtime::CancellationToken& token, const TaskReporter&) {
    task_running = true;
    // The stop token cuts this sleep short; the full ten seconds pass only if the cancel never
    // arrives, and then the flag below stays false.
    runtime::sleep_for(10s, token.stop_token());
    task_saw_cancel = token.is_cancelled();
    return Status{fail("stopped")};
  });
  runner().start_state_tree("project_io", "Opened");
  runner().start_state_tree("editor", "Text");
  runner().start_state_tree("ui_panel", "Activity");
  for (const auto& probe : probes) {
    ASSERT_TRUE(eventually([&] { return probe->ticks >= 1; }));
  }
  EXPECT_EQ(runner().active_tree_count(), 3U);
  ASSERT_TRUE(eventually([&] { return task_running.load(); }));

  shutdown_extension_runner(runner());
  EXPECT_EQ(runner().active_tree_count(), 0U);
  EXPECT_EQ(runner().running_tree_threads(), 0U);
  for (const auto& probe : probes) {
    EXPECT_EQ(probe->halts.load(), 1);
    EXPECT_TRUE(probe->saw_cancel_in_halt.load());
  }
  EXPECT_EQ(tasks_->task_count(), 0U);
  // The runner's shutdown waits for tree threads alone, so the task must be waited for here before
  // the flag it sets near its end is read.
  EXPECT_TRUE(tasks_->wait_until_idle(testing::kGiveUp));
  EXPECT_TRUE(task_saw_cancel.load());
  // A single line also shows that the wait did not time out and that no cancelled tree was
  // reported as failed.
  EXPECT_EQ(messages(),
            (std::vector<std::string>{
                "[ExtensionRunner] Shutting down: cancelling all BTs and background tasks..."}));

  // Still usable afterwards.
  runner().start_state_tree("editor", "Text");
  // The probe still holds the counts of the first run, so ticks >= 1 is true from the outset; the
  // second start is what proves that a new tree ran.
  ASSERT_TRUE(eventually([&] { return probes[1]->ticks >= 1 && probes[1]->starts == 2; }));
  EXPECT_EQ(runner().active_tree_count(), 1U);
}

TEST_F(ExtensionRunnerTest, ShutdownWaitsOnlyUntilItsLimitForASlowHalt) {
  shutdown_wait_ = 20ms;
  auto gate = std::make_shared<std::latch>(1);
  auto probe = register_leaf("editor:Text", {NodeStatus::Running}, [gate](ScriptedNode& node) {
    // Halt blocks until the test counts the latch down, which keeps the tree thread alive past the
    // runner's limit.
    node.on_halt = [gate](const BtContext&) { gate->wait(); };
  });
  runner().start_state_tree("editor", "Text");
  ASSERT_TRUE(eventually([&] { return probe->ticks >= 1; }));
  runner().shutdown();
  // Shutdown empties the map before it waits, so the tree is gone from here although its thread is
  // still inside halt.
  EXPECT_EQ(runner().active_tree_count(), 0U);
  EXPECT_EQ(messages(),
            (std::vector<std::string>{
                "[ExtensionRunner] Shutting down: cancelling all BTs and background tasks...",
                "[ExtensionRunner] wait_idle timed out with 1 active tree(s)"}));
  EXPECT_EQ(log_.lines()[1].level, logging::LogLevel::Warn);
  // The gate must open before the fixture is destroyed, because the runner's destructor joins the
  // thread without a time limit.
  gate->count_down();
  EXPECT_TRUE(runner().wait_idle(5s));
  EXPECT_EQ(probe->halts.load(), 1);
}

TEST_F(ExtensionRunnerTest, CancelGivesUpWaitingAfterItsLimitButTheTreeStillStops) {
  cancel_wait_ = 10ms;
  auto gate = std::make_shared<std::latch>(1);
  auto probe = register_leaf("editor:Text", {NodeStatus::Running}, [gate](ScriptedNode& node) {
    node.on_halt = [gate](const BtContext&) { gate->wait(); };
  });
  runner().start_state_tree("editor", "Text");
  ASSERT_TRUE(eventually([&] { return probe->ticks >= 1; }));
  runner().cancel_machine_tree("editor");
  EXPECT_EQ(runner().active_tree_count(), 0U);
  // The two counts differ on purpose: the map lost the tree when it was cancelled, while the
  // thread counts until its halt has returned.
  EXPECT_EQ(runner().running_tree_threads(), 1U);
  const int ticks = probe->ticks;
  gate->count_down();
  EXPECT_TRUE(runner().wait_idle(5s));
  EXPECT_EQ(probe->ticks.load(), ticks);
  EXPECT_EQ(probe->halts.load(), 1);
}

// Stopping a tree whose halt takes its time holds up only the caller that
// stopped it: meanwhile another machine's tree starts, and shutdown returns
// after its own limit while that cancel is still waiting.
TEST_F(ExtensionRunnerTest, WaitingForASlowHaltHoldsUpNeitherOtherMachinesNorShutdown) {
  cancel_wait_ = 60s;  // the cancel below ends when the gate opens, not by its limit
  shutdown_wait_ = 20ms;
  auto gate = std::make_shared<std::latch>(1);
  auto halting = std::make_shared<std::atomic<bool>>(false);
  auto slow =
      register_leaf("editor:Text", {NodeStatus::Running}, [gate, halting](ScriptedNode& node) {
        node.on_halt = [gate, halting](const BtContext&) {
          *halting = true;
          gate->wait();
        };
      });
  auto other = register_leaf("ui_panel:Activity", {NodeStatus::Running});
  ExtensionRunner& shared = runner();
  shared.start_state_tree("editor", "Text");
  ASSERT_TRUE(eventually([&] { return slow->ticks >= 1; }));

  // These flags are declared before the threads that write them, so they outlive both jthreads
  // when the test leaves early.
  std::atomic<bool> cancel_returned{false};
  std::atomic<bool> other_ticked{false};
  std::atomic<bool> shutdown_returned{false};
  std::jthread canceller;
  std::jthread others;
  // Declared after the threads, so the gate opens before they are joined, also
  // when an assertion below ends the test early.
  struct OpenGateAtExit {
    std::shared_ptr<std::latch> gate;
    bool opened = false;
    void open() {
      // Counting a std::latch below zero is undefined behaviour, so the flag keeps the destructor
      // from counting down again after an explicit open().
      if (!opened) gate->count_down();
      opened = true;
    }
    ~OpenGateAtExit() { open(); }
  } gate_guard{gate};

  canceller = std::jthread([&] {
    shared.cancel_machine_tree("editor");
    cancel_returned = true;
  });
  // Halt begins only after the cancel has taken the entry out of the map, so from here on the
  // canceller is in its long wait and the steps below truly overlap with it.
  ASSERT_TRUE(eventually([&] { return halting->load(); }));
  others = std::jthread([&] {
    shared.start_state_tree("ui_panel", "Activity");
    other_ticked = eventually([&] { return other->ticks >= 1; });
    // Only the ui_panel tree is left in the map, but the wait covers every tree thread. The
    // blocked editor thread therefore makes it run to its 20 ms limit.
    shared.shutdown();
    shutdown_returned = true;
  });
  EXPECT_TRUE(eventually([&] { return shutdown_returned.load(); }));
  EXPECT_TRUE(other_ticked.load());
  EXPECT_FALSE(cancel_returned.load()) << "the editor tree is still halting";
  EXPECT_EQ(shared.active_tree_count(), 0U);

  gate_guard.open();
  // Joined first, so the flag read next is final.
  canceller.join();
  EXPECT_TRUE(cancel_returned.load());
  EXPECT_TRUE(shared.wait_idle(5s));
  EXPECT_EQ(slow->halts.load(), 1);
  EXPECT_EQ(other->halts.load(), 1);
}

TEST_F(ExtensionRunnerTest, SnapshotsListTreesInMachineOrderWithTheirJsonForm) {
  register_leaf("ui_panel:Activity", {NodeStatus::Running});
  register_leaf("editor:Text", {NodeStatus::Running});
  register_leaf("project_io:Opened", {NodeStatus::Running});
  // Started in an order that differs from the machine order, so the expected project_io, editor,
  // ui_panel cannot come from the start order.
  runner().start_state_tree("ui_panel", "Activity");
  runner().start_state_tree("project_io", "Opened");
  runner().start_state_tree("editor", "Text");
  ASSERT_TRUE(
      eventually([&] { return runner().snapshot_active_trees().active_trees.size() == 3U; }));
  // A slot's first picture is taken after on_start and before the first tick, so three listed
  // trees may not all show Running yet.
  ASSERT_TRUE(eventually([&] {
    for (const auto& tree : runner().snapshot_active_trees().active_trees) {
      if (tree.tree.status != NodeStatus::Running) return false;
    }
    return true;
  }));
  // The ordered JSON type keeps keys in insertion order, which makes comparing the dumped text
  // reliable.
  const auto json = extension_runner_snapshot_json(runner().snapshot_active_trees());
  EXPECT_EQ(
      json.dump(),
      R"({"active_trees":[)"
      R"({"fsm_id":"project_io","state":"Opened","tree":{"name":"project_io:Opened","status":"running","children":[],"details":null}},)"
      R"({"fsm_id":"editor","state":"Text","tree":{"name":"editor:Text","status":"running","children":[],"details":null}},)"
      R"({"fsm_id":"ui_panel","state":"Activity","tree":{"name":"ui_panel:Activity","status":"running","children":[],"details":null}}]})");
}

TEST_F(ExtensionRunnerTest, TreesShareTheRunnersBlackboardAndReachTheRequestChannel) {
  auto channel = runtime::Channel<MachineRequest>::unbounded();
  // Must come before the first runner() call, which copies the sender into the runner.
  requests_ = channel.sender;
  std::atomic<bool> saw_flag{false};
  auto probe = register_leaf("ui_panel:Activity", {NodeStatus::Running, NodeStatus::Success},
                             [&saw_flag](ScriptedNode& node) {
                               node.on_tick = [&saw_flag](const BtContext& ctx) {
                                 if (ctx.blackboard->get_bool(kSaveInProgressKey) == true) {
                                   saw_flag = true;
                                 }
                                 request_fsm_event(*ctx.tree, "ui_panel", "GOTO_MAIN");
                               };
                             });
  // Set before the start, so the first tick already finds the flag on the blackboard.
  runner().blackboard_set(kSaveInProgressKey, true);
  runner().start_state_tree("ui_panel", "Activity");
  ASSERT_TRUE(eventually([&] { return runner().running_tree_threads() == 0U; }));
  EXPECT_TRUE(saw_flag.load());
  EXPECT_EQ(probe->ticks.load(), 2);
  // The script gives two ticks and each sends one request. The tree thread has ended by now, so
  // both are in the channel and try_recv need not wait.
  for (int i = 0; i < 2; ++i) {
    auto request = channel.receiver.try_recv();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(*request, (MachineRequest{"ui_panel", "GOTO_MAIN", "BehaviorTree"}));
  }
}

TEST_F(ExtensionRunnerTest, ThrowingNodeEndsItsTreeAsFailedWithoutHarmingTheRunner) {
  auto probe = register_leaf("editor:Text", {NodeStatus::Running}, [](ScriptedNode& node) {
    node.on_tick = [](const BtContext&) { throw std::runtime_error("boom"); };
  });
  runner().start_state_tree("editor", "Text");
  ASSERT_TRUE(eventually([&] { return runner().running_tree_threads() == 0U; }));
  EXPECT_EQ(probe->halts.load(), 1);
  // The exception replaces the tick's result with Failure, but the node's own picture shows no
  // failed status, so the summary finds no path to name. Halt still runs once.
  EXPECT_EQ(messages(),
            (std::vector<std::string>{
                "[ExtensionRunner] tick of the tree for editor:Text failed: boom",
                "[ExtensionRunner] Tree for editor:Text failed: No detailed failure node found."}));
}

// A node whose picture cannot be taken is treated like one whose tick throws:
// its tree ends as failed and is halted, the slot keeps no stale picture, and
// the process and the runner carry on.
TEST_F(ExtensionRunnerTest, ThrowingSnapshotEndsItsTreeAsFailedWithoutEndingTheProcess) {
  // Pictures are numbered from 0 after on_start, then one after each tick. With throws_from 2,
  // pictures 0 and 1 succeed and the one after tick 2 throws, giving two ticks; with 0 the tick
  // loop is never entered.
  struct Case {
    const char* state;
    int throws_from;  // the first picture that throws: 0 is the one after on_start
    int ticks;
  };
  const Case cases[] = {
      {"Text", 0, 0},  // the first picture
      {"Toc", 2, 2},   // the picture after the second tick
  };
  std::vector<std::shared_ptr<std::atomic<int>>> pictures;
  std::vector<std::shared_ptr<Probe>> probes;
  for (const auto& c : cases) {
    auto taken = std::make_shared<std::atomic<int>>(0);
    pictures.push_back(taken);
    probes.push_back(register_leaf(std::string("editor:") + c.state, {NodeStatus::Running},
                                   [taken, from = c.throws_from](ScriptedNode& node) {
                                     node.on_snapshot = [taken, from] {
                                       // The old count is compared and then raised, so the
                                       // throwing call is counted too: throws_from 2 ends with a
                                       // count of 3.
                                       if ((*taken)++ >= from) {
                                         throw std::runtime_error("no picture");
                                       }
                                     };
                                   }));
  }
  auto healthy = register_leaf("ui_panel:Activity", {NodeStatus::Running});

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.state);
    const std::size_t lines_before = log_.lines().size();
    runner().start_state_tree("editor", c.state);
    ASSERT_TRUE(eventually([&] { return runner().running_tree_threads() == 0U; }));
    EXPECT_EQ(probes[i]->ticks.load(), c.ticks);
    EXPECT_EQ(probes[i]->halts.load(), 1);
    EXPECT_EQ(runner().active_tree_count(), 0U);
    // The broken node is not asked for another picture after halt.
    EXPECT_EQ(pictures[i]->load(), c.throws_from + 1);
    const auto all = messages();
    const std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(lines_before),
                                         all.end());
    // The summary has no snapshot to work on because the failed attempt empties the slot, even in
    // the second case, where two good pictures had been stored before.
    EXPECT_EQ(
        added,
        (std::vector<std::string>{
            fmt::format("[ExtensionRunner] snapshot of the tree for editor:{} failed: no picture",
                        c.state),
            fmt::format("[ExtensionRunner] Tree for editor:{} failed: No snapshot available.",
                        c.state)}));
  }

  // The same runner that saw both editor trees fail must still start and tick another machine's
  // tree.
  runner().start_state_tree("ui_panel", "Activity");
  ASSERT_TRUE(eventually([&] { return healthy->ticks >= 2; }));
  ASSERT_TRUE(eventually([&] { return !runner().snapshot_active_trees().active_trees.empty(); }));
  EXPECT_EQ(runner().snapshot_active_trees().active_trees[0].fsm_id, "ui_panel");
}

TEST(TreeFailureSummaryTest, NamesTheFailedLeavesByPath) {
  using S = NodeStatus;
  const NodeSnapshot leaf_ok{"ok", S::Success, {}, std::nullopt};
  const NodeSnapshot leaf_bad{"bad", S::Failure, {}, "disk full"};
  const NodeSnapshot leaf_bad2{"worse", S::Failure, {}, std::nullopt};
  // Only failed nodes are followed, so a successful root ends the search at once. A failed
  // composite names itself only when no child added a path: root with the sole child "ok" is
  // listed as [Composite], whereas root and mid above "bad" appear only as parts of its path.
  const std::vector<std::pair<std::optional<NodeSnapshot>, std::string>> table = {
      {std::nullopt, "No snapshot available."},
      {NodeSnapshot{"root", S::Success, {leaf_ok}, std::nullopt},
       "No detailed failure node found."},
      {NodeSnapshot{"root", S::Failure, {leaf_ok, leaf_bad, leaf_bad2}, std::nullopt},
       "root/bad (details: disk full) [Leaf], root/worse [Leaf]"},
      {NodeSnapshot{"root", S::Failure, {leaf_ok}, "cancelled"},
       "root (details: cancelled) [Composite]"},
      {NodeSnapshot{"root",
                    S::Failure,
                    {NodeSnapshot{"mid", S::Failure, {leaf_bad}, std::nullopt}},
                    std::nullopt},
       "root/mid/bad (details: disk full) [Leaf]"},
      {leaf_bad2, "worse [Leaf]"},
  };
  for (const auto& [snapshot, expected] : table) {
    EXPECT_EQ(tree_failure_summary(snapshot), expected);
  }
}

}  // namespace
}  // namespace vp::workflow
