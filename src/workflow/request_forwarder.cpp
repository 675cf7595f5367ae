/*
 * Moves machine requests one by one from the trees' channel to the manager's command queue, on a
 * thread that RequestForwarder owns.
 */
#include "workflow/request_forwarder.hpp"

#include <utility>

namespace vp::workflow {

runtime::Channel<MachineRequest> make_machine_request_channel() {
  return runtime::Channel<MachineRequest>::unbounded();
}

void forward_fsm_requests(const runtime::Receiver<MachineRequest>& requests,
                          const FsmManager& manager, const std::stop_token& stop) {
  while (true) {
    // Both waits in this loop take `stop`, since the destructor joins the thread and would hang on
    // a wait that ignored it.
    auto request = requests.recv(stop);
    if (!request) {
      return;
    }
    // The texts are the actor's concern; a refused queueing loses the request.
    (void)manager.queue_fsm_event(FsmCommand{std::move(request->fsm_id), std::move(request->event),
                                             std::move(request->source)},
                                  stop);
  }
}

RequestForwarder::RequestForwarder(runtime::Receiver<MachineRequest> requests,
                                   std::shared_ptr<const FsmManager> manager)
    : requests_(std::move(requests)), manager_(std::move(manager)) {
  // Started last, once requests_ and manager_ hold the values the thread reads through `this`.
  thread_ = std::jthread(
      [this](std::stop_token stop) { forward_fsm_requests(requests_, *manager_, stop); });
}

void RequestForwarder::join() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

}  // namespace vp::workflow
