/*
 * Runs tasks on a fixed set of workers fed by one queue, and on dedicated threads that take one
 * task each and may linger for another. mutex_ guards the queue, the hand-over list, the idle
 * count and accepting_, while task bodies run without it. Once shutdown clears accepting_, new
 * tasks are abandoned with a failure, the threads are woken, and join_all waits for them unless
 * the caller is one of the pool's own threads.
 */
#include "runtime/task_pool.hpp"

#include <algorithm>
#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "base/cpu_count.hpp"

namespace vp::runtime {

namespace {

// The pool whose thread this is, so shutdown can refuse to wait for itself.
thread_local const TaskPool* current_pool = nullptr;

}  // namespace

TaskPool::TaskPool(std::size_t workers, IdleDedicated idle) : idle_(idle) {
  const std::size_t count = std::max<std::size_t>(workers, 1);
  workers_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    workers_.emplace_back([this] { worker_loop(); });
  }
}

TaskPool::~TaskPool() { shutdown(ShutdownMode::drain); }

std::size_t TaskPool::default_worker_count() { return std::max<std::size_t>(usable_cores(), 2); }

void TaskPool::submit(std::unique_ptr<detail::TaskBase> task) {
  {
    std::lock_guard lock(mutex_);
    if (accepting_) {
      queue_.push_back(std::move(task));
    }
  }
  // The move into the queue empties the pointer, so a task still held here was refused. It is
  // abandoned outside the lock.
  if (task) {
    task->abandon(kTaskPoolShutDown);
    return;
  }
  work_ready_.notify_one();
}

void TaskPool::start_dedicated(std::unique_ptr<detail::TaskBase> task) {
  // Takes mutex_ itself, so it has to run before the lock below.
  reap_finished_dedicated();
  std::shared_ptr<detail::TaskBase> shared(std::move(task));
  std::unique_lock lock(mutex_);
  if (!accepting_) {
    lock.unlock();
    shared->abandon(kTaskPoolShutDown);
    return;
  }
  // idle_count_ still includes threads that were notified but have not woken. With 2 idle and 1
  // task handed over, one more fits; with 2 and 2, a new thread is needed.
  if (handed_.size() < idle_count_) {
    handed_.push_back(std::move(shared));
    lock.unlock();
    handed_over_.notify_one();
    return;
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    // The lambda copies shared, so the task is still here to abandon if the thread cannot start.
    // The lock is held from the accepting_ check to the push, so no thread is added after shutdown
    // has cleared the flag.
    std::thread thread([this, shared, done]() mutable {
      current_pool = this;
      dedicated_loop(std::move(shared));
      done->store(true);
    });
    dedicated_.push_back(Dedicated{std::move(thread), std::move(done)});
  } catch (const std::system_error& error) {
    lock.unlock();
    shared->abandon(fmt::format("could not start a thread: {}", error.what()));
  }
}

void TaskPool::dedicated_loop(std::shared_ptr<detail::TaskBase> task) {
  while (task) {
    task->run();
    // What the task held goes before the thread waits, not when it is reused.
    task.reset();
    std::unique_lock lock(mutex_);
    // With idle_.threads at 0, each dedicated thread ends after its first task.
    if (!accepting_ || idle_count_ >= idle_.threads) return;
    ++idle_count_;
    handed_over_.wait_for(lock, idle_.linger, [&] { return !handed_.empty() || !accepting_; });
    --idle_count_;
    // A task handed over before shutdown still runs, as on a thread of its own.
    if (!handed_.empty()) {
      task = std::move(handed_.front());
      handed_.pop_front();
    }
  }
}

void TaskPool::reap_finished_dedicated() {
  std::list<Dedicated> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = dedicated_.begin(); it != dedicated_.end();) {
      // Taken before the splice, which moves the node at it into the other list.
      const auto next = std::next(it);
      if (it->done->load()) {
        finished.splice(finished.end(), dedicated_, it);
      }
      it = next;
    }
  }
  // Their bodies have returned; each join only waits for the thread's exit.
  for (auto& entry : finished) {
    entry.thread.join();
  }
}

void TaskPool::worker_loop() {
  current_pool = this;
  for (;;) {
    std::unique_ptr<detail::TaskBase> task;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return !queue_.empty() || !accepting_; });
      // An empty queue here means shutdown, so queued tasks are run to the last before a worker
      // leaves.
      if (queue_.empty()) {
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task->run();
  }
}

void TaskPool::shutdown(ShutdownMode mode) {
  std::deque<std::unique_ptr<detail::TaskBase>> dropped;
  {
    std::lock_guard lock(mutex_);
    accepting_ = false;
    if (mode == ShutdownMode::cancel) {
      // Taken out under the lock but destroyed after it, because a task's destructor frees what
      // its body captured and wakes those waiting on its handle.
      dropped.swap(queue_);
    }
  }
  work_ready_.notify_all();
  handed_over_.notify_all();
  if (mode == ShutdownMode::cancel) {
    root_.cancel();
  }
  dropped.clear();  // each dropped task settles its handle as cancelled
  if (current_pool == this) {
    return;
  }
  join_all();
}

void TaskPool::join_all() {
  // Lets one caller join at a time; a later one finds the workers no longer joinable. mutex_ is
  // not held during a join, since exiting threads still need it.
  std::lock_guard join_lock(join_mutex_);
  for (auto& worker : workers_) {
    if (worker.joinable()) {
      worker.join();
    }
  }
  std::list<Dedicated> remaining;
  {
    std::lock_guard lock(mutex_);
    remaining.swap(dedicated_);
  }
  for (auto& entry : remaining) {
    entry.thread.join();
  }
}

bool TaskPool::is_accepting() const {
  std::lock_guard lock(mutex_);
  return accepting_;
}

std::size_t TaskPool::idle_dedicated() const {
  std::lock_guard lock(mutex_);
  return idle_count_;
}

std::size_t TaskPool::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace vp::runtime
