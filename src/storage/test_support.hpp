#pragma once
// Helpers shared by the storage tests (this module and the broker and command
// modules above it): a temporary folder, file helpers, and asset record access
// over the record files of a project.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "base/testing/temp_dir.hpp"
#include "project/asset_records.hpp"
#include "storage/import_resources.hpp"

namespace vp::storage::testing {
class TempDir : public vp::testing::TempDir {
 public:
  TempDir() : vp::testing::TempDir("vp_storage_test") {}
};

using vp::testing::slurp;
using vp::testing::spit;

// The names of the entries directly in a folder (none when it is missing).
inline std::set<std::string> entries_of(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

// Records in AssetMetadata/<id>.json, and a catalogue in which image, video
// and pdf may be imported, text may not, and every other type is unknown.
class FolderAssetRecords final : public AssetRecordAccess {
 public:
  Result<std::map<std::string, project::AssetMetadata>> load_all_asset_metadata(
      const std::filesystem::path& root) const override {
    std::map<std::string, project::AssetMetadata> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root / "AssetMetadata", ec)) {
      auto record = project::parse_asset_metadata(slurp(e.path()));
      if (record) out[record->id] = *record;
    }
    return out;
  }
  Status write_asset_metadata(const std::filesystem::path& root,
                              const project::AssetMetadata& record) const override {
    if (fail_writes) return fail("record write refused");
    spit(root / "AssetMetadata" / (record.id + ".json"),
         project::asset_metadata_to_pretty_json(record));
    return {};
  }
  Status check_asset_path_op(std::string_view type, std::string_view op) const override {
    if (type == "image" || type == "video" || type == "pdf") return {};
    if (type == "text") {
      return fail("Path operation '" + std::string(op) + "' is not allowed for asset type '" +
                  std::string(type) + "'");
    }
    return fail("Unknown asset type for path ops: " + std::string(type));
  }

  bool fail_writes = false;
};

inline project::AssetMetadata make_record(std::string id, std::string type, std::string source,
                                          std::string path) {
  project::AssetMetadata r;
  r.id = std::move(id);
  r.asset_type = std::move(type);
  r.source = std::move(source);
  r.path = std::move(path);
  r.title = "Image";
  r.is_trashed = false;
  r.created_at = "2025-01-01T00:00:00+00:00";
  r.updated_at = "2025-01-01T00:00:00+00:00";
  return r;
}

inline void write_record(const std::filesystem::path& root, const project::AssetMetadata& r) {
  spit(root / "AssetMetadata" / (r.id + ".json"), project::asset_metadata_to_pretty_json(r));
}

}  // namespace vp::storage::testing
