#pragma once
// The two guards of project folders inside the windowed application: the
// manager of the one project lock the application holds, and the registry of
// in-process per-path mutexes that project creation takes.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/poisoned_lock.hpp"
#include "base/result.hpp"
#include "project/project_lock.hpp"

namespace vp::logging {
class LogManager;
}

namespace vp::project {

class ProjectLockManager {
 public:
  // Entries of the shutdown go to `log`, or to the process-wide log manager
  // when none is given (and nowhere when that does not exist yet).
  explicit ProjectLockManager(std::shared_ptr<logging::LogManager> log = nullptr);

  ProjectLockManager(const ProjectLockManager&) = delete;
  ProjectLockManager& operator=(const ProjectLockManager&) = delete;

  // Locks the project folder `path` (a leading "file://" is dropped). Only a
  // folder that holds "project.json.vpen" is locked; anything else is refused
  // before a file is touched. Locking the folder already held changes nothing;
  // locking another one gives the held lock up first and fails if the new one
  // cannot be taken, so no folder is ever reported locked while unprotected.
  Status lock_project_folder(std::string_view path);

  // Gives the held lock up and deletes its ".lock" file; nothing held is fine.
  Status unlock_project_folder();

  // The shutdown of the lock manager: releases the held lock, logging the
  // start and the end of the shutdown.
  Status release_all_project_locks();

  // The ".lock" file held now, if any.
  std::optional<std::filesystem::path> held_lock_file() const;

  // Succeeds when the lock held is the one of the project folder `path` (a
  // leading "file://" is dropped), so that the project may be written. Else
  // fails with the text the last attempt to lock that folder failed with, or
  // "The project is not locked by this program: <path>" when none was made.
  Status check_writable(std::string_view path) const;

 private:
  void log_status(std::string_view message) const;
  void remember_failure(const std::filesystem::path& folder, const std::string& error);

  mutable PoisonMutex<std::optional<ProjectLock>> held_;
  mutable std::mutex failure_mutex_;
  std::optional<std::pair<std::filesystem::path, std::string>> last_failure_;
  std::shared_ptr<logging::LogManager> log_;
};

// One mutex per folder path text, created on first request and kept for the
// life of the process. Paths are keys exactly as given: "a/b", "a\\b" and
// "A/b" name three different mutexes.
class AppIoLocks {
 public:
  std::shared_ptr<std::mutex> lock_project_io(std::string_view path);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<std::mutex>> by_path_;
};

}  // namespace vp::project
