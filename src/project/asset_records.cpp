/*
 * Reads and writes asset records and their table. Reading and the indented form go through the
 * declared Record descriptions, while the compact reply form is appended by hand to one string.
 * The two routes must agree on field order, null handling and omitted entries, so a changed field
 * has to be changed in both places.
 */
#include "project/asset_records.hpp"

#include "base/json_kit.hpp"
#include "project/record_writing.hpp"

namespace vp::project {

namespace {

// Ends with a comma, so it may only be used where another entry follows.
void append_text_entry(std::string& out, std::string_view key, std::string_view value) {
  append_key(out, key);
  json::append_quoted(out, value);
  out += ',';
}

void append_optional_value(std::string& out, const std::optional<Json>& value) {
  if (value) {
    json::append_compact(out, *value);
  } else {
    out += "null";
  }
}

}  // namespace

Result<AssetMetadata> parse_asset_metadata(std::string_view bytes) {
  return json::from_text<AssetMetadata>(bytes);
}

Result<AssetMetadata> asset_metadata_from_value(const Json& value) {
  return json::from_value<AssetMetadata>(value);
}

Result<std::vector<AssetTodoItem>> asset_todos_from_value(const Json& value) {
  return json::from_value<std::vector<AssetTodoItem>>(value);
}

std::string asset_metadata_to_pretty_json(const AssetMetadata& record) {
  return json::to_pretty(json::to_json(record));
}

// Adds no comma on either side; the caller separates it from its neighbours. Unset gives null, an
// empty list gives [].
void serialize_asset_todos(const std::optional<std::vector<AssetTodoItem>>& todos,
                           std::string& out) {
  append_key(out, "todos");
  if (!todos) {
    out += "null";
    return;
  }
  out += '[';
  bool first = true;
  for (const AssetTodoItem& item : *todos) {
    if (!first) out += ',';
    first = false;
    out += '{';
    append_text_entry(out, "id", item.id);
    append_text_entry(out, "text", item.text);
    append_key(out, "done");
    out += item.done ? "true" : "false";
    out += '}';
  }
  out += ']';
}

void serialize_asset_kind(AssetSourceKind kind, std::string& out) {
  append_key(out, "kind");
  json::append_quoted(out, json::enum_name(kind));
}

// The entries stand in the order of the Record<AssetMetadata> fields, which keeps this text equal
// to the compact form of json::to_json.
void asset_metadata_to_json(const AssetMetadata& record, std::string& out) {
  out += '{';
  append_text_entry(out, "id", record.id);
  append_text_entry(out, "asset_type", record.asset_type);
  append_text_entry(out, "source", record.source);
  append_text_entry(out, "path", record.path);
  append_text_entry(out, "title", record.title);
  append_key(out, "is_trashed");
  // Three states: unset gives null, otherwise the stored true or false.
  out += !record.is_trashed ? "null" : (*record.is_trashed ? "true" : "false");
  out += ',';
  serialize_asset_kind(record.kind, out);
  out += ',';
  append_text_entry(out, "created_at", record.created_at);
  append_text_entry(out, "updated_at", record.updated_at);
  append_key(out, "meta");
  append_optional_value(out, record.meta);
  out += ',';
  append_key(out, "note");
  append_optional_value(out, record.note);
  if (record.todos) {
    out += ',';
    serialize_asset_todos(record.todos, out);
  }
  out += '}';
}

std::string asset_metadata_to_json(const AssetMetadata& record) {
  std::string out;
  asset_metadata_to_json(record, out);
  return out;
}

Result<ProjectAssets> parse_project_assets(std::string_view bytes) {
  return json::from_text<ProjectAssets>(bytes);
}

Result<ProjectAssets> project_assets_from_value(const Json& value) {
  return json::from_value<ProjectAssets>(value);
}

std::string project_assets_to_pretty_json(const ProjectAssets& table) {
  return json::to_pretty(json::to_json(table));
}

std::string project_assets_to_json(const ProjectAssets& table) {
  std::string out = "{\"assets\":{";
  bool first = true;
  // std::map iterates in key order, so equal tables give equal text.
  for (const auto& [id, record] : table.assets) {
    if (!first) out += ',';
    first = false;
    // Writes the map key, which may differ from the id inside the record.
    append_key(out, id);
    asset_metadata_to_json(record, out);
  }
  out += "}}";
  return out;
}

}  // namespace vp::project
