#pragma once
// The ".lock" file of a project folder. Whether a project is in use is decided
// only by the operating-system lock that an open handle carries, never by the
// file's existence: a ".lock" left behind by an ended process blocks nobody.
// The lock belongs to the handle, not to the process, so a second handle is
// refused even inside the same process.

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace vp::project {

inline constexpr const char* kLockFileName = ".lock";

inline constexpr const char* kLockCreateFailed = "Failed to create lock file: ";
inline constexpr const char* kLockBusy =
    "Failed to acquire lock (Project is likely open in another instance): ";

class ProjectLock {
 public:
#ifdef _WIN32
  using NativeHandle = void*;
#else
  using NativeHandle = int;
#endif

  ProjectLock(ProjectLock&& other) noexcept;
  ProjectLock& operator=(ProjectLock&& other) noexcept;
  ProjectLock(const ProjectLock&) = delete;
  ProjectLock& operator=(const ProjectLock&) = delete;
  // Unlocks and closes the handle; the file stays on disk.
  ~ProjectLock();

  const std::filesystem::path& path() const { return path_; }

  // Gives the lock up and deletes the ".lock" file (the interface's unlock and
  // the lock manager's shutdown). Failures to unlock or delete are ignored.
  void release_and_remove() &&;

 private:
  friend Result<ProjectLock> acquire_project_lock(const std::filesystem::path& project_dir);
  ProjectLock(std::filesystem::path path, NativeHandle handle);
  void close_handle() noexcept;

  std::filesystem::path path_;
  NativeHandle handle_;
};

// Opens (creating when missing) `<project_dir>/.lock` and takes an exclusive,
// non-waiting lock over the whole file; the file is emptied only once the lock
// is held, so a refused attempt never touches it. A ".lock" that is a link, a
// folder, a pipe or any other non-regular file is refused without being
// followed or opened for reading; a regular file that shares its content with
// another name (a hard link) is locked but not emptied.
Result<ProjectLock> acquire_project_lock(const std::filesystem::path& project_dir);

}  // namespace vp::project
