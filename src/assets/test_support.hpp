/*
 * Gives the asset tests a temporary folder with its own name prefix, file helpers from the base
 * library and a ready-filled asset record.
 */
#pragma once
// Helpers shared by the tests of this module only.

#include <atomic>
#include <filesystem>
#include <string>

#include "base/testing/temp_dir.hpp"
#include "project/asset_records.hpp"

namespace vp::assets::testing {

class TempDir : public vp::testing::TempDir {
 public:
  TempDir() : vp::testing::TempDir("vp_assets_test") {}
};

using vp::testing::slurp;
using vp::testing::spit;

// Describes an image inside the project; tests of outside files must overwrite source and path.
// The fixed times keep records alike between runs.
inline project::AssetMetadata make_record(std::string id, std::string title = "Cover") {
  project::AssetMetadata r;
  r.id = std::move(id);
  r.asset_type = "image";
  r.source = "relative";
  r.path = "resources/cover.png";
  r.title = std::move(title);
  r.kind = project::AssetSourceKind::Blob;
  r.created_at = "2025-01-01T00:00:00+09:00";
  r.updated_at = "2025-01-01T00:00:00+09:00";
  return r;
}

}  // namespace vp::assets::testing
