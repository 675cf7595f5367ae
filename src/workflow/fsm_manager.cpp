/*
 * Both queueing overloads end in one send on the command channel and take neither lock, while
 * state lookups go through the map's read lock, so a caller waiting on a full queue does not hold
 * up readers.
 */
#include "workflow/fsm_manager.hpp"

#include "runtime/wait_error.hpp"

namespace vp::workflow {

FsmManager::FsmManager(runtime::Sender<FsmCommand> commands) : commands_(std::move(commands)) {}

Status FsmManager::queue_fsm_event(FsmCommand command, const std::stop_token& stop) const {
  auto sent = commands_.send(std::move(command), stop);
  if (!sent) {
    return fail(std::string(runtime::describe(sent.error())));
  }
  return {};
}

Status FsmManager::queue_fsm_event(std::string_view fsm_id, std::string_view event,
                                   std::string_view source, const std::stop_token& stop) const {
  // The views are copied into owned strings because the command can stay queued after the caller's
  // buffers are gone.
  return queue_fsm_event(FsmCommand{std::string(fsm_id), std::string(event), std::string(source)},
                         stop);
}

std::optional<std::string> FsmManager::get_fsm_state_name(std::string_view fsm_id) const {
  return read_machines([&](const MachineMap& machines) -> std::optional<std::string> {
    auto it = machines.find(fsm_id);
    // A null handle under a known id counts as absent, which keeps the dereference below valid.
    if (it == machines.end() || !it->second) {
      return std::nullopt;
    }
    return it->second->current_state();
  });
}

CreatedFsmManager create_fsm_manager() {
  auto channel = runtime::Channel<FsmCommand>::bounded(FsmManager::kCommandQueueCapacity);
  // The ends part here: queueing works only while the caller keeps the receiver.
  return CreatedFsmManager{std::make_shared<FsmManager>(std::move(channel.sender)),
                           std::move(channel.receiver)};
}

}  // namespace vp::workflow
