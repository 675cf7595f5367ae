#pragma once
// The asset vocabulary every asset operation shares: the closed list of asset
// types with the kind and the path operations each allows (the capability
// catalogue), the names of those operations, and the rule that tells whether a
// stored path lies in the project's "resources" folder.
//
// The catalogue is a constant of the program; it is built on demand and never
// changed at run time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"
#include "base/result.hpp"
#include "project/asset_records.hpp"

namespace vp::assets {

using project::AssetSourceKind;

// The operation names that callers pass to check_asset_path_op. They are
// snake_case while the catalogue's JSON keys are camelCase.
inline constexpr std::string_view kReconnectOp = "reconnect";
inline constexpr std::string_view kImportToResourcesOp = "import_to_resources";
inline constexpr std::string_view kExportFromResourcesOp = "export_from_resources";

struct AssetPathOps {
  bool reconnect = false;              // may be pointed at a new file or address
  bool import_to_resources = false;    // its file may be copied into "resources"
  bool export_from_resources = false;  // its file in "resources" may be copied out

  friend bool operator==(const AssetPathOps&, const AssetPathOps&) = default;
};

struct AssetCapability {
  std::string asset_type;  // as stored in a record's `asset_type`
  AssetSourceKind kind = AssetSourceKind::Blob;
  bool show_in_manager_by_default = false;  // for the interface only
  AssetPathOps path_ops;

  friend bool operator==(const AssetCapability&, const AssetCapability&) = default;
};

// The reply of the catalogue command: {"types": [row, …]}.
struct AssetCapabilityCatalog {
  std::vector<AssetCapability> types;
};

// The eight rows, in their fixed order, as a new list on every call.
std::vector<AssetCapability> build_asset_capability_catalog();

// The row whose type equals `asset_type` byte for byte (no case folding, no
// trimming).
std::optional<AssetCapability> find_asset_capability(std::string_view asset_type);

// The kind of a known type; "Unknown asset type (not in capability catalog): "
// + the type otherwise.
Result<AssetSourceKind> require_known_asset_type(std::string_view asset_type);

// Succeeds when the type's row allows the operation named `op` (one of the
// three names above, exactly). Fails with "Unknown asset type for path ops: "
// + type for a type without a row, and "Path operation '<op>' is not allowed
// for asset type '<type>'" for a forbidden or unknown operation.
Status check_asset_path_op(std::string_view asset_type, std::string_view op);

// Whether the path, with backslashes read as slashes, is "resources" or starts
// with "resources/". Case-sensitive; nothing is trimmed or normalised, so
// "./resources/a.png" is not resources-relative.
bool is_resources_relative_path(std::string_view path);

// The JSON form of the whole catalogue, rows in catalogue order.
Json asset_capability_catalog_json();

}  // namespace vp::assets

namespace vp::json {
template <>
struct Record<vp::assets::AssetPathOps> {
  using T = vp::assets::AssetPathOps;
  static constexpr std::string_view name = "AssetPathOps";
  static constexpr auto fields = std::tuple{
      field("reconnect", &T::reconnect), field("importToResources", &T::import_to_resources),
      field("exportFromResources", &T::export_from_resources)};
};
template <>
struct Record<vp::assets::AssetCapability> {
  using T = vp::assets::AssetCapability;
  static constexpr std::string_view name = "AssetCapability";
  static constexpr auto fields =
      std::tuple{field("assetType", &T::asset_type), field("kind", &T::kind),
                 field("showInManagerByDefault", &T::show_in_manager_by_default),
                 field("pathOps", &T::path_ops)};
};
template <>
struct Record<vp::assets::AssetCapabilityCatalog> {
  using T = vp::assets::AssetCapabilityCatalog;
  static constexpr std::string_view name = "AssetCapabilityCatalog";
  static constexpr auto fields = std::tuple{field("types", &T::types)};
};
}  // namespace vp::json
