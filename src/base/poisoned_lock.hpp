#pragma once
// Mutexes that remember a holder failing. When an exception leaves a critical
// section the guarded state may be half-changed; the mutex is then marked
// poisoned, and every later lock() reports kPoisonedLockText instead of handing
// out the suspect state. Code that knows how to cope (fall back to a default,
// say) can still reach the state with lock_ignoring_poison().

#include <exception>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/result.hpp"

namespace vp {

inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

namespace detail {

// Marks `flag` when the scope it guards is left by an exception that was not
// yet in flight when the guard was made.
class PoisonOnUnwind {
 public:
  PoisonOnUnwind() = default;
  explicit PoisonOnUnwind(bool* flag) : flag_(flag), in_flight_(std::uncaught_exceptions()) {}
  PoisonOnUnwind(PoisonOnUnwind&& other) noexcept
      : flag_(std::exchange(other.flag_, nullptr)), in_flight_(other.in_flight_) {}
  PoisonOnUnwind& operator=(PoisonOnUnwind&& other) noexcept {
    if (this != &other) {
      check();
      flag_ = std::exchange(other.flag_, nullptr);
      in_flight_ = other.in_flight_;
    }
    return *this;
  }
  ~PoisonOnUnwind() { check(); }

 private:
  void check() {
    if (flag_ != nullptr && std::uncaught_exceptions() > in_flight_) *flag_ = true;
    flag_ = nullptr;
  }
  bool* flag_ = nullptr;
  int in_flight_ = 0;
};

}  // namespace detail

// A mutex with the state it guards. PoisonMutex<> guards nothing and serves as
// a plain poisonable mutex.
template <class T = std::monostate>
class PoisonMutex {
 public:
  class Guard {
   public:
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&&) = delete;

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    T& get() const { return owner_->value_; }

   private:
    friend class PoisonMutex;
    Guard(PoisonMutex* owner, std::unique_lock<std::mutex> lock)
        : owner_(owner), lock_(std::move(lock)), poison_(&owner->poisoned_) {}

    PoisonMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    detail::PoisonOnUnwind poison_;  // destroyed first, while the mutex is still held
  };

  PoisonMutex() = default;
  explicit PoisonMutex(T value) : value_(std::move(value)) {}
  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  // Waits for the mutex. A poisoned mutex is released again and reported.
  Result<Guard> lock() {
    std::unique_lock lock(mutex_);
    if (poisoned_) return fail(std::string(kPoisonedLockText));
    return Guard(this, std::move(lock));
  }

  // The state whatever happened before; the guard still marks the mutex if an
  // exception leaves it.
  Guard lock_ignoring_poison() { return Guard(this, std::unique_lock(mutex_)); }

  // Not to be called while this thread holds a guard of the same mutex.
  bool is_poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }
  void clear_poison() {
    std::lock_guard lock(mutex_);
    poisoned_ = false;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

// Many readers or one writer. Only a failing writer poisons: readers cannot
// have changed the state.
template <class T = std::monostate>
class PoisonSharedMutex {
 public:
  class ReadGuard {
   public:
    ReadGuard(ReadGuard&&) noexcept = default;
    ReadGuard& operator=(ReadGuard&&) = delete;
    const T& operator*() const { return owner_->value_; }
    const T* operator->() const { return &owner_->value_; }
    const T& get() const { return owner_->value_; }

   private:
    friend class PoisonSharedMutex;
    ReadGuard(const PoisonSharedMutex* owner, std::shared_lock<std::shared_mutex> lock)
        : owner_(owner), lock_(std::move(lock)) {}
    const PoisonSharedMutex* owner_;
    std::shared_lock<std::shared_mutex> lock_;
  };

  class WriteGuard {
   public:
    WriteGuard(WriteGuard&&) noexcept = default;
    WriteGuard& operator=(WriteGuard&&) = delete;
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    T& get() const { return owner_->value_; }

   private:
    friend class PoisonSharedMutex;
    WriteGuard(PoisonSharedMutex* owner, std::unique_lock<std::shared_mutex> lock)
        : owner_(owner), lock_(std::move(lock)), poison_(&owner->poisoned_) {}
    PoisonSharedMutex* owner_;
    std::unique_lock<std::shared_mutex> lock_;
    detail::PoisonOnUnwind poison_;  // destroyed before lock_
  };

  PoisonSharedMutex() = default;
  explicit PoisonSharedMutex(T value) : value_(std::move(value)) {}
  PoisonSharedMutex(const PoisonSharedMutex&) = delete;
  PoisonSharedMutex& operator=(const PoisonSharedMutex&) = delete;

  Result<ReadGuard> read() const {
    std::shared_lock lock(mutex_);
    if (poisoned_) return fail(std::string(kPoisonedLockText));
    return ReadGuard(this, std::move(lock));
  }
  Result<WriteGuard> write() {
    std::unique_lock lock(mutex_);
    if (poisoned_) return fail(std::string(kPoisonedLockText));
    return WriteGuard(this, std::move(lock));
  }
  ReadGuard read_ignoring_poison() const { return ReadGuard(this, std::shared_lock(mutex_)); }
  WriteGuard write_ignoring_poison() { return WriteGuard(this, std::unique_lock(mutex_)); }

  bool is_poisoned() const {
    std::shared_lock lock(mutex_);
    return poisoned_;
  }
  void clear_poison() {
    std::unique_lock lock(mutex_);
    poisoned_ = false;
  }

 private:
  mutable std::shared_mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace vp
