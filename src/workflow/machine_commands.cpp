/*
 * Answers four JSON commands about the machines, each reading its arguments first and returning a
 * read error before it turns to the manager. Three look up a machine under the map's read lock;
 * sending an event only queues a command, so its null reply means queued, not handled. Unknown ids
 * are treated differently: state and definition fail, telemetry answers null, and sending does not
 * check.
 */
#include "workflow/machine_commands.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/json_args.hpp"
#include "fsm/machine_definition.hpp"
#include "workflow/fsm_manager.hpp"

namespace vp::workflow {

namespace {

constexpr std::string_view kUiSource = "UI";

// Runs fn on the machine while the read lock is held, and gives nullopt for a missing id or a null
// handle. The lock is gone when the caller gets the result, so fn must not return anything that
// points into the machine. Nor may fn call write_machines, which would wait on the lock this
// thread already holds.
template <class F>
auto with_machine(const FsmManager& manager, std::string_view id, F&& fn)
    -> std::optional<decltype(fn(std::declval<const fsm::StateMachineHandle&>()))> {
  return manager.read_machines(
      [&](const MachineMap& machines)
          -> std::optional<decltype(fn(std::declval<const fsm::StateMachineHandle&>()))> {
        auto it = machines.find(id);
        if (it == machines.end() || !it->second) {
          return std::nullopt;
        }
        return fn(*it->second);
      });
}

}  // namespace

Result<json::Json> get_fsm_state(const json::Json& args, const FsmManager& manager) {
  auto fsm_id = json::read_arg<std::string>(args, "get_fsm_state", "fsmId");
  if (!fsm_id) {
    return fail(std::move(fsm_id.error()));
  }
  auto state = manager.get_fsm_state_name(*fsm_id);
  if (!state) {
    return fail("not found");
  }
  return json::Json(std::move(*state));
}

Result<json::Json> get_fsm_definition(const json::Json& args, const FsmManager& manager) {
  auto fsm_id = json::read_arg<std::string>(args, "get_fsm_definition", "fsmId");
  if (!fsm_id) {
    return fail(std::move(fsm_id.error()));
  }
  auto definition = with_machine(manager, *fsm_id, [](const fsm::StateMachineHandle& machine) {
    return machine.definition();
  });
  if (!definition) {
    return fail(fmt::format("FSM {} not found", *fsm_id));
  }
  return fsm::to_json_value(*definition);
}

Result<json::Json> send_fsm_event(const json::Json& args, const FsmManager& manager) {
  constexpr std::string_view command = "send_fsm_event";
  auto fsm_id = json::read_arg<std::string>(args, command, "fsmId");
  if (!fsm_id) {
    return fail(std::move(fsm_id.error()));
  }
  auto event = json::read_arg<std::string>(args, command, "event");
  if (!event) {
    return fail(std::move(event.error()));
  }
  // The outer result carries a read error, the inner optional an absent source. Absence becomes
  // "UI" below, so the actor's "unknown" does not apply to these commands.
  auto source = json::read_arg<std::optional<std::string>>(args, command, "source");
  if (!source) {
    return fail(std::move(source.error()));
  }
  // No stop token is passed, so with a full queue this call waits until a place frees up or the
  // receiving end goes away.
  auto queued = manager.queue_fsm_event(
      FsmCommand{std::move(*fsm_id), std::move(*event), source->value_or(std::string(kUiSource))});
  if (!queued) {
    return fail(std::move(queued.error()));
  }
  return json::Json(nullptr);
}

Result<json::Json> get_fsm_telemetry(const json::Json& args, const FsmManager& manager) {
  auto fsm_id = json::read_arg<std::string>(args, "get_fsm_telemetry", "fsmId");
  if (!fsm_id) {
    return fail(std::move(fsm_id.error()));
  }
  auto line = with_machine(
      manager, *fsm_id, [](const fsm::StateMachineHandle& machine) { return machine.telemetry(); });
  if (!line) {
    return json::Json(nullptr);
  }
  return json::Json(std::move(*line));
}

}  // namespace vp::workflow
