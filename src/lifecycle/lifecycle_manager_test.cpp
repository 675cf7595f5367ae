/*
 * Drives the shutdown manager with participants whose bodies the tests supply, and compares the
 * recorded log lines exactly, so an extra or missing line fails too.
 */
#include "lifecycle/lifecycle_manager.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <latch>
#include <thread>

#include "lifecycle/testing_support.hpp"

namespace vp::lifecycle {
namespace {

using testing::Participant;
using testing::Trace;

// Two latches hold the first shutdown open inside its hook while a second caller arrives. The
// second must come back only once the phase is Done, without running the hook again.
TEST(LifecycleManagerTest, ConcurrentCallerWaitsForTheRunningShutdown) {
  auto trace = std::make_shared<Trace>();
  LifecycleManager lifecycle(Trace::writer(trace));
  std::latch started(1);
  std::latch release(1);
  int calls = 0;
  auto slow = std::make_shared<Participant>([&] {
    ++calls;
    started.count_down();
    release.wait();
    return Status{};
  });
  lifecycle.register_shutdown_participant(slow);

  std::jthread first([&] { lifecycle.graceful_shutdown(); });
  // The hook has begun, so the phase is already Running and the second thread cannot become the
  // one that runs the shutdown.
  started.wait();
  ShutdownPhase seen_by_second = ShutdownPhase::Idle;
  std::jthread second([&] {
    lifecycle.graceful_shutdown();
    seen_by_second = lifecycle.phase();
  });
  release.count_down();
  // Both joins come before the checks: the completion line is logged after waiters are woken, so
  // the second caller may return before it is written.
  first.join();
  second.join();

  EXPECT_EQ(seen_by_second, ShutdownPhase::Done) << "the second call returned before the first";
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(lifecycle.shutdown_complete());
  EXPECT_EQ(trace->entries(), (std::vector<std::string>{"INF Graceful shutdown initiated...",
                                                        "INF Graceful shutdown complete."}));
  lifecycle.graceful_shutdown();  // after it: at once, nothing logged
  EXPECT_EQ(trace->entries().size(), 2u);
}

TEST(LifecycleManagerTest, DroppedParticipantIsSkippedAndRemoved) {
  auto trace = std::make_shared<Trace>();
  auto lifecycle = std::make_shared<LifecycleManager>(Trace::writer(trace));
  int kept_calls = 0;
  auto kept = std::make_shared<Participant>([&] {
    ++kept_calls;
    return Status{};
  });
  {
    // The only strong reference ends with this block, so the manager's weak one has expired before
    // the shutdown starts.
    auto dropped = std::make_shared<Participant>([&]() -> Status {
      ADD_FAILURE() << "a dropped participant ran";
      return {};
    });
    register_participant_task(lifecycle, dropped);
  }
  register_participant_task(lifecycle, kept);
  EXPECT_EQ(kept.use_count(), 1) << "the manager keeps no participant alive";
  lifecycle->graceful_shutdown();
  EXPECT_EQ(kept_calls, 1);
  EXPECT_EQ(trace->entries(), (std::vector<std::string>{"INF Graceful shutdown initiated...",
                                                        "INF Graceful shutdown complete."}));
}

}  // namespace
}  // namespace vp::lifecycle
