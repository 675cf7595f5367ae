/*
 * Tests the semaphore's counting, its fairness and the ways a wait can end: a grant, a stop, a
 * timeout or a close. Tests that need a blocked thread poll waiting() until that thread is known
 * to be in line, and only then release, stop, close or add permits, so the outcome does not hang
 * on sleep lengths. Many end by checking available(), which shows whether a permit was lost or
 * given back twice.
 */
#include "runtime/semaphore.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/test_support.hpp"

namespace vp::runtime {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::finishes_within;

TEST(Semaphore, PermitsAreCountedAndComeBackWithTheirHolder) {
  Semaphore semaphore(2);
  {
    auto a = semaphore.try_acquire();
    auto b = semaphore.try_acquire();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(semaphore.try_acquire().has_value());
    EXPECT_EQ(semaphore.available(), 0u);
    a->release();
    a->release();  // only once
    EXPECT_FALSE(a->held());
    EXPECT_EQ(semaphore.available(), 1u);
    // Moving hands over the duty to give back, not a permit: available stays at 1 here and reaches
    // 2 only when moved goes out of scope.
    SemaphorePermit moved = std::move(*b);
    EXPECT_FALSE(b->held());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(semaphore.available(), 1u);
  }
  EXPECT_EQ(semaphore.available(), 2u);
}

TEST(Semaphore, PermitGoesBackWhenItsHolderThrows) {
  Semaphore semaphore(1);
  try {
    auto permit = semaphore.acquire();
    ASSERT_TRUE(permit.has_value());
    throw std::runtime_error("work failed");
  } catch (const std::runtime_error&) {
  }
  // Leaving the try block by the exception unwinds permit, whose destructor has run before this
  // check.
  EXPECT_EQ(semaphore.available(), 1u);
}

TEST(Semaphore, AcquireWaitsForARelease) {
  Semaphore semaphore(1);
  auto held = semaphore.acquire();
  ASSERT_TRUE(held.has_value());
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    auto permit = semaphore.acquire();
    EXPECT_TRUE(permit.has_value());
    got = true;
  });
  eventually([&] { return semaphore.waiting() == 1; });
  // With the waiter in line and the only permit held here, got cannot be true yet.
  EXPECT_FALSE(got.load());
  held->release();
  finishes_within([&] { waiter.join(); });
  EXPECT_TRUE(got.load());
  // The waiter's own permit went back when its lambda returned, before the join completed.
  EXPECT_EQ(semaphore.available(), 1u);
}

TEST(Semaphore, WaitersAreServedFirstComeFirstServed) {
  Semaphore semaphore(1);
  auto held = semaphore.acquire();
  ASSERT_TRUE(held.has_value());
  std::mutex mutex;
  std::vector<int> order;
  std::latch go{1};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    // i is copied because the loop changes it while earlier threads may not have read it yet.
    waiters.emplace_back([&, i] {
      auto permit = semaphore.acquire();
      ASSERT_TRUE(permit.has_value());
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      go.wait();  // hold the permit until the test has looked
    });
    // Line them up in a known order.
    eventually([&] { return semaphore.waiting() == static_cast<std::size_t>(i + 1); });
  }
  // The released permit goes straight to the head of the line; a newcomer
  // cannot snatch it.
  held->release();
  // Holds whether or not the first waiter has woken: the release itself granted it the permit, and
  // the latch keeps it from giving that back.
  EXPECT_FALSE(semaphore.try_acquire().has_value());
  EXPECT_EQ(semaphore.available(), 0u);
  // From here each waiter gives its permit back on leaving, which grants the next in line, so the
  // single permit passes through 0, 1, 2, 3.
  go.count_down();
  finishes_within([&] {
    for (auto& thread : waiters) thread.join();
  });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Semaphore, StoppedWaiterLeavesTheLine) {
  Semaphore semaphore(1);
  auto held = semaphore.acquire();
  std::stop_source source;
  std::thread stopper([&] {
    eventually([&] { return semaphore.waiting() == 1; });
    source.request_stop();
  });
  EXPECT_EQ(finishes_within([&] { return semaphore.acquire(source.get_token()); }).error(),
            WaitError::stopped);
  stopper.join();
  // A stopped waiter must remove its own entry; one left behind would be granted the permit
  // released next.
  EXPECT_EQ(semaphore.waiting(), 0u);
  held->release();
  EXPECT_EQ(semaphore.available(), 1u) << "the permit must not go to a waiter that left";

  std::stop_source stopped;
  stopped.request_stop();
  auto free_permit = semaphore.acquire(stopped.get_token());
  EXPECT_TRUE(free_permit.has_value()) << "a free permit is taken without waiting";
}

TEST(Semaphore, AcquireForTimesOut) {
  Semaphore semaphore(0);
  EXPECT_EQ(semaphore.acquire_for(1ms).error(), WaitError::timeout);
  EXPECT_EQ(semaphore.waiting(), 0u);
  semaphore.add_permits(1);
  // The permit is free, so the call returns at once and the hour is not waited out.
  EXPECT_TRUE(semaphore.acquire_for(std::chrono::hours(1)).has_value());
}

TEST(Semaphore, CloseWakesWaitersAndRefusesLaterAcquires) {
  Semaphore semaphore(1);
  auto held = semaphore.acquire();
  std::thread closer([&] {
    eventually([&] { return semaphore.waiting() == 1; });
    semaphore.close();
  });
  EXPECT_EQ(finishes_within([&] { return semaphore.acquire(); }).error(), WaitError::closed);
  closer.join();
  EXPECT_TRUE(semaphore.is_closed());
  EXPECT_EQ(semaphore.acquire().error(), WaitError::closed);
  EXPECT_FALSE(semaphore.try_acquire().has_value());
  held->release();  // still fine after close
  // Closing refuses new acquires but does not stop the counting, so the returned permit shows up
  // as free.
  EXPECT_EQ(semaphore.available(), 1u);
}

TEST(Semaphore, AddPermitsServesTheLine) {
  Semaphore semaphore(0);
  std::atomic<int> served{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      // The permit is a temporary that dies at the end of the condition, so it is back in the pool
      // before served goes up.
      if (semaphore.acquire()) ++served;
    });
  }
  eventually([&] { return semaphore.waiting() == 3; });
  semaphore.add_permits(3);
  finishes_within([&] {
    for (auto& thread : waiters) thread.join();
  });
  EXPECT_EQ(served.load(), 3);
  // The 3 added permits all went to the line, leaving none free, and came back one by one.
  EXPECT_EQ(semaphore.available(), 3u);
}

TEST(Semaphore, NeverMoreHoldersThanPermits) {
  constexpr int permits = 4;
  Semaphore semaphore(permits);
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 16; ++i) {
    workers.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        auto permit = semaphore.acquire();
        ASSERT_TRUE(permit.has_value());
        const int now = ++inside;
        int seen = most.load();
        // Raises most to now unless another thread has already recorded more. A failed exchange
        // reloads seen, so the loop ends once seen is at least now.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::yield();
        // Must come before permit dies at the end of the round. Otherwise the next holder could
        // count itself in first, and inside could exceed 4 with no fault in the semaphore.
        --inside;
      }
    });
  }
  finishes_within([&] {
    for (auto& thread : workers) thread.join();
  });
  EXPECT_LE(most.load(), permits);
  EXPECT_GE(most.load(), 1);
  EXPECT_EQ(semaphore.available(), static_cast<std::size_t>(permits));
}

TEST(Semaphore, PermitMayOutliveItsSemaphore) {
  auto semaphore = std::make_unique<Semaphore>(1);
  auto permit = semaphore->acquire();
  // The permit keeps the shared state alive, so the release below still has a counter to return
  // to.
  semaphore.reset();
  ASSERT_TRUE(permit.has_value());
  permit->release();
  EXPECT_FALSE(permit->held());
}

}  // namespace
}  // namespace vp::runtime
