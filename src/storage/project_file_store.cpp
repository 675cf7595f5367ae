// The project-level side of Sitter: the metadata file and the interface state
// in the project root, the export plans and the other settings files in
// "config". Three of the four loads answer a fresh default document for a
// missing file, so a project that never stored them opens as if empty.

#include <utility>

#include "base/paths.hpp"
#include "project/project_layout.hpp"
#include "storage/store_support.hpp"
#include "storage/stores.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

constexpr const char* kConvertFileName = "convert.json";

Json object_with_empty_array(const char* key) {
  Json out = Json::object();
  out[key] = Json::array();
  return out;
}

// A missing file gives `fallback`; a present one must read and parse.
Result<Json> load_or_default(const fs::path& root, const fs::path& file, Json fallback) {
  if (!entry_exists(file)) return fallback;
  return read_json_file(root, file);
}

Status save_in_config(const fs::path& root, const fs::path& file_name, const Json& value) {
  const fs::path folder = root / project::kConfigDir;
  if (auto ok = ensure_folder(folder); !ok) return ok;
  return write_json_file(root, folder / file_name, value);
}

}  // namespace

Result<Json> Sitter::load_project_json() const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  const fs::path file = access->path / project::kProjectFileName;
  if (!entry_exists(file)) return fail("Settings file " + path_to_utf8(file) + " not found");
  return read_json_file(access->path, file);
}

Status Sitter::save_project_json(const Json& value) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  return write_json_file(access->path, access->path / project::kProjectFileName, value);
}

Result<Json> Sitter::load_ui_state_json() const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  return load_or_default(access->path, access->path / project::kUiStateFileName, Json::object());
}

Status Sitter::save_ui_state_json(const Json& value) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  return write_json_file(access->path, access->path / project::kUiStateFileName, value);
}

Result<Json> Sitter::load_convert_json() const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  return load_or_default(access->path, access->path / project::kConfigDir / kConvertFileName,
                         object_with_empty_array("cards"));
}

Status Sitter::save_convert_json(const Json& value) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  return save_in_config(access->path, kConvertFileName, value);
}

Result<Json> Sitter::load_config_file(std::string_view name) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  auto file = named_file(access->path / project::kConfigDir, name, "");
  if (!file) return fail(std::move(file.error()));
  return load_or_default(access->path, *file, object_with_empty_array("items"));
}

Status Sitter::save_config_file(std::string_view name, const Json& value) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  auto file = named_file(access->path / project::kConfigDir, name, "");
  if (!file) return fail(std::move(file.error()));
  return save_in_config(access->path, file->filename(), value);
}

}  // namespace vp::storage
