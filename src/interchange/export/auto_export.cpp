/*
 * Runs the export plans a hook selects, remembers which outside folders the user approved, and
 * owns the threads the runs happen on. A started task reads the project's plans, filters them by
 * trigger, and takes them one by one through the stop check, the interval check, the choice of
 * bind and states, the folder check, the export and the history entry. A plan that is skipped or
 * fails is logged and the next one goes on. The task list, the running count and the closed flag
 * share one mutex, which a task takes only after its exports are over.
 */
#include "interchange/export/auto_export.hpp"

#include <fmt/format.h>

#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/json_parser.hpp"
#include "base/json_writer.hpp"
#include "base/paths.hpp"
#include "base/time.hpp"
#include "interchange/export/export_options.hpp"
#include "project/project_metadata.hpp"

namespace vp::interchange {

namespace fs = std::filesystem;
using logging::LogCode;
using logging::LogLevel;

namespace {

// The same folder however it was written: made absolute and lexically tidied,
// links resolved where the folder exists.
std::string folder_key(const std::string& folder) {
  // Errors are collected in ec instead of thrown: if a step fails, the path from the step before
  // is kept, so a key comes out even for a folder that does not exist.
  std::error_code ec;
  fs::path p = fs::absolute(path_from_utf8(folder), ec);
  if (ec) p = path_from_utf8(folder);
  fs::path canonical = fs::weakly_canonical(p, ec);
  if (!ec) p = canonical;
  // Trailing separators are cut because the normal form keeps one: "/p/out/" and "/p/out" must
  // give the same key. The size check leaves a lone "/" as it is.
  std::string key = path_to_utf8(p.lexically_normal());
  while (key.size() > 1 && (key.back() == '/' || key.back() == '\\')) key.pop_back();
  return key;
}

// A file that is absent, unreadable, malformed or not an object counts as holding no approvals, so
// the answer then is "not approved".
Json read_approvals(const fs::path& file) {
  auto bytes = read_file(file);
  if (!bytes) return Json::object();
  auto value = json::parse(*bytes);
  if (!value || !value->is_object()) return Json::object();
  return std::move(*value);
}

// Used for plans that name no states. The static is built once, and the language makes that first
// use safe from several task threads.
const std::vector<std::string>& default_states() {
  static const std::vector<std::string> states{"outline", "candidate", "wip", "ready"};
  return states;
}

}  // namespace

bool ExportFolderApprovals::is_approved(const std::string& project_root,
                                        const std::string& folder) const {
  std::lock_guard lock(mutex_);
  // The file is read again on each call, so an approval written through another instance counts
  // from the next plan on.
  const Json all = read_approvals(file_);
  const auto it = all.find(folder_key(project_root));
  if (it == all.end() || !it->is_array()) return false;
  const std::string wanted = folder_key(folder);
  for (const auto& f : *it) {
    if (f.is_string() && f.get<std::string>() == wanted) return true;
  }
  return false;
}

Status ExportFolderApprovals::approve(const std::string& project_root, const std::string& folder) {
  // Held over the read, the change and the write, so two approvals through this instance cannot
  // overwrite each other's entry.
  std::lock_guard lock(mutex_);
  Json all = read_approvals(file_);
  // operator[] adds a null entry for a project not yet listed; the next line turns that, or any
  // other value that is not a list, into an empty list.
  Json& list = all[folder_key(project_root)];
  if (!list.is_array()) list = Json::array();
  const std::string key = folder_key(folder);
  for (const auto& f : list) {
    if (f.is_string() && f.get<std::string>() == key) return {};
  }
  list.push_back(key);
  // The first approval may come before the folder of the file exists.
  if (auto made = create_dirs(file_.parent_path()); !made) return made;
  return write_file_atomic(file_, json::to_pretty(all));
}

std::string export_history_project_id(const std::string& project_root) {
  const fs::path root = path_from_utf8(project_root);
  // The fallback is the path exactly as passed, not a normalized key, so callers must spell the
  // folder the same way each time for the history to match.
  if (!project::read_project_version(root)) return project_root;
  auto bytes = read_file(root / "project.json.vpen");
  if (!bytes) return project_root;
  auto value = json::parse(*bytes);
  if (!value || !value->is_object()) return project_root;
  const auto it = value->find("id");
  if (it == value->end() || !it->is_string()) return project_root;
  return it->get<std::string>();
}

std::optional<std::int64_t> interval_holds_back(std::optional<std::uint32_t> interval_min,
                                                std::optional<std::int64_t> last_success_ms,
                                                std::int64_t start_ms) {
  if (!interval_min || *interval_min == 0) return std::nullopt;
  if (!last_success_ms || *last_success_ms <= 0) return std::nullopt;
  // Integer division drops the started minute: 299,999 ms gives 4, which is below 5 and holds the
  // plan back, while 300,000 ms gives 5 and lets it run. A success time three minutes ahead of the
  // start gives -3, which also holds back.
  const std::int64_t elapsed = (start_ms - *last_success_ms) / 60000;
  if (elapsed >= static_cast<std::int64_t>(*interval_min)) return std::nullopt;
  return elapsed;
}

void trigger_exports(const AutoExportJob& job, const std::stop_token& stop) {
  const std::string tag = fmt::format("trigger_exports[{}]: ", job.hook);
  auto log = [&](LogLevel level, std::string text) {
    // Everything but Info, warnings included, carries the AppIoError code.
    job.log(level, level == LogLevel::Info ? LogCode::AppInfo : LogCode::AppIoError, tag + text);
  };
  auto now = [&] { return job.clock ? job.clock() : std::max<std::int64_t>(unix_millis(), 0); };

  auto plans = read_convert_settings_file(path_from_utf8(job.project_root));
  if (!plans) {
    log(LogLevel::Error, fmt::format("Failed to load convert.json: {}", plans.error()));
    return;
  }
  std::vector<const ConvertCardConfig*> selected;
  for (const auto& plan : *plans) {
    // The match is exact, including case. The pointers refer into `plans`, which must stay
    // unchanged until the loop ends.
    if (plan.trigger && *plan.trigger == job.hook) selected.push_back(&plan);
  }
  // Leaves without a log line, so a hook that no plan names stays silent.
  if (selected.empty()) return;

  const std::string project_id = export_history_project_id(job.project_root);
  log(LogLevel::Info, fmt::format("Starting {} plan(s)", selected.size()));
  // Taken once, so every interval is measured from the start of the task, however long the earlier
  // plans took.
  const std::int64_t start = now();

  for (const ConvertCardConfig* plan : selected) {
    if (stop.stop_requested()) {
      log(LogLevel::Warn,
          fmt::format("Stopped before plan '{}': the program is closing", plan->name));
      return;
    }
    if (plan->autoExportIntervalMin && *plan->autoExportIntervalMin != 0 && job.history) {
      auto last = job.history->last_export_success_at(plan->id, project_id);
      // A failed history query is only logged, and the plan then runs as if it had no interval.
      if (!last) {
        log(LogLevel::Warn,
            fmt::format("Failed to query last export success time: {}", last.error()));
      } else if (auto elapsed = interval_holds_back(plan->autoExportIntervalMin, *last, start)) {
        log(LogLevel::Info,
            fmt::format("Plan '{}' skipped because interval limit ({} min) has not passed yet. "
                        "(Elapsed: {} min)",
                        plan->name, *plan->autoExportIntervalMin, *elapsed));
        continue;
      }
    }

    std::string bind_id;
    if (plan->targetBindId && !plan->targetBindId->empty()) {
      bind_id = *plan->targetBindId;
    } else if (job.active_bind_id) {
      bind_id = *job.active_bind_id;
    } else {
      log(LogLevel::Warn,
          fmt::format("Plan '{}' has no targetBindId and no active bind, skipping", plan->name));
      continue;
    }
    log(LogLevel::Info, fmt::format("Running plan '{}' (bind: {})", plan->name, bind_id));

    std::vector<std::string> states;
    if (plan->includeExportStates && !plan->includeExportStates->empty()) {
      // The set drops duplicates and sorts: wip, ready, wip becomes ready, wip.
      const std::set<std::string> unique(plan->includeExportStates->begin(),
                                         plan->includeExportStates->end());
      states.assign(unique.begin(), unique.end());
    } else {
      states = default_states();
    }

    ExportRun run{.project_root = job.project_root,
                  .format = plan->format,
                  .target = plan->target,
                  .bind_id = bind_id,
                  .include_export_states = std::move(states),
                  .default_name = plan->name,
                  .file_name = plan->options.fileName,
                  .encoding = plan->options.encoding,
                  .ruby_style = plan->options.rubyStyle,
                  .local_path = plan->options.localPath,
                  .line_ending = plan->options.lineEnding,
                  // The panel shows a plan without the key as writing the notes.
                  .aozora_notes = plan->format == "aozora"
                                      ? std::optional(plan->options.aozoraNotes.value_or(true))
                                      : std::nullopt};
    if (run.file_name && run.file_name->empty()) run.file_name.reset();
    // Without an approvals object every local plan that has a path is redirected. Target and path
    // are changed together, so the run becomes an ordinary project export.
    if (run.target == "local" && run.local_path &&
        !(job.approvals && job.approvals->is_approved(job.project_root, *run.local_path))) {
      log(LogLevel::Warn,
          fmt::format("Plan '{}' writes into the project's exports folder: the folder {} was not "
                      "chosen on this machine for this project",
                      plan->name, *run.local_path));
      run.target = "project";
      run.local_path.reset();
    }

    auto outcome = run_export_internal(run, job.log);
    if (!outcome) {
      log(LogLevel::Error, fmt::format("Plan '{}' failed: {}", plan->name, outcome.error()));
      continue;
    }
    log(LogLevel::Info,
        fmt::format("Plan '{}' succeeded: {}", plan->name, export_reply_text(*outcome)));
    // Only a success is recorded, so a failed run does not start a new interval. The time is read
    // after the export, and a failure to record it leaves the written file in place.
    if (job.history) {
      const ExportSuccess success{.plan_id = plan->id,
                                  .project_id = project_id,
                                  .trigger_type = job.hook,
                                  .success_at_ms = now()};
      if (auto recorded = job.history->record_export_success(success); !recorded) {
        log(LogLevel::Error,
            fmt::format("Failed to update export success history: {}", recorded.error()));
      }
    }
  }
  log(LogLevel::Info, "All exports completed");
}

// Zero is the wait before the stop request, not a bound on the destructor: the join still lasts
// until the plan under way is finished.
AutoExportTasks::~AutoExportTasks() { (void)finish(std::chrono::milliseconds(0)); }

void AutoExportTasks::start(AutoExportJob job) {
  std::lock_guard lock(mutex_);
  if (closed_) {
    job.log(LogLevel::Warn, LogCode::AppIoError,
            fmt::format("trigger_exports[{}]: not run: the program is closing", job.hook));
    return;
  }
  // Threads whose task ended are joined here, so that a long session of saves
  // keeps no more threads than exports run at once.
  std::erase_if(tasks_, [](const Task& task) { return task.done; });
  // The thread keeps a reference to this node. That works because a std::list node keeps its
  // address when others are added or erased, and when the whole list is moved in finish.
  Task& task = tasks_.emplace_back();
  // Copied first because the lambda takes the job by move, and the handler below still needs both
  // when no thread can be created.
  const ExportLog log = job.log;
  const std::string hook = job.hook;
  try {
    task.thread = std::jthread([this, &task, job = std::move(job)](const std::stop_token& stop) {
      // An exception leaving the thread function would end the process, so it becomes a log line
      // and the task still counts itself out below.
      try {
        trigger_exports(job, stop);
      } catch (const std::exception& e) {
        job.log(LogLevel::Error, LogCode::AppIoError,
                fmt::format("trigger_exports[{}]: {}", job.hook, e.what()));
      }
      std::lock_guard done_lock(mutex_);
      task.done = true;
      if (--running_ == 0) idle_.notify_all();
    });
  } catch (const std::system_error& e) {
    // Takes back the node just added; running_ has not been raised yet.
    tasks_.pop_back();
    log(LogLevel::Error, LogCode::AppIoError,
        fmt::format("trigger_exports[{}]: not run: no thread could be started: {}", hook,
                    e.what()));
    return;
  }
  // Raising the count after the thread began is fine: the thread needs mutex_ to lower it, and
  // this function holds mutex_ until it returns.
  ++running_;
}

bool AutoExportTasks::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The wait releases mutex_, and closed_ is untouched, so new tasks may start meanwhile and are
  // waited for as well.
  return idle_.wait_for(lock, limit, [&] { return running_ == 0; });
}

bool AutoExportTasks::finish(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Set before the wait, which releases mutex_: otherwise a job could slip in while the exit is
  // waiting.
  closed_ = true;
  const bool ended = idle_.wait_for(lock, limit, [&] { return running_ == 0; });
  // The list is taken out and the lock released before joining, since each ending task needs
  // mutex_ to mark itself done; joining under the lock would deadlock.
  std::list<Task> tasks = std::move(tasks_);
  lock.unlock();
  // All tasks are asked to stop before the first join, so they wind down side by side rather than
  // one after another.
  for (Task& task : tasks) task.thread.request_stop();
  for (Task& task : tasks) {
    if (task.thread.joinable()) task.thread.join();
  }
  return ended;
}

std::size_t AutoExportTasks::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

}  // namespace vp::interchange
