/*
 * Keeps at most one project folder locked at a time, and separately hands out one in-process mutex
 * per path text. A lock request checks the folder first, then gives up a lock held elsewhere, then
 * calls acquire_project_lock; a failure is stored so that check_writable can explain it later. The
 * lock lives behind held_ and the stored failure behind failure_mutex_; lock_project_folder takes
 * failure_mutex_ while it has held_, so no code may take the two in the reverse order.
 */
#include "project/project_lock_manager.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "logging/log_code.hpp"
#include "logging/log_manager.hpp"
#include "project/project_layout.hpp"

namespace vp::project {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileScheme = "file://";

// The folder must exist and hold "project.json.vpen"; a ".lock" is never
// created, emptied or deleted anywhere else.
Status check_project_folder(const fs::path& folder) {
  std::error_code ec;
  fs::file_status st = fs::status(folder, ec);
  // A missing folder sets ec and gets the system's own text; ENOTDIR is for a path that exists as
  // something else.
  if (ec) return fail(kLockCreateFailed + os_error_text(ec));
  if (!fs::is_directory(st)) return fail(kLockCreateFailed + os_error_text(ENOTDIR));
  if (!holds_project_file(folder)) {
    return fail("Not a project folder (no " + std::string(kProjectFileName) +
                "): " + path_to_utf8(folder));
  }
  return {};
}

// Compares what the paths lead to, not their text, so "/p" and "/p/" match. A path that cannot be
// examined counts as different.
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  bool same = fs::equivalent(a, b, ec);
  return !ec && same;
}

}  // namespace

ProjectLockManager::ProjectLockManager(std::shared_ptr<logging::LogManager> log)
    : log_(std::move(log)) {}

Status ProjectLockManager::lock_project_folder(std::string_view path) {
  if (path.starts_with(kFileScheme)) path.remove_prefix(kFileScheme.size());
  fs::path folder = path_from_utf8(path);

  auto guard = held_.lock();
  if (!guard) return fail(guard.error());
  std::optional<ProjectLock>& held = **guard;

  // Checked before the held lock is given up, so a refused folder leaves that lock in place.
  if (auto ok = check_project_folder(folder); !ok) {
    remember_failure(folder, ok.error());
    return ok;
  }
  if (held && same_folder(held->path().parent_path(), folder)) return {};

  if (held) {
    // This leaves the optional filled with a lock that has no handle; only the reset makes
    // held_lock_file report nothing.
    std::move(*held).release_and_remove();
    held.reset();
  }
  auto lock = acquire_project_lock(folder);
  if (!lock) {
    remember_failure(folder, lock.error());
    return fail(lock.error());
  }
  held.emplace(std::move(*lock));
  return {};
}

void ProjectLockManager::remember_failure(const fs::path& folder, const std::string& error) {
  std::lock_guard lock(failure_mutex_);
  last_failure_.emplace(folder, error);
}

Status ProjectLockManager::check_writable(std::string_view path) const {
  if (path.starts_with(kFileScheme)) path.remove_prefix(kFileScheme.size());
  const fs::path folder = path_from_utf8(path);
  // Looked at before the stored failure, so an old refusal cannot block a folder locked since.
  if (auto held = held_lock_file(); held && same_folder(held->parent_path(), folder)) return {};
  {
    std::lock_guard lock(failure_mutex_);
    // The text comparison serves folders that do not exist, where same_folder is false: "/x/./p"
    // and "/x/p" both normalise to "/x/p".
    if (last_failure_ && (same_folder(last_failure_->first, folder) ||
                          last_failure_->first.lexically_normal() == folder.lexically_normal())) {
      return fail(last_failure_->second);
    }
  }
  return fail("The project is not locked by this program: " + path_to_utf8(folder));
}

Status ProjectLockManager::unlock_project_folder() {
  auto guard = held_.lock();
  if (!guard) return fail(guard.error());
  std::optional<ProjectLock>& held = **guard;
  if (held) {
    std::move(*held).release_and_remove();
    held.reset();
  }
  return {};
}

Status ProjectLockManager::release_all_project_locks() {
  log_status("ProjectLockManager: Releasing all project locks...");
  auto guard = held_.lock();
  if (!guard) return fail(guard.error());
  std::optional<ProjectLock>& held = **guard;
  if (held) {
    std::move(*held).release_and_remove();
    held.reset();
  }
  log_status("ProjectLockManager: Shutdown complete.");
  return {};
}

std::optional<fs::path> ProjectLockManager::held_lock_file() const {
  auto guard = held_.lock_ignoring_poison();
  if (!*guard) return std::nullopt;
  return (*guard)->path();
}

void ProjectLockManager::log_status(std::string_view message) const {
  logging::LogManager* log = log_ ? log_.get() : logging::global_log_manager_if_set();
  if (log == nullptr) return;
  constexpr auto code = logging::LogCode::AppSystemStatus;
  log->write_log(logging::LogLevel::Info, logging::LogOrigin::Core, logging::log_code_number(code),
                 logging::log_code_name(code), message);
}

std::shared_ptr<std::mutex> AppIoLocks::lock_project_io(std::string_view path) {
  // Held across find and emplace, so two threads asking for the same new path get the same mutex.
  // This call does not lock that mutex; the caller does.
  std::lock_guard lock(mutex_);
  auto it = by_path_.find(std::string(path));
  if (it == by_path_.end()) {
    it = by_path_.emplace(std::string(path), std::make_shared<std::mutex>()).first;
  }
  return it->second;
}

}  // namespace vp::project
