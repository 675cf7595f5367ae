#pragma once
// The read-only diagnostics commands of the state-machine visualiser: the
// whole structure once (get_system_definition), the live state as it is
// polled (get_runtime_snapshot), and the recent flow log (get_flow_logs).
// None takes a wire argument (the arguments object is ignored) and none
// rejects on its own. Machines are listed in kMachineIds order.

#include <memory>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "fsm/state_machine_handle.hpp"
#include "workflow/diagnostics_records.hpp"
#include "workflow/event_emitter.hpp"

namespace vp::platform {
class Clock;
}

namespace vp::workflow {

class FsmManager;

// The flow log, oldest first.
std::vector<logging::FlowLogEntry> collect_flow_logs(const logging::LogManager& log_manager);

// One snapshot of a freshly built, never started tree per registered key, in
// the registry's order. A factory that fails or builds nothing gives no
// snapshot for its key.
std::vector<std::pair<StateKey, NodeSnapshot>> snapshot_registered_trees(
    const ExtensionRegistry& registry, const AppHandle& app);

// The record of one machine: `flattened` holds every extension's registered
// states in registration order, `snapshots` what snapshot_registered_trees
// gave.
FsmSystemInfo build_fsm_system_info(
    std::string_view fsm_id, const fsm::StateMachineHandle& machine,
    const std::vector<StateKey>& flattened, const std::vector<ExtensionInfo>& extensions,
    const std::vector<std::pair<StateKey, NodeSnapshot>>& snapshots);

// Builds the registered trees before it takes the machine map's read lock,
// then reads every machine under it.
SystemDefinition build_system_definition(const AppHandle& app, const FsmManager& manager,
                                         const ExtensionRegistry& registry);

// Takes its locks one after another (machine map, runner's trees, flow log),
// never two at once; `clock` stamps it (the process-wide wall clock when empty).
RuntimeSnapshot build_runtime_snapshot(
    const FsmManager& manager, const ExtensionRunner& runner, const ExtensionRegistry& registry,
    const logging::LogManager& log_manager,
    const std::shared_ptr<const platform::Clock>& clock = nullptr);

// The commands: each answers its record as JSON.
Result<Json> get_flow_logs(const Json& args, const logging::LogManager& log_manager);
Result<Json> get_system_definition(const Json& args, const AppHandle& app,
                                   const FsmManager& manager, const ExtensionRegistry& registry);
Result<Json> get_runtime_snapshot(const Json& args, const FsmManager& manager,
                                  const ExtensionRunner& runner, const ExtensionRegistry& registry,
                                  const logging::LogManager& log_manager);

}  // namespace vp::workflow
