#pragma once
// Multi-producer, multi-consumer queues between threads, bounded or unbounded.
//
//   auto [tx, rx] = Channel<Request>::bounded(100);
//
// Senders and receivers are handles; copies share the channel. When the last
// sender is gone the channel closes: receivers take what is still queued and
// then see WaitError::closed. When the last receiver is gone the channel closes
// too and the queued values are destroyed, so any reply handle they carry wakes
// its waiter with "closed" instead of leaving it waiting forever.
//
// Every blocking call takes an optional stop token and returns
// WaitError::stopped when it is triggered. A value handed to send or try_send is
// moved from only when it was accepted; after a failure the caller still has it.

#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <stop_token>
#include <utility>

#include "runtime/wait_error.hpp"

namespace vp::runtime {

namespace detail {

template <class T>
class ChannelCore {
 public:
  // capacity 0 means unbounded.
  explicit ChannelCore(std::size_t capacity) : capacity_(capacity) {}

  template <class U>
  std::expected<void, WaitError> send(U&& value, const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    if (!room_.wait(lock, stop, [&] { return closed_ || has_room(); })) {
      return std::unexpected(WaitError::stopped);
    }
    return push(lock, std::forward<U>(value));
  }

  template <class U>
  std::expected<void, WaitError> try_send(U&& value) {
    std::unique_lock lock(mutex_);
    if (!closed_ && !has_room()) {
      return std::unexpected(WaitError::full);
    }
    return push(lock, std::forward<U>(value));
  }

  std::expected<T, WaitError> recv(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    ++waiting_receivers_;
    const bool woken = ready_.wait(lock, stop, [&] { return closed_ || !items_.empty(); });
    --waiting_receivers_;
    if (!woken) {
      return std::unexpected(WaitError::stopped);
    }
    return pop(lock);
  }

  std::expected<T, WaitError> recv_until(std::chrono::steady_clock::time_point deadline,
                                         const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    ++waiting_receivers_;
    const bool woken =
        ready_.wait_until(lock, stop, deadline, [&] { return closed_ || !items_.empty(); });
    --waiting_receivers_;
    if (!woken) {
      return std::unexpected(stop.stop_requested() ? WaitError::stopped : WaitError::timeout);
    }
    return pop(lock);
  }

  std::expected<T, WaitError> try_recv() {
    std::unique_lock lock(mutex_);
    if (items_.empty()) {
      return std::unexpected(closed_ ? WaitError::closed : WaitError::empty);
    }
    return pop(lock);
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
  }

  bool is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  std::size_t capacity() const noexcept { return capacity_; }

  // The count changes only under the lock, which a receiver holds from its
  // check until the wait lets go of it: a receiver counted here is asleep.
  std::size_t waiting_receivers() const {
    std::lock_guard lock(mutex_);
    return waiting_receivers_;
  }

  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
  }

  void drop_sender() {
    bool last = false;
    {
      std::lock_guard lock(mutex_);
      last = --senders_ == 0;
    }
    if (last) {
      close();
    }
  }

  void add_receiver() {
    std::lock_guard lock(mutex_);
    ++receivers_;
  }

  void drop_receiver() {
    std::deque<T> orphans;
    {
      std::lock_guard lock(mutex_);
      if (--receivers_ != 0) {
        return;
      }
      closed_ = true;
      orphans.swap(items_);
    }
    ready_.notify_all();
    room_.notify_all();
    // `orphans` is destroyed here, outside the lock: a queued value may own a
    // handle of this very channel, whose destructor takes the lock again.
  }

 private:
  bool has_room() const { return capacity_ == 0 || items_.size() < capacity_; }

  template <class U>
  std::expected<void, WaitError> push(std::unique_lock<std::mutex>& lock, U&& value) {
    if (closed_) {
      return std::unexpected(WaitError::closed);
    }
    items_.emplace_back(std::forward<U>(value));
    lock.unlock();
    ready_.notify_one();
    return {};
  }

  std::expected<T, WaitError> pop(std::unique_lock<std::mutex>& lock) {
    if (items_.empty()) {
      return std::unexpected(WaitError::closed);
    }
    T value = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    room_.notify_one();
    return value;
  }

  mutable std::mutex mutex_;
  // A waiter woken by notify_one re-checks its predicate before it looks at its
  // stop token, so a wake-up is never swallowed by a waiter that is leaving.
  std::condition_variable_any ready_;
  std::condition_variable_any room_;
  std::deque<T> items_;
  const std::size_t capacity_;
  std::size_t senders_ = 0;
  std::size_t receivers_ = 0;
  std::size_t waiting_receivers_ = 0;
  bool closed_ = false;
};

}  // namespace detail

template <class T>
class Channel;

template <class T>
class Sender {
 public:
  // An empty sender behaves like one whose channel is closed.
  Sender() = default;
  Sender(const Sender& other) : core_(other.core_) {
    if (core_) core_->add_sender();
  }
  Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(core_, other.core_);
    return *this;
  }
  ~Sender() {
    if (core_) core_->drop_sender();
  }

  // Waits while a bounded channel is full. Fails with closed or stopped.
  template <class U = T>
  requires std::constructible_from<T, U&&> std::expected<void, WaitError> send(
      U&& value, const std::stop_token& stop = {})
  const {
    if (!core_) return std::unexpected(WaitError::closed);
    return core_->send(std::forward<U>(value), stop);
  }

  // Never waits. Fails with full or closed.
  template <class U = T>
  requires std::constructible_from<T, U&&> std::expected<void, WaitError> try_send(U&& value)
  const {
    if (!core_) return std::unexpected(WaitError::closed);
    return core_->try_send(std::forward<U>(value));
  }

  // Closes the channel for every handle: sends fail from now on, receivers
  // still take what is queued.
  void close() const {
    if (core_) core_->close();
  }
  [[nodiscard]] bool is_closed() const { return !core_ || core_->is_closed(); }
  [[nodiscard]] std::size_t size() const { return core_ ? core_->size() : 0; }
  // 0 for an unbounded channel.
  [[nodiscard]] std::size_t capacity() const { return core_ ? core_->capacity() : 0; }
  [[nodiscard]] explicit operator bool() const noexcept { return core_ != nullptr; }

 private:
  friend class Channel<T>;
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {
    core_->add_sender();
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(const Receiver& other) : core_(other.core_) {
    if (core_) core_->add_receiver();
  }
  Receiver(Receiver&& other) noexcept : core_(std::move(other.core_)) {}
  Receiver& operator=(Receiver other) noexcept {
    std::swap(core_, other.core_);
    return *this;
  }
  ~Receiver() {
    if (core_) core_->drop_receiver();
  }

  // Waits for a value. Fails with closed once the channel is closed and drained,
  // or with stopped.
  std::expected<T, WaitError> recv(const std::stop_token& stop = {}) const {
    if (!core_) return std::unexpected(WaitError::closed);
    return core_->recv(stop);
  }

  // As recv, failing with timeout when nothing arrived in time.
  template <class Rep, class Period>
  std::expected<T, WaitError> recv_for(std::chrono::duration<Rep, Period> timeout,
                                       const std::stop_token& stop = {}) const {
    if (!core_) return std::unexpected(WaitError::closed);
    return core_->recv_until(std::chrono::steady_clock::now() + timeout, stop);
  }

  // Never waits. Fails with empty (still open) or closed (closed and drained).
  std::expected<T, WaitError> try_recv() const {
    if (!core_) return std::unexpected(WaitError::closed);
    return core_->try_recv();
  }

  void close() const {
    if (core_) core_->close();
  }
  [[nodiscard]] bool is_closed() const { return !core_ || core_->is_closed(); }
  [[nodiscard]] std::size_t size() const { return core_ ? core_->size() : 0; }
  [[nodiscard]] std::size_t capacity() const { return core_ ? core_->capacity() : 0; }
  // Receivers of this channel blocked in recv or recv_for right now.
  [[nodiscard]] std::size_t waiting() const { return core_ ? core_->waiting_receivers() : 0; }
  [[nodiscard]] explicit operator bool() const noexcept { return core_ != nullptr; }

 private:
  friend class Channel<T>;
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {
    core_->add_receiver();
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// The two ends of a new channel.
template <class T>
class Channel {
 public:
  Sender<T> sender;
  Receiver<T> receiver;

  // A channel that holds at most `capacity` values; send waits for room. A
  // capacity of 0 cannot hold anything and is taken as 1.
  static Channel bounded(std::size_t capacity) {
    return Channel(std::make_shared<detail::ChannelCore<T>>(capacity == 0 ? 1 : capacity));
  }

  // A channel whose send never waits.
  static Channel unbounded() { return Channel(std::make_shared<detail::ChannelCore<T>>(0)); }

 private:
  explicit Channel(const std::shared_ptr<detail::ChannelCore<T>>& core)
      : sender(core), receiver(core) {}
};

}  // namespace vp::runtime
