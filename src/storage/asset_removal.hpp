#pragma once
// Which files an asset may take with it when it goes (emptying the trash) or
// when it moves away from them (reconnecting, externalising), and emptying the
// trash itself.
//
// Removing a file the writer still uses is the worst thing this program could
// do, so an asset's file goes only when all of these hold:
//  - its record path is a relative path below the project folder;
//  - once links are followed, the file lies inside the project's own
//    "resources" folder, or it is the node file nodes/<id>.json of a "text"
//    asset with that very id; project.json.vpen, binds, records and anything
//    else are never removed, whatever a record's path says;
//  - no other record names it: the comparison of the cleanup of unused
//    resources (separators, ".", "..", letter case where the file system
//    ignores it, links and other spellings of the same file).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "storage/resource_cleanup.hpp"

namespace vp::storage {

struct AssetFileRemoval {
  enum class Outcome {
    Removed,  // the file was removed
    Missing,  // there was no file to remove
    Shared,   // another record names the file; it stays
    Refused,  // the file is not one an asset may take with it; it stays
  };
  Outcome outcome = Outcome::Missing;
  std::string reason;  // for Refused, and for a removal that failed
};

// Applies the rule above to the file that the record of `asset_id` (of type
// `asset_type`) names by `record_path`. `others` holds every record that
// stays. A removal that the file system refuses is Refused with its text.
AssetFileRemoval remove_asset_file(const std::filesystem::path& project_root,
                                   std::string_view record_path, std::string_view asset_id,
                                   std::string_view asset_type, const ResourceReferences& others);

// The file a reconnection or an externalisation released, removed under the
// rule above with every record of the project (as now written) as `others`.
// Nothing is reported: a file that stays simply stays.
void remove_released_asset_file(const std::filesystem::path& project_root,
                                std::string_view record_path, std::string_view asset_id,
                                std::string_view asset_type);

struct RefusedAsset {
  std::string id;
  std::string reason;

  friend bool operator==(const RefusedAsset&, const RefusedAsset&) = default;
};

// What emptying the trash did: the assets whose record files were removed
// (with their own file when the rule allowed it), and those that stay in the
// trash, with why.
struct TrashReport {
  std::vector<std::string> removed;
  std::vector<RefusedAsset> refused;

  friend bool operator==(const TrashReport&, const TrashReport&) = default;
};

// Takes every trashed asset in turn: its file goes under the rule above, then
// its record files in "AssetMetadata". An asset whose file is refused keeps
// its record and stays in the trash; the others go on. When a record file of
// the project cannot be read, nothing is removed and the error says why.
Result<TrashReport> empty_asset_trash(const std::filesystem::path& project_root);

// The JSON reply: {"removed": [id, …], "refused": [{"id": …, "reason": …}, …]}.
Json trash_report_to_json(const TrashReport& report);

}  // namespace vp::storage
