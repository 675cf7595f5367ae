#pragma once
// Asset records: one AssetMetadata per resource of a project, stored as
// AssetMetadata/<id>.json, their to-do entries, and the table of all records.
// The records carry values without interpreting them.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"
#include "base/result.hpp"

namespace vp::project {

enum class AssetSourceKind { Blob, Composite };

struct AssetTodoItem {
  std::string id;
  std::string text;
  bool done = false;

  friend bool operator==(const AssetTodoItem&, const AssetTodoItem&) = default;
};

struct AssetMetadata {
  std::string id;
  std::string asset_type;
  std::string source;
  std::string path;
  std::string title;
  std::optional<bool> is_trashed;  // not set is kept apart from false
  AssetSourceKind kind = AssetSourceKind::Blob;
  std::string created_at;
  std::string updated_at;
  std::optional<Json> meta;  // null reads as not set
  std::optional<Json> note;
  std::optional<std::vector<AssetTodoItem>> todos;  // not set is kept apart from empty

  friend bool operator==(const AssetMetadata&, const AssetMetadata&) = default;
};

struct ProjectAssets {
  // Keyed by asset id; the key is not compared with the record's own id.
  std::map<std::string, AssetMetadata> assets;

  friend bool operator==(const ProjectAssets&, const ProjectAssets&) = default;
};

// From the bytes of one record file (errors end in " at line L column C").
Result<AssetMetadata> parse_asset_metadata(std::string_view bytes);
// The same rules over parsed values (command arguments); no positions.
Result<AssetMetadata> asset_metadata_from_value(const Json& value);
Result<std::vector<AssetTodoItem>> asset_todos_from_value(const Json& value);

// Exactly the content of a record file: two-space indentation, no final line break.
std::string asset_metadata_to_pretty_json(const AssetMetadata& record);
// Appends the reply form (no whitespace) to `out`.
void asset_metadata_to_json(const AssetMetadata& record, std::string& out);
std::string asset_metadata_to_json(const AssetMetadata& record);

// The entries "todos":… and "kind":… of the reply form.
void serialize_asset_todos(const std::optional<std::vector<AssetTodoItem>>& todos,
                           std::string& out);
void serialize_asset_kind(AssetSourceKind kind, std::string& out);

// The table {"assets": {id: record, …}}.
Result<ProjectAssets> parse_project_assets(std::string_view bytes);
Result<ProjectAssets> project_assets_from_value(const Json& value);
std::string project_assets_to_pretty_json(const ProjectAssets& table);
std::string project_assets_to_json(const ProjectAssets& table);

}  // namespace vp::project

namespace vp::json {
template <>
struct Enum<vp::project::AssetSourceKind> {
  static constexpr Variant<vp::project::AssetSourceKind> variants[] = {
      {"blob", vp::project::AssetSourceKind::Blob},
      {"composite", vp::project::AssetSourceKind::Composite}};
};
template <>
struct Record<vp::project::AssetTodoItem> {
  using T = vp::project::AssetTodoItem;
  static constexpr std::string_view name = "AssetTodoItem";
  static constexpr auto fields =
      std::tuple{field("id", &T::id), field("text", &T::text), field("done", &T::done).defaulted()};
};
template <>
struct Record<vp::project::AssetMetadata> {
  using T = vp::project::AssetMetadata;
  static constexpr std::string_view name = "AssetMetadata";
  static constexpr auto fields = std::tuple{field("id", &T::id),
                                            field("asset_type", &T::asset_type),
                                            field("source", &T::source),
                                            field("path", &T::path),
                                            field("title", &T::title),
                                            field("is_trashed", &T::is_trashed),
                                            field("kind", &T::kind),
                                            field("created_at", &T::created_at),
                                            field("updated_at", &T::updated_at),
                                            field("meta", &T::meta),
                                            field("note", &T::note),
                                            field("todos", &T::todos).defaulted().omit_if_none()};
};
template <>
struct Record<vp::project::ProjectAssets> {
  using T = vp::project::ProjectAssets;
  static constexpr std::string_view name = "ProjectAssets";
  static constexpr auto fields = std::tuple{field("assets", &T::assets)};
};
}  // namespace vp::json
