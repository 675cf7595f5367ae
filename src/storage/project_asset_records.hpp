#pragma once
// The asset record access the application runs with: the record files of the
// project folder and the capability catalogue of the asset subsystem.

#include <memory>

#include "storage/import_resources.hpp"

namespace vp::storage {

class ProjectAssetRecordAccess final : public AssetRecordAccess {
 public:
  // Never fails: files and folders that cannot be used are passed over.
  Result<std::map<std::string, project::AssetMetadata>> load_all_asset_metadata(
      const std::filesystem::path& project_root) const override;
  Status write_asset_metadata(const std::filesystem::path& project_root,
                              const project::AssetMetadata& record) const override;
  Status check_asset_path_op(std::string_view asset_type, std::string_view op) const override;
};

// One shared instance; it holds no state.
std::shared_ptr<const AssetRecordAccess> project_asset_record_access();

}  // namespace vp::storage
