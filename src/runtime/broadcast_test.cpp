/*
 * Checks the broadcast channel from single-threaded delivery up to concurrent listeners. The early
 * tests send and receive on one thread, so the ring's contents and each read position can be
 * worked out exactly. The later ones add threads to cover blocked receives and a sender that
 * outruns its listeners. Throughout, a receive yields either a message or an error whose kind
 * tells lagged, empty, closed, stopped and timeout apart.
 */
#include "runtime/broadcast.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/test_support.hpp"

namespace vp::runtime {
namespace {

using namespace std::chrono_literals;
using testing::finishes_within;

// The dropped 0 still uses up a sequence number, so early starts at position 1 and late at 2.
// After the last send the tail is 4, which leaves three messages for early and two for late.
TEST(Broadcast, EachSubscriberSeesEveryMessageSentAfterItSubscribed) {
  Broadcast<int> channel(8);
  EXPECT_EQ(channel.send(0).value(), 0u);  // nobody listens: dropped

  auto early = channel.subscribe();
  EXPECT_EQ(channel.send(1).value(), 1u);
  auto late = channel.subscribe();
  EXPECT_EQ(channel.subscriber_count(), 2u);
  EXPECT_EQ(channel.send(2).value(), 2u);
  EXPECT_EQ(channel.send(3).value(), 2u);

  for (int expected : {1, 2, 3}) EXPECT_EQ(early.try_recv().value(), expected);
  for (int expected : {2, 3}) EXPECT_EQ(late.try_recv().value(), expected);
  EXPECT_EQ(early.try_recv().error().kind, WaitError::empty);
  EXPECT_EQ(late.try_recv().error().kind, WaitError::empty);
}

// With 4 slots and ten sends, the ring ends up holding 6 to 9 and its head is at 6. The slow
// listener is still at position 0, so it is told 6 were missed and is moved to position 6. That
// report takes up one receive and delivers no message.
TEST(Broadcast, SlowSubscriberLosesTheOldestAndIsToldHowMany) {
  Broadcast<int> channel(4);
  auto slow = channel.subscribe();
  auto fast = channel.subscribe();
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(channel.send(i).has_value());
    EXPECT_EQ(fast.try_recv().value(), i);  // keeping up: never lags
  }
  const auto lag = slow.recv();
  ASSERT_FALSE(lag.has_value());
  EXPECT_EQ(lag.error(), (BroadcastError{WaitError::lagged, 6}));
  EXPECT_EQ(describe(lag.error()), "receiver lagged behind by 6 message(s)");
  // Then the oldest messages still kept, in order.
  for (int expected : {6, 7, 8, 9}) EXPECT_EQ(slow.recv().value(), expected);
  EXPECT_EQ(slow.try_recv().error().kind, WaitError::empty);
}

// Eviction starts only when the ring grows beyond its slots, so three messages in three slots lose
// nothing. A fourth send would push out 0 and make the next receive report a lag of 1.
TEST(Broadcast, ExactlySlotsUnreadMessagesAreKept) {
  Broadcast<int> channel(3);
  auto listener = channel.subscribe();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(channel.send(i).has_value());
  for (int expected : {0, 1, 2}) EXPECT_EQ(listener.try_recv().value(), expected);
}

TEST(Broadcast, ClosingLetsSubscribersDrainThenReportsClosed) {
  auto channel = std::make_unique<Broadcast<std::string>>(4);
  auto listener = channel->subscribe();
  ASSERT_TRUE(channel->send("a").has_value());
  ASSERT_TRUE(channel->send("b").has_value());
  {
    Broadcast<std::string> copy = *channel;
    // Drops the sender count from 2 to 1. The copy's destructor at the end of the block takes it
    // to 0, and that closes the channel.
    channel.reset();
    EXPECT_FALSE(copy.is_closed());  // a copy still holds it open
    ASSERT_TRUE(copy.send("c").has_value());
  }
  EXPECT_EQ(listener.recv().value(), "a");
  EXPECT_EQ(listener.recv().value(), "b");
  EXPECT_EQ(listener.recv().value(), "c");
  EXPECT_EQ(listener.recv().error().kind, WaitError::closed);
  // Once closed and drained, even the non-waiting call reports closed instead of empty.
  EXPECT_EQ(listener.try_recv().error().kind, WaitError::closed);
}

TEST(Broadcast, SendAfterCloseFails) {
  Broadcast<int> channel(2);
  auto listener = channel.subscribe();
  channel.close();
  EXPECT_EQ(channel.send(1).error(), WaitError::closed);
  EXPECT_EQ(listener.recv().error().kind, WaitError::closed);
}

// The threads are joined between phases, so each receive has a single cause to wake it. The short
// sleeps make it likely that the receiver is already blocked, but the result does not depend on
// it: the wait checks the channel's state under the lock before sleeping.
TEST(Broadcast, BlockedReceiverWakesOnSendOnStopAndOnClose) {
  Broadcast<int> channel(4);
  auto listener = channel.subscribe();

  std::thread sender([&] {
    std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(channel.send(42).has_value());
  });
  EXPECT_EQ(finishes_within([&] { return listener.recv(); }).value(), 42);
  sender.join();

  std::stop_source source;
  std::thread stopper([&] {
    std::this_thread::sleep_for(1ms);
    source.request_stop();
  });
  // Only this call gets the token, so the stop does not affect the receives that follow.
  EXPECT_EQ(finishes_within([&] { return listener.recv(source.get_token()); }).error().kind,
            WaitError::stopped);
  stopper.join();

  EXPECT_EQ(listener.recv_for(1ms).error().kind, WaitError::timeout);

  std::thread closer([&] {
    std::this_thread::sleep_for(1ms);
    channel.close();
  });
  EXPECT_EQ(finishes_within([&] { return listener.recv_for(std::chrono::hours(1)); }).error().kind,
            WaitError::closed);
  closer.join();
}

TEST(Broadcast, SubscriptionsAreCountedAndReleaseTheKeptMessages) {
  Broadcast<std::shared_ptr<int>> channel(4);
  auto payload = std::make_shared<int>(1);
  {
    auto first = channel.subscribe();
    // The move hands over the subscription without counting it again; first is left without a
    // channel, so its destructor does not unsubscribe.
    auto moved = std::move(first);
    EXPECT_EQ(channel.subscriber_count(), 1u);
    ASSERT_TRUE(channel.send(payload).has_value());
    EXPECT_EQ(payload.use_count(), 2);       // kept for `moved`
    EXPECT_FALSE(static_cast<bool>(first));  // NOLINT(bugprone-use-after-move)
  }
  EXPECT_EQ(channel.subscriber_count(), 0u);
  // The last unsubscribe empties the ring although the channel is still open, leaving the local
  // pointer as the only owner.
  EXPECT_EQ(payload.use_count(), 1) << "nobody can read it any more";
}

TEST(Broadcast, ConcurrentSubscribersAccountForEveryMessage) {
  constexpr int total = 5000;
  Broadcast<int> channel(128);
  std::vector<std::thread> listeners;
  std::atomic<int> ready{0};
  std::vector<std::pair<int, std::uint64_t>> tallies(3);
  for (std::size_t l = 0; l < tallies.size(); ++l) {
    // The capture subscribes on the main thread before the listener's thread starts, so every
    // listener begins at position 0 and none can miss an early message uncounted.
    listeners.emplace_back([&, l, listener = channel.subscribe()]() mutable {
      ++ready;
      int last = -1;
      bool ordered = true;
      for (;;) {
        auto message = listener.recv();
        if (message) {
          // Tests for greater, not for last + 1, because a lag leaves a gap in the numbers.
          ordered = ordered && *message > last;
          last = *message;
          // Each thread writes only its own element and the main thread reads after joining, so no
          // lock is needed.
          ++tallies[l].first;
        } else if (message.error().kind == WaitError::lagged) {
          tallies[l].second += message.error().missed;
        } else {
          break;
        }
      }
      EXPECT_TRUE(ordered);
    });
  }
  testing::eventually([&] { return ready.load() == 3; });
  for (int i = 0; i < total; ++i) ASSERT_TRUE(channel.send(i).has_value());
  // Ends the listeners' loops once they have drained the ring; without it they would block in
  // recv() and the joins would never return.
  channel.close();
  finishes_within([&] {
    for (auto& thread : listeners) thread.join();
  });
  for (const auto& [received, missed] : tallies) {
    // Each message is either received or counted as missed, so a listener that received 4000 must
    // have been told of 1000 lost.
    EXPECT_EQ(static_cast<std::uint64_t>(received) + missed, static_cast<std::uint64_t>(total));
  }
}

}  // namespace
}  // namespace vp::runtime
