#pragma once
// The cleanup of unused resources: files below the project's "resources"
// folder that no asset record refers to are removed, and counted.
//
// Removing a file that a record still uses loses the writer's media, so the
// cleanup errs on the side of keeping:
//  - a file is kept when any record's `path` (whatever its source) names it,
//    the records of every record file counting, also the copies of one id
//    that a load passes over (a stale or conflicting copy may be the one that
//    names the file in use),
//    compared after normalising both paths ("\" and "/" alike, "." and ".."
//    resolved, letter case folded where the file system ignores it) and also
//    by the identity of the file on disk, so an absolute path, a link or a
//    differently spelt path to the same file keeps it too;
//  - when any record file cannot be read, or a folder that holds records
//    cannot be listed, nothing is removed and the error says why;
//  - every decision is made before the first removal, so a run that fails
//    early removes nothing.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "project/asset_records.hpp"

namespace vp::storage {

// The files that a project's asset records refer to.
class ResourceReferences {
 public:
  // From every record (trashed ones included), keyed by asset id, for the
  // project at `project_root`.
  static ResourceReferences build(const std::filesystem::path& project_root,
                                  const std::map<std::string, project::AssetMetadata>& records);
  // From the records of a list, copies of one id included.
  static ResourceReferences build_from_list(const std::filesystem::path& project_root,
                                            const std::vector<project::AssetMetadata>& records);

  // Whether a record refers to the file at `file`, whose path relative to the
  // project folder is `key` ("resources/…", "/" as separator).
  bool refers_to(const std::filesystem::path& file, std::string_view key) const;

  // Whether keys are compared without letter case (the project's file system
  // ignores it).
  bool folds_case() const { return fold_case_; }

 private:
  std::string comparable(std::string_view key) const;
  void add(const std::filesystem::path& project_root, const project::AssetMetadata& record);

  bool fold_case_ = false;
  std::unordered_set<std::string> keys_;
  // Device and file number of every existing file, and folder, a record names.
  std::set<std::pair<std::uint64_t, std::uint64_t>> files_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> folders_;
};

// The key of a record's path: project-relative, "/"-separated, lexically
// normal; none for a path that lies outside the project or is empty.
std::optional<std::string> record_path_key(const std::filesystem::path& project_root,
                                           std::string_view record_path);

// Removes the unused files below `project_root`/resources and returns how
// many it removed (0 when there is no "resources" folder). Folders stay.
Result<std::uint32_t> cleanup_unused_resources(const std::filesystem::path& project_root);

// What the broker answers for the cleanup: 0 without an open project.
Result<std::uint32_t> serve_cleanup_unused_resources(
    const std::optional<std::filesystem::path>& open_root);

}  // namespace vp::storage
