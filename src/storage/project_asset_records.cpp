/*
 * Each override passes its arguments and its result through unchanged to the free function of the
 * same name in the asset subsystem, so the class adds no checks of its own.
 */
#include "storage/project_asset_records.hpp"

#include "assets/asset_capabilities.hpp"
#include "assets/asset_record_files.hpp"

namespace vp::storage {

Result<std::map<std::string, project::AssetMetadata>>
ProjectAssetRecordAccess::load_all_asset_metadata(const std::filesystem::path& project_root) const {
  return assets::load_all_asset_metadata(project_root);
}

Status ProjectAssetRecordAccess::write_asset_metadata(const std::filesystem::path& project_root,
                                                      const project::AssetMetadata& record) const {
  return assets::write_asset_metadata(project_root, record);
}

Status ProjectAssetRecordAccess::check_asset_path_op(std::string_view asset_type,
                                                     std::string_view op) const {
  return assets::check_asset_path_op(asset_type, op);
}

std::shared_ptr<const AssetRecordAccess> project_asset_record_access() {
  // Built on the first call; C++ makes that initialisation thread-safe, and callers share
  // ownership of one object.
  static const auto access = std::make_shared<const ProjectAssetRecordAccess>();
  return access;
}

}  // namespace vp::storage
