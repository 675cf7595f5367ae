/*
 * Exercises the four tree nodes and the extension against a fixture with a recorded log, a
 * recorded flow log and an event emitter. Waits are cut to milliseconds, or stretched to an hour
 * where a task has to stay parked in its sleep. Because the tasks run on their own threads, the
 * tests poll with eventually() for a state before they check exact output. Each node copies the
 * services when it is built, so a test changes wait times before it creates the node.
 */
#include "rhythm/rhythm_actions.hpp"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/scoped_tz.hpp"
#include "rhythm/test_support.hpp"
#include "workflow/testing_support.hpp"

namespace vp::rhythm {
namespace {

using namespace std::chrono_literals;
using testing::ManagerFixture;
using workflow::NodeStatus;
using workflow::testing::eventually;

constexpr std::int64_t kStart = 1'700'000'012'345;

// Owns what the nodes share: pool and manager through the fixture `f`, the recorders, and a
// context whose tree carries the emitter as its app. Starting without a project is the default;
// recording a key for "p" makes it the current project.
class Actions : public ::testing::Test {
 protected:
  Actions() {
    services.pool = &f.pool;
    services.log = log.writer();
    services.flow_log = [this](std::string_view machine, std::string_view message) {
      // Flow messages arrive from the task's thread while the test reads the list, so both sides
      // take this mutex.
      std::lock_guard lock(mutex);
      EXPECT_EQ(machine, "ui_panel:Activity");
      flow.emplace_back(message);
    };
    services.exit_in_progress = [this] { return exiting.load(); };
    services.project_wait = 1ms;
    services.aggregation_step = 1ms;
    services.lock_limit = 20ms;
    // The context gets its own copy of the tree, which still points to the same emitter, so events
    // sent by a node can be read through `f`.
    ctx.tree = std::make_shared<workflow::TreeContext>(tree);
  }
  std::vector<std::string> flow_lines() {
    std::lock_guard lock(mutex);
    return flow;
  }
  std::vector<std::string> log_messages() {
    std::vector<std::string> out;
    for (const auto& line : log.lines()) out.push_back(line.message);
    return out;
  }

  // Declared first, so the time zone is set before the manager fixture is built and restored after
  // it is gone.
  vp::testing::ScopedTz tz{"UTC0"};
  ManagerFixture f{kStart};
  workflow::testing::LogRecorder log;
  std::mutex mutex;
  std::vector<std::string> flow;
  std::atomic<bool> exiting{false};
  ActionServices services;
  workflow::TreeContext tree{.app = f.emitter};
  workflow::BtContext ctx;
};

TEST(FlushAge, Text) {
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(flush_age_text(std::nullopt, now), "never");
  // 2500 ms is cut to 2 whole seconds, and a time five seconds ahead is clamped to 0.
  EXPECT_EQ(flush_age_text(now - 2500ms, now), "2s ago");
  EXPECT_EQ(flush_age_text(now + 5s, now), "0s ago");
}

TEST_F(Actions, PeriodicFlushCountsFlushesAndFlushesOnceMoreAtHalt) {
  f.open_db();
  f.key("p", kStart);
  PeriodicFlushAction node(f.manager, 5ms, services);
  EXPECT_EQ(node.snapshot(),
            (workflow::NodeSnapshot{"PeriodicFlushAction", NodeStatus::Idle, {}, {}}));
  node.on_start(ctx);
  EXPECT_EQ(node.tick(ctx), NodeStatus::Running);
  // Two counted flushes show that the loop goes on after the first one. The details can be
  // dereferenced because the node is running.
  ASSERT_TRUE(eventually([&] { return node.snapshot().details->starts_with("count: 2, last: "); }));
  EXPECT_TRUE(node.snapshot().details->ends_with("s ago"));
  // Recorded just before the halt so that the stored total must reach 2, whichever of the loop and
  // the halt flushes this key.
  f.key("p", kStart + 1'000);
  node.halt(ctx);
  EXPECT_EQ(f.integer("SELECT key_count FROM writing_chunks"), 2);
  ASSERT_TRUE(eventually([&] { return node.tick(ctx) == NodeStatus::Idle; }));
  // Only a running node has details in its snapshot.
  EXPECT_FALSE(node.snapshot().details);
}

TEST_F(Actions, PeriodicFlushBeforeAnyFlushAndWithoutProject) {
  // With an interval of one hour the task stays in its first sleep, so the text shows the state
  // before any flush.
  PeriodicFlushAction waiting(f.manager, 1h, services);
  waiting.on_start(ctx);
  EXPECT_EQ(waiting.snapshot().details, "count: 0, last: never");
  waiting.reset();
  EXPECT_EQ(waiting.tick(ctx), NodeStatus::Idle);

  // No project: the task never flushes, so nothing is counted or logged.
  PeriodicFlushAction idle(f.manager, 1ms, services);
  idle.on_start(ctx);
  // Leaves time for many rounds of 1 ms, each of which finds no project and goes back to sleep.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(idle.snapshot().details, "count: 0, last: never");
  idle.halt(ctx);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Actions, AggregationWithoutProjectGivesUpAfterFiveAttempts) {
  ActivityAggregationAction node(f.manager, services);
  node.on_start(ctx);
  EXPECT_EQ(node.snapshot().status, NodeStatus::Running);
  // Giving up also counts as Success for the tree; the error is visible only in the log checked
  // below.
  ASSERT_TRUE(eventually([&] { return node.tick(ctx) == NodeStatus::Success; }));
  EXPECT_EQ(flow_lines(),
            (std::vector<std::string>{
                "Aggregation task started", "Waiting for project ID... (attempt 1)",
                "Waiting for project ID... (attempt 2)", "Waiting for project ID... (attempt 3)",
                "Waiting for project ID... (attempt 4)", "Waiting for project ID... (attempt 5)"}));
  EXPECT_EQ(log_messages(),
            std::vector<std::string>{"ActivityAggregationAction: Project ID not found, exiting"});
  EXPECT_EQ(node.snapshot().status, NodeStatus::Success);
  // Reset drops the finished task together with its result, so the snapshot no longer reports
  // Success.
  node.reset();
  EXPECT_EQ(node.snapshot().status, NodeStatus::Idle);
}

TEST_F(Actions, AggregationFlushesUnderTheStatisticsLock) {
  f.open_db();
  f.key("p", kStart);
  ActivityAggregationAction node(f.manager, services);
  node.on_start(ctx);
  ASSERT_TRUE(eventually([&] { return node.tick(ctx) == NodeStatus::Success; }));
  // The exact list fixes the order as well: the lock is taken before the first step, and the
  // success line follows the last one.
  EXPECT_EQ(flow_lines(),
            (std::vector<std::string>{
                "Aggregation task started", "Project ID acquired: p", "Resource lock acquired",
                "Aggregating... 1/5", "Aggregating... 2/5", "Aggregating... 3/5",
                "Aggregating... 4/5", "Aggregating... 5/5", "Aggregation completed successfully"}));
  EXPECT_EQ(f.integer("SELECT key_count FROM writing_chunks"), 1);
  // The lock is free again.
  EXPECT_TRUE(f.manager->resource_locks.acquire("db:stats:p", 0ms));
}

TEST_F(Actions, AggregationGivesUpWhenTheLockIsHeld) {
  f.key("p", kStart);
  // The guard stays in scope to the end of the test, so the task's wait of 20 ms must run out.
  auto held = f.manager->resource_locks.acquire("db:stats:p", 0ms);
  ASSERT_TRUE(held);
  ActivityAggregationAction node(f.manager, services);
  node.on_start(ctx);
  ASSERT_TRUE(eventually([&] { return node.tick(ctx) == NodeStatus::Success; }));
  EXPECT_EQ(log_messages(),
            (std::vector<std::string>{
                "[ResourceLockManager] Timeout acquiring lock for resource: db:stats:p",
                "ActivityAggregationAction: Failed to acquire resource lock, exiting"}));
}

TEST_F(Actions, AggregationCancelledDuringItsStepsReleasesTheLock) {
  f.key("p", kStart);
  // Parks the task in its first step while it holds the lock, which gives the halt something to
  // interrupt.
  services.aggregation_step = 1h;
  ActivityAggregationAction node(f.manager, services);
  node.on_start(ctx);
  // The three lines are the start, the project ID and the lock, so the halt cannot come before the
  // lock is taken.
  ASSERT_TRUE(eventually([&] { return flow_lines().size() == 3; }));  // lock acquired
  node.halt(ctx);
  // The release happens on the task's thread some time after halt returns, hence a limit of 5 s
  // instead of 0.
  EXPECT_TRUE(f.manager->resource_locks.acquire("db:stats:p", 5s));
  // Halting keeps the status the node had; no flush ran.
  EXPECT_EQ(node.snapshot().status, NodeStatus::Running);
  EXPECT_EQ(node.tick(ctx), NodeStatus::Running);
  EXPECT_EQ(flow_lines().back(), "Resource lock acquired");
  EXPECT_EQ(f.manager->retained_chunks(), 0u);
}

TEST_F(Actions, EditorSavesPeriodicallyAndOnExit) {
  EditorPeriodicSaveAction periodic(2ms, services);
  periodic.on_start(ctx);
  EXPECT_EQ(periodic.tick(ctx), NodeStatus::Running);
  // Two requests are needed to show that the save repeats.
  ASSERT_TRUE(eventually([&] { return f.emitter->named("trigger-auto-save").size() >= 2; }));
  periodic.halt(ctx);
  EXPECT_EQ(periodic.tick(ctx), NodeStatus::Idle);
  // Drops the periodic requests, so the counts below belong to the exit save alone.
  f.emitter->clear();

  EditorExitSaveAction exit_save(services);
  EXPECT_EQ(exit_save.tick(ctx), NodeStatus::Idle);
  exit_save.on_start(ctx);
  EXPECT_EQ(exit_save.snapshot().status, NodeStatus::Running);
  exit_save.halt(ctx);
  EXPECT_EQ(f.emitter->named("trigger-auto-save").size(), 1u);
  EXPECT_EQ(exit_save.tick(ctx), NodeStatus::Idle);

  // During the exit sequence the halt must stay silent, so the count of requests remains 1.
  exiting = true;
  exit_save.halt(ctx);
  EXPECT_EQ(f.emitter->named("trigger-auto-save").size(), 1u);

  exiting = false;
  workflow::BtContext no_app;
  no_app.tree = std::make_shared<workflow::TreeContext>();
  // The node was not started again, yet halt still tries to send. The empty tree context has no
  // app, so the attempt ends in the logged error.
  exit_save.halt(no_app);
  EXPECT_EQ(log_messages(),
            std::vector<std::string>{"EditorExitSaveAction: Failed to trigger auto save on stop: "
                                     "AppHandle is missing"});
}

TEST_F(Actions, ExtensionRegistersItsTrees) {
  auto extension = std::make_shared<const WritingRhythmExtension>(f.manager, services);
  EXPECT_EQ(extension->id(), "writing_rhythm");
  auto registry = workflow::ExtensionRegistry::build({extension}, f.emitter);
  const std::vector<std::pair<workflow::StateKey, std::string>> trees = {
      {workflow::ProjectIoState::Opened, "PeriodicFlushAction"},
      {workflow::EditorState::Text, "editor_text_save_behaviors"},
      {workflow::EditorState::Toc, "EditorExitSaveAction"},
      {workflow::EditorState::Image, "EditorExitSaveAction"},
      {workflow::UiPanelState::Activity, "ActivityAggregationAction"},
  };
  // Equal sizes together with the lookups below show that no tree is registered beyond these five.
  ASSERT_EQ(registry->logics().size(), trees.size());
  for (const auto& [key, name] : trees) {
    auto factory = registry->find(key);
    ASSERT_TRUE(factory) << name;
    // Builds a node from each factory, which checks that the key leads to the right kind of node
    // and not merely to some factory.
    EXPECT_EQ((*factory)(f.emitter)->name(), name);
  }
  // A snapshot lists the children in the order they were added: the periodic save, then the exit
  // save.
  const auto text = (*registry->find(workflow::EditorState::Text))(f.emitter)->snapshot();
  ASSERT_EQ(text.children.size(), 2u);
  EXPECT_EQ(text.children[0].name, "EditorPeriodicSaveAction");
  EXPECT_EQ(text.children[1].name, "EditorExitSaveAction");
}

}  // namespace
}  // namespace vp::rhythm
