#pragma once
// Automatic export: when a hook runs ("on_save" after a node file was
// rewritten, "on_exit" when the project is being closed), every export plan of
// the project whose trigger names the hook is exported straight from the
// project folder, without the broker. A plan may ask for a least interval
// between two automatic runs, measured against the export history.
//
// A plan's local folder comes from the project's own files, which may come
// from someone else; an automatic export writes outside the project only into
// a folder the user chose on this machine for this project (ExportFolderApprovals),
// and otherwise into the project's "exports" folder, saying why in the log.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.hpp"
#include "interchange/export/export_history.hpp"
#include "interchange/export/export_runner.hpp"

namespace vp::interchange {

// The folders outside a project that its exports may write into, chosen by the
// user on this machine. Kept in one JSON file of the application-data folder,
// {"<project folder>": ["<folder>", …]}, keyed by the project's folder, which
// the project's content cannot choose.
class ExportFolderApprovals {
 public:
  explicit ExportFolderApprovals(std::filesystem::path file) : file_(std::move(file)) {}

  [[nodiscard]] bool is_approved(const std::string& project_root, const std::string& folder) const;
  Status approve(const std::string& project_root, const std::string& folder);

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
};

// "export_folders.json"
inline constexpr std::string_view kExportFoldersFile = "export_folders.json";

// The id the export history files a project's exports under: the "id" text of
// its project.json.vpen when that file has a text "version", else the folder
// path as given. Manual and automatic runs use the same.
std::string export_history_project_id(const std::string& project_root);

// Whether a plan's least interval holds it back: the elapsed whole minutes
// (truncated toward zero) when they are fewer than `interval_min`, none when
// the plan may run. No interval, 0, no history or a success time of 0 or less
// never hold a plan back.
std::optional<std::int64_t> interval_holds_back(std::optional<std::uint32_t> interval_min,
                                                std::optional<std::int64_t> last_success_ms,
                                                std::int64_t start_ms);

struct AutoExportJob {
  std::string hook;
  std::string project_root;
  std::optional<std::string> active_bind_id;
  std::shared_ptr<ExportHistory> history;            // none: no interval, no rows
  std::shared_ptr<ExportFolderApprovals> approvals;  // none: nothing outside the project
  ExportLog log = core_export_log();
  std::function<std::int64_t()> clock;  // wall-clock milliseconds; unix time when empty
};

// One task's work, on the caller's thread; every outcome is logged under
// "trigger_exports[<hook>]: ". A stop request keeps the plans not yet begun
// from running; the plan under way is finished, its file written whole.
void trigger_exports(const AutoExportJob& job, const std::stop_token& stop = {});

// Runs the automatic-export tasks on threads it owns, so that the exports of
// "on_exit" are written before the process ends and no task outlives the
// state it uses: the exit waits for them (finish), and whatever still runs
// then is stopped before its next plan and joined.
class AutoExportTasks {
 public:
  AutoExportTasks() = default;
  AutoExportTasks(const AutoExportTasks&) = delete;
  AutoExportTasks& operator=(const AutoExportTasks&) = delete;
  ~AutoExportTasks();  // finish(0)

  // After finish, a job is logged as not run instead.
  void start(AutoExportJob job);

  // Waits until no task runs or `limit` passed; true when none runs.
  bool wait_idle(std::chrono::milliseconds limit);

  // Waits up to `limit` for the running tasks, asks those still running to
  // stop and joins every thread; no task starts afterwards. True when every
  // task had ended within the limit.
  bool finish(std::chrono::milliseconds limit);

  [[nodiscard]] std::size_t running() const;

 private:
  struct Task {
    bool done = false;  // guarded by mutex_
    std::jthread thread;
  };
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
  bool closed_ = false;
  std::list<Task> tasks_;  // a node stays put while its thread runs
};

}  // namespace vp::interchange
