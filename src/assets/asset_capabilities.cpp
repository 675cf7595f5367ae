/*
 * Answers questions about asset types from one constant table. Lookups go through find_row, and
 * what leaves the file is a copy, so no caller can alter the table. The path rule at the end is
 * separate: it looks at the text of a path and needs neither the table nor the disk.
 */
#include "assets/asset_capabilities.hpp"

#include <array>

namespace vp::assets {

namespace {

// Holds a view of the type name so that the table can be a compile-time constant; to_capability
// makes the owned string.
struct Row {
  std::string_view type;
  AssetSourceKind kind;
  bool show;
  AssetPathOps ops;
};

constexpr AssetPathOps kAllOps{true, true, true};
constexpr AssetPathOps kNoOps{false, false, false};

// Media files may be moved in and out of the project; the system's own
// documents live in node files and have no path to move.
constexpr std::array<Row, 8> kRows = {{
    {"image", AssetSourceKind::Blob, true, kAllOps},
    {"video", AssetSourceKind::Blob, true, kAllOps},
    {"pdf", AssetSourceKind::Blob, true, kAllOps},
    {"toc", AssetSourceKind::Composite, false, kNoOps},
    {"section", AssetSourceKind::Composite, false, kNoOps},
    {"hierarchy", AssetSourceKind::Composite, false, kNoOps},
    {"text", AssetSourceKind::Composite, false, kNoOps},
    {"cjk", AssetSourceKind::Composite, false, kNoOps},
}};

AssetCapability to_capability(const Row& row) {
  return AssetCapability{std::string(row.type), row.kind, row.show, row.ops};
}

// The pointer leads into the constant table, so it stays valid for the whole run. Null means that
// the type is unknown.
const Row* find_row(std::string_view asset_type) {
  for (const Row& row : kRows) {
    if (row.type == asset_type) return &row;
  }
  return nullptr;
}

}  // namespace

std::vector<AssetCapability> build_asset_capability_catalog() {
  std::vector<AssetCapability> rows;
  rows.reserve(kRows.size());
  for (const Row& row : kRows) rows.push_back(to_capability(row));
  return rows;
}

std::optional<AssetCapability> find_asset_capability(std::string_view asset_type) {
  const Row* row = find_row(asset_type);
  if (row == nullptr) return std::nullopt;
  return to_capability(*row);
}

Result<AssetSourceKind> require_known_asset_type(std::string_view asset_type) {
  const Row* row = find_row(asset_type);
  if (row == nullptr) {
    return fail("Unknown asset type (not in capability catalog): " + std::string(asset_type));
  }
  return row->kind;
}

Status check_asset_path_op(std::string_view asset_type, std::string_view op) {
  const Row* row = find_row(asset_type);
  // The type is judged before the operation, so "audio" with "delete" is reported as an unknown
  // type.
  if (row == nullptr) return fail("Unknown asset type for path ops: " + std::string(asset_type));
  // An operation name that matches none of the three leaves this false, and so gets the same
  // refusal as a known but forbidden one.
  const bool allowed = (op == kReconnectOp && row->ops.reconnect) ||
                       (op == kImportToResourcesOp && row->ops.import_to_resources) ||
                       (op == kExportFromResourcesOp && row->ops.export_from_resources);
  if (allowed) return {};
  return fail("Path operation '" + std::string(op) + "' is not allowed for asset type '" +
              std::string(asset_type) + "'");
}

bool is_resources_relative_path(std::string_view path) {
  constexpr std::string_view kFolder = "resources";
  if (!path.starts_with(kFolder)) return false;
  // Must come before the index below, which would otherwise read past the end for the bare folder
  // name. The character after the name then tells "resources/a.png" from "resourcesX/a.png".
  if (path.size() == kFolder.size()) return true;
  const char next = path[kFolder.size()];
  return next == '/' || next == '\\';
}

Json asset_capability_catalog_json() {
  return json::to_json(AssetCapabilityCatalog{build_asset_capability_catalog()});
}

}  // namespace vp::assets
