#include "project/project_lock.hpp"

#include "base/os_error.hpp"
#include "base/paths.hpp"

#include <system_error>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace vp::project {

namespace {

#ifdef _WIN32

constexpr ProjectLock::NativeHandle kNoHandle = nullptr;

std::string last_os_error() { return vp::last_os_error_text(); }

bool lock_whole_file(HANDLE h) {
  OVERLAPPED ov{};
  return ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                      &ov) != 0;
}

void unlock_whole_file(HANDLE h) {
  OVERLAPPED ov{};
  if (::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &ov) != 0) {
    // The same handle may hold a second lock over the range; free it too. The
    // expected "not locked" failure is ignored like any other.
    OVERLAPPED again{};
    ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &again);
  }
}

// The handle was opened on the name itself (links are not followed); only a
// plain file on disk may serve as the lock file.
bool is_plain_disk_file(HANDLE h, const BY_HANDLE_FILE_INFORMATION& info) {
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
  return ::GetFileType(h) == FILE_TYPE_DISK && (info.dwFileAttributes & kNotPlain) == 0;
}

#else

constexpr ProjectLock::NativeHandle kNoHandle = -1;

std::string os_error(int err) { return vp::os_error_text(err); }

// An open-file-description lock belongs to the open handle, not to the process,
// and ends when the handle is closed; flock has the same ownership where OFD
// locks are unavailable.
int try_lock_whole_file(int fd) {
#ifdef F_OFD_SETLK
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end of the file, however long it grows
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  return errno;
#else
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  return errno;
#endif
}

void unlock_whole_file(int fd) {
#ifdef F_OFD_SETLK
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  ::fcntl(fd, F_OFD_SETLK, &fl);
#else
  ::flock(fd, LOCK_UN);
#endif
}

// True when the locked handle still names the file at `path` itself (not
// through a link). A holder that releases with removal deletes the file; a
// handle opened on the old file just before that would otherwise lock a file
// nobody else can see.
bool still_linked(int fd, const std::filesystem::path& path) {
  struct stat by_handle {};
  struct stat by_name {};
  if (::fstat(fd, &by_handle) != 0) return false;
  if (::lstat(path.c_str(), &by_name) != 0) return false;
  return by_handle.st_dev == by_name.st_dev && by_handle.st_ino == by_name.st_ino;
}

// What stands at `path` in place of a lock file, in words.
const char* kind_of_entry(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a special file";
}

std::string not_a_lock_file(const std::filesystem::path& path, mode_t mode) {
  return kLockCreateFailed + path_to_utf8(path) + " is " + kind_of_entry(mode) +
         ", not a regular file";
}

// The open that refused the name, explained by what the name is: a link, a
// folder or a pipe without reader give errno texts that say little.
std::string open_error(const std::filesystem::path& path, int err) {
  struct stat by_name {};
  if (::lstat(path.c_str(), &by_name) == 0 && !S_ISREG(by_name.st_mode)) {
    return not_a_lock_file(path, by_name.st_mode);
  }
  return kLockCreateFailed + os_error(err);
}

// True when the handle's file has no other name: a hard link to the project's
// metadata or to a file elsewhere is locked as it is but never emptied, since
// its content belongs to that other name.
bool sole_name(int fd) {
  struct stat by_handle {};
  return ::fstat(fd, &by_handle) == 0 && by_handle.st_nlink == 1;
}

#endif

}  // namespace

ProjectLock::ProjectLock(std::filesystem::path path, NativeHandle handle)
    : path_(std::move(path)), handle_(handle) {}

ProjectLock::ProjectLock(ProjectLock&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, kNoHandle)) {}

ProjectLock& ProjectLock::operator=(ProjectLock&& other) noexcept {
  if (this != &other) {
    close_handle();
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

ProjectLock::~ProjectLock() { close_handle(); }

void ProjectLock::close_handle() noexcept {
  if (handle_ == kNoHandle) return;
#ifdef _WIN32
  unlock_whole_file(static_cast<HANDLE>(handle_));
  ::CloseHandle(static_cast<HANDLE>(handle_));
#else
  unlock_whole_file(handle_);
  ::close(handle_);
#endif
  handle_ = kNoHandle;
}

void ProjectLock::release_and_remove() && {
  if (handle_ == kNoHandle) return;
  // The file is deleted while the lock is still held, so no other process can
  // lock the old file between our unlock and the deletion and then believe it
  // holds the project.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  close_handle();
}

Result<ProjectLock> acquire_project_lock(const std::filesystem::path& project_dir) {
  std::filesystem::path lock_path = project_dir / kLockFileName;
#ifdef _WIN32
  HANDLE h = ::CreateFileW(
      lock_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(kLockCreateFailed + last_os_error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(h, &info) == 0) {
    std::string text = last_os_error();
    ::CloseHandle(h);
    return fail(kLockCreateFailed + text);
  }
  if (!is_plain_disk_file(h, info)) {
    ::CloseHandle(h);
    return fail(kLockCreateFailed + path_to_utf8(lock_path) +
                " is a link or a special file, not a regular file");
  }
  if (!lock_whole_file(h)) {
    std::string text = last_os_error();
    ::CloseHandle(h);
    return fail(kLockBusy + text);
  }
  // Emptied only once held, so a refused attempt leaves the holder's file
  // alone, and only when no other name shares the file's content.
  if (info.nNumberOfLinks == 1) ::SetEndOfFile(h);
  return ProjectLock(std::move(lock_path), h);
#else
  // A few immediate retries cover the race with a holder that is deleting the
  // file at this very moment; acquisition still never waits.
  for (int attempt = 0;; ++attempt) {
    // A link is never followed, so nothing outside the folder is created,
    // locked or emptied; a pipe opens without waiting for a reader.
    int fd =
        ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return fail(open_error(lock_path, errno));
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
      const int err = errno;
      ::close(fd);
      return fail(kLockCreateFailed + os_error(err));
    }
    if (!S_ISREG(opened.st_mode)) {
      ::close(fd);
      return fail(not_a_lock_file(lock_path, opened.st_mode));
    }
    if (int err = try_lock_whole_file(fd); err != 0) {
      ::close(fd);
      return fail(kLockBusy + os_error(err));
    }
    if (!still_linked(fd, lock_path)) {
      ::close(fd);
      if (attempt < 3) continue;
      return fail(kLockBusy + os_error(EAGAIN));
    }
    if (sole_name(fd) && ::ftruncate(fd, 0) != 0) {
      int err = errno;
      ::close(fd);
      return fail(kLockCreateFailed + os_error(err));
    }
    return ProjectLock(std::move(lock_path), fd);
  }
#endif
}

}  // namespace vp::project
