#pragma once
// Carries the behaviour trees' machine requests into the machine actor's
// queue. Trees never wait: they put requests into an unbounded channel, and
// this one task forwards them one at a time, waiting for room in the actor's
// bounded queue, so requests reach the actor in the order they were sent.

#include <memory>
#include <stop_token>
#include <thread>

#include "runtime/channel.hpp"
#include "workflow/fsm_manager.hpp"
#include "workflow/machine_request.hpp"

namespace vp::workflow {

// The channel the trees' requests travel on: the sending end goes to the
// extension runner, the receiving end to the forwarder.
runtime::Channel<MachineRequest> make_machine_request_channel();

// Forwards every request, texts unchanged, until every sending end is gone
// and the channel is drained (or `stop` is triggered). A request the actor's
// queue refuses (closed) is dropped without a trace.
void forward_fsm_requests(const runtime::Receiver<MachineRequest>& requests,
                          const FsmManager& manager, const std::stop_token& stop = {});

// The forwarder on a thread of its own; destroying it stops the thread.
class RequestForwarder {
 public:
  RequestForwarder(runtime::Receiver<MachineRequest> requests,
                   std::shared_ptr<const FsmManager> manager);
  RequestForwarder(const RequestForwarder&) = delete;
  RequestForwarder& operator=(const RequestForwarder&) = delete;
  ~RequestForwarder() = default;

  // Waits until the forwarder has ended by itself (its channel has no
  // sending end left and is drained).
  void join();

 private:
  runtime::Receiver<MachineRequest> requests_;
  std::shared_ptr<const FsmManager> manager_;
  std::jthread thread_;
};

}  // namespace vp::workflow
