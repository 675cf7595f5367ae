/*
 * Turns the report of a check into mended files: an entry with the error status goes to a renewal
 * chosen by where its file lies, is then marked fixed, and moves from the issue count to the fixed
 * count. Project-wide repairs pass through repair_checked_files, node-only ones through
 * repair_node_entries. The first renewal that fails ends the run with its error, and files already
 * renewed by then stay renewed.
 */
#include "storage/project_repair.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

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
#include "storage/damaged_files.hpp"
#include "storage/data_check.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProjectFile = "project.json.vpen";
// Folder entries are recognised by this prefix alone, so it has to match the text the check puts
// in their details.
constexpr std::string_view kFolderUnreadable = "Could not read folder: ";
constexpr const char* kNodeRenewed =
    "The damaged node file was kept beside it and replaced by the text still readable in it";

// Keeps the unreadable file and writes a fresh record in its place.
Status renew_project_file(const fs::path& project_dir) {
  const fs::path file = project_dir / kProjectFile;
  const auto now = std::chrono::system_clock::now();
  // Rounding down to whole seconds keeps the suffix at fourteen digits, in UTC.
  const fs::path kept = project_dir / fmt::format("{}.broken-{:%Y%m%d%H%M%S}", kProjectFile,
                                                  std::chrono::floor<std::chrono::seconds>(now));
  std::error_code ec;
  // The copy comes before the write, so a failure here leaves the damaged file as it was. With no
  // copy options an existing target is an error: a second repair within the same second stops
  // instead of overwriting the earlier copy.
  fs::copy_file(file, kept, fs::copy_options::none, ec);
  if (ec) {
    return fail(fmt::format("Could not keep the damaged project file as {}: {}", quoted_path(kept),
                            os_error_text(ec)));
  }
  const std::string stamp = format_rfc3339_local(now);
  // Creation and change share one stamp, taken from the same instant as the name of the kept copy
  // but written in local time.
  project::ProjectMetadata fresh{new_uuid_v7().to_string(),
                                 project::kSoftwareId,
                                 project::kSupportedFormatVersion,
                                 path_to_utf8(normalize_lexically(project_dir).filename()),
                                 stamp,
                                 stamp};
  return write_file_atomic(file, project::project_metadata_to_pretty_json(fresh));
}

}  // namespace

namespace {

// A folder that could not be listed holds the writer's files: it is no
// damaged file to set aside.
bool names_a_folder(const RepairFileResult& entry) {
  // An entry without details counts as a file.
  return entry.details && entry.details->starts_with(kFolderUnreadable);
}

// What the repair does with the damaged file, by where it lies; none for a
// file it cannot mend. The detail the report gives for it.
Result<std::optional<std::string>> mend(const fs::path& project_dir, const fs::path& file,
                                        bool with_nodes) {
  // Both sides are normalised first because the comparison is purely textual. For project /p, the
  // file /p/binds/x.json gives binds/x.json, while /q/x.json gives ../q/x.json and is left alone
  // by the next test.
  const fs::path rel =
      normalize_lexically(file).lexically_relative(normalize_lexically(project_dir));
  if (rel.empty() || *rel.begin() == "..") return std::optional<std::string>();
  const std::string top = path_to_utf8(*rel.begin());
  const bool alone = std::distance(rel.begin(), rel.end()) == 1;
  if (alone && rel == kProjectFile) {
    std::error_code ec;
    // The status is that of the entry itself, not of a link's target, so a link, a folder or a
    // missing project file stays reported as an error.
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::optional<std::string>();
    if (auto renewed = renew_project_file(project_dir); !renewed) return fail(renewed.error());
    return std::optional<std::string>(
        "The damaged project file was kept beside it and replaced by a new one");
  }
  // Exactly two parts: binds/x.json is renewed, binds/old/x.json is not.
  if (top == project::kBindsDir && std::distance(rel.begin(), rel.end()) == 2) {
    if (auto renewed = renew_bind_file(project_dir, file); !renewed) return fail(renewed.error());
    return std::optional<std::string>(
        "The damaged bind was kept beside it and rebuilt from the project's chapters");
  }
  if (top == project::kAssetMetadataDir && !alone) {
    auto rebuilt = renew_asset_record(project_dir, file);
    if (!rebuilt) return fail(std::move(rebuilt.error()));
    // False means the record was moved away with nothing put in its place; the entry still counts
    // as fixed.
    return std::optional<std::string>(
        *rebuilt ? "The damaged asset record was kept beside it and rebuilt from its node file"
                 : "The damaged asset record was set aside");
  }
  if (with_nodes && top == project::kNodesDir && !alone) {
    std::error_code ec;
    // Only a real folder is passed over here. A pipe or a link goes on to the renewal.
    if (fs::is_directory(fs::symlink_status(file, ec))) return std::optional<std::string>();
    if (auto renewed = renew_node_file(project_dir, file); !renewed) return fail(renewed.error());
    return std::optional<std::string>(kNodeRenewed);
  }
  return std::optional<std::string>();
}

}  // namespace

Result<RepairReport> repair_checked_files(const fs::path& project_dir, RepairReport report,
                                          bool with_nodes) {
  // The asset records first: a bind is rebuilt from the records there are.
  std::vector<RepairFileResult*> order;
  // Pointers are reordered rather than entries, so the returned report keeps the order of the
  // check. They point into the results, which must not grow or shrink until the loop is done.
  for (auto& entry : report.results) order.push_back(&entry);
  const fs::path records = normalize_lexically(project_dir / project::kAssetMetadataDir);
  // The partition is stable: binds/b, AssetMetadata/a, nodes/n is worked through as
  // AssetMetadata/a, binds/b, nodes/n.
  std::ranges::stable_partition(order, [&](const RepairFileResult* entry) {
    return is_within(records, normalize_lexically(path_from_utf8(entry->file)));
  });
  for (RepairFileResult* e : order) {
    RepairFileResult& entry = *e;
    if (entry.status != kStatusError || names_a_folder(entry)) continue;
    auto mended = mend(project_dir, path_from_utf8(entry.file), with_nodes);
    if (!mended) return fail(std::move(mended.error()));
    // An empty inner value is no failure: the file cannot be mended here, and its entry keeps its
    // error status and its place in the issue count.
    if (!*mended) continue;
    entry.status = kStatusFixed;
    entry.details = std::move(**mended);
    // The two counts move together: 3 issues with 2 mended end as 1 issue and 2 fixed files. This
    // relies on the check having counted each error entry.
    --report.issues_found;
    ++report.fixed_files;
  }
  return report;
}

Result<RepairReport> repair_project_files(const fs::path& project_dir, bool with_nodes) {
  // The flag picks the check and is also passed on to the mend, so node files are renewed only
  // when they were asked for. A failed check returns before anything is changed.
  auto before =
      with_nodes ? check_project_folder(project_dir) : check_project_data_files(project_dir);
  if (!before) return before;
  return repair_checked_files(project_dir, std::move(*before), with_nodes);
}

// Nothing here looks at where a file lies, so the report must cover node files only; a bind in it
// would be renewed as a node.
Result<RepairReport> repair_node_entries(const fs::path& root, RepairReport report) {
  for (auto& entry : report.results) {
    if (entry.status != kStatusError || names_a_folder(entry)) continue;
    const fs::path file = path_from_utf8(entry.file);
    // A folder named like a node file holds the writer's files, not a node.
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(file, ec))) continue;
    if (auto renewed = renew_node_file(root, file); !renewed) return fail(renewed.error());
    entry.status = kStatusFixed;
    entry.details = kNodeRenewed;
    --report.issues_found;
    ++report.fixed_files;
  }
  return report;
}

Result<RepairReport> repair_node_file(const fs::path& root, const fs::path& file) {
  return repair_node_entries(root, check_data_file(root, file));
}

Result<RepairReport> repair_project_folder(const fs::path& project_dir) {
  // Taken before the check, so that the report describes the same files the repair then works on.
  auto lock = project::acquire_project_lock(project_dir);
  if (!lock) return fail("Could not acquire project lock: " + lock.error());
  // The result is held instead of returned at once, so the lock is released after a failed repair
  // too.
  auto report = repair_project_files(project_dir, /*with_nodes=*/false);
  // The lock file itself is no project data; the lock goes with the repair.
  std::move(*lock).release_and_remove();
  return report;
}

}  // namespace vp::storage
