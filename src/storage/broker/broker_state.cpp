/*
 * Passes requests to a bounded channel and turns a channel error into the text callers compare,
 * such as "channel full". The queue's sending end goes into the state, its receiving end to
 * whoever runs the broker.
 */
#include "storage/broker/broker_state.hpp"

namespace vp::storage {

Status BrokerState::send(BrokerRequest request, const std::stop_token& stop) const {
  auto sent = sender_.send(std::move(request), stop);
  if (!sent) return fail(std::string(runtime::describe(sent.error())));
  return {};
}

Status BrokerState::try_send(BrokerRequest request) const {
  auto sent = sender_.try_send(std::move(request));
  if (!sent) return fail(std::string(runtime::describe(sent.error())));
  return {};
}

BrokerQueue make_broker_queue(std::size_t capacity) {
  auto channel = runtime::Channel<BrokerRequest>::bounded(capacity);
  return BrokerQueue{BrokerState(std::move(channel.sender)), std::move(channel.receiver)};
}

}  // namespace vp::storage
