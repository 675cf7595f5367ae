/*
 * Runs background tasks and keeps two records of them. start_task enters the task in the table,
 * sends Started and launches a thread; that thread goes through run_background_task, which takes
 * the entry out again, and then marks its worker as done. The table tells which tasks still count
 * as active, the worker list which threads still need a join, so cancelling empties the first at
 * once while the second shrinks at a later start_task or in the destructor. Each record has its
 * own mutex, and no function here takes one while holding the other.
 */
#include "workflow/task_manager.hpp"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "base/json_writer.hpp"
#include "base/overloaded.hpp"
#include "base/uuid.hpp"

namespace vp::workflow {

namespace {

// A 32-bit progress value written with the digits it was given (0.1, not
// 0.10000000149011612): the shortest text that reads back as the same float.
nlohmann::ordered_json progress_value(float value) {
  if (!std::isfinite(value)) {
    return nullptr;
  }
  const std::string shortest = fmt::format("{}", value);
  return std::strtod(shortest.c_str(), nullptr);
}

void remove_task(TaskTable& table, const std::string& task_id) {
  std::lock_guard lock(table.mutex);
  table.tasks.erase(task_id);
}

}  // namespace

nlohmann::ordered_json task_event_json(const TaskEvent& event) {
  using nlohmann::ordered_json;
  return std::visit(Overloaded{
                        [](const TaskStarted& e) {
                          return ordered_json{
                              {"type", "Started"},
                              {"payload", ordered_json{{"task_id", e.task_id}, {"name", e.name}}}};
                        },
                        [](const TaskProgress& e) {
                          return ordered_json{
                              {"type", "Progress"},
                              {"payload", ordered_json{{"progress", progress_value(e.progress)},
                                                       {"message", e.message}}}};
                        },
                        [](const TaskData& e) {
                          ordered_json payload = ordered_json::object();
                          payload["data"] = e.data;
                          return ordered_json{{"type", "Data"}, {"payload", std::move(payload)}};
                        },
                        [](const TaskSucceeded& e) {
                          return ordered_json{{"type", "Success"},
                                              {"payload", ordered_json{{"message", e.message}}}};
                        },
                        [](const TaskFailed& e) {
                          return ordered_json{{"type", "Error"},
                                              {"payload", ordered_json{{"message", e.message}}}};
                        },
                        [](const TaskCancelled&) {
                          return ordered_json{{"type", "Cancelled"}};
                        },
                    },
                    event);
}

void TaskReporter::progress(float value, std::string message) const {
  send(TaskProgress{value, std::move(message)});
}

void TaskReporter::data(nlohmann::ordered_json value) const { send(TaskData{std::move(value)}); }

void TaskReporter::send(const TaskEvent& event) const {
  // An empty function inside the optional would throw when called, so it counts as no channel.
  if (!channel_ || !*channel_) {
    return;
  }
  // The outcome is sent outside the try block of run_background_task, so an exception let out here
  // would leave the thread's function and end the process.
  try {
    (void)(*channel_)(json::to_compact(task_event_json(event)));
  } catch (...) {
    // The interface may have gone away; its events are not worth a task.
  }
}

void run_background_task(const TaskWork& work, const std::string& name, const std::string& task_id,
                         runtime::Semaphore& permits, const runtime::CancellationToken& token,
                         TaskTable& table, const std::optional<TaskEventChannel>& events,
                         const LogWriter& log) {
  const TaskReporter reporter(events);
  auto write = [&log](logging::LogLevel level, logging::LogCode code, const std::string& text) {
    if (log) {
      log(level, code, text);
    }
  };
  auto report_cancelled = [&] {
    write(logging::LogLevel::Warn, logging::LogCode::AppTaskCancelled,
          fmt::format("[TaskManager] Task cancelled: {} (ID: {})", name, task_id));
    reporter.send(TaskCancelled{});
  };

  auto permit = permits.acquire(token.stop_token());
  if (!permit || token.is_cancelled()) {
    // Cancelled (or the manager closed) before its turn came: the work never
    // starts, so nothing half-done is left behind. A permit handed over just
    // as the cancellation arrived goes straight back.
    if (permit) {
      permit->release();
    }
    report_cancelled();
    remove_task(table, task_id);
    return;
  }

  Status outcome;
  // Work that throws is turned into an error text, so the table entry and the permit are still
  // given up below. Empty work counts as success.
  try {
    outcome = work ? work(token, reporter) : Status{};
  } catch (const std::exception& error) {
    outcome = fail(error.what());
  } catch (...) {
    outcome = fail("unknown failure");
  }

  // Success is tested first: work that finishes in spite of a cancellation is reported as a
  // success. An error after a cancellation is reported as cancelled and its text dropped.
  if (outcome) {
    write(logging::LogLevel::Info, logging::LogCode::AppTaskSuccess,
          fmt::format("[TaskManager] Task success: {} (ID: {})", name, task_id));
    reporter.send(TaskSucceeded{"Task completed successfully"});
  } else if (token.is_cancelled()) {
    report_cancelled();
  } else {
    write(
        logging::LogLevel::Error, logging::LogCode::AppTaskError,
        fmt::format("[TaskManager] Task error: {} (ID: {}) - {}", name, task_id, outcome.error()));
    reporter.send(TaskFailed{outcome.error()});
  }

  // The entry may be gone already after cancel_all_tasks; erasing a missing id does nothing. The
  // permit comes last, so a task waiting for it starts its work only after this one is reported
  // and out of the table.
  remove_task(table, task_id);
  permit->release();
}

TaskManager::TaskManager(std::size_t limit, LogWriter log)
    : log_(std::move(log)),
      permits_(std::make_shared<runtime::Semaphore>(limit)),
      table_(std::make_shared<TaskTable>()) {}

TaskManager::~TaskManager() {
  std::vector<Worker> workers;
  {
    // Taken out under the lock but joined without it, because a thread locks workers_mutex_ in its
    // last step and could never end if it were held here.
    std::lock_guard lock(workers_mutex_);
    workers.swap(workers_);
  }
  // All tokens are cancelled before the first join, so the tasks wind down together and not one
  // after another.
  for (auto& worker : workers) {
    worker.token.cancel();
  }
  for (auto& worker : workers) {
    if (worker.thread.joinable()) {
      worker.thread.join();
    }
  }
}

std::string TaskManager::start_task(std::string name, TaskWork work,
                                    std::optional<TaskEventChannel> events) {
  // Joins finished threads here, as nothing else trims the list before the destructor.
  reap_finished();
  std::string task_id = new_uuid_v7().to_string();
  runtime::CancellationToken token;
  {
    // Entered before the thread exists, so that cancel_all_tasks can reach the task from the start
    // and the thread finds its entry to remove.
    std::lock_guard lock(table_->mutex);
    table_->tasks.emplace(task_id, TaskRecord{name, token});
  }
  TaskReporter(events).send(TaskStarted{task_id, name});

  auto done = std::make_shared<std::atomic<bool>>(false);
  // Held until the worker is in the list, so a task that ends at once cannot set its flag before
  // it is listed.
  std::lock_guard lock(workers_mutex_);
  workers_.push_back(Worker{std::jthread([this, work = std::move(work), name = std::move(name),
                                          task_id, token, events = std::move(events), done,
                                          permits = permits_, table = table_, log = log_] {
                              run_background_task(work, name, task_id, *permits, token, *table,
                                                  events, log);
                              {
                                // Setting the flag under the mutex keeps wait_until_idle from
                                // missing the change between its check and its sleep.
                                std::lock_guard workers_lock(workers_mutex_);
                                done->store(true);
                              }
                              workers_changed_.notify_all();
                            }),
                            done, token});
  return task_id;
}

void TaskManager::cancel_all_tasks() {
  std::lock_guard lock(table_->mutex);
  // The lock stays held through the loop, so the log writer must not call back into functions that
  // lock the table, such as task_count.
  auto taken = std::exchange(table_->tasks, {});
  for (const auto& [task_id, record] : taken) {
    if (log_) {
      log_(logging::LogLevel::Info, logging::LogCode::AppTaskCancelled,
           fmt::format("[TaskManager] System cancelling all tasks: {} (ID: {})", record.name,
                       task_id));
    }
    record.token.cancel();
  }
}

std::size_t TaskManager::task_count() const {
  std::lock_guard lock(table_->mutex);
  return table_->tasks.size();
}

std::size_t TaskManager::running_threads() const {
  std::lock_guard lock(workers_mutex_);
  std::size_t running = 0;
  for (const auto& worker : workers_) {
    // Finished workers stay listed until they are reaped, so the flags are counted and not the
    // entries.
    if (!worker.done->load()) {
      ++running;
    }
  }
  return running;
}

bool TaskManager::wait_until_idle(std::chrono::steady_clock::duration limit) {
  std::unique_lock lock(workers_mutex_);
  // An empty list is idle at once; wait_for rechecks the flags after each wake-up and once more at
  // the time limit.
  return workers_changed_.wait_for(lock, limit, [this] {
    for (const auto& worker : workers_) {
      if (!worker.done->load()) {
        return false;
      }
    }
    return true;
  });
}

void TaskManager::reap_finished() {
  std::vector<Worker> finished;
  {
    std::lock_guard lock(workers_mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        finished.push_back(std::move(*it));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // A finished worker has at most its last few instructions left; joining
  // happens outside the lock because those instructions take it.
  for (auto& worker : finished) {
    worker.thread.join();
  }
}

void cancel_all_tasks(TaskManager& manager) { manager.cancel_all_tasks(); }

}  // namespace vp::workflow
