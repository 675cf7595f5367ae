#pragma once
// The time source a machine reads for its entry time, time budgets and
// telemetry. It is a plain callable so that tests and the watchdog's tests can
// drive time by hand instead of sleeping.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vp::fsm {

using MonotonicTime = std::chrono::steady_clock::time_point;
using MonotonicClock = std::function<MonotonicTime()>;

// The clock every machine uses unless it is given another.
MonotonicClock system_monotonic_clock();

// A clock that moves only when told to. Copies of `clock()` share the same
// reading, so a test keeps the ManualClock and hands the callable to machines.
// Safe to read and advance from several threads.
class ManualClock {
 public:
  ManualClock();

  MonotonicTime now() const;
  void advance(std::chrono::nanoseconds by);
  // Moving backwards is allowed: machines must cope with a clock that reads
  // earlier than a time they stored.
  void set(MonotonicTime to);
  MonotonicClock clock() const;

 private:
  std::shared_ptr<std::atomic<std::int64_t>> ticks_;
};

}  // namespace vp::fsm
