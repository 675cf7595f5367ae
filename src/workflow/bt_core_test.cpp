/*
 * Checks the JSON text of statuses and snapshots, the way ParallelNode combines its children's
 * results, and how request_fsm_event sends through a TreeContext. The ParallelNode tests hand it
 * ScriptedNode children, each with a list of statuses to return, and tick it directly with a
 * context from make_context. Once the children are moved in, a test watches them through the
 * node's snapshot and a shared Probe, which counts ticks and resets and can journal starts and
 * halts.
 */
#include "workflow/bt_core.hpp"

#include <gtest/gtest.h>

#include "workflow/blackboard.hpp"
#include "workflow/parallel_node.hpp"
#include "workflow/testing_support.hpp"

namespace vp::workflow {
namespace {

using testing::Probe;
using testing::ScriptedNode;

// Every call brings a new blackboard and an empty TreeContext, so nothing carries over from one
// test to the next.
BtContext make_context(runtime::CancellationToken token = {}) {
  return BtContext{std::move(token), std::make_shared<Blackboard>(),
                   std::make_shared<const TreeContext>()};
}

TEST(NodeStatusTest, WritesLowerCaseTexts) {
  const std::vector<std::pair<NodeStatus, std::string>> table = {
      {NodeStatus::Success, "success"},
      {NodeStatus::Failure, "failure"},
      {NodeStatus::Running, "running"},
      {NodeStatus::Idle, "idle"},
  };
  for (const auto& [status, text] : table) {
    nlohmann::ordered_json json = status;
    EXPECT_EQ(json.dump(), "\"" + text + "\"");
  }
  // The numbers are pinned beside the texts: reordering the enumerators would leave the table
  // above passing but fail here.
  EXPECT_EQ(static_cast<int>(NodeStatus::Success), 0);
  EXPECT_EQ(static_cast<int>(NodeStatus::Failure), 1);
  EXPECT_EQ(static_cast<int>(NodeStatus::Running), 2);
  EXPECT_EQ(static_cast<int>(NodeStatus::Idle), 3);
}

// ordered_json keeps keys in insertion order, so comparing the dumped text checks the order as
// well. The root is Failure although one child is Running: statuses are written as given, not
// worked out from the children.
TEST(NodeSnapshotTest, CompactJsonKeepsKeyOrderAndWritesAbsentDetailsAsNull) {
  NodeSnapshot leaf_a{"PeriodicFlushAction", NodeStatus::Running, {}, "count: 0, last: never"};
  NodeSnapshot leaf_b{"EditorExitSaveAction", NodeStatus::Idle, {}, std::nullopt};
  NodeSnapshot root{
      "editor_text_save_behaviors", NodeStatus::Failure, {leaf_a, leaf_b}, std::nullopt};
  EXPECT_EQ(node_snapshot_json(root).dump(),
            R"({"name":"editor_text_save_behaviors","status":"failure","children":[)"
            R"({"name":"PeriodicFlushAction","status":"running","children":[],)"
            R"("details":"count: 0, last: never"},)"
            R"({"name":"EditorExitSaveAction","status":"idle","children":[],"details":null}],)"
            R"("details":null})");
}

struct ParallelCase {
  const char* label;
  std::vector<NodeStatus> children;
  NodeStatus expected;
  int ticked;  // children ticked in the pass
};

// The first Failure ends the pass and leaves later children unticked; without one, any child that
// is not Success makes the node Running, and an empty list counts as Success. In the row {Running,
// Failure, Success} the second child decides, so the result is Failure after 2 ticks.
TEST(ParallelNodeTest, OnePassFollowsTheChildrenTable) {
  using S = NodeStatus;
  const std::vector<ParallelCase> table = {
      {"no children", {}, S::Success, 0},
      {"all succeed", {S::Success, S::Success}, S::Success, 2},
      {"one still running", {S::Success, S::Running}, S::Running, 2},
      {"idle keeps it running", {S::Success, S::Idle, S::Success}, S::Running, 3},
      {"failure stops the pass", {S::Running, S::Failure, S::Success}, S::Failure, 2},
      {"first fails", {S::Failure, S::Success}, S::Failure, 1},
      {"all running", {S::Running, S::Running}, S::Running, 2},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.label);
    // One new probe per row, shared by its children, so ticks is the total for that row alone.
    auto probe = std::make_shared<Probe>();
    std::vector<BtNodePtr> children;
    for (std::size_t i = 0; i < row.children.size(); ++i) {
      children.push_back(std::make_unique<ScriptedNode>("c" + std::to_string(i),
                                                        std::vector{row.children[i]}, probe));
    }
    ParallelNode node("p", std::move(children));
    EXPECT_EQ(node.tick(make_context()), row.expected);
    EXPECT_EQ(probe->ticks.load(), row.ticked);
    EXPECT_EQ(node.snapshot().status, row.expected);
  }
}

TEST(ParallelNodeTest, IdleChildKeepsItRunningUntilItSucceeds) {
  using S = NodeStatus;
  std::vector<BtNodePtr> children;
  children.push_back(std::make_unique<ScriptedNode>("done", std::vector{S::Success}));
  // Pass by pass this child gives Idle, Idle, Success, so the node must answer Running twice and
  // Success on the third tick.
  children.push_back(
      std::make_unique<ScriptedNode>("later", std::vector{S::Idle, S::Idle, S::Success}));
  ParallelNode node("p", std::move(children));
  const auto ctx = make_context();
  EXPECT_EQ(node.tick(ctx), S::Running);
  EXPECT_EQ(node.tick(ctx), S::Running);
  EXPECT_EQ(node.tick(ctx), S::Success);
}

TEST(ParallelNodeTest, CancelledTokenFailsWithoutTickingAnyChild) {
  auto probe = std::make_shared<Probe>();
  std::vector<BtNodePtr> children;
  // The child would succeed if ticked, so a Failure can come only from the cancelled token.
  children.push_back(std::make_unique<ScriptedNode>("a", std::vector{NodeStatus::Success}, probe));
  ParallelNode node("p", std::move(children));
  runtime::CancellationToken token;
  token.cancel();
  EXPECT_EQ(node.tick(make_context(token)), NodeStatus::Failure);
  EXPECT_EQ(probe->ticks.load(), 0);
  EXPECT_EQ(node_snapshot_json(node.snapshot())["status"], "failure");
}

TEST(ParallelNodeTest, StartAndHaltReachChildrenInOrderAndResetReturnsToIdle) {
  auto journal = std::make_shared<testing::Journal>();
  auto probe = std::make_shared<Probe>();
  // Both children write to one journal, which makes the order between them visible.
  probe->journal = journal;
  std::vector<BtNodePtr> children;
  children.push_back(std::make_unique<ScriptedNode>("a", std::vector{NodeStatus::Success}, probe));
  children.push_back(std::make_unique<ScriptedNode>("b", std::vector{NodeStatus::Running}, probe));
  ParallelNode node("p", std::move(children));
  const auto ctx = make_context();

  node.on_start(ctx);
  EXPECT_EQ(node.status(), NodeStatus::Idle);  // on_start leaves the status alone
  EXPECT_EQ(node.tick(ctx), NodeStatus::Running);
  node.halt(ctx);
  EXPECT_EQ(node.status(), NodeStatus::Running);  // so does halt
  // The whole list is compared, so the tick between start and halt must leave no entry.
  EXPECT_EQ(journal->entries(),
            (std::vector<std::string>{"a:start", "b:start", "a:halt", "b:halt"}));

  node.reset();
  EXPECT_EQ(probe->resets.load(), 2);
  const auto picture = node.snapshot();
  EXPECT_EQ(picture.status, NodeStatus::Idle);
  // A fatal check, because the indexing below needs both children.
  ASSERT_EQ(picture.children.size(), 2U);
  EXPECT_EQ(picture.children[0].status, NodeStatus::Idle);
  EXPECT_EQ(picture.children[1].status, NodeStatus::Idle);
  EXPECT_EQ(picture.name, "p");
  EXPECT_FALSE(picture.details.has_value());
}

TEST(RequestFsmEventTest, SendsWithTheBehaviorTreeSourceAndDropsSilentlyOtherwise) {
  auto channel = runtime::Channel<MachineRequest>::unbounded();
  TreeContext with_sender{nullptr, nullptr, nullptr, channel.sender};
  request_fsm_event(with_sender, "editor", "SELECT_TEXT");
  auto got = channel.receiver.try_recv();
  ASSERT_TRUE(got.has_value());
  // The caller names the machine and the event; the source text is added by request_fsm_event.
  EXPECT_EQ(*got, (MachineRequest{"editor", "SELECT_TEXT", "BehaviorTree"}));

  TreeContext without_sender{};
  request_fsm_event(without_sender, "editor", "SELECT_TEXT");  // nothing to observe but no crash

  channel.receiver.close();
  request_fsm_event(with_sender, "editor", "SELECT_TOC");  // receiver gone: dropped
  EXPECT_FALSE(channel.receiver.try_recv().has_value());
}

}  // namespace
}  // namespace vp::workflow
