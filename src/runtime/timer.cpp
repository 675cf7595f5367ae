#include "runtime/timer.hpp"

#include <condition_variable>
#include <mutex>

namespace vp::runtime {

bool sleep_until(Clock::time_point deadline, const std::stop_token& stop) {
  if (stop.stop_requested()) {
    return false;
  }
  // Nothing ever notifies this variable; only the stop token's callback and the
  // deadline end the wait.
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_until(lock, stop, deadline, [] { return false; });
  return !stop.stop_requested();
}

bool sleep_for(Clock::duration duration, const std::stop_token& stop) {
  return sleep_until(Clock::now() + duration, stop);
}

Interval::Interval(Clock::duration period)
    : period_(period > Clock::duration::zero() ? period
                                               : Clock::duration(std::chrono::milliseconds(1))),
      next_(Clock::now() + period_) {}

bool Interval::tick(const std::stop_token& stop) {
  if (!sleep_until(next_, stop)) {
    return false;
  }
  next_ += period_;
  const auto now = Clock::now();
  if (next_ <= now) {
    // Late: move to the first grid point after now.
    const auto behind = (now - next_) / period_ + 1;
    skipped_ += static_cast<std::uint64_t>(behind);
    next_ += behind * period_;
  }
  return true;
}

void Interval::reset() { next_ = Clock::now() + period_; }

}  // namespace vp::runtime
