/*
 * Supplies callables that read time, either from the steady clock or from a shared atomic
 * nanosecond count that is moved by hand.
 */
#include "fsm/monotonic_clock.hpp"

namespace vp::fsm {

MonotonicClock system_monotonic_clock() {
  return [] { return std::chrono::steady_clock::now(); };
}

ManualClock::ManualClock()
    : ticks_(std::make_shared<std::atomic<std::int64_t>>(
          // Start well away from the epoch of the steady clock so that moving
          // backwards in a test never underflows.
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::hours(24)).count())) {}

MonotonicTime ManualClock::now() const {
  return MonotonicTime(std::chrono::duration_cast<MonotonicTime::duration>(
      std::chrono::nanoseconds(ticks_->load(std::memory_order_acquire))));
}

void ManualClock::advance(std::chrono::nanoseconds by) {
  // One atomic step, so concurrent advances add up instead of overwriting each other; a negative
  // amount moves the reading back.
  ticks_->fetch_add(by.count(), std::memory_order_acq_rel);
}

void ManualClock::set(MonotonicTime to) {
  ticks_->store(std::chrono::duration_cast<std::chrono::nanoseconds>(to.time_since_epoch()).count(),
                std::memory_order_release);
}

MonotonicClock ManualClock::clock() const {
  // Captures the shared pointer by value rather than this, so the callable still works after the
  // ManualClock is destroyed.
  return [ticks = ticks_] {
    return MonotonicTime(std::chrono::duration_cast<MonotonicTime::duration>(
        std::chrono::nanoseconds(ticks->load(std::memory_order_acquire))));
  };
}

}  // namespace vp::fsm
