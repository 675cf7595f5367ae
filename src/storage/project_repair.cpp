#include "storage/project_repair.hpp"

#include <chrono>
#include <system_error>
#include <utility>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "base/files.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"
#include "project/folder_names.hpp"
#include "project/project_layout.hpp"
#include "project/project_lock.hpp"
#include "project/project_metadata.hpp"
#include "project/project_version.hpp"
#include "storage/data_check.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProjectFile = "project.json.vpen";

// Keeps the unreadable file and writes a fresh record in its place.
Status renew_project_file(const fs::path& project_dir) {
  const fs::path file = project_dir / kProjectFile;
  const auto now = std::chrono::system_clock::now();
  const fs::path kept = project_dir / fmt::format("{}.broken-{:%Y%m%d%H%M%S}", kProjectFile,
                                                  std::chrono::floor<std::chrono::seconds>(now));
  std::error_code ec;
  fs::copy_file(file, kept, fs::copy_options::none, ec);
  if (ec) {
    return fail(fmt::format("Could not keep the damaged project file as {}: {}", quoted_path(kept),
                            os_error_text(ec)));
  }
  const std::string stamp = format_rfc3339_local(now);
  project::ProjectMetadata fresh{new_uuid_v7().to_string(),
                                 project::kSoftwareId,
                                 project::kSupportedFormatVersion,
                                 path_to_utf8(normalize_lexically(project_dir).filename()),
                                 stamp,
                                 stamp};
  return write_file_atomic(file, project::project_metadata_to_pretty_json(fresh));
}

}  // namespace

Result<RepairReport> repair_project_folder(const fs::path& project_dir) {
  auto lock = project::acquire_project_lock(project_dir);
  if (!lock) return fail("Could not acquire project lock: " + lock.error());
  auto before = check_project_data_files(project_dir);
  if (!before) return before;

  std::uint64_t fixed = 0;
  std::error_code ec;
  const bool present = fs::is_regular_file(project_dir / kProjectFile, ec);
  for (const auto& entry : before->results) {
    if (entry.status != kStatusError || !present) continue;
    if (path_from_utf8(entry.file).filename() != kProjectFile) continue;
    if (auto renewed = renew_project_file(project_dir); !renewed) {
      return fail(std::move(renewed.error()));
    }
    ++fixed;
  }
  auto after = check_project_data_files(project_dir);
  if (!after) return after;
  if (fixed > 0) {
    for (auto& entry : after->results) {
      if (entry.status == kStatusOk && path_from_utf8(entry.file).filename() == kProjectFile) {
        entry.status = kStatusFixed;
        entry.details = "The damaged project file was kept beside it and replaced by a new one";
      }
    }
    after->fixed_files = fixed;
  }
  // The lock file itself is no project data; the lock goes with the repair.
  std::move(*lock).release_and_remove();
  return after;
}

}  // namespace vp::storage
