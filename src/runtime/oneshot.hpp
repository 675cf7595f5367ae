#pragma once
// A single reply: the sender delivers at most one value, the receiver waits for
// it. A sender destroyed without sending wakes the receiver with
// WaitError::closed, so a requester never waits for an answer that cannot come.
// A receiver that has gone away makes send() return false; the value is simply
// dropped, which is how a server answers a requester that stopped waiting.
//
//   auto [reply, answer] = OneShot<Result<Meta>>::make();
//   queue.send(Request{..., std::move(reply)});
//   auto meta = answer.recv();            // value, closed or stopped

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "runtime/wait_error.hpp"

namespace vp::runtime {

namespace detail {

template <class T>
class OneShotCore {
 public:
  bool send(T&& value) {
    {
      std::lock_guard lock(mutex_);
      if (done_ || receiver_gone_) {
        return false;
      }
      value_.emplace(std::move(value));
      done_ = true;
    }
    wake_.notify_all();
    return true;
  }

  void drop_sender() {
    {
      std::lock_guard lock(mutex_);
      if (done_) return;
      done_ = true;
    }
    wake_.notify_all();
  }

  void drop_receiver() {
    std::optional<T> unread;
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    unread.swap(value_);
    // `unread` dies after the lock is released (declared first, destroyed last).
  }

  bool receiver_gone() const {
    std::lock_guard lock(mutex_);
    return receiver_gone_;
  }

  bool is_done() const {
    std::lock_guard lock(mutex_);
    return done_;
  }

  std::expected<T, WaitError> recv(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    if (!wake_.wait(lock, stop, [&] { return done_; })) {
      return std::unexpected(WaitError::stopped);
    }
    return take();
  }

  std::expected<T, WaitError> recv_until(std::chrono::steady_clock::time_point deadline,
                                         const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    if (!wake_.wait_until(lock, stop, deadline, [&] { return done_; })) {
      return std::unexpected(stop.stop_requested() ? WaitError::stopped : WaitError::timeout);
    }
    return take();
  }

  std::expected<T, WaitError> try_recv() {
    std::unique_lock lock(mutex_);
    if (!done_) return std::unexpected(WaitError::empty);
    return take();
  }

 private:
  std::expected<T, WaitError> take() {
    if (!value_) return std::unexpected(WaitError::closed);
    T value = std::move(*value_);
    value_.reset();
    return value;
  }

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::optional<T> value_;
  bool done_ = false;  // a value was sent or the sender is gone
  bool receiver_gone_ = false;
};

}  // namespace detail

template <class T>
class OneShot;

template <class T>
class OneShotSender {
 public:
  OneShotSender() = default;
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  OneShotSender(OneShotSender&& other) noexcept : core_(std::move(other.core_)) {}
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      reset();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~OneShotSender() { reset(); }

  // Delivers the value. False when it could not be delivered: already sent,
  // the receiver is gone, or this sender is empty. The sender is spent after it.
  bool send(T value) {
    if (!core_) return false;
    const bool delivered = core_->send(std::move(value));
    core_.reset();
    return delivered;
  }

  // True when nobody will read a value any more.
  [[nodiscard]] bool is_closed() const { return !core_ || core_->receiver_gone(); }
  [[nodiscard]] explicit operator bool() const noexcept { return core_ != nullptr; }

 private:
  friend class OneShot<T>;
  explicit OneShotSender(std::shared_ptr<detail::OneShotCore<T>> core) : core_(std::move(core)) {}
  void reset() {
    if (core_) {
      core_->drop_sender();
      core_.reset();
    }
  }
  std::shared_ptr<detail::OneShotCore<T>> core_;
};

template <class T>
class OneShotReceiver {
 public:
  OneShotReceiver() = default;
  OneShotReceiver(const OneShotReceiver&) = delete;
  OneShotReceiver& operator=(const OneShotReceiver&) = delete;
  OneShotReceiver(OneShotReceiver&& other) noexcept : core_(std::move(other.core_)) {}
  OneShotReceiver& operator=(OneShotReceiver&& other) noexcept {
    if (this != &other) {
      reset();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~OneShotReceiver() { reset(); }

  // Waits for the value. Fails with closed when the sender went away without
  // sending (or the value was already taken), or with stopped.
  std::expected<T, WaitError> recv(const std::stop_token& stop = {}) {
    if (!core_) return std::unexpected(WaitError::closed);
    return core_->recv(stop);
  }

  template <class Rep, class Period>
  std::expected<T, WaitError> recv_for(std::chrono::duration<Rep, Period> timeout,
                                       const std::stop_token& stop = {}) {
    if (!core_) return std::unexpected(WaitError::closed);
    return core_->recv_until(std::chrono::steady_clock::now() + timeout, stop);
  }

  // Never waits. Fails with empty while the sender may still send, else as recv.
  std::expected<T, WaitError> try_recv() {
    if (!core_) return std::unexpected(WaitError::closed);
    return core_->try_recv();
  }

  // True once a value arrived or the sender is gone: recv will not wait.
  [[nodiscard]] bool is_ready() const { return !core_ || core_->is_done(); }
  [[nodiscard]] explicit operator bool() const noexcept { return core_ != nullptr; }

 private:
  friend class OneShot<T>;
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotCore<T>> core) : core_(std::move(core)) {}
  void reset() {
    if (core_) {
      core_->drop_receiver();
      core_.reset();
    }
  }
  std::shared_ptr<detail::OneShotCore<T>> core_;
};

// The two ends of a new reply channel.
template <class T>
class OneShot {
 public:
  OneShotSender<T> sender;
  OneShotReceiver<T> receiver;

  static OneShot make() { return OneShot(std::make_shared<detail::OneShotCore<T>>()); }

 private:
  explicit OneShot(const std::shared_ptr<detail::OneShotCore<T>>& core)
      : sender(core), receiver(core) {}
};

}  // namespace vp::runtime
