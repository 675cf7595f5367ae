#pragma once
// Cooperative cancellation over std::stop_source. A token is cheap to copy;
// copies are clones that share one cancelled flag. A child token is cancelled
// together with its parent (and the parent's parents) but cancelling a child
// leaves the parent alone, which is how a tree hands each task it starts a
// token that the tree's own cancellation reaches.

#include <memory>
#include <stop_token>

namespace vp::runtime {

class CancellationToken {
 public:
  // A fresh token that nothing else cancels.
  CancellationToken();
  // Copies are clones. There are deliberately no move operations: a moved-from
  // token would have no state, and copying one costs a reference count.
  CancellationToken(const CancellationToken&) = default;
  CancellationToken& operator=(const CancellationToken&) = default;
  ~CancellationToken() = default;

  // A token cancelled as soon as `parent` is stopped (at once if it already is).
  static CancellationToken child_of(const std::stop_token& parent);

  // Safe from any thread, any number of times; only the first call has an effect.
  void cancel() const noexcept;
  // Exact: once cancel() has returned on this token or any ancestor, this is
  // true for every descendant. A wait on stop_token() wakes when the cancelling
  // thread has passed the link down to this token, a moment later at most.
  [[nodiscard]] bool is_cancelled() const noexcept;

  // A new token that follows this one.
  [[nodiscard]] CancellationToken child() const;

  // The token for blocking waits (channels, timers, semaphores all take one).
  [[nodiscard]] std::stop_token stop_token() const noexcept;
  operator std::stop_token() const noexcept { return stop_token(); }  // NOLINT: waits take either

  // Identity: true for clones of the same token, false for a parent and its child.
  friend bool operator==(const CancellationToken& a, const CancellationToken& b) noexcept {
    return a.state_ == b.state_;
  }

 private:
  struct State;
  explicit CancellationToken(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace vp::runtime
