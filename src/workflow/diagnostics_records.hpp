#pragma once
// The records the diagnostics commands answer with, for the interface's
// state-machine visualiser. Written as JSON objects with their members in
// declaration order; never read back.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fsm/machine_definition.hpp"
#include "logging/log_manager.hpp"
#include "workflow/app_machines/state_key.hpp"
#include "workflow/bt_core.hpp"
#include "workflow/extension_registry.hpp"
#include "workflow/extension_runner.hpp"

namespace vp::workflow {

// What one extension registers for one state.
struct ExtensionLogicInfo {
  std::string extension_id;
  std::string extension_name;
  NodeSnapshot tree;  // a freshly built, never started instance

  friend bool operator==(const ExtensionLogicInfo&, const ExtensionLogicInfo&) = default;
};

// One machine's definition, current state and tree registrations.
struct FsmSystemInfo {
  fsm::FsmDefinition definition;
  std::string current_state;
  // Every key of this machine that an extension registers; duplicates kept.
  std::vector<StateKey> bt_registered_states;
  // State name -> one entry per registering extension. Members in the order
  // their states first appear among the extensions' registrations.
  std::vector<std::pair<std::string, std::vector<ExtensionLogicInfo>>> static_logics;
};

struct SystemDefinition {
  std::vector<FsmSystemInfo> fsms;  // kMachineIds order
  std::vector<ExtensionInfo> extensions;
};

struct FsmStateInfo {
  std::string fsm_id;
  std::string state;
  std::optional<std::string> telemetry;

  friend bool operator==(const FsmStateInfo&, const FsmStateInfo&) = default;
};

struct RuntimeSnapshot {
  double timestamp_ms = 0.0;
  std::vector<FsmStateInfo> fsm_states;  // kMachineIds order
  std::vector<ExtensionInfo> extensions;
  ExtensionRunnerSnapshot active_trees;
  std::vector<logging::FlowLogEntry> flow_logs;  // oldest first
};

nlohmann::ordered_json extension_logic_info_json(const ExtensionLogicInfo& info);
// {"definition","current_state","bt_registered_states","static_logics"}
nlohmann::ordered_json fsm_system_info_json(const FsmSystemInfo& info);
// {"fsms","extensions"}
nlohmann::ordered_json system_definition_json(const SystemDefinition& definition);
// {"fsm_id","state","telemetry"}
nlohmann::ordered_json fsm_state_info_json(const FsmStateInfo& info);
// {"timestamp_ms","fsm_states","extensions","active_trees":{"active_trees"},"flow_logs"}
nlohmann::ordered_json runtime_snapshot_json(const RuntimeSnapshot& snapshot);
// An array of {"timestamp_ms","fsm_id","message"}.
nlohmann::ordered_json flow_logs_json(const std::vector<logging::FlowLogEntry>& entries);

}  // namespace vp::workflow
