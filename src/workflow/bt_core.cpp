#include "workflow/bt_core.hpp"

#include <utility>

namespace vp::workflow {

std::string_view node_status_text(NodeStatus status) noexcept {
  switch (status) {
    case NodeStatus::Success:
      return "success";
    case NodeStatus::Failure:
      return "failure";
    case NodeStatus::Running:
      return "running";
    case NodeStatus::Idle:
      return "idle";
  }
  return "idle";
}

void to_json(nlohmann::ordered_json& out, NodeStatus status) {
  out = std::string(node_status_text(status));
}

void to_json(nlohmann::ordered_json& out, const NodeSnapshot& snapshot) {
  out = nlohmann::ordered_json::object();
  out["name"] = snapshot.name;
  out["status"] = std::string(node_status_text(snapshot.status));
  auto children = nlohmann::ordered_json::array();
  for (const auto& child : snapshot.children) {
    children.push_back(node_snapshot_json(child));
  }
  out["children"] = std::move(children);
  if (snapshot.details) {
    out["details"] = *snapshot.details;
  } else {
    out["details"] = nullptr;
  }
}

nlohmann::ordered_json node_snapshot_json(const NodeSnapshot& snapshot) {
  nlohmann::ordered_json out;
  to_json(out, snapshot);
  return out;
}

void request_fsm_event(const TreeContext& tree, std::string_view fsm_id, std::string_view event) {
  if (!tree.requests) {
    return;
  }
  // The channel is unbounded, so this never waits. A closed channel means the
  // forwarder is gone (shutdown); the request has nowhere to go and nobody to
  // tell.
  (void)tree.requests->try_send(
      MachineRequest{std::string(fsm_id), std::string(event), std::string(kBehaviorTreeSource)});
}

}  // namespace vp::workflow
