#pragma once
// A fixed set of worker threads for short tasks (asynchronous commands, chunk
// saves), plus dedicated threads for long-lived ones (a server loop, a ticking
// tree) that would otherwise occupy a worker for good.
//
// A dedicated thread whose task has returned waits a little while for the next
// one before it ends: commands that each take a thread of their own then start
// without the cost of a new thread, and an idle pool keeps none.
//
//   TaskPool pool(4);
//   auto handle = pool.spawn([](std::stop_token stop) { return work(stop); });
//   vp::Result<Value> outcome = handle.get();
//
// A task may take a std::stop_token: it is the task's own token, triggered by
// TaskHandle::cancel() and by shutdown(ShutdownMode::cancel). An exception that
// escapes a task is caught and becomes the failure of its handle; it never ends
// the process or the worker.
//
// A task that blocks on another task's handle holds its worker while it waits;
// with every worker doing that the pool stalls, so long waits belong on
// dedicated threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/cancellation.hpp"
#include "runtime/task_handle.hpp"

namespace vp::runtime {

enum class ShutdownMode {
  // Stop taking new tasks, run every task already queued, wait for all threads.
  drain,
  // Stop taking new tasks, trigger every task's stop token, drop the queued
  // tasks (their handles fail with "task cancelled"), wait for all threads.
  cancel,
};

// How many dedicated threads that finished their task wait for another one,
// and for how long.
struct IdleDedicated {
  std::size_t threads = 8;
  std::chrono::milliseconds linger{3000};
};

class TaskPool {
 public:
  // At least one worker is always started.
  explicit TaskPool(std::size_t workers = default_worker_count(), IdleDedicated idle = {});
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  // Drains (see ShutdownMode::drain). Owners whose tasks wait for their stop
  // token must call shutdown(ShutdownMode::cancel) first or cancel those tasks.
  // Neither the destructor nor shutdown may run on one of the pool's own
  // threads: a thread cannot wait for itself. shutdown() there only stops
  // intake (and cancels) and leaves the waiting to a later call.
  ~TaskPool();

  // Queues `fn` for a worker. After shutdown began, the handle fails at once
  // with "task pool is shut down" and `fn` is not run.
  template <class F>
  auto spawn(F&& fn) -> TaskHandle<detail::task_value_t<std::decay_t<F>>> {
    using V = detail::task_value_t<std::decay_t<F>>;
    auto [handle, task] = make_task<V>(std::forward<F>(fn));
    submit(std::move(task));
    return std::move(handle);
  }

  // Runs `fn` on a thread of its own, owned (and joined at shutdown) by the
  // pool: one waiting idle when there is one, else a new one.
  template <class F>
  auto spawn_dedicated(F&& fn) -> TaskHandle<detail::task_value_t<std::decay_t<F>>> {
    using V = detail::task_value_t<std::decay_t<F>>;
    auto [handle, task] = make_task<V>(std::forward<F>(fn));
    start_dedicated(std::move(task));
    return std::move(handle);
  }

  // Idempotent and safe from any thread but the pool's own; a later cancel
  // after a drain has begun still cancels what is left.
  void shutdown(ShutdownMode mode = ShutdownMode::drain);

  [[nodiscard]] bool is_accepting() const;
  [[nodiscard]] std::size_t worker_count() const noexcept { return workers_.size(); }
  [[nodiscard]] std::size_t queued() const;
  // Dedicated threads waiting for a task.
  [[nodiscard]] std::size_t idle_dedicated() const;
  // Triggered by shutdown(ShutdownMode::cancel); every task's token follows it.
  [[nodiscard]] std::stop_token stop_token() const noexcept { return root_.stop_token(); }

  static std::size_t default_worker_count();

 private:
  struct Dedicated {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  template <class V, class F>
  std::pair<TaskHandle<V>, std::unique_ptr<detail::TaskBase>> make_task(F&& fn) {
    using Fn = std::decay_t<F>;
    static_assert(std::is_invocable_v<Fn&, std::stop_token> || std::is_invocable_v<Fn&>,
                  "a task is called with a std::stop_token or with nothing");
    auto state = std::make_shared<detail::TaskState<V>>(root_.child());
    TaskHandle<V> handle(state);
    std::unique_ptr<detail::TaskBase> task =
        std::make_unique<detail::Task<V, Fn>>(std::move(state), std::forward<F>(fn));
    return {std::move(handle), std::move(task)};
  }

  void submit(std::unique_ptr<detail::TaskBase> task);
  void start_dedicated(std::unique_ptr<detail::TaskBase> task);
  void worker_loop();
  void dedicated_loop(std::shared_ptr<detail::TaskBase> task);
  void reap_finished_dedicated();
  void join_all();

  CancellationToken root_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::deque<std::unique_ptr<detail::TaskBase>> queue_;
  std::list<Dedicated> dedicated_;
  const IdleDedicated idle_;
  std::condition_variable handed_over_;
  // Tasks given to idle dedicated threads, never more than there are idle ones.
  std::deque<std::shared_ptr<detail::TaskBase>> handed_;
  std::size_t idle_count_ = 0;
  bool accepting_ = true;
  std::mutex join_mutex_;
  std::vector<std::thread> workers_;
};

}  // namespace vp::runtime
