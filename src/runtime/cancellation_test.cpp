/*
 * Checks cancellation tokens through their public calls: clones share one flag, a cancel travels
 * from parent to descendants but not upward, and a token can follow a plain std::stop_source. The
 * single-threaded cases build a small tree, cancel one node and read is_cancelled() on the others.
 * The last two add threads, for a blocked wait that must wake and for cancels that race with each
 * other.
 */
#include "runtime/cancellation.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "runtime/test_support.hpp"
#include "runtime/timer.hpp"

namespace vp::runtime {
namespace {

using namespace std::chrono_literals;
using testing::finishes_within;

TEST(CancellationToken, ClonesShareOneFlag) {
  CancellationToken token;
  const CancellationToken clone = token;
  EXPECT_FALSE(token.is_cancelled());
  EXPECT_FALSE(clone.stop_token().stop_requested());
  EXPECT_TRUE(clone == token);

  clone.cancel();
  clone.cancel();  // a second cancel is harmless
  EXPECT_TRUE(token.is_cancelled());
  EXPECT_TRUE(token.stop_token().stop_requested());
}

TEST(CancellationToken, MovedFromTokenStaysUsable) {
  CancellationToken token;
  // Declaring the copy operations leaves the class without moves, so std::move binds to the copy
  // constructor and both tokens hold the same state.
  CancellationToken moved = std::move(token);
  token.cancel();  // NOLINT(bugprone-use-after-move): a move is a copy by design
  EXPECT_TRUE(moved.is_cancelled());
}

TEST(CancellationToken, ParentReachesEveryDescendantButNotTheOtherWay) {
  CancellationToken root;
  const CancellationToken child = root.child();
  const CancellationToken grandchild = child.child();
  const CancellationToken sibling = root.child();
  EXPECT_FALSE(child == root);

  // The cancels go from the leaf up to the root; starting at the root would set all the flags and
  // leave nothing to tell apart.
  grandchild.cancel();
  EXPECT_FALSE(child.is_cancelled());
  EXPECT_FALSE(root.is_cancelled());

  child.cancel();
  EXPECT_FALSE(root.is_cancelled());
  EXPECT_FALSE(sibling.is_cancelled());

  root.cancel();
  EXPECT_TRUE(sibling.is_cancelled());
}

TEST(CancellationToken, CancellingTheRootCancelsTheWholeChain) {
  CancellationToken root;
  std::vector<CancellationToken> chain{root};
  for (int i = 0; i < 20; ++i) {
    chain.push_back(chain.back().child());
  }
  root.cancel();
  for (const auto& token : chain) {
    EXPECT_TRUE(token.is_cancelled());
  }
}

TEST(CancellationToken, DroppedMiddleTokenStillPassesCancellationDown) {
  CancellationToken root;
  std::optional<CancellationToken> middle = root.child();
  const CancellationToken leaf = middle->child();
  // The leaf's state owns the middle state, so the middle's link to the root stays registered
  // after its last handle is gone.
  middle.reset();
  root.cancel();
  EXPECT_TRUE(leaf.is_cancelled());
}

TEST(CancellationToken, ChildOfCancelledParentStartsCancelled) {
  CancellationToken root;
  root.cancel();
  // Registering a stop callback on an already stopped token runs it inside the constructor, so the
  // child is cancelled before child() returns.
  EXPECT_TRUE(root.child().is_cancelled());

  std::stop_source source;
  source.request_stop();
  EXPECT_TRUE(CancellationToken::child_of(source.get_token()).is_cancelled());
}

TEST(CancellationToken, FollowsAPlainStopSource) {
  std::stop_source source;
  const auto token = CancellationToken::child_of(source.get_token());
  EXPECT_FALSE(token.is_cancelled());
  source.request_stop();
  EXPECT_TRUE(token.is_cancelled());
}

TEST(CancellationToken, ChildrenThatAreGoneDoNotOutliveTheirLink) {
  // A child destroyed before its parent is cancelled must unregister from the
  // parent; otherwise the cancel would run into freed state.
  CancellationToken root;
  // The unnamed grandchild dies at the end of its statement and the child at the end of the round,
  // each unregistering its link.
  for (int i = 0; i < 100; ++i) {
    const auto child = root.child();
    (void)child.child();
  }
  root.cancel();
  EXPECT_TRUE(root.is_cancelled());
}

TEST(CancellationToken, ParentCancelWakesAWaitOnAChildToken) {
  CancellationToken root;
  const auto child = root.child().child();
  std::atomic<bool> entered{false};
  std::thread canceller([&] {
    testing::eventually([&] { return entered.load(); });
    std::this_thread::sleep_for(2ms);
    root.cancel();
  });
  const bool slept = finishes_within([&] {
    entered = true;
    // An hour is far beyond the test's run time, so an early return comes from the cancel, passed
    // down through two links.
    return sleep_for(std::chrono::hours(1), child);
  });
  canceller.join();
  EXPECT_FALSE(slept);
}

TEST(CancellationToken, ConcurrentCancelsAndChildCreation) {
  for (int round = 0; round < 20; ++round) {
    CancellationToken root;
    std::vector<std::thread> threads;
    std::atomic<int> cancelled_children{0};
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        const auto child = root.child();
        root.cancel();
        // A thread that loses the race to cancel may get here before the winner has run this
        // child's link; is_cancelled() still finds the root's flag by walking up, so all four
        // count.
        if (child.is_cancelled()) ++cancelled_children;
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(cancelled_children.load(), 4);
  }
}

}  // namespace
}  // namespace vp::runtime
