/*
 * Works out the folders from environment variables, the password database or the Windows
 * known-folder calls, and returns an error text when none can be found. Data, log and application
 * temporary paths are built on the base lookups, so an error there is passed on. Most functions
 * only compose a path; the POSIX user_temp_dir also creates its fallback folder and checks who
 * owns it and who may enter it.
 */
#include "platform/known_folders.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include "base/os_error.hpp"
#include "base/paths.hpp"

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>
#endif

namespace vp::platform {

namespace fs = std::filesystem;

namespace {

// Converted from UTF-8 once, at first use, and then shared.
const fs::path& identifier() {
  static const fs::path id = path_from_utf8(kAppIdentifier);
  return id;
}

#ifdef _WIN32

Result<fs::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  if (FAILED(hr)) {
    // The shell allocates the string, so it is released with CoTaskMemFree on both the failing and
    // the succeeding way out.
    if (raw != nullptr) CoTaskMemFree(raw);
    return fail(os_error_text(static_cast<int>(HRESULT_CODE(hr))));
  }
  fs::path path(raw);
  CoTaskMemFree(raw);
  return path;
}

#else

// An environment variable that holds an absolute path; anything else counts as
// unset, as the XDG rules say.
std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

#endif

}  // namespace

#ifdef _WIN32

Result<fs::path> home_dir() { return known_folder(FOLDERID_Profile); }

Result<fs::path> app_data_dir() {
  auto base = known_folder(FOLDERID_RoamingAppData);
  if (!base) return base;
  return *base / identifier();
}

Result<fs::path> app_log_dir() {
  auto base = known_folder(FOLDERID_LocalAppData);
  if (!base) return base;
  return *base / identifier() / "logs";
}

Result<fs::path> temp_dir() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  // Zero means failure; a count above MAX_PATH is the size needed, not a length written, so the
  // buffer must not be read then.
  if (n == 0 || n > MAX_PATH) return fail(last_os_error_text());
  return fs::path(std::wstring(buffer, n));
}

#else

Result<fs::path> home_dir() {
  if (auto home = absolute_env("HOME")) return *home;
  // No usable $HOME (a service or a stripped environment): ask the password
  // database.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no fixed limit, hence a size of our own.
  if (size <= 0) size = 16384;
  std::string buffer(static_cast<std::size_t>(size), '\0');
  passwd entry{};
  passwd* found = nullptr;
  const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  // A user without an entry gives rc 0 and a null found, so both are tested. pw_dir points into
  // buffer, and the returned path copies it before buffer goes away.
  if (rc == 0 && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return fs::path(found->pw_dir);
  }
  if (rc != 0) return fail("cannot find the home folder: " + os_error_text(rc));
  return fail("cannot find the home folder: HOME is not set and the user has no home folder");
}

Result<fs::path> app_data_dir() {
  if (auto data_home = absolute_env("XDG_DATA_HOME")) return *data_home / identifier();
  auto home = home_dir();
  if (!home) return fail(home.error());
  return *home / ".local" / "share" / identifier();
}

Result<fs::path> app_log_dir() {
  auto data = app_data_dir();
  if (!data) return data;
  return *data / "logs";
}

Result<fs::path> temp_dir() {
  if (auto tmp = absolute_env("TMPDIR")) return *tmp;
  return fs::path("/tmp");
}

namespace {

// A real folder (not a link) of this user that group and others cannot enter.
bool is_private_folder(const struct stat& info) {
  // The mask 077 covers all group and other bits: 0700 & 077 is 0 and passes, while 0750 & 077 is
  // 050 and fails.
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

Result<fs::path> user_temp_dir() {
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) {
    struct stat info {};
    // lstat looks at a link itself, so a linked runtime folder fails the check and the fallback is
    // used instead.
    if (::lstat(runtime->c_str(), &info) == 0 && is_private_folder(info)) return *runtime;
  }
  auto tmp = temp_dir();
  if (!tmp) return tmp;
  const fs::path folder = *tmp / fmt::format("virako-pennwick-{}", ::getuid());
  const auto refuse = [&](std::string_view why) {
    return fail(fmt::format("The temporary folder {} {}", folder.string(), why));
  };
  // An existing entry is no error yet; the checks below decide whether it can be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return refuse(fmt::format("cannot be created: {}", last_os_error_text()));
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return refuse(fmt::format("cannot be read: {}", last_os_error_text()));
  }
  // Type and owner are settled before chmod, because chmod follows links and would change the
  // target.
  if (!S_ISDIR(info.st_mode)) return refuse("is not a folder");
  if (info.st_uid != ::getuid()) return refuse("belongs to another user");
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return refuse("is open to other users and cannot be closed to them");
  }
  return folder;
}

#endif

#ifdef _WIN32
Result<fs::path> user_temp_dir() { return temp_dir(); }
#endif

// Only the path is composed; the two inner folders are not created here.
Result<fs::path> app_temp_dir() {
  auto tmp = user_temp_dir();
  if (!tmp) return tmp;
  return *tmp / "virako" / "pennwick";
}

}  // namespace vp::platform
