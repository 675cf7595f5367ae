#pragma once
// How the exit and shutdown code waits. The system clock blocks for real; the
// manual clock lets a test hold every timed wait until it moves the time on,
// so the five-second and two-second paths run without waiting.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace vp::lifecycle {

using SteadyTime = std::chrono::steady_clock::time_point;
using SteadyDuration = std::chrono::steady_clock::duration;

// Blocks until what it waits for has happened (true) or it is told to give up
// (false): by its stop token, or when the real deadline, if any, passes.
using BlockingWait =
    std::function<bool(const std::stop_token& stop, std::optional<SteadyTime> deadline)>;

class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual SteadyTime now() const = 0;
  // Runs `wait` so that it gives up once this clock reaches `deadline`;
  // answers what `wait` answered.
  virtual bool wait_until(SteadyTime deadline, const BlockingWait& wait) = 0;
  // Sleeps until the clock reaches `deadline`; false when `stop` ended it.
  virtual bool sleep_until(SteadyTime deadline, const std::stop_token& stop = {}) = 0;

  bool sleep_for(SteadyDuration duration, const std::stop_token& stop = {}) {
    return sleep_until(now() + duration, stop);
  }
};

class SystemWaitClock final : public WaitClock {
 public:
  SteadyTime now() const override;
  bool wait_until(SteadyTime deadline, const BlockingWait& wait) override;
  bool sleep_until(SteadyTime deadline, const std::stop_token& stop = {}) override;
};

// Time moves only when told. A sleep moves it on at once to its end (and is
// remembered); a wait_until blocks until what it waits for happens or a test
// moves the time past its deadline.
class ManualWaitClock final : public WaitClock {
 public:
  SteadyTime now() const override;
  bool wait_until(SteadyTime deadline, const BlockingWait& wait) override;
  bool sleep_until(SteadyTime deadline, const std::stop_token& stop = {}) override;

  void advance(SteadyDuration by);
  // The earliest deadline of the waits blocked now, once there is one; none
  // when no wait began within `limit` of real time.
  std::optional<SteadyTime> next_deadline(
      std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Every sleep so far, in order.
  std::vector<SteadyDuration> sleeps() const;

 private:
  struct Waiter {
    SteadyTime deadline;
    std::stop_source expired;
  };

  mutable std::mutex mutex_;
  std::condition_variable waiters_changed_;
  SteadyTime now_{};
  std::list<Waiter> waiters_;
  std::vector<SteadyDuration> sleeps_;
};

}  // namespace vp::lifecycle
