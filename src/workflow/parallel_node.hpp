#pragma once
// The composite of the system: every child takes part in every pass, ticked
// one after the other in child order.

#include <string>
#include <vector>

#include "workflow/bt_core.hpp"

namespace vp::workflow {

class ParallelNode final : public BtNode {
 public:
  ParallelNode(std::string name, std::vector<BtNodePtr> children);

  void on_start(const BtContext& ctx) override;
  // Failure at once when the tree is cancelled or a child fails (the children
  // after it are not ticked in that pass); Success when every child succeeded;
  // Running otherwise (a child that is Running or Idle keeps it going). No
  // children: Success.
  NodeStatus tick(const BtContext& ctx) override;
  void halt(const BtContext& ctx) override;
  [[nodiscard]] NodeSnapshot snapshot() const override;
  [[nodiscard]] std::string name() const override { return name_; }
  void reset() override;

  [[nodiscard]] NodeStatus status() const noexcept { return status_; }

 private:
  std::string name_;
  std::vector<BtNodePtr> children_;
  NodeStatus status_ = NodeStatus::Idle;
};

}  // namespace vp::workflow
