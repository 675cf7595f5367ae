#include "base/set_aside.hpp"

#include <system_error>

#include <fmt/format.h>

#include "base/os_error.hpp"
#include "base/paths.hpp"

namespace vp {

namespace fs = std::filesystem;

Result<fs::path> set_damaged_file_aside(const fs::path& file, SysTime now) {
  const std::string base =
      fmt::format("{}.bad-{}", path_to_utf8(file.filename()), format_backup_stamp(to_utc(now)));
  std::error_code ec;
  for (int n = 1;; ++n) {
    const fs::path aside =
        file.parent_path() / path_from_utf8(n == 1 ? base : fmt::format("{}-{}", base, n));
    // One instance owns the application data, so nothing takes the name between
    // the test and the rename.
    if (fs::exists(fs::symlink_status(aside, ec))) continue;
    fs::rename(file, aside, ec);
    if (ec) return fail(os_error_text(ec));
    return aside;
  }
}

}  // namespace vp
