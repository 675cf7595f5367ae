#pragma once
// One sender, many listeners: every subscriber receives each message sent after
// it subscribed, in order. The channel keeps the last `slots` messages in a
// ring; a subscriber that falls further behind loses the oldest ones and learns
// how many on its next receive (WaitError::lagged with the count), then goes on
// with the oldest message still kept. A slow listener never holds up the sender.
//
//   Broadcast<Change> changes(128);
//   auto listener = changes.subscribe();
//   changes.send(change);                 // number of subscribers that will see it
//
// Broadcast handles are copyable and share the channel; when the last one is
// gone (or close() is called) subscribers drain what they have not read yet and
// then see WaitError::closed. Messages are copied to each subscriber.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
class BroadcastCore {
 public:
  explicit BroadcastCore(std::size_t slots) : slots_(slots == 0 ? 1 : slots) {}

  std::expected<std::size_t, WaitError> send(T value) {
    std::deque<T> evicted;
    std::size_t listeners = 0;
    {
      std::lock_guard lock(mutex_);
      if (closed_) {
        return std::unexpected(WaitError::closed);
      }
      listeners = subscribers_;
      if (listeners == 0) {
        // Nobody can ever read it: later subscribers start after it.
        ++head_;
        return 0;
      }
      ring_.push_back(std::move(value));
      if (ring_.size() > slots_) {
        evicted.push_back(std::move(ring_.front()));
        ring_.pop_front();
        ++head_;
      }
    }
    wake_.notify_all();
    return listeners;
  }

  // Position of the first message a new subscriber will see.
  std::uint64_t subscribe() {
    std::lock_guard lock(mutex_);
    ++subscribers_;
    return tail();
  }

  void unsubscribe() {
    std::deque<T> released;
    {
      std::lock_guard lock(mutex_);
      if (--subscribers_ == 0) {
        // Nobody left to read the kept messages; free them now.
        head_ += ring_.size();
        released.swap(ring_);
      }
    }
  }

  std::expected<T, BroadcastError> try_recv(std::uint64_t& next) {
    std::unique_lock lock(mutex_);
    return take(next, true);
  }

  std::expected<T, BroadcastError> recv(std::uint64_t& next, const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    if (!wake_.wait(lock, stop, [&] { return closed_ || next < tail(); })) {
      return std::unexpected(BroadcastError{WaitError::stopped});
    }
    return take(next, false);
  }

  std::expected<T, BroadcastError> recv_until(std::uint64_t& next,
                                              std::chrono::steady_clock::time_point deadline,
                                              const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    if (!wake_.wait_until(lock, stop, deadline, [&] { return closed_ || next < tail(); })) {
      return std::unexpected(
          BroadcastError{stop.stop_requested() ? WaitError::stopped : WaitError::timeout});
    }
    return take(next, false);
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
    if (last) close();
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    wake_.notify_all();
  }

  bool is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  std::size_t subscriber_count() const {
    std::lock_guard lock(mutex_);
    return subscribers_;
  }

  std::size_t slots() const noexcept { return slots_; }

 private:
  std::uint64_t tail() const { return head_ + ring_.size(); }

  std::expected<T, BroadcastError> take(std::uint64_t& next, bool trying) {
    if (next < head_) {
      const std::uint64_t missed = head_ - next;
      next = head_;
      return std::unexpected(BroadcastError{WaitError::lagged, missed});
    }
    if (next < tail()) {
      T value = ring_[static_cast<std::size_t>(next - head_)];
      ++next;
      return value;
    }
    return std::unexpected(
        BroadcastError{closed_ || !trying ? WaitError::closed : WaitError::empty});
  }

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<T> ring_;      // messages head_ .. head_ + ring_.size() - 1
  std::uint64_t head_ = 0;  // sequence number of ring_.front()
  const std::size_t slots_;
  std::size_t senders_ = 0;
  std::size_t subscribers_ = 0;
  bool closed_ = false;
};

}  // namespace detail

template <class T>
class Broadcast;

// One subscription. Move-only: each subscriber has its own read position.
template <class T>
class BroadcastReceiver {
 public:
  BroadcastReceiver() = default;
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;
  BroadcastReceiver(BroadcastReceiver&& other) noexcept
      : core_(std::move(other.core_)), next_(other.next_) {}
  BroadcastReceiver& operator=(BroadcastReceiver&& other) noexcept {
    if (this != &other) {
      reset();
      core_ = std::move(other.core_);
      next_ = other.next_;
    }
    return *this;
  }
  ~BroadcastReceiver() { reset(); }

  // Waits for the next message. Fails with lagged (and the number lost), with
  // closed once the channel is closed and everything kept was read, or stopped.
  std::expected<T, BroadcastError> recv(const std::stop_token& stop = {}) {
    if (!core_) return std::unexpected(BroadcastError{WaitError::closed});
    return core_->recv(next_, stop);
  }

  template <class Rep, class Period>
  std::expected<T, BroadcastError> recv_for(std::chrono::duration<Rep, Period> timeout,
                                            const std::stop_token& stop = {}) {
    if (!core_) return std::unexpected(BroadcastError{WaitError::closed});
    return core_->recv_until(next_, std::chrono::steady_clock::now() + timeout, stop);
  }

  // Never waits. Fails with empty while open and nothing is new, else as recv.
  std::expected<T, BroadcastError> try_recv() {
    if (!core_) return std::unexpected(BroadcastError{WaitError::closed});
    return core_->try_recv(next_);
  }

  [[nodiscard]] explicit operator bool() const noexcept { return core_ != nullptr; }

 private:
  friend class Broadcast<T>;
  BroadcastReceiver(std::shared_ptr<detail::BroadcastCore<T>> core, std::uint64_t next)
      : core_(std::move(core)), next_(next) {}
  void reset() {
    if (core_) {
      core_->unsubscribe();
      core_.reset();
    }
  }
  std::shared_ptr<detail::BroadcastCore<T>> core_;
  std::uint64_t next_ = 0;
};

template <class T>
class Broadcast {
 public:
  explicit Broadcast(std::size_t slots) : core_(std::make_shared<detail::BroadcastCore<T>>(slots)) {
    core_->add_sender();
  }
  // There are no move operations, so a move is a copy: a moved-from handle
  // stays usable instead of holding nothing.
  Broadcast(const Broadcast& other) : core_(other.core_) { core_->add_sender(); }
  Broadcast& operator=(const Broadcast& other) {
    if (core_ != other.core_) {
      other.core_->add_sender();
      core_->drop_sender();
      core_ = other.core_;
    }
    return *this;
  }
  ~Broadcast() { core_->drop_sender(); }

  // Never waits. Returns how many subscribers will see the message (0 when there
  // are none: the message is dropped), or closed.
  std::expected<std::size_t, WaitError> send(T value) const {
    return core_->send(std::move(value));
  }

  // A subscriber that sees every message sent from now on.
  [[nodiscard]] BroadcastReceiver<T> subscribe() const {
    const auto start = core_->subscribe();
    return BroadcastReceiver<T>(core_, start);
  }

  void close() const { core_->close(); }
  [[nodiscard]] bool is_closed() const { return core_->is_closed(); }
  [[nodiscard]] std::size_t subscriber_count() const { return core_->subscriber_count(); }
  [[nodiscard]] std::size_t slots() const noexcept { return core_->slots(); }

 private:
  std::shared_ptr<detail::BroadcastCore<T>> core_;
};

}  // namespace vp::runtime
