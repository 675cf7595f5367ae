/*
 * Decides whether an asset's file may be deleted, and empties the trash one asset at a time. A
 * record path is resolved to the real file, checked for its place in the project, then checked
 * against the records that stay; only then is it removed. Emptying the trash loads the records
 * once, up front, and tracks which assets are gone so that their records stop protecting shared
 * files.
 */
#include "storage/asset_removal.hpp"

#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "assets/asset_record_files.hpp"
#include "base/files.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "project/project_layout.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

using Outcome = AssetFileRemoval::Outcome;

AssetFileRemoval refused(std::string reason) { return {Outcome::Refused, std::move(reason)}; }

// Records of other sources, such as "web", skip the file step, and only their record files go.
bool keeps_its_file_in_project(const project::AssetMetadata& record) {
  return record.source == "relative" || record.source == "managed";
}

}  // namespace

AssetFileRemoval remove_asset_file(const fs::path& project_root, std::string_view record_path,
                                   std::string_view asset_id, std::string_view asset_type,
                                   const ResourceReferences& others) {
  if (record_path.empty()) return {Outcome::Missing, {}};
  const fs::path stored = path_from_utf8(to_forward_slashes(record_path));
  // Joining a rooted path with `/` would drop the project folder and use the rooted path alone, so
  // it is refused before the join.
  if (stored.has_root_path()) {
    return refused(fmt::format("its path {} is not a path inside the project folder",
                               quoted_path(path_from_utf8(record_path))));
  }
  const fs::path full = project_root / stored;
  std::error_code ec;
  // The link itself is looked at, not its target: a dangling link exists here and is then refused
  // by canonical, not reported Missing.
  if (!fs::exists(fs::symlink_status(full, ec))) return {Outcome::Missing, {}};

  // The root is resolved too; otherwise a project opened through a link would share no prefix with
  // its own files.
  const fs::path real_root = fs::canonical(project_root, ec);
  if (ec) return refused("Failed to canonicalize project path: " + os_error_text(ec));
  const fs::path real = fs::canonical(full, ec);
  if (ec) return refused("Failed to canonicalize asset path: " + os_error_text(ec));

  // Canonical paths hold no links, so a comparison of components is enough.
  const fs::path resources = real_root / project::kResourcesDir;
  const bool in_resources = real != resources && is_within(resources, real);
  bool own_node_file = false;
  // The id is checked before it becomes part of a file name. An asset of another type cannot claim
  // a node file, even with a matching id.
  if (asset_type == "text" && project::check_file_name_id(asset_id)) {
    own_node_file = real == real_root / project::kNodesDir / (std::string(asset_id) + ".json");
  }
  if (!in_resources && !own_node_file) {
    return refused(fmt::format(
        "its file {} is not in the project's resources folder; only files there are removed",
        quoted_path(real)));
  }
  if (!fs::is_regular_file(fs::symlink_status(real, ec))) {
    return refused(fmt::format("{} is not a file", quoted_path(real)));
  }
  // The project-relative spelling, such as "resources/a.png", goes with the real path so that
  // records can be matched by either.
  const std::string key = to_forward_slashes(path_to_utf8(real.lexically_relative(real_root)));
  if (others.refers_to(real, key)) return {Outcome::Shared, {}};
  fs::remove(real, ec);
  if (ec) return refused(fmt::format("Cannot remove {}: {}", quoted_path(real), os_error_text(ec)));
  return {Outcome::Removed, {}};
}

// Call this after the changed record is saved. The records are read from disk, and one that still
// holds the old path would count as a user of the file. Trashed records count as well.
void remove_released_asset_file(const fs::path& project_root, std::string_view record_path,
                                std::string_view asset_id, std::string_view asset_type) {
  // Without every record the rule cannot be applied; the file stays.
  auto files = assets::load_all_asset_record_files_strict(project_root);
  if (!files) return;
  std::vector<project::AssetMetadata> records;
  records.reserve(files->size());
  for (assets::AssetRecordFile& f : *files) records.push_back(std::move(f.record));
  remove_asset_file(project_root, record_path, asset_id, asset_type,
                    ResourceReferences::build_from_list(project_root, records));
}

Result<TrashReport> empty_asset_trash(const fs::path& project_root) {
  auto files = assets::load_all_asset_record_files_strict(project_root);
  if (!files) return fail("Nothing was removed: " + files.error());
  auto chosen = assets::load_all_asset_metadata_strict(project_root);
  if (!chosen) return fail("Nothing was removed: " + chosen.error());

  TrashReport report;
  // Ids whose record files are all removed. Refused assets stay out of it, so their records go on
  // protecting files they name.
  std::set<std::string> gone;
  const fs::path record_folder = normalize_lexically(project_root / project::kAssetMetadataDir);
  for (const auto& [id, record] : *chosen) {
    if (record.is_trashed != true) continue;
    if (keeps_its_file_in_project(record)) {
      // Every record that stays, the copies of other ids included.
      std::vector<project::AssetMetadata> others;
      for (const assets::AssetRecordFile& f : *files) {
        // Copies with the same id are left out, or an asset would block the removal of its own
        // file.
        if (f.id != id && !gone.contains(f.id)) others.push_back(f.record);
      }
      const AssetFileRemoval removal =
          remove_asset_file(project_root, record.path, id, record.asset_type,
                            ResourceReferences::build_from_list(project_root, others));
      // Shared and Missing fall through: the file stays or was not there, and the record can still
      // go.
      if (removal.outcome == Outcome::Refused) {
        report.refused.push_back({id, removal.reason});
        continue;
      }
    }
    std::string failure;
    for (const assets::AssetRecordFile& f : *files) {
      // Every copy of the record inside the metadata folder is tried, even after a failure; the
      // first error is the one reported.
      if (f.id != id || !is_within(record_folder, normalize_lexically(f.file))) continue;
      if (auto ok = remove_file_inside(project_root, f.file); !ok && failure.empty()) {
        failure = ok.error();
      }
    }
    // The asset's own file may be gone by now. A later run finds it Missing and tries the record
    // again.
    if (!failure.empty()) {
      report.refused.push_back({id, "its record file could not be removed: " + failure});
      continue;
    }
    gone.insert(id);
    report.removed.push_back(id);
  }
  return report;
}

Json trash_report_to_json(const TrashReport& report) {
  Json refused = Json::array();
  for (const RefusedAsset& r : report.refused) {
    Json entry = Json::object();
    entry["id"] = r.id;
    entry["reason"] = r.reason;
    refused.push_back(std::move(entry));
  }
  Json out = Json::object();
  // Set in reply order: the tests compare the dumped text, with "removed" ahead of "refused".
  out["removed"] = report.removed;
  out["refused"] = std::move(refused);
  return out;
}

}  // namespace vp::storage
