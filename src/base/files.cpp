#include "base/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>

#include <fmt/format.h>

#include "base/file_sync.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vp {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTempRandomDigits = 16;
constexpr std::string_view kTempSuffix = ".tmp";

// A name beside the target that no one else uses: a dot (hidden on Linux), the
// target's name cut short enough to stay under the file-name limit, random digits.
fs::path temp_path_for(const fs::path& dir, const fs::path& name) {
  const std::string base = path_to_utf8(name);
  const std::string_view kept = utf8_truncate_bytes(base, 200);
  const std::string random = new_uuid_v4().to_simple_string().substr(0, kTempRandomDigits);
  return dir / path_from_utf8(fmt::format(".{}.{}{}", kept, random, kTempSuffix));
}

std::string not_regular_text(const fs::path& shown) {
  return quoted_path(shown) + " is not a regular file";
}

std::string too_large_text(const fs::path& shown, std::uint64_t limit) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  const std::string bound =
      limit % kMiB == 0 ? fmt::format("{} MiB", limit / kMiB) : fmt::format("{} bytes", limit);
  return fmt::format("{} is too large to read (more than {})", quoted_path(shown), bound);
}

}  // namespace

fs::path temporary_path_beside(const fs::path& target) {
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  return temp_path_for(dir, target.filename());
}

bool is_temporary_name(const fs::path& name) {
  const std::string text = path_to_utf8(name.filename());
  // ".", at least one character of the target's name, ".", the digits, ".tmp".
  const std::size_t tail = 1 + kTempRandomDigits + kTempSuffix.size();
  if (text.size() < 2 + tail || text.front() != '.' || !text.ends_with(kTempSuffix)) return false;
  const std::string_view digits(text.data() + text.size() - kTempSuffix.size() - kTempRandomDigits,
                                kTempRandomDigits);
  if (text[text.size() - tail] != '.') return false;
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

#ifdef _WIN32

namespace {

Status write_atomic(const fs::path& target_in, std::string_view bytes, bool follow_link,
                    bool /*sync_folder: MOVEFILE_WRITE_THROUGH makes the move durable*/ = true,
                    const std::function<void()>& meanwhile = {}) {
  std::error_code ec;
  fs::path target = target_in;
  if (follow_link && fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path real = fs::weakly_canonical(target, ec);
    if (!ec) target = real;
  }
  if (!target.has_filename()) return fail(os_error_text(ERROR_DIRECTORY));
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::path temp;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temp = temp_path_for(dir, target.filename());
    handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      return fail(last_os_error_text());
    }
  }
  if (handle == INVALID_HANDLE_VALUE) return fail(last_os_error_text());
  const auto give_up = [&](std::string text) {
    CloseHandle(handle);
    DeleteFileW(temp.c_str());
    return fail(std::move(text));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr)) {
      return give_up(last_os_error_text());
    }
    done += written;
  }
  if (meanwhile) meanwhile();
  if (!FlushFileBuffers(handle)) return give_up(last_os_error_text());
  CloseHandle(handle);
  // Moving over a link replaces the link itself.
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    std::string text = last_os_error_text();
    DeleteFileW(temp.c_str());
    return fail(std::move(text));
  }
  return {};
}

// Opens a file on disk for reading; pipes, consoles and other devices are
// refused, and so is a link in the last place unless `follow_link`.
Result<HANDLE> open_regular(const fs::path& path, const fs::path& shown, bool follow_link) {
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_os_error_text());
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(handle);
    return fail(not_regular_text(shown));
  }
  return handle;
}

std::uint64_t file_size(HANDLE handle) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

Result<std::string> read_regular(const fs::path& path, const fs::path& shown, bool follow_link,
                                 std::uint64_t limit) {
  auto handle = open_regular(path, shown, follow_link);
  if (!handle) return fail(std::move(handle.error()));
  if (file_size(*handle) > limit) {
    CloseHandle(*handle);
    return fail(too_large_text(shown, limit));
  }
  std::string out;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(*handle, buffer, sizeof buffer, &got, nullptr)) {
      std::string text = last_os_error_text();
      CloseHandle(*handle);
      return fail(std::move(text));
    }
    if (got == 0) break;
    out.append(buffer, got);
    if (out.size() > limit) {
      CloseHandle(*handle);
      return fail(too_large_text(shown, limit));
    }
  }
  CloseHandle(*handle);
  return out;
}

}  // namespace

namespace {

// Whether a regular file (no link followed in the last place) holds exactly
// `expected`, read a block at a time: a longer file is an answer (no), not a
// refusal, as on POSIX.
Result<bool> regular_holds(const fs::path& path, const fs::path& shown, std::string_view expected) {
  auto handle = open_regular(path, shown, false);
  if (!handle) return fail(std::move(handle.error()));
  const auto done = [&](Result<bool> answer) {
    CloseHandle(*handle);
    return answer;
  };
  if (file_size(*handle) != expected.size()) return done(false);
  char buffer[65536];
  std::size_t seen = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(*handle, buffer, sizeof buffer, &got, nullptr)) {
      return done(fail(last_os_error_text()));
    }
    if (got == 0) break;
    if (got > expected.size() - seen) return done(false);
    if (std::memcmp(buffer, expected.data() + seen, got) != 0) return done(false);
    seen += got;
  }
  return done(seen == expected.size());
}

}  // namespace

Result<FilePart> read_file_part(const fs::path& path, std::uint64_t offset, std::size_t length) {
  auto handle = open_regular(path, path, true);
  if (!handle) return fail(std::move(handle.error()));
  FilePart part;
  part.size = file_size(*handle);
  if (offset < part.size) {
    part.bytes.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(length, part.size - offset)));
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    std::size_t done = 0;
    if (SetFilePointerEx(*handle, at, nullptr, FILE_BEGIN)) {
      while (done < part.bytes.size()) {
        DWORD got = 0;
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(part.bytes.size() - done, 1u << 30));
        if (!ReadFile(*handle, part.bytes.data() + done, chunk, &got, nullptr)) {
          std::string text = last_os_error_text();
          CloseHandle(*handle);
          return fail(std::move(text));
        }
        if (got == 0) break;
        done += got;
      }
    }
    part.bytes.resize(done);
  }
  CloseHandle(*handle);
  return part;
}

Status copy_file_exclusive(const fs::path& from, const fs::path& to) {
  auto handle = open_regular(from, from, false);
  if (!handle) return fail(std::move(handle.error()));
  CloseHandle(*handle);
  if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) return fail(last_os_error_text());
  return {};
}

#else

namespace {

Status write_atomic(const fs::path& target_in, std::string_view bytes, bool follow_link,
                    bool sync_folder = true, const std::function<void()>& meanwhile = {}) {
  std::error_code ec;
  fs::path target = target_in;
  if (follow_link && fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path real = fs::weakly_canonical(target, ec);
    if (!ec) target = real;
  }
  if (!target.has_filename() || target.filename() == "." || target.filename() == "..") {
    return fail(os_error_text(EISDIR));
  }
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");

  // Without following, a link found at the target is replaced by the rename
  // and gives no permissions to keep.
  struct stat existing {};
  const bool exists =
      (follow_link ? ::stat(target.c_str(), &existing) : ::lstat(target.c_str(), &existing)) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return fail(os_error_text(EISDIR));
  const bool keep_mode = exists && S_ISREG(existing.st_mode);

  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = temp_path_for(dir, target.filename());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(last_os_error_text());
  }
  if (fd < 0) return fail(last_os_error_text());

  const auto give_up = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(os_error_text(code));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return give_up(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (keep_mode) {
    // Keep the permissions of the file being replaced; failing to is not worth
    // losing the write over.
    (void)::fchmod(fd, existing.st_mode & 07777);
  }
  if (meanwhile) {
#ifdef __linux__
    // The disk starts on the bytes now, so the caller's work overlaps it;
    // fsync below still waits for all of it. Only a hint: a failure here
    // shows again in fsync.
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    meanwhile();
  }
  if (::fsync(fd) != 0) return give_up(errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return fail(os_error_text(code));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return fail(os_error_text(code));
  }
  // Make the rename itself durable. Some file systems cannot sync a folder; the
  // data is in place by now, so that is not reported.
  if (sync_folder) (void)::vp::sync_folder(dir);
  return {};
}

// Opens a regular file for reading. What is not one is refused before it is
// opened (opening a pipe waits for a writer, opening some devices acts on
// them) and again after, in case it was swapped meanwhile; the open itself
// never waits. Without `follow_link` a link in the last place is refused too.
Result<int> open_regular(const fs::path& path, const fs::path& shown, bool follow_link,
                         struct stat& info) {
  struct stat before {};
  if ((follow_link ? ::stat(path.c_str(), &before) : ::lstat(path.c_str(), &before)) != 0) {
    return fail(last_os_error_text());
  }
  if (S_ISDIR(before.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(before.st_mode)) return fail(not_regular_text(shown));
  const int fd = ::open(
      path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow_link ? 0 : O_NOFOLLOW));
  if (fd < 0) return fail(errno == ELOOP ? not_regular_text(shown) : last_os_error_text());
  if (::fstat(fd, &info) != 0) {
    const int code = errno;
    ::close(fd);
    return fail(os_error_text(code));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(info.st_mode) ? os_error_text(EISDIR) : not_regular_text(shown));
  }
  return fd;
}

Result<std::string> read_regular(const fs::path& path, const fs::path& shown, bool follow_link,
                                 std::uint64_t limit) {
  struct stat info {};
  auto fd = open_regular(path, shown, follow_link, info);
  if (!fd) return fail(std::move(fd.error()));
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > limit) {
    ::close(*fd);
    return fail(too_large_text(shown, limit));
  }
  // Read straight into the result, without first filling it with zeros (for
  // a chapter, that fill costs as much as the read); a file may keep growing
  // while it is read.
  std::string out;
  std::size_t used = 0;
  int code = 0;
  bool at_end = false;
  std::size_t room = static_cast<std::size_t>(size) + 1;
  while (!at_end && code == 0 && used <= limit) {
    out.resize_and_overwrite(room, [&](char* data, std::size_t n) {
      while (used < n && used <= limit) {
        const ssize_t got = ::read(*fd, data + used, n - used);
        if (got < 0) {
          if (errno == EINTR) continue;
          code = errno;
          break;
        }
        if (got == 0) {
          at_end = true;
          break;
        }
        used += static_cast<std::size_t>(got);
      }
      return used;  // only bytes the reads wrote are kept
    });
    room = used + std::max<std::size_t>(used, 65536);
  }
  ::close(*fd);
  if (code != 0) return fail(os_error_text(code));
  if (used > limit) return fail(too_large_text(shown, limit));
  return out;
}

}  // namespace

namespace {

// Whether a regular file (no link followed in the last place) holds exactly
// `expected`, read a block at a time: the answer needs no copy of the file,
// whose fresh pages would cost a large one more than the reading does.
Result<bool> regular_holds(const fs::path& path, const fs::path& shown, std::string_view expected) {
  struct stat info {};
  auto fd = open_regular(path, shown, false, info);
  if (!fd) return fail(std::move(fd.error()));
  const auto done = [&](Result<bool> answer) {
    ::close(*fd);
    return answer;
  };
  if (static_cast<std::uint64_t>(info.st_size) != expected.size()) return done(false);
  char buffer[65536];
  std::size_t seen = 0;
  for (;;) {
    const ssize_t got = ::read(*fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return done(fail(last_os_error_text()));
    }
    if (got == 0) break;
    const auto count = static_cast<std::size_t>(got);
    // Grown since it was measured: not what was expected.
    if (count > expected.size() - seen) return done(false);
    if (std::memcmp(buffer, expected.data() + seen, count) != 0) return done(false);
    seen += count;
  }
  return done(seen == expected.size());
}

}  // namespace

Result<FilePart> read_file_part(const fs::path& path, std::uint64_t offset, std::size_t length) {
  struct stat info {};
  auto fd = open_regular(path, path, true, info);
  if (!fd) return fail(std::move(fd.error()));
  FilePart part;
  part.size = static_cast<std::uint64_t>(info.st_size);
  if (offset < part.size) {
    part.bytes.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(length, part.size - offset)));
    std::size_t done = 0;
    while (done < part.bytes.size()) {
      const ssize_t n = ::pread(*fd, part.bytes.data() + done, part.bytes.size() - done,
                                static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        const int code = errno;
        ::close(*fd);
        return fail(os_error_text(code));
      }
      if (n == 0) break;  // shortened meanwhile
      done += static_cast<std::size_t>(n);
    }
    part.bytes.resize(done);
  }
  ::close(*fd);
  return part;
}

Status copy_file_exclusive(const fs::path& from, const fs::path& to) {
  struct stat info {};
  auto in = open_regular(from, from, false, info);
  if (!in) return fail(std::move(in.error()));
  const int out =
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, info.st_mode & 0777);
  if (out < 0) {
    const int code = errno;
    ::close(*in);
    return fail(os_error_text(code));
  }
  const auto give_up = [&](int code) {
    ::close(*in);
    ::close(out);
    ::unlink(to.c_str());
    return fail(os_error_text(code));
  };
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(*in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return give_up(errno);
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return give_up(errno);
      }
      done += w;
    }
  }
  ::close(*in);
  if (::close(out) != 0) {
    const int code = errno;
    ::unlink(to.c_str());
    return fail(os_error_text(code));
  }
  return {};
}

#endif

Status write_file_atomic(const fs::path& target, std::string_view bytes) {
  return write_atomic(target, bytes, true);
}

Status write_file_atomic_folder_unsynced(const fs::path& target, std::string_view bytes) {
  return write_atomic(target, bytes, true, false);
}

Status sync_folder(const fs::path& folder) {
#ifdef _WIN32
  (void)folder;
  return {};
#else
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error_text());
  // EINVAL: a file system that cannot sync a folder, which is nothing to report.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  const int code = errno;
  ::close(fd);
  if (!synced) return fail(os_error_text(code));
  return {};
#endif
}

Result<std::string> read_file(const fs::path& path, std::uint64_t limit) {
  return read_regular(path, path, true, limit);
}

Result<std::string> read_file_no_follow(const fs::path& path, std::uint64_t limit) {
  return read_regular(path, path, false, limit);
}

Result<std::string> read_file_inside(const fs::path& root, const fs::path& file,
                                     std::uint64_t limit) {
  auto real = real_path_inside(root, file);
  if (!real) return fail(std::move(real.error()));
  // The real path holds no link, unless one was put there since; a link in the
  // last place is then refused rather than followed.
  return read_regular(*real, file, false, limit);
}

Result<bool> file_inside_holds(const fs::path& root, const fs::path& file,
                               std::string_view expected) {
  auto real = real_path_inside(root, file);
  if (!real) return fail(std::move(real.error()));
  return regular_holds(*real, file, expected);
}

Status write_file_inside(const fs::path& root, const fs::path& file, std::string_view bytes,
                         const std::function<void()>& meanwhile) {
  if (!file.has_filename() || file.filename() == "." || file.filename() == "..") {
    return write_atomic(file, bytes, false, true, meanwhile);
  }
  auto folder = real_path_inside(root, file.has_parent_path() ? file.parent_path() : fs::path("."));
  if (!folder) return fail(std::move(folder.error()));
  return write_atomic(*folder / file.filename(), bytes, false, true, meanwhile);
}

Status create_dirs(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(os_error_text(ec));
  return {};
}

namespace {

struct Walker {
  const WalkOptions& options;
  std::vector<WalkEntry>& out;

  // Returns an error text only under WalkErrors::Stop.
  Status walk(const fs::path& dir, const fs::path& relative, std::size_t depth) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return skip_or_stop(ec);
    // Each with its name, taken once: a folder of thousands of records is
    // sorted with many times as many comparisons.
    std::vector<std::pair<fs::path::string_type, WalkEntry>> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      WalkEntry e;
      e.path = it->path();
      e.relative = relative / it->path().filename();
      e.depth = depth;
      std::error_code sec;
      e.type = it->symlink_status(sec).type();
      if (sec) {
        if (auto s = skip_or_stop(sec); !s) return s;
        continue;
      }
      if (e.type == fs::file_type::symlink) {
        std::error_code tec;
        e.target_type = fs::status(e.path, tec).type();
        if (tec) e.target_type = fs::file_type::not_found;
      } else {
        e.target_type = e.type;
      }
      fs::path::string_type name = it->path().filename().native();
      entries.emplace_back(std::move(name), std::move(e));
    }
    if (ec) {
      if (auto s = skip_or_stop(ec); !s) return s;
    }
    std::ranges::sort(entries, {}, &std::pair<fs::path::string_type, WalkEntry>::first);
    for (auto& named : entries) {
      WalkEntry& e = named.second;
      const bool descend = options.recursive && e.type == fs::file_type::directory;
      const fs::path path = e.path;
      const fs::path rel = e.relative;
      out.push_back(std::move(e));
      if (descend) {
        if (auto s = walk(path, rel, depth + 1); !s) return s;
      }
    }
    return {};
  }

  Status skip_or_stop(const std::error_code& ec) {
    if (options.on_error == WalkErrors::Stop) return fail(os_error_text(ec));
    return {};
  }
};

// Whether `inner` is `outer` or lies below it, comparing whole components.
bool lies_within(const fs::path& outer, const fs::path& inner) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

}  // namespace

Result<std::vector<WalkEntry>> walk_dir(const fs::path& root, const WalkOptions& options) {
  std::error_code ec;
  fs::directory_iterator probe(root, ec);
  if (ec) return fail(os_error_text(ec));
  std::vector<WalkEntry> out;
  Walker walker{options, out};
  if (auto s = walker.walk(root, fs::path(), 0); !s) return fail(s.error());
  return out;
}

Status remove_file_inside(const fs::path& root, const fs::path& file) {
  auto folder = real_path_inside(root, file.has_parent_path() ? file.parent_path() : fs::path("."));
  if (!folder) return fail(std::move(folder.error()));
  std::error_code ec;
  fs::remove(*folder / file.filename(), ec);
  if (ec) return fail(os_error_text(ec));
  return {};
}

Result<std::vector<WalkEntry>> walk_dir_inside(const fs::path& root, const fs::path& folder,
                                               const WalkOptions& options) {
  if (auto real = real_path_inside(root, folder); !real) return fail(std::move(real.error()));
  return walk_dir(folder, options);
}

std::vector<fs::path> remove_leftover_temporary_files(const fs::path& folder) {
  std::vector<fs::path> removed;
  // Names first, in no order and with nothing kept: a long book's thousands
  // of files are all walked before its project opens, and a walk that sorts
  // and keeps every entry made the writer wait for it.
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    if (!is_temporary_name(path)) continue;
    std::error_code type_ec;
    // A link is never removed, nor what it leads to.
    if (it->symlink_status(type_ec).type() != fs::file_type::regular || type_ec) continue;
    std::error_code remove_ec;
    if (fs::remove(path, remove_ec) && !remove_ec) removed.push_back(path);
  }
  return removed;
}

Status copy_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const fs::path source = fs::canonical(from, ec);
  if (ec) return fail(os_error_text(ec));
  if (!fs::is_directory(source, ec)) return fail(os_error_text(ENOTDIR));
  const fs::path destination = fs::weakly_canonical(fs::absolute(to, ec), ec);
  if (!ec && lies_within(source, destination)) {
    return fail(fmt::format("cannot copy the folder {} into itself", path_to_utf8(from)));
  }

  auto entries = walk_dir(from, WalkOptions{.recursive = true, .on_error = WalkErrors::Skip});
  if (!entries) return fail(entries.error());
  if (auto s = create_dirs(to); !s) return s;
  for (const WalkEntry& e : *entries) {
    const fs::path target = to / e.relative;
    if (e.type == fs::file_type::directory) {
      if (auto s = create_dirs(target); !s) return s;
    } else if (e.target_type == fs::file_type::regular) {
      std::error_code cec;
      fs::copy_file(e.path, target, fs::copy_options::overwrite_existing, cec);
      if (cec) return fail(os_error_text(cec));
    }
  }
  return {};
}

#ifdef _WIN32

Status remove_tree_no_follow(const fs::path& path) {
  // remove_all removes a link or junction itself and does not descend into it.
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return fail(os_error_text(ec));
  return {};
}

#else

namespace {

// Empties the open folder `fd` (taken over and closed). Each subfolder is
// opened relative to its parent with O_NOFOLLOW, so a link swapped in on the
// way is never entered. Records the first failure and goes on.
void remove_entries_at(int fd, int& first_error) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    if (first_error == 0) first_error = errno;
    ::close(fd);
    return;
  }
  const int dfd = ::dirfd(dir);
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0 && first_error == 0) first_error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (::unlinkat(dfd, entry->d_name, 0) == 0) continue;
    if (errno != EISDIR && errno != EPERM) {
      if (first_error == 0) first_error = errno;
      continue;
    }
    const int child = ::openat(dfd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) {
      if (first_error == 0) first_error = errno;
      continue;
    }
    remove_entries_at(child, first_error);
    if (::unlinkat(dfd, entry->d_name, AT_REMOVEDIR) != 0 && first_error == 0) first_error = errno;
  }
  ::closedir(dir);
}

}  // namespace

Status remove_tree_no_follow(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return fail(last_os_error_text());
  }
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(last_os_error_text());
    return {};
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error_text());
  int first_error = 0;
  remove_entries_at(fd, first_error);
  if (first_error != 0) return fail(os_error_text(first_error));
  if (::rmdir(path.c_str()) != 0) return fail(last_os_error_text());
  return {};
}

#endif

}  // namespace vp
