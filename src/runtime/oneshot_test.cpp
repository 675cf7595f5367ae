/*
 * Checks the contract of a channel that carries one value from a sender to a receiver. The tests
 * use, move or drop one end and look at what the other reports: empty, closed, stopped, timeout or
 * the value. Those that must block in recv let a second thread act after a short sleep. Where
 * ownership matters, the use_count of a shared_ptr payload shows whether the channel still holds a
 * copy.
 */
#include "runtime/oneshot.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "base/result.hpp"
#include "runtime/test_support.hpp"

namespace vp::runtime {
namespace {

using namespace std::chrono_literals;
using testing::finishes_within;

TEST(OneShot, DeliversOneValue) {
  auto [tx, rx] = OneShot<std::unique_ptr<int>>::make();
  EXPECT_FALSE(rx.is_ready());
  EXPECT_EQ(rx.try_recv().error(), WaitError::empty);
  EXPECT_TRUE(tx.send(std::make_unique<int>(5)));
  EXPECT_FALSE(static_cast<bool>(tx)) << "a sender is spent after sending";
  EXPECT_FALSE(tx.send(std::make_unique<int>(6)));
  EXPECT_TRUE(rx.is_ready());
  EXPECT_EQ(*rx.recv().value(), 5);
  EXPECT_EQ(rx.recv().error(), WaitError::closed) << "the value is taken only once";
}

TEST(OneShot, ReceiverWaitsForASenderOnAnotherThread) {
  // The payload is itself a Result, so failure has two layers: has_value() on the answer says that
  // a reply arrived, and answer->error() is the text carried inside that reply.
  auto [tx, rx] = OneShot<vp::Result<std::string>>::make();
  std::thread server([reply = std::move(tx)]() mutable {
    std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(reply.send(vp::fail("No active project path set")));
  });
  auto answer = finishes_within([&] { return rx.recv(); });
  server.join();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->error(), "No active project path set");
}

TEST(OneShot, DroppedSenderWakesTheReceiverWithClosed) {
  auto [tx, rx] = OneShot<int>::make();
  std::thread dropper([reply = std::move(tx)]() mutable {
    std::this_thread::sleep_for(1ms);
    // Ends the sender's life inside the body without a send, which is what the blocked receiver
    // has to notice.
    auto gone = std::move(reply);
  });
  EXPECT_EQ(finishes_within([&] { return rx.recv(); }).error(), WaitError::closed);
  dropper.join();
  EXPECT_EQ(describe(WaitError::closed), "channel closed");
}

TEST(OneShot, SendingToAGoneReceiverFailsQuietlyAndFreesTheValue) {
  auto [tx, rx] = OneShot<std::shared_ptr<int>>::make();
  EXPECT_FALSE(tx.is_closed());
  { auto gone = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  auto payload = std::make_shared<int>(1);
  EXPECT_FALSE(tx.send(payload));
  EXPECT_EQ(payload.use_count(), 1);
}

TEST(OneShot, UnreadValueIsFreedWithTheReceiver) {
  auto [tx, rx] = OneShot<std::shared_ptr<int>>::make();
  auto payload = std::make_shared<int>(1);
  ASSERT_TRUE(tx.send(payload));
  // One owner is payload, the other the copy waiting in the channel; dropping the receiver takes
  // the count from 2 to 1.
  EXPECT_EQ(payload.use_count(), 2);
  { auto gone = std::move(rx); }
  EXPECT_EQ(payload.use_count(), 1);
}

TEST(OneShot, StoppedOrTimedOutWaitLeavesTheReplyToCome) {
  auto [tx, rx] = OneShot<int>::make();
  std::stop_source source;
  std::thread stopper([&] {
    std::this_thread::sleep_for(1ms);
    source.request_stop();
  });
  EXPECT_EQ(finishes_within([&] { return rx.recv(source.get_token()); }).error(),
            WaitError::stopped);
  stopper.join();
  // Neither the stopped wait nor this one uses up the receiver, so the 3 sent below still arrives.
  EXPECT_EQ(rx.recv_for(1ms).error(), WaitError::timeout);

  ASSERT_TRUE(tx.send(3));
  EXPECT_EQ(rx.recv_for(std::chrono::hours(1)).value(), 3);
}

TEST(OneShot, EmptyEndsActClosed) {
  OneShotSender<int> tx;
  OneShotReceiver<int> rx;
  EXPECT_FALSE(tx.send(1));
  EXPECT_TRUE(tx.is_closed());
  EXPECT_TRUE(rx.is_ready());
  EXPECT_EQ(rx.recv().error(), WaitError::closed);
}

TEST(OneShot, MoveAssigningOverAnUnusedSenderClosesItsReceiver) {
  auto first = OneShot<int>::make();
  auto second = OneShot<int>::make();
  // The first channel loses its only sender here, so its receiver reads closed, while first.sender
  // now feeds second.receiver.
  first.sender = std::move(second.sender);
  EXPECT_EQ(first.receiver.try_recv().error(), WaitError::closed);
  ASSERT_TRUE(first.sender.send(9));
  EXPECT_EQ(second.receiver.recv().value(), 9);
}

}  // namespace
}  // namespace vp::runtime
