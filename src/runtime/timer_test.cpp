/*
 * Checks the sleeping functions and the Interval ticker against the real steady clock. Because a
 * loaded machine can delay a thread at will, timing checks set lower bounds only. Hour-long waits
 * stand for "would never end by itself", so such a test passes in time only if the stop token cuts
 * the wait short.
 */
#include "runtime/timer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/test_support.hpp"

namespace vp::runtime {
namespace {

using namespace std::chrono_literals;
using testing::finishes_within;

TEST(SleepFor, SleepsAtLeastTheDuration) {
  const auto start = Clock::now();
  EXPECT_TRUE(sleep_for(3ms));
  EXPECT_GE(Clock::now() - start, 3ms);
}

TEST(SleepFor, AlreadyStoppedTokenReturnsAtOnce) {
  std::stop_source source;
  source.request_stop();
  EXPECT_FALSE(
      finishes_within([&] { return sleep_for(std::chrono::hours(1), source.get_token()); }));
  EXPECT_FALSE(sleep_until(Clock::now() + std::chrono::hours(1), source.get_token()));
}

TEST(SleepFor, StopEndsALongSleep) {
  std::stop_source source;
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    EXPECT_FALSE(sleep_for(std::chrono::hours(1), source.get_token()));
    woke = true;
  });
  std::this_thread::sleep_for(2ms);
  // Still asleep after 2 ms, so the wake-up that follows comes from the stop request.
  EXPECT_FALSE(woke.load());
  source.request_stop();
  finishes_within([&] { sleeper.join(); });
  EXPECT_TRUE(woke.load());
}

TEST(SleepFor, DeadlineInThePastReturnsTrue) {
  EXPECT_TRUE(sleep_until(Clock::now() - 1s));
  // A zero duration counts as fully passed: true, not a stopped wait.
  EXPECT_TRUE(sleep_for(Clock::duration::zero()));
}

TEST(Interval, TicksStayOnTheGrid) {
  constexpr auto period = 2ms;
  Interval interval(period);
  const auto first = interval.next_tick();
  const auto start = Clock::now();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(interval.tick());
    // Ticks are always start + n * period, even after a late pass.
    EXPECT_EQ((interval.next_tick() - first) % period, Clock::duration::zero());
    EXPECT_GT(interval.next_tick(), first);
  }
  // The first tick is due one period after construction, slightly before start was read. Five
  // ticks therefore span a little under five periods, and four (8 ms) is the sure bound.
  EXPECT_GE(Clock::now() - start, 4 * period);
}

TEST(Interval, LateConsumerSkipsMissedTicksInsteadOfBursting) {
  constexpr auto period = 2ms;
  Interval interval(period);
  const auto start = Clock::now();
  std::this_thread::sleep_for(12 * period);
  const auto woke = Clock::now();
  ASSERT_TRUE(interval.tick());  // the overdue tick arrives at once
  // After 24 ms the tick due at 2 ms moves the next one to 4 ms; (24 - 4) / 2 + 1 = 11 ticks are
  // skipped and the next falls at 26 ms. Five leaves ample margin.
  EXPECT_GE(interval.skipped(), 5u);
  // Without skipping, the next tick would lie long in the past and the
  // following calls would return immediately, one per missed period.
  EXPECT_GT(interval.next_tick(), woke);
  EXPECT_GT(interval.next_tick(), start + 12 * period);
  const auto due = interval.next_tick();
  ASSERT_TRUE(interval.tick());
  EXPECT_GE(Clock::now(), due);  // never early
}

TEST(Interval, StopEndsTheWaitForATick) {
  Interval interval(std::chrono::hours(1));
  std::stop_source source;
  std::thread stopper([&] {
    std::this_thread::sleep_for(2ms);
    source.request_stop();
  });
  EXPECT_FALSE(finishes_within([&] { return interval.tick(source.get_token()); }));
  stopper.join();
}

TEST(Interval, NonPositivePeriodIsRaisedToAMillisecond) {
  EXPECT_EQ(Interval(Clock::duration::zero()).period(), 1ms);
  EXPECT_EQ(Interval(-5ms).period(), 1ms);
}

TEST(Interval, ResetRestartsTheGridFromNow) {
  Interval interval(std::chrono::hours(1));
  const auto before = interval.next_tick();
  std::this_thread::sleep_for(1ms);
  interval.reset();
  // The old grid point was an hour from construction; the new one is an hour from the reset, at
  // least 1 ms later.
  EXPECT_GT(interval.next_tick(), before);
}

}  // namespace
}  // namespace vp::runtime
