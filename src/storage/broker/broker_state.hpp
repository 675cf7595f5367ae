#pragma once
// The sending end of the broker queue, as commands hold it. Any number of
// commands may use one BrokerState at once; the queue orders their requests
// and the broker serves them one after another.
//
// call() follows the one way every sender goes: make a one-shot reply, put the
// request on the queue (waiting while 100 are queued), wait for the reply. A
// closed queue or a broker that drops the reply without answering gives
// "channel closed"; an error text of the reply comes back unchanged.

#include <stop_token>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "storage/broker/broker_request.hpp"

namespace vp::storage {

class BrokerState {
 public:
  BrokerState() = default;  // behaves as a closed queue
  explicit BrokerState(runtime::Sender<BrokerRequest> sender) : sender_(std::move(sender)) {}

  // Sends and waits for the reply, without a time limit unless `stop` is
  // triggered ("wait cancelled"; the request, once queued, is still served).
  template <broker_request_type R>
  Result<typename R::Value> call(R request, const std::stop_token& stop = {}) const {
    using Answer = Result<typename R::Value>;
    auto channel = runtime::OneShot<Answer>::make();
    request.reply = std::move(channel.sender);
    if (auto sent = send(BrokerRequest(std::move(request)), stop); !sent) {
      return fail(std::move(sent.error()));
    }
    auto answer = channel.receiver.recv(stop);
    if (!answer) return fail(std::string(runtime::describe(answer.error())));
    return std::move(*answer);
  }

  // Puts a request on the queue, waiting for room; its reply is the caller's
  // to await. Fails with "channel closed" once the broker has stopped.
  Status send(BrokerRequest request, const std::stop_token& stop = {}) const;

  // Never waits: fails with "channel full" while 100 requests are queued.
  Status try_send(BrokerRequest request) const;

  // Requests waiting in the queue.
  [[nodiscard]] std::size_t queued() const { return sender_.size(); }
  [[nodiscard]] bool is_closed() const { return sender_.is_closed(); }

 private:
  runtime::Sender<BrokerRequest> sender_;
};

// A new broker queue: the state commands send through and the receiving end
// for the broker task.
struct BrokerQueue {
  BrokerState state;
  runtime::Receiver<BrokerRequest> receiver;
};
BrokerQueue make_broker_queue(std::size_t capacity = kBrokerQueueCapacity);

}  // namespace vp::storage
