/*
 * Ticks a fixed list of children as one node and folds their results into one status, which
 * snapshot reports until the next tick or reset changes it. Each pass counts afresh, so a child
 * that succeeded in an earlier pass is ticked again. on_start and halt only pass the call on and
 * leave status_ as it was.
 */
#include "workflow/parallel_node.hpp"

#include <cstddef>
#include <utility>

namespace vp::workflow {

ParallelNode::ParallelNode(std::string name, std::vector<BtNodePtr> children)
    : name_(std::move(name)), children_(std::move(children)) {}

void ParallelNode::on_start(const BtContext& ctx) {
  for (auto& child : children_) {
    child->on_start(ctx);
  }
}

NodeStatus ParallelNode::tick(const BtContext& ctx) {
  if (ctx.cancellation.is_cancelled()) {
    status_ = NodeStatus::Failure;
    return status_;
  }
  std::size_t succeeded = 0;
  for (auto& child : children_) {
    switch (child->tick(ctx)) {
      case NodeStatus::Success:
        ++succeeded;
        break;
      case NodeStatus::Failure:
        status_ = NodeStatus::Failure;
        return status_;
      case NodeStatus::Running:
      case NodeStatus::Idle:
        break;
    }
  }
  // With three children of which two succeeded, 2 is not 3 and the node stays Running.
  status_ = succeeded == children_.size() ? NodeStatus::Success : NodeStatus::Running;
  return status_;
}

void ParallelNode::halt(const BtContext& ctx) {
  for (auto& child : children_) {
    child->halt(ctx);
  }
}

NodeSnapshot ParallelNode::snapshot() const {
  NodeSnapshot out{name_, status_, {}, std::nullopt};
  out.children.reserve(children_.size());
  for (const auto& child : children_) {
    out.children.push_back(child->snapshot());
  }
  return out;
}

void ParallelNode::reset() {
  status_ = NodeStatus::Idle;
  for (auto& child : children_) {
    child->reset();
  }
}

}  // namespace vp::workflow
