#pragma once
// Waiting for time to pass without ever being stuck: every wait ends early when
// its stop token is triggered. Waits use the steady clock, so changing the wall
// clock neither shortens nor stretches them.

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace vp::runtime {

using Clock = std::chrono::steady_clock;

// Returns true when the whole duration passed, false when `stop` ended it early
// (also when it was already stopped on entry, without waiting at all).
bool sleep_for(Clock::duration duration, const std::stop_token& stop = {});
bool sleep_until(Clock::time_point deadline, const std::stop_token& stop = {});

// A fixed-rate ticker: ticks fall on start + n * period. A consumer that is late
// skips the ticks it missed instead of receiving them in a burst, so a slow pass
// of a periodic job is followed by the next regular tick, not by a catch-up run.
// One owner calls tick(); the ticker itself is not shared between threads.
class Interval {
 public:
  // The first tick comes one period after construction. A period that is not
  // positive would spin; it is raised to one millisecond.
  explicit Interval(Clock::duration period);

  // Waits for the next tick. True on the tick, false when `stop` ended the wait.
  bool tick(const std::stop_token& stop = {});

  // Starts the grid afresh: the next tick comes one period from now.
  void reset();

  [[nodiscard]] Clock::duration period() const noexcept { return period_; }
  [[nodiscard]] Clock::time_point next_tick() const noexcept { return next_; }
  // How many ticks were skipped because the consumer was late, since construction.
  [[nodiscard]] std::uint64_t skipped() const noexcept { return skipped_; }

 private:
  Clock::duration period_;
  Clock::time_point next_;
  std::uint64_t skipped_ = 0;
};

}  // namespace vp::runtime
