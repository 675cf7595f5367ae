/*
 * Implements the real clock, which hands deadlines to the blocking call itself, and the manual
 * one, which keeps a list of waiters and stops each through its token when the time reaches its
 * deadline.
 */
#include "lifecycle/wait_clock.hpp"

#include "runtime/timer.hpp"

namespace vp::lifecycle {

SteadyTime SystemWaitClock::now() const { return std::chrono::steady_clock::now(); }

bool SystemWaitClock::wait_until(SteadyTime deadline, const BlockingWait& wait) {
  return wait({}, deadline);
}

bool SystemWaitClock::sleep_until(SteadyTime deadline, const std::stop_token& stop) {
  return runtime::sleep_until(deadline, stop);
}

SteadyTime ManualWaitClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

bool ManualWaitClock::wait_until(SteadyTime deadline, const BlockingWait& wait) {
  std::list<Waiter>::iterator waiter;
  std::stop_token expired;
  {
    std::lock_guard lock(mutex_);
    // A list keeps this iterator valid while other threads add and remove their own waiters.
    waiter = waiters_.insert(waiters_.end(), Waiter{deadline, {}});
    expired = waiter->expired.get_token();
    // A deadline already reached would otherwise stay blocked until the next move of the time.
    if (now_ >= deadline) waiter->expired.request_stop();
  }
  waiters_changed_.notify_all();
  // Called without the mutex, so another thread can advance the clock meanwhile. No real deadline
  // is passed; only the token can end the wait early.
  const bool done = wait(expired, std::nullopt);
  {
    std::lock_guard lock(mutex_);
    waiters_.erase(waiter);
  }
  return done;
}

bool ManualWaitClock::sleep_until(SteadyTime deadline, const std::stop_token& stop) {
  if (stop.stop_requested()) return false;
  {
    std::lock_guard lock(mutex_);
    if (deadline > now_) {
      // With the time at 3 s, a sleep until 5 s records 2 s and moves the time to 5 s. A past
      // deadline records zero and never turns the time back.
      sleeps_.push_back(deadline - now_);
      now_ = deadline;
    } else {
      sleeps_.push_back(SteadyDuration::zero());
    }
    for (Waiter& waiter : waiters_) {
      if (now_ >= waiter.deadline) waiter.expired.request_stop();
    }
  }
  return true;
}

void ManualWaitClock::advance(SteadyDuration by) {
  std::lock_guard lock(mutex_);
  now_ += by;
  for (Waiter& waiter : waiters_) {
    // Stop callbacks run inside request_stop with the mutex held, so they must not call this
    // clock.
    if (now_ >= waiter.deadline) waiter.expired.request_stop();
  }
}

std::optional<SteadyTime> ManualWaitClock::next_deadline(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const auto pending = [&] {
    for (const Waiter& waiter : waiters_) {
      // An expired waiter stays listed until its thread removes it, so it is passed over here and
      // below.
      if (!waiter.expired.stop_requested()) return true;
    }
    return false;
  };
  if (!waiters_changed_.wait_for(lock, limit, pending)) return std::nullopt;
  std::optional<SteadyTime> earliest;
  for (const Waiter& waiter : waiters_) {
    if (waiter.expired.stop_requested()) continue;
    if (!earliest || waiter.deadline < *earliest) earliest = waiter.deadline;
  }
  return earliest;
}

std::vector<SteadyDuration> ManualWaitClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

}  // namespace vp::lifecycle
