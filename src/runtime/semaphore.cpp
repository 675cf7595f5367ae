/*
 * Implements a fair counting semaphore on state that the Semaphore and its permits share through a
 * shared_ptr. Both waiting forms of acquire go through acquire_until, which takes a free permit at
 * once or queues a Waiter and sleeps. Released and added permits go through give_back, where
 * serve_line grants them to the front of the line before any stay free. One mutex guards the
 * counter, the line and the closed flag, so while the semaphore is open nobody stands in line with
 * a permit free.
 */
#include "runtime/semaphore.hpp"

#include <condition_variable>
#include <list>
#include <mutex>
#include <utility>

namespace vp::runtime {

namespace detail {

struct SemaphoreState {
  struct Waiter {
    bool granted = false;
  };

  explicit SemaphoreState(std::size_t permits) : free(permits) {}

  // Hands free permits to the waiters at the front of the line. Caller holds `mutex`.
  // Returns whether anyone was served.
  bool serve_line() {
    if (closed) {
      return false;
    }
    bool served = false;
    while (free > 0 && !line.empty()) {
      // The permit is taken on the waiter's behalf, so a newcomer cannot see it as free. With two
      // waiters and 3 permits given back, free goes 3, 2, 1 and one permit stays.
      line.front()->granted = true;
      line.pop_front();
      --free;
      served = true;
    }
    return served;
  }

  void give_back(std::size_t count) {
    bool served = false;
    {
      std::lock_guard lock(mutex);
      free += count;
      served = serve_line();
    }
    if (served) {
      // One variable for all waiters; each checks its own flag.
      wake.notify_all();
    }
  }

  mutable std::mutex mutex;
  std::condition_variable_any wake;
  std::size_t free;
  std::list<Waiter*> line;
  bool closed = false;
};

}  // namespace detail

SemaphorePermit::SemaphorePermit(std::shared_ptr<detail::SemaphoreState> state) noexcept
    : state_(std::move(state)) {}

SemaphorePermit::SemaphorePermit(SemaphorePermit&& other) noexcept
    : state_(std::move(other.state_)) {}

SemaphorePermit& SemaphorePermit::operator=(SemaphorePermit&& other) noexcept {
  // Without this test, self-assignment would give back a permit that is still meant to be held.
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

SemaphorePermit::~SemaphorePermit() { release(); }

void SemaphorePermit::release() noexcept {
  if (state_) {
    state_->give_back(1);
    state_.reset();
  }
}

Semaphore::Semaphore(std::size_t permits)
    : state_(std::make_shared<detail::SemaphoreState>(permits)) {}

Semaphore::~Semaphore() = default;

std::expected<SemaphorePermit, WaitError> Semaphore::acquire(const std::stop_token& stop) {
  return acquire_until(std::nullopt, stop);
}

std::expected<SemaphorePermit, WaitError> Semaphore::acquire_for(
    std::chrono::steady_clock::duration timeout, const std::stop_token& stop) {
  return acquire_until(std::chrono::steady_clock::now() + timeout, stop);
}

std::expected<SemaphorePermit, WaitError> Semaphore::acquire_until(
    std::optional<std::chrono::steady_clock::time_point> deadline, const std::stop_token& stop) {
  auto& s = *state_;
  std::unique_lock lock(s.mutex);
  if (s.closed) {
    return std::unexpected(WaitError::closed);
  }
  // Comes before the stop check, so a free permit is taken even when stop was already requested.
  if (s.line.empty() && s.free > 0) {
    --s.free;
    return SemaphorePermit(state_);
  }
  if (stop.stop_requested()) {
    return std::unexpected(WaitError::stopped);
  }

  detail::SemaphoreState::Waiter me;
  // The line holds a raw pointer to this stack object, so the entry must be gone before the
  // function returns. A grant has already popped it and made place invalid; in the other cases the
  // erase below removes it.
  const auto place = s.line.insert(s.line.end(), &me);
  const auto settled = [&] { return me.granted || s.closed; };
  if (deadline) {
    s.wake.wait_until(lock, stop, *deadline, settled);
  } else {
    s.wake.wait(lock, stop, settled);
  }
  if (me.granted) {
    // Granted and stopped at the same moment: the permit is ours; keep it
    // rather than lose it.
    return SemaphorePermit(state_);
  }
  s.line.erase(place);
  if (s.closed) {
    return std::unexpected(WaitError::closed);
  }
  // When the deadline passes and a stop was requested too, the stop is reported.
  return std::unexpected(stop.stop_requested() ? WaitError::stopped : WaitError::timeout);
}

std::optional<SemaphorePermit> Semaphore::try_acquire() {
  std::lock_guard lock(state_->mutex);
  if (state_->closed || !state_->line.empty() || state_->free == 0) {
    return std::nullopt;
  }
  --state_->free;
  return SemaphorePermit(state_);
}

std::size_t Semaphore::available() const {
  std::lock_guard lock(state_->mutex);
  return state_->free;
}

std::size_t Semaphore::waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->line.size();
}

void Semaphore::add_permits(std::size_t count) { state_->give_back(count); }

void Semaphore::close() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
  }
  // Waiters take themselves out of the line as they wake, so waiting() may stay above zero for a
  // moment.
  state_->wake.notify_all();
}

bool Semaphore::is_closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed;
}

}  // namespace vp::runtime
