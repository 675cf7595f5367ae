/*
 * Checks what a guard leaves behind when an exception passes through its scope. Each test wraps a
 * value in a poisoning mutex, takes guards through calls that answer either a guard or an error
 * text, and then reads the poison flag or the value. The cases separate an exception that escapes
 * a guard's scope from one caught inside it, one already in flight before the guard was made, and
 * one thrown under a shared read guard. The calls that ignore poison let a test inspect the value
 * even after a failure.
 */
#include "base/poisoned_lock.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vp {
namespace {

// Changes the guarded list half-way and then fails, the way a real critical
// section that throws would.
void fail_inside(PoisonMutex<std::vector<int>>& m) {
  auto guard = m.lock();
  // A failed ASSERT returns from this helper without throwing, so the EXPECT_THROW around the call
  // fails as well.
  ASSERT_TRUE(guard.has_value());
  (*guard)->push_back(1);
  throw std::runtime_error("failed half-way");
}

TEST(PoisonMutex, LocksAndGuardsItsValue) {
  PoisonMutex<std::vector<int>> m({1, 2});
  {
    // The inner scope drops this guard before the same thread locks again below.
    auto guard = m.lock();
    ASSERT_TRUE(guard.has_value());
    (*guard)->push_back(3);
  }
  auto guard = m.lock();
  ASSERT_TRUE(guard.has_value());
  EXPECT_EQ(guard->get(), (std::vector<int>{1, 2, 3}));
}

TEST(PoisonMutex, ExceptionEscapingTheGuardPoisons) {
  PoisonMutex<std::vector<int>> m;
  EXPECT_THROW(fail_inside(m), std::runtime_error);
  EXPECT_TRUE(m.is_poisoned());

  for (int attempt = 0; attempt < 2; ++attempt) {  // stays poisoned
    const auto again = m.lock();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
  }
  {
    // A caller that can cope still reaches the state, and the mutex was released.
    auto guard = m.lock_ignoring_poison();
    EXPECT_EQ(guard->size(), 1u);
  }
  m.clear_poison();
  // The guard in this temporary result is gone by the end of the statement.
  EXPECT_TRUE(m.lock().has_value());
}

TEST(PoisonMutex, ExceptionCaughtInsideDoesNotPoison) {
  PoisonMutex<int> m(0);
  {
    auto guard = m.lock();
    ASSERT_TRUE(guard.has_value());
    // The handler runs while the guard is still alive, so the guard is later dropped in normal
    // flow.
    try {
      throw std::runtime_error("handled");
    } catch (const std::exception&) {
      **guard = 5;
    }
  }
  EXPECT_FALSE(m.is_poisoned());
  EXPECT_EQ(*m.lock_ignoring_poison(), 5);
}

struct LocksWhileUnwinding {
  PoisonMutex<int>& m;
  // One exception is already in flight when the guard is made and still when it is dropped, so
  // merely asking whether any exception is active would poison here.
  ~LocksWhileUnwinding() {
    // This guard is made and dropped during unwinding; the exception in flight
    // did not start inside it.
    auto guard = m.lock();
    if (guard) **guard = 7;
  }
};

TEST(PoisonMutex, GuardTakenDuringUnwindingDoesNotPoison) {
  PoisonMutex<int> m(0);
  try {
    // Destroyed on the way to the handler, so the 7 is stored before the checks run.
    LocksWhileUnwinding cleanup{m};
    throw std::runtime_error("outer");
  } catch (const std::exception&) {
  }
  EXPECT_FALSE(m.is_poisoned());
  EXPECT_EQ(*m.lock_ignoring_poison(), 7);
}

TEST(PoisonMutex, FailureOnAnotherThreadPoisonsForAll) {
  PoisonMutex<> m;
  std::thread worker([&m] {
    // An exception leaving a thread function would end the process, so it is caught here, outside
    // the guard's scope.
    try {
      auto guard = m.lock();
      throw std::runtime_error("worker failed");
    } catch (const std::exception&) {
    }
  });
  worker.join();
  const auto guard = m.lock();
  ASSERT_FALSE(guard.has_value());
  EXPECT_EQ(guard.error(), std::string(kPoisonedLockText));
}

TEST(PoisonMutex, SerialisesThreads) {
  PoisonMutex<long> m(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&m] {
      for (int i = 0; i < 10000; ++i) {
        auto guard = m.lock();
        // A refused lock skips its increment, so poison and lost updates both leave the total
        // below 4 * 10000.
        if (guard) **guard += 1;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(*m.lock_ignoring_poison(), 40000);
}

TEST(PoisonSharedMutex, OnlyAFailingWriterPoisons) {
  PoisonSharedMutex<std::string> m("root");
  try {
    auto reader = m.read();
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->get(), "root");
    throw std::runtime_error("reader failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(m.is_poisoned());
  {
    auto r1 = m.read();
    auto r2 = m.read();  // readers share
    EXPECT_TRUE(r1.has_value() && r2.has_value());
  }
  try {
    auto writer = m.write();
    ASSERT_TRUE(writer.has_value());
    **writer = "half";
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(m.is_poisoned());
  EXPECT_EQ(m.read().error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(m.write().error(), "poisoned lock: another task failed inside");
  // The half-made change is kept: poisoning reports the failure but does not roll the value back.
  EXPECT_EQ(*m.read_ignoring_poison(), "half");
}

}  // namespace
}  // namespace vp
