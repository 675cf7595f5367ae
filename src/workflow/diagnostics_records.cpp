/*
 * Turns the diagnostics records into ordered JSON, working from the leaves up: each record's
 * function builds its object and calls the functions for the records nested in it. The two
 * top-level results, the system definition and the runtime snapshot, share the extension list
 * conversion. An ordered_json object keeps its members in insertion order, so the sequence of
 * assignments here is the member order in the output.
 */
#include "workflow/diagnostics_records.hpp"

namespace vp::workflow {

namespace {

// Starts from an explicit array so that an empty list is written as [] and not as null, which is
// what a default-constructed JSON value would give.
nlohmann::ordered_json extensions_json(const std::vector<ExtensionInfo>& extensions) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& info : extensions) {
    out.push_back(extension_info_json(info));
  }
  return out;
}

}  // namespace

nlohmann::ordered_json extension_logic_info_json(const ExtensionLogicInfo& info) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["extension_id"] = info.extension_id;
  out["extension_name"] = info.extension_name;
  out["tree"] = node_snapshot_json(info.tree);
  return out;
}

nlohmann::ordered_json fsm_system_info_json(const FsmSystemInfo& info) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["definition"] = fsm::to_json_value(info.definition);
  out["current_state"] = info.current_state;
  out["bt_registered_states"] = to_json_value(info.bt_registered_states);
  auto logics = nlohmann::ordered_json::object();
  for (const auto& [state, entries] : info.static_logics) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& entry : entries) {
      list.push_back(extension_logic_info_json(entry));
    }
    // Assigning by name means a state name that occurred twice in static_logics would keep its
    // first position but only its last list. A state with no entries still gets an empty array.
    logics[state] = std::move(list);
  }
  out["static_logics"] = std::move(logics);
  return out;
}

nlohmann::ordered_json system_definition_json(const SystemDefinition& definition) {
  auto fsms = nlohmann::ordered_json::array();
  for (const auto& info : definition.fsms) {
    fsms.push_back(fsm_system_info_json(info));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["fsms"] = std::move(fsms);
  out["extensions"] = extensions_json(definition.extensions);
  return out;
}

nlohmann::ordered_json fsm_state_info_json(const FsmStateInfo& info) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["fsm_id"] = info.fsm_id;
  out["state"] = info.state;
  // The member is written even without telemetry, as null, so readers find the same three members
  // in every record. The explicit conversion gives both branches of the conditional a common JSON
  // type.
  out["telemetry"] = info.telemetry ? nlohmann::ordered_json(*info.telemetry) : nullptr;
  return out;
}

nlohmann::ordered_json flow_logs_json(const std::vector<logging::FlowLogEntry>& entries) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& entry : entries) {
    out.push_back(logging::to_json(entry));
  }
  return out;
}

nlohmann::ordered_json runtime_snapshot_json(const RuntimeSnapshot& snapshot) {
  auto states = nlohmann::ordered_json::array();
  for (const auto& info : snapshot.fsm_states) {
    states.push_back(fsm_state_info_json(info));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["timestamp_ms"] = snapshot.timestamp_ms;
  out["fsm_states"] = std::move(states);
  out["extensions"] = extensions_json(snapshot.extensions);
  out["active_trees"] = extension_runner_snapshot_json(snapshot.active_trees);
  out["flow_logs"] = flow_logs_json(snapshot.flow_logs);
  return out;
}

}  // namespace vp::workflow
