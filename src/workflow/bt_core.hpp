#pragma once
// What every behaviour tree is made of: the node interface, its result, the
// read-only picture of a node, and the context each node operation receives.
//
// A tree runs on one thread at a time (its runner's tree thread), so a node's
// own state needs no lock; what a node shares with work it starts lives in
// shared objects of its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "runtime/cancellation.hpp"
#include "workflow/event_emitter.hpp"
#include "workflow/machine_request.hpp"

namespace vp::rhythm {
class WritingRhythmManager;
}

namespace vp::workflow {

class Blackboard;
class TaskManager;

enum class NodeStatus : std::uint8_t { Success = 0, Failure = 1, Running = 2, Idle = 3 };

// "success", "failure", "running" or "idle".
std::string_view node_status_text(NodeStatus status) noexcept;

void to_json(nlohmann::ordered_json& out, NodeStatus status);

// A deep copy of one node's state for the diagnostics; shares nothing with the
// live tree.
struct NodeSnapshot {
  std::string name;
  NodeStatus status = NodeStatus::Idle;
  std::vector<NodeSnapshot> children;
  std::optional<std::string> details;

  friend bool operator==(const NodeSnapshot&, const NodeSnapshot&) = default;
};

// {"name","status","children","details"} in this order; absent details are
// written as null, never left out.
void to_json(nlohmann::ordered_json& out, const NodeSnapshot& snapshot);
nlohmann::ordered_json node_snapshot_json(const NodeSnapshot& snapshot);

// The services one started tree may use. Built once per tree and shared by
// all its nodes.
struct TreeContext {
  AppHandle app;
  std::shared_ptr<rhythm::WritingRhythmManager> writing_rhythm;
  std::shared_ptr<TaskManager> task_manager;
  std::optional<MachineRequestSender> requests;
};

// What the tree's thread hands to every node operation.
struct BtContext {
  // Triggered when the runner stops the tree; nodes may watch it and tie the
  // work they start to it.
  runtime::CancellationToken cancellation;
  std::shared_ptr<Blackboard> blackboard;
  std::shared_ptr<const TreeContext> tree;
};

// One node of a tree. A tree is its root, which owns its children. The caller
// finishes one operation before it starts the next on the same node.
class BtNode {
 public:
  virtual ~BtNode() = default;

  // Once, before the first tick.
  virtual void on_start(const BtContext&) {}
  virtual NodeStatus tick(const BtContext& ctx) = 0;
  // Once, when the tree ends for whatever reason.
  virtual void halt(const BtContext&) {}
  [[nodiscard]] virtual NodeSnapshot snapshot() const = 0;
  [[nodiscard]] virtual std::string name() const = 0;
  // Back to the state before on_start; composites pass it on to their children.
  virtual void reset() = 0;
};

using BtNodePtr = std::unique_ptr<BtNode>;

// Requests from trees carry this source.
inline constexpr std::string_view kBehaviorTreeSource = "BehaviorTree";

// Asks the machine for the event without waiting. With no request sender in
// the context, or with nobody left to receive, the request is dropped silently.
void request_fsm_event(const TreeContext& tree, std::string_view fsm_id, std::string_view event);

}  // namespace vp::workflow
