/*
 * Checks the channel's contract with and without a capacity limit: delivery order, closing from
 * either end, stop and timeout, and who owns a refused value. Cases that hold for any capacity are
 * parameterized; the rest build the channel they need. Handle lifetimes matter throughout, since
 * the last sender or receiver to be destroyed closes the channel, so tests move a handle into an
 * inner scope to end it at a chosen point. Tests of blocking calls run a second thread that stops,
 * closes, sends or receives. The final test puts several producers and consumers on one small
 * queue.
 */
#include "runtime/channel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/oneshot.hpp"
#include "runtime/test_support.hpp"

namespace vp::runtime {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::finishes_within;

// 0 stands for an unbounded channel.
Channel<int> make(std::size_t capacity) {
  // Zero has to be routed here, because bounded(0) would build a channel of capacity one.
  return capacity == 0 ? Channel<int>::unbounded() : Channel<int>::bounded(capacity);
}

// The parameter is the capacity passed to make(), so each TEST_P body below runs once per listed
// value.
class ChannelKinds : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ChannelKinds, DeliversInSendOrderThenReportsClosed) {
  auto [tx, rx] = make(GetParam());
  // A bounded channel is filled exactly to its limit: capacity 3 takes 0, 1 and 2. Using try_send
  // makes a channel with too little room fail the test instead of blocking it.
  const int count = GetParam() == 0 ? 50 : static_cast<int>(GetParam());
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(tx.try_send(i).has_value()) << i;
  }
  EXPECT_EQ(rx.size(), static_cast<std::size_t>(count));
  tx.close();
  // The bounded queue is full here, yet send returns at once, because being closed also ends its
  // wait for room.
  EXPECT_EQ(tx.send(99).error(), WaitError::closed);
  for (int i = 0; i < count; ++i) {
    auto value = rx.recv();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, i);
  }
  EXPECT_EQ(rx.recv().error(), WaitError::closed);
  EXPECT_EQ(rx.try_recv().error(), WaitError::closed);
  // A closed channel satisfies the wait condition, so the result is closed and not timeout.
  EXPECT_EQ(rx.recv_for(1ms).error(), WaitError::closed);
}

TEST_P(ChannelKinds, LastSenderGoneClosesAfterTheQueuedValues) {
  auto channel = make(GetParam());
  Receiver<int> rx = channel.receiver;
  // Both sends must fit without a reader; a capacity of one takes one.
  const bool room_for_two = GetParam() != 1;
  {
    // Moving hands over the sender count without changing it, so tx is the only sender; the copy
    // raises the count to two and its end brings it back to one.
    Sender<int> tx = std::move(channel.sender);
    {
      Sender<int> copy = tx;
      ASSERT_TRUE(copy.send(1).has_value());
    }
    EXPECT_FALSE(rx.is_closed()) << "one sender is still there";
    if (room_for_two) {
      ASSERT_TRUE(tx.send(2).has_value());
    }
  }
  EXPECT_EQ(rx.recv().value(), 1);
  if (room_for_two) {
    EXPECT_EQ(rx.recv().value(), 2);
  }
  EXPECT_EQ(rx.recv().error(), WaitError::closed);
  EXPECT_TRUE(rx.is_closed());
}

TEST_P(ChannelKinds, BlockedReceiverWakesOnStop) {
  auto [tx, rx] = make(GetParam());
  std::stop_source source;
  // The stop must come while the receiver sleeps: one that came before it
  // blocked would be seen by the first check and prove nothing.
  std::thread stopper([&] {
    // The count rises under the lock that the receiver gives up only by going to sleep, so seeing
    // 1 means it is really waiting.
    eventually([&] { return rx.waiting() == 1; }, "blocked receiver");
    source.request_stop();
  });
  auto result = finishes_within([&] { return rx.recv(source.get_token()); });
  stopper.join();
  EXPECT_EQ(result.error(), WaitError::stopped);
  // The stopped path must lower the count too, or later checks of waiting() would be off by one.
  EXPECT_EQ(rx.waiting(), 0U);
  // The channel is unharmed.
  ASSERT_TRUE(tx.send(5).has_value());
  EXPECT_EQ(rx.recv().value(), 5);
}

TEST_P(ChannelKinds, CloseWakesEveryBlockedReceiver) {
  auto [tx, rx] = make(GetParam());
  std::atomic<int> closed_seen{0};
  std::vector<std::thread> receivers;
  for (int i = 0; i < 3; ++i) {
    // Each thread captures its own copy of rx, which counts as a further receiver of the same
    // channel.
    receivers.emplace_back([&, rx] {
      if (rx.recv().error() == WaitError::closed) ++closed_seen;
    });
  }
  // With all three asleep, a close that woke just one of them would leave the joins below hanging.
  eventually([&] { return rx.waiting() == 3; }, "three blocked receivers");
  tx.close();
  finishes_within([&] {
    for (auto& thread : receivers) thread.join();
  });
  EXPECT_EQ(closed_seen.load(), 3);
}

INSTANTIATE_TEST_SUITE_P(BoundedAndUnbounded, ChannelKinds, ::testing::Values(0u, 1u, 3u),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores; 3 becomes
                           // "bounded3".
                           return info.param == 0 ? std::string("unbounded")
                                                  : "bounded" + std::to_string(info.param);
                         });

TEST(Channel, BoundedSendWaitsForRoomAndResumes) {
  auto [tx, rx] = Channel<int>::bounded(2);
  ASSERT_TRUE(tx.send(1).has_value());
  ASSERT_TRUE(tx.send(2).has_value());
  EXPECT_EQ(tx.try_send(3).error(), WaitError::full);

  std::atomic<bool> sent{false};
  std::thread sender([&] {
    EXPECT_TRUE(tx.send(3).has_value());
    sent = true;
  });
  // The pause gives a send that wrongly ignores the limit time to set the flag.
  std::this_thread::sleep_for(3ms);
  EXPECT_FALSE(sent.load()) << "send went through a full channel";
  EXPECT_EQ(rx.size(), 2u);

  EXPECT_EQ(rx.recv().value(), 1);  // makes room
  finishes_within([&] { sender.join(); });
  EXPECT_TRUE(sent.load());
  EXPECT_EQ(rx.recv().value(), 2);
  EXPECT_EQ(rx.recv().value(), 3);
}

TEST(Channel, BlockedSenderWakesOnStopAndKeepsItsValue) {
  auto [tx, rx] = Channel<std::unique_ptr<int>>::bounded(1);
  ASSERT_TRUE(tx.send(std::make_unique<int>(1)).has_value());
  std::stop_source source;
  auto value = std::make_unique<int>(2);
  std::thread stopper([&] {
    std::this_thread::sleep_for(2ms);
    source.request_stop();
  });
  // std::move is only a cast; the pointer is really moved from when the value enters the queue,
  // and a stopped wait returns before that. The queue stays full, so the result is the same if the
  // stop comes before the send blocks.
  auto result = finishes_within([&] { return tx.send(std::move(value), source.get_token()); });
  stopper.join();
  EXPECT_EQ(result.error(), WaitError::stopped);
  ASSERT_NE(value, nullptr) << "a refused value must stay with the caller";
  EXPECT_EQ(*value, 2);
  EXPECT_EQ(rx.size(), 1u);
}

TEST(Channel, RefusedTrySendLeavesTheValueWithTheCaller) {
  auto [tx, rx] = Channel<std::unique_ptr<int>>::bounded(1);
  ASSERT_TRUE(tx.try_send(std::make_unique<int>(1)).has_value());
  auto value = std::make_unique<int>(2);
  EXPECT_EQ(tx.try_send(std::move(value)).error(), WaitError::full);
  ASSERT_NE(value, nullptr);
  rx.close();
  // The channel is now both full and closed; try_send reports full only while the channel is open.
  EXPECT_EQ(tx.try_send(std::move(value)).error(), WaitError::closed);
  ASSERT_NE(value, nullptr);
  // Closing leaves what was queued to be received.
  EXPECT_EQ(*rx.recv().value(), 1);
  EXPECT_EQ(rx.recv().error(), WaitError::closed);
}

TEST(Channel, LastReceiverGoneWakesBlockedSendersAndRefusesLaterSends) {
  auto channel = Channel<int>::bounded(1);
  Sender<int> tx = channel.sender;
  ASSERT_TRUE(tx.send(1).has_value());
  std::thread sender([&] { EXPECT_EQ(tx.send(2).error(), WaitError::closed); });
  // The pause lets the thread block on the full queue. The scoped move that follows destroys the
  // only receiver, which empties the queue and closes the channel; room alone must not let the
  // send succeed.
  std::this_thread::sleep_for(2ms);
  { auto gone = std::move(channel.receiver); }
  finishes_within([&] { sender.join(); });
  EXPECT_EQ(tx.send(3).error(), WaitError::closed);
  EXPECT_TRUE(tx.is_closed());
}

TEST(Channel, QueuedRepliesFailAsClosedWhenTheServerEnds) {
  // A server that ends with requests still queued: each waiting requester must
  // learn that its reply will never come rather than wait forever.
  auto channel = Channel<OneShotSender<int>>::bounded(4);
  std::vector<OneShotReceiver<int>> answers;
  for (int i = 0; i < 3; ++i) {
    auto [reply, answer] = OneShot<int>::make();
    // The queue becomes the sole owner of the reply sender, so destroying the queue destroys the
    // sender, which marks the reply as done without a value.
    ASSERT_TRUE(channel.sender.send(std::move(reply)).has_value());
    answers.push_back(std::move(answer));
  }
  std::thread waiter([&] { EXPECT_EQ(answers[0].recv().error(), WaitError::closed); });
  { auto server_end = std::move(channel.receiver); }
  finishes_within([&] { waiter.join(); });
  EXPECT_EQ(answers[1].recv().error(), WaitError::closed);
  EXPECT_EQ(answers[2].try_recv().error(), WaitError::closed);
  EXPECT_EQ(channel.sender.send(OneShot<int>::make().sender).error(), WaitError::closed);
}

TEST(Channel, ValueHoldingItsOwnChannelCanBeDroppedWithTheQueue) {
  // The last receiver destroys the queued values outside the channel's lock;
  // a value that owns a sender of the same channel must not deadlock it.
  struct Loop {
    Sender<Loop> back;
  };
  auto channel = Channel<Loop>::unbounded();
  // This makes a cycle: the channel owns the queued value, which owns a handle to the channel.
  // Dropping the last receiver breaks it by emptying the queue.
  ASSERT_TRUE(channel.sender.send(Loop{channel.sender}).has_value());
  finishes_within([&] { auto gone = std::move(channel.receiver); });
  EXPECT_TRUE(channel.sender.is_closed());
}

TEST(Channel, RecvForTimesOutOrReturnsAValue) {
  auto [tx, rx] = Channel<int>::unbounded();
  EXPECT_EQ(rx.recv_for(2ms).error(), WaitError::timeout);
  // tx is still alive, so an empty queue means empty and not closed.
  EXPECT_EQ(rx.try_recv().error(), WaitError::empty);
  std::thread sender([&] {
    std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(tx.send(7).has_value());
  });
  auto value = finishes_within([&] { return rx.recv_for(std::chrono::hours(1)); });
  sender.join();
  EXPECT_EQ(value.value(), 7);

  std::stop_source source;
  source.request_stop();
  // With the stop already requested and nothing queued, the wait ends at once, and stopped is
  // chosen over timeout.
  EXPECT_EQ(rx.recv_for(std::chrono::hours(1), source.get_token()).error(), WaitError::stopped);
}

TEST(Channel, EmptyHandlesActClosed) {
  // Default-constructed handles have no channel behind them, so the handle itself gives the
  // answer.
  Sender<int> tx;
  Receiver<int> rx;
  EXPECT_FALSE(static_cast<bool>(tx));
  EXPECT_EQ(tx.send(1).error(), WaitError::closed);
  EXPECT_EQ(tx.try_send(1).error(), WaitError::closed);
  EXPECT_EQ(rx.recv().error(), WaitError::closed);
  EXPECT_EQ(rx.try_recv().error(), WaitError::closed);
  EXPECT_TRUE(tx.is_closed());
  EXPECT_TRUE(rx.is_closed());
}

TEST(Channel, ZeroCapacityIsTakenAsOne) {
  auto [tx, rx] = Channel<int>::bounded(0);
  // The core reads a capacity of 0 as unbounded, so bounded(0) has to store 1.
  EXPECT_EQ(tx.capacity(), 1u);
  EXPECT_TRUE(tx.try_send(1).has_value());
  EXPECT_EQ(tx.try_send(2).error(), WaitError::full);
  EXPECT_EQ(Channel<int>::unbounded().sender.capacity(), 0u);
}

TEST(Channel, ManyProducersManyConsumersLoseNothingAndKeepEachProducersOrder) {
  constexpr int producers = 4;
  constexpr int per_producer = 2000;
  // Room for 8 values against 8000 sent makes it likely that producers block and are woken many
  // times.
  auto channel = Channel<std::pair<int, int>>::bounded(8);
  std::mutex mutex;
  std::map<int, int> seen_count;
  std::atomic<bool> order_kept{true};

  std::vector<std::thread> consumers;
  for (int c = 0; c < 3; ++c) {
    consumers.emplace_back([&, rx = channel.receiver] {
      // Starting at -1 lets sequence 0 pass the check below. A consumer sees only part of a
      // producer's values, say 0, 3, 4, so they must rise but may skip.
      std::vector<int> last(producers, -1);
      while (auto item = rx.recv()) {
        const auto [producer, seq] = *item;
        if (seq <= last[producer]) order_kept = false;
        last[producer] = seq;
        std::lock_guard lock(mutex);
        // The key is unique for each value: producer 1 with sequence 5 gives 2005, and the keys
        // run from 0 to 7999.
        ++seen_count[producer * per_producer + seq];
      }
    });
  }
  std::vector<std::thread> senders;
  for (int p = 0; p < producers; ++p) {
    // Each producer owns a sender copy that ends with its thread; the last one to go closes the
    // channel and ends the consumers' loops.
    senders.emplace_back([&, p, tx = channel.sender] {
      for (int i = 0; i < per_producer; ++i) {
        EXPECT_TRUE(tx.send(std::pair{p, i}).has_value());
      }
    });
  }
  // Drop the local ends so the consumers see the close once producers finish.
  { auto drop = std::move(channel.sender); }
  { auto drop = std::move(channel.receiver); }
  finishes_within([&] {
    for (auto& t : senders) t.join();
    for (auto& t : consumers) t.join();
  });
  EXPECT_TRUE(order_kept.load());
  // Having 8000 distinct keys rules out a lost value, and a count of 1 for each rules out a
  // duplicate.
  ASSERT_EQ(seen_count.size(), static_cast<std::size_t>(producers * per_producer));
  EXPECT_TRUE(std::all_of(seen_count.begin(), seen_count.end(),
                          [](const auto& entry) { return entry.second == 1; }));
}

}  // namespace
}  // namespace vp::runtime
