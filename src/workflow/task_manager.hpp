#pragma once
// Background tasks that nodes and commands hand over: at most `limit` of them
// do their work at once, each outcome is logged (and streamed to the starter
// when it asked for events), and all of them can be cancelled at shutdown.
//
// Every task runs on a thread of its own, so a task waiting for a permit never
// holds up the worker pool. Cancellation is cooperative: the work watches the
// token it is given.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "runtime/cancellation.hpp"
#include "runtime/semaphore.hpp"
#include "workflow/workflow_log.hpp"

namespace vp::workflow {

inline constexpr std::size_t kDefaultTaskLimit = 4;

// What the starter of a task is told about it.
struct TaskStarted {
  std::string task_id;
  std::string name;
};
struct TaskProgress {
  float progress = 0.0F;
  std::string message;
};
struct TaskData {
  nlohmann::ordered_json data;
};
struct TaskSucceeded {
  std::string message;
};
struct TaskFailed {
  std::string message;
};
struct TaskCancelled {};

using TaskEvent =
    std::variant<TaskStarted, TaskProgress, TaskData, TaskSucceeded, TaskFailed, TaskCancelled>;

// {"type": "Started" | "Progress" | "Data" | "Success" | "Error" | "Cancelled",
//  "payload": {...}}; Cancelled has no payload member, and a progress that is
// not a finite number is written as null.
nlohmann::ordered_json task_event_json(const TaskEvent& event);

// The per-call channel to the interface. It receives each event's compact JSON
// text; a failed delivery is ignored.
using TaskEventChannel = std::function<Status(std::string json_text)>;

// Handed to the work so it can report progress and data to the starter.
class TaskReporter {
 public:
  explicit TaskReporter(std::optional<TaskEventChannel> channel = std::nullopt)
      : channel_(std::move(channel)) {}

  void progress(float value, std::string message) const;
  void data(nlohmann::ordered_json value) const;
  void send(const TaskEvent& event) const;

 private:
  std::optional<TaskEventChannel> channel_;
};

// The work of a task: success, or an error text. An error while the token is
// cancelled counts as the task being cancelled.
using TaskWork = std::function<Status(const runtime::CancellationToken&, const TaskReporter&)>;

// The tasks started and not yet finished or cancelled, by task id.
struct TaskRecord {
  std::string name;
  runtime::CancellationToken token;
};
struct TaskTable {
  std::mutex mutex;
  std::map<std::string, TaskRecord> tasks;  // ids are time-ordered: start order
};

// The body of one background task: wait for a permit, run the work, report the
// outcome, leave the table, give the permit back. A task cancelled while it
// waits for its permit never runs its work and is reported as cancelled.
void run_background_task(const TaskWork& work, const std::string& name, const std::string& task_id,
                         runtime::Semaphore& permits, const runtime::CancellationToken& token,
                         TaskTable& table, const std::optional<TaskEventChannel>& events,
                         const LogWriter& log);

class TaskManager {
 public:
  explicit TaskManager(std::size_t limit = kDefaultTaskLimit, LogWriter log = process_log_writer());
  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;
  // Cancels what is still running and waits for it.
  ~TaskManager();

  // Starts the task and returns its id. With a channel, the Started event is
  // sent before the task begins.
  std::string start_task(std::string name, TaskWork work,
                         std::optional<TaskEventChannel> events = std::nullopt);

  // Empties the table at once and cancels every task in it (logged, in start
  // order); does not wait for the tasks to end.
  void cancel_all_tasks();

  // Tasks in the table: started and neither finished nor cancelled.
  [[nodiscard]] std::size_t task_count() const;
  // Task threads that have not ended yet, cancelled ones included.
  [[nodiscard]] std::size_t running_threads() const;
  [[nodiscard]] std::size_t available_permits() const { return permits_->available(); }

  // Waits until every task thread has ended, at most `limit`. True when idle.
  bool wait_until_idle(std::chrono::steady_clock::duration limit);

 private:
  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
    runtime::CancellationToken token;
  };
  void reap_finished();

  LogWriter log_;
  std::shared_ptr<runtime::Semaphore> permits_;
  std::shared_ptr<TaskTable> table_;

  mutable std::mutex workers_mutex_;
  std::condition_variable workers_changed_;
  std::vector<Worker> workers_;
};

void cancel_all_tasks(TaskManager& manager);

}  // namespace vp::workflow
