#pragma once
// A counting semaphore whose waiters are served first come, first served, and
// whose waits can be stopped. A permit is an RAII object: it goes back when the
// permit is destroyed, also when the work holding it failed with an exception.
// Permits may outlive the Semaphore object; they return to shared state.

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>

#include "runtime/wait_error.hpp"

namespace vp::runtime {

namespace detail {
struct SemaphoreState;
}

class SemaphorePermit {
 public:
  SemaphorePermit() = default;
  SemaphorePermit(const SemaphorePermit&) = delete;
  SemaphorePermit& operator=(const SemaphorePermit&) = delete;
  SemaphorePermit(SemaphorePermit&& other) noexcept;
  SemaphorePermit& operator=(SemaphorePermit&& other) noexcept;
  ~SemaphorePermit();

  // Gives the permit back now; later calls and the destructor do nothing.
  void release() noexcept;
  [[nodiscard]] bool held() const noexcept { return state_ != nullptr; }
  explicit operator bool() const noexcept { return held(); }

 private:
  friend class Semaphore;
  explicit SemaphorePermit(std::shared_ptr<detail::SemaphoreState> state) noexcept;
  std::shared_ptr<detail::SemaphoreState> state_;
};

class Semaphore {
 public:
  explicit Semaphore(std::size_t permits);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  ~Semaphore();

  // Waits in line for a permit. Fails with stopped, or closed after close().
  std::expected<SemaphorePermit, WaitError> acquire(const std::stop_token& stop = {});

  // As acquire, failing with timeout when no permit came in time.
  std::expected<SemaphorePermit, WaitError> acquire_for(std::chrono::steady_clock::duration timeout,
                                                        const std::stop_token& stop = {});

  // Takes a permit only if one is free and nobody is waiting in line for it.
  std::optional<SemaphorePermit> try_acquire();

  // Permits free right now, and threads waiting in line.
  [[nodiscard]] std::size_t available() const;
  [[nodiscard]] std::size_t waiting() const;

  // Adds permits to the pool, serving waiters in line first.
  void add_permits(std::size_t count);

  // Wakes every waiter with closed and refuses later acquires. Permits already
  // held still go back when released.
  void close();
  [[nodiscard]] bool is_closed() const;

 private:
  std::expected<SemaphorePermit, WaitError> acquire_until(
      std::optional<std::chrono::steady_clock::time_point> deadline, const std::stop_token& stop);
  std::shared_ptr<detail::SemaphoreState> state_;
};

}  // namespace vp::runtime
