#pragma once
// The waiting side of a spawned task. A task's outcome is a vp::Result: its
// return value, or a failure text when it threw, was cancelled before it could
// start, or was refused by a pool that had shut down. A task that itself returns
// vp::Result<V> is not wrapped twice: its handle yields that Result directly.
//
// Dropping a handle neither waits for nor stops its task; the task runs on and
// its outcome is discarded.

#include <chrono>
#include <concepts>
#include <condition_variable>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "base/result.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/wait_error.hpp"

namespace vp::runtime {

// Failure texts of tasks that did not run to their end.
inline constexpr std::string_view kTaskCancelled = "task cancelled";
inline constexpr std::string_view kTaskPoolShutDown = "task pool is shut down";
inline constexpr std::string_view kTaskResultTaken = "task result already taken";
inline constexpr std::string_view kTaskHandleEmpty = "no task";
// A task that threw fails with this prefix followed by the exception's text.
inline constexpr std::string_view kTaskFailedPrefix = "task failed: ";

namespace detail {

template <class V>
class TaskState {
 public:
  explicit TaskState(CancellationToken token) : token(std::move(token)) {}

  // The first outcome wins; later ones are ignored.
  void finish(vp::Result<V> outcome) {
    {
      std::lock_guard lock(mutex_);
      if (finished_) return;
      outcome_.emplace(std::move(outcome));
      finished_ = true;
    }
    done_.notify_all();
  }

  bool is_finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }

  bool wait_until(std::optional<std::chrono::steady_clock::time_point> deadline,
                  const std::stop_token& stop) const {
    std::unique_lock lock(mutex_);
    const auto finished = [&] { return finished_; };
    if (deadline) return done_.wait_until(lock, stop, *deadline, finished);
    return done_.wait(lock, stop, finished);
  }

  // Only after wait_until returned true.
  vp::Result<V> take() {
    std::lock_guard lock(mutex_);
    if (!outcome_) return vp::fail(std::string(kTaskResultTaken));
    vp::Result<V> outcome = std::move(*outcome_);
    outcome_.reset();
    return outcome;
  }

  const CancellationToken token;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable_any done_;
  std::optional<vp::Result<V>> outcome_;
  bool finished_ = false;
};

// What a callable returns, called with a stop token when it takes one.
template <class F>
using task_return_t = typename std::conditional_t<std::is_invocable_v<F&, std::stop_token>,
                                                  std::invoke_result<F&, std::stop_token>,
                                                  std::invoke_result<F&>>::type;

template <class R>
struct TaskValue {
  using type = R;
};
template <class V>
struct TaskValue<std::expected<V, std::string>> {
  using type = V;
};

// The value type of the handle: Result<V> returns are flattened to V.
template <class F>
using task_value_t = typename TaskValue<std::remove_cvref_t<task_return_t<F>>>::type;

template <class V, class F>
vp::Result<V> run_catching(F& fn, const std::stop_token& stop) noexcept {
  try {
    auto call = [&]() -> decltype(auto) {
      if constexpr (std::is_invocable_v<F&, std::stop_token>) {
        return std::invoke(fn, stop);
      } else {
        return std::invoke(fn);
      }
    };
    using R = std::remove_cvref_t<task_return_t<F>>;
    if constexpr (std::is_void_v<R>) {
      call();
      return {};
    } else if constexpr (std::is_same_v<R, vp::Result<V>>) {
      return call();
    } else {
      return vp::Result<V>(call());
    }
  } catch (const std::exception& error) {
    return vp::fail(fmt::format("{}{}", kTaskFailedPrefix, error.what()));
  } catch (...) {
    return vp::fail(fmt::format("{}unknown exception", kTaskFailedPrefix));
  }
}

// The pool's view of one task, whatever it returns.
class TaskBase {
 public:
  virtual ~TaskBase() = default;
  // Runs the body unless the task was cancelled first, and publishes the outcome.
  virtual void run() noexcept = 0;
  // Publishes `why` as the failure without running the body.
  virtual void abandon(std::string_view why) noexcept = 0;
};

template <class V, class F>
class Task final : public TaskBase {
 public:
  template <class G>
  Task(std::shared_ptr<TaskState<V>> state, G&& fn)
      : state_(std::move(state)), fn_(std::in_place, std::forward<G>(fn)) {}
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  // A task dropped unrun (a queue cleared at shutdown) still settles its handle.
  ~Task() override { abandon(kTaskCancelled); }

  void run() noexcept override {
    if (!fn_) return;
    if (state_->token.is_cancelled()) {
      abandon(kTaskCancelled);
      return;
    }
    vp::Result<V> outcome = run_catching<V>(*fn_, state_->token.stop_token());
    // What the body captured (reply senders, permits) is released before the
    // handle reports the end, so a waiter that sees the end sees those gone too.
    fn_.reset();
    state_->finish(std::move(outcome));
  }

  void abandon(std::string_view why) noexcept override {
    if (!fn_) return;
    fn_.reset();
    state_->finish(vp::fail(std::string(why)));
  }

 private:
  std::shared_ptr<TaskState<V>> state_;
  std::optional<F> fn_;
};

}  // namespace detail

template <class V>
class TaskHandle {
 public:
  // An empty handle: counts as finished, and get() fails with kTaskHandleEmpty.
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<detail::TaskState<V>> state) : state_(std::move(state)) {}
  TaskHandle(const TaskHandle&) = delete;
  TaskHandle& operator=(const TaskHandle&) = delete;
  TaskHandle(TaskHandle&&) noexcept = default;
  TaskHandle& operator=(TaskHandle&&) noexcept = default;
  ~TaskHandle() = default;

  [[nodiscard]] bool valid() const noexcept { return state_ != nullptr; }
  [[nodiscard]] bool is_finished() const { return !state_ || state_->is_finished(); }

  // True once the task has finished; false when `stop` ended the wait first.
  bool wait(const std::stop_token& stop = {}) const {
    return !state_ || state_->wait_until(std::nullopt, stop);
  }

  // As wait, false also when the time ran out.
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> timeout,
                const std::stop_token& stop = {}) const {
    return !state_ || state_->wait_until(std::chrono::steady_clock::now() + timeout, stop);
  }

  // Waits and hands over the outcome (once; a second call fails with
  // kTaskResultTaken). A stopped wait fails with "wait cancelled" and leaves the
  // outcome in place for a later call.
  vp::Result<V> get(const std::stop_token& stop = {}) {
    if (!state_) return vp::fail(std::string(kTaskHandleEmpty));
    if (!state_->wait_until(std::nullopt, stop)) {
      return vp::fail(std::string(describe(WaitError::stopped)));
    }
    return state_->take();
  }

  // Asks the task to stop: its stop token is triggered, and a task that has not
  // started yet will not start (it finishes with kTaskCancelled).
  void cancel() const {
    if (state_) state_->token.cancel();
  }

  // The task's own token; compare tokens to tell tasks apart, or derive child
  // tokens for work the task hands on.
  [[nodiscard]] std::optional<CancellationToken> token() const {
    if (!state_) return std::nullopt;
    return state_->token;
  }

 private:
  std::shared_ptr<detail::TaskState<V>> state_;
};

}  // namespace vp::runtime
