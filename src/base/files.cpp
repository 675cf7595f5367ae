#include "base/files.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vp {

namespace fs = std::filesystem;

namespace {

// A name beside the target that no one else uses: a dot (hidden on Linux), the
// target's name cut short enough to stay under the file-name limit, random digits.
fs::path temp_path_for(const fs::path& dir, const fs::path& name) {
  const std::string base = path_to_utf8(name);
  const std::string_view kept = utf8_truncate_bytes(base, 200);
  const std::string random = new_uuid_v4().to_simple_string().substr(0, 16);
  return dir / path_from_utf8(fmt::format(".{}.{}.tmp", kept, random));
}

}  // namespace

#ifdef _WIN32

Status write_file_atomic(const fs::path& target_in, std::string_view bytes) {
  std::error_code ec;
  fs::path target = target_in;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path real = fs::weakly_canonical(target, ec);
    if (!ec) target = real;
  }
  if (!target.has_filename()) return fail(os_error_text(ERROR_DIRECTORY));
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::path temp;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temp = temp_path_for(dir, target.filename());
    handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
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
  if (!FlushFileBuffers(handle)) return give_up(last_os_error_text());
  CloseHandle(handle);
  if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    std::string text = last_os_error_text();
    DeleteFileW(temp.c_str());
    return fail(std::move(text));
  }
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_os_error_text());
  std::string out;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      std::string text = last_os_error_text();
      CloseHandle(handle);
      return fail(std::move(text));
    }
    if (got == 0) break;
    out.append(buffer, got);
  }
  CloseHandle(handle);
  return out;
}

#else

Status write_file_atomic(const fs::path& target_in, std::string_view bytes) {
  std::error_code ec;
  fs::path target = target_in;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path real = fs::weakly_canonical(target, ec);
    if (!ec) target = real;
  }
  if (!target.has_filename() || target.filename() == "." || target.filename() == "..") {
    return fail(os_error_text(EISDIR));
  }
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return fail(os_error_text(EISDIR));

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
  if (exists) {
    // Keep the permissions of the file being replaced; failing to is not worth
    // losing the write over.
    (void)::fchmod(fd, existing.st_mode & 07777);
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
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    (void)::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error_text());
  std::string out;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    out.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return fail(os_error_text(code));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

#endif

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
    std::vector<WalkEntry> entries;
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
      entries.push_back(std::move(e));
    }
    if (ec) {
      if (auto s = skip_or_stop(ec); !s) return s;
    }
    std::sort(entries.begin(), entries.end(), [](const WalkEntry& a, const WalkEntry& b) {
      return a.path.filename().native() < b.path.filename().native();
    });
    for (auto& e : entries) {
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

}  // namespace vp
