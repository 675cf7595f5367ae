/*
 * Gathers machines, extensions, behaviour trees and the flow log into records and turns them into
 * JSON. Each get_ function calls its builder and converts the result. The structure is a join by
 * StateKey: the registered trees are pictured first, then build_fsm_system_info matches them and
 * the registered keys to each machine. The live state instead copies what the machines, the runner
 * and the log hold at the time of the call.
 */
#include "workflow/diagnostics_commands.hpp"

#include <algorithm>

#include "workflow/app_machines/machine_ids.hpp"
#include "workflow/fsm_manager.hpp"
#include "workflow/fsm_transition_event.hpp"

namespace vp::workflow {

namespace {

// Calls `fn(id, machine)` for every registered machine: the five in their
// fixed order, then any other by id.
template <class F>
void for_each_machine(const MachineMap& machines, F&& fn) {
  // Going through the map directly would put auto_export second, by id. An unregistered id or an
  // empty handle is passed over.
  for (std::string_view id : kMachineIds) {
    if (auto it = machines.find(id); it != machines.end() && it->second) {
      fn(it->first, *it->second);
    }
  }
  for (const auto& [id, machine] : machines) {
    if (!is_machine_id(id) && machine) {
      fn(id, *machine);
    }
  }
}

// The pointer leads into `snapshots` and holds as long as that vector is unchanged; null means the
// key has no tree.
const NodeSnapshot* find_snapshot(const std::vector<std::pair<StateKey, NodeSnapshot>>& snapshots,
                                  const StateKey& key) {
  for (const auto& [registered, snapshot] : snapshots) {
    if (registered == key) {
      return &snapshot;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<logging::FlowLogEntry> collect_flow_logs(const logging::LogManager& log_manager) {
  return log_manager.recent_flow_logs();
}

std::vector<std::pair<StateKey, NodeSnapshot>> snapshot_registered_trees(
    const ExtensionRegistry& registry, const AppHandle& app) {
  std::vector<std::pair<StateKey, NodeSnapshot>> out;
  for (const auto& [key, factory] : registry.logics()) {
    if (!factory) {
      continue;
    }
    try {
      // The tree lives just long enough to be pictured. It is not ticked, so the snapshot shows
      // the status it was built with.
      BtNodePtr root = factory(app);
      if (root) {
        out.emplace_back(key, root->snapshot());
      }
    } catch (...) {
      // A picture is not worth failing the whole reply for; the key is still
      // listed among the registered states.
    }
  }
  return out;
}

FsmSystemInfo build_fsm_system_info(
    std::string_view fsm_id, const fsm::StateMachineHandle& machine,
    const std::vector<StateKey>& flattened, const std::vector<ExtensionInfo>& extensions,
    const std::vector<std::pair<StateKey, NodeSnapshot>>& snapshots) {
  FsmSystemInfo info;
  info.definition = machine.definition();
  info.current_state = machine.current_state();
  for (const StateKey& key : flattened) {
    if (key.machine_id() == fsm_id) {
      // Not deduplicated: a key listed by two extensions appears twice.
      info.bt_registered_states.push_back(key);
    }
  }
  // Walks the extensions again because the flat list no longer tells which extension a key came
  // from.
  for (const ExtensionInfo& extension : extensions) {
    for (const StateKey& key : extension.registered_states) {
      if (key.machine_id() != fsm_id) {
        continue;
      }
      const NodeSnapshot* snapshot = find_snapshot(snapshots, key);
      if (snapshot == nullptr) {
        continue;
      }
      const std::string state(key.state());
      // A vector of pairs keeps states in order of first appearance. If one extension lists Text
      // and Toc and a second lists Text, the result is Text with two entries, then Toc with one.
      auto slot = std::find_if(info.static_logics.begin(), info.static_logics.end(),
                               [&](const auto& entry) { return entry.first == state; });
      if (slot == info.static_logics.end()) {
        info.static_logics.emplace_back(state, std::vector<ExtensionLogicInfo>{});
        // emplace_back may move the elements and invalidate the iterator, so it is set again.
        slot = std::prev(info.static_logics.end());
      }
      slot->second.push_back(ExtensionLogicInfo{extension.id, extension.display_name, *snapshot});
    }
  }
  return info;
}

SystemDefinition build_system_definition(const AppHandle& app, const FsmManager& manager,
                                         const ExtensionRegistry& registry) {
  SystemDefinition out;
  out.extensions = registry.extensions();
  // The factories are extension code; run here, a slow one does not hold up writers of the machine
  // map.
  const auto snapshots = snapshot_registered_trees(registry, app);
  std::vector<StateKey> flattened;
  for (const ExtensionInfo& extension : out.extensions) {
    flattened.insert(flattened.end(), extension.registered_states.begin(),
                     extension.registered_states.end());
  }
  manager.read_machines([&](const MachineMap& machines) {
    for_each_machine(machines, [&](std::string_view id, const fsm::StateMachineHandle& machine) {
      out.fsms.push_back(build_fsm_system_info(id, machine, flattened, out.extensions, snapshots));
    });
  });
  return out;
}

RuntimeSnapshot build_runtime_snapshot(const FsmManager& manager, const ExtensionRunner& runner,
                                       const ExtensionRegistry& registry,
                                       const logging::LogManager& log_manager,
                                       const std::shared_ptr<const platform::Clock>& clock) {
  RuntimeSnapshot out;
  // One lock covers all machines, so their states belong together. The trees are read later and
  // may already belong to a newer state.
  manager.read_machines([&](const MachineMap& machines) {
    for_each_machine(machines, [&](std::string_view id, const fsm::StateMachineHandle& machine) {
      out.fsm_states.push_back(
          FsmStateInfo{std::string(id), machine.current_state(), machine.telemetry()});
    });
  });
  out.active_trees = runner.snapshot_active_trees();
  out.extensions = registry.extensions();
  out.timestamp_ms = static_cast<double>(wall_clock_millis(clock));
  out.flow_logs = log_manager.recent_flow_logs();
  return out;
}

Result<Json> get_flow_logs(const Json& /*args*/, const logging::LogManager& log_manager) {
  return flow_logs_json(collect_flow_logs(log_manager));
}

Result<Json> get_system_definition(const Json& /*args*/, const AppHandle& app,
                                   const FsmManager& manager, const ExtensionRegistry& registry) {
  return system_definition_json(build_system_definition(app, manager, registry));
}

Result<Json> get_runtime_snapshot(const Json& /*args*/, const FsmManager& manager,
                                  const ExtensionRunner& runner, const ExtensionRegistry& registry,
                                  const logging::LogManager& log_manager) {
  // No clock is passed, so the process-wide one stamps the reply.
  return runtime_snapshot_json(build_runtime_snapshot(manager, runner, registry, log_manager));
}

}  // namespace vp::workflow
