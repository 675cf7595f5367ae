// The asset side of Sitter: record files directly in "AssetMetadata", and the
// bytes of the file a record points to.
//
// Where an asset's file is: a "relative" or "managed" record names a file
// inside the project folder, and its path is resolved there and refused when
// it would leave the folder ("..", absolute forms, links that lead out); an
// "absolute" record names a file outside the project by design and is read
// only where check_absolute_asset_file allows it; a "web" record's path is an
// address and names no file. Asset data is only ever written inside the
// project folder, and no reply carries more than kMaxAssetDataBytes.

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "assets/absolute_asset_file.hpp"
#include "assets/asset_record_files.hpp"
#include "base/files.hpp"
#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "project/asset_records.hpp"
#include "project/project_layout.hpp"
#include "storage/store_support.hpp"
#include "storage/stores.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJsonSuffix = ".json";

std::string lower_ascii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The lower-case extension, none when missing or not valid text.
std::optional<std::string> lower_extension(const fs::path& file) {
  auto ext = path_extension(file);
  if (!ext || !is_valid_utf8(*ext)) return std::nullopt;
  return lower_ascii(std::move(*ext));
}

bool lies_inside_project(const project::AssetMetadata& record) {
  return record.source == "relative" || record.source == "managed";
}

// The file an asset record names, for reading.
Result<fs::path> file_to_read(const fs::path& root, const project::AssetMetadata& record) {
  if (lies_inside_project(record)) {
    auto inside = resolve_inside(root, record.path);
    if (!inside) {
      return fail(fmt::format("Refusing to read asset file outside the project folder: {} ({})",
                              record.path, inside.error()));
    }
    return inside;
  }
  if (record.source == "absolute") {
    return assets::check_absolute_asset_file(record.path, record.asset_type);
  }
  // A web address or an unknown source: nothing on disk to read.
  return fail("Asset file " + quoted_path(path_from_utf8(record.path)) + " not found");
}

Result<project::AssetMetadata> read_record(const fs::path& root, const fs::path& file) {
  auto text = read_text_file(root, file);
  if (!text) return fail(std::move(text.error()));
  return project::parse_asset_metadata(*text);
}

// The size is looked at before anything is read, so that a huge file costs
// no memory; the read's own bound catches a file that grows meanwhile.
Result<Bytes> read_all_bytes(const fs::path& file) {
  std::error_code ec;
  const std::uint64_t size = fs::file_size(file, ec);
  if (!ec && size > kMaxAssetDataBytes) {
    return fail(asset_data_too_large("Asset file " + quoted_path(file), size));
  }
  auto text = read_file(file, kMaxAssetDataBytes);
  if (!text) return fail(std::move(text.error()));
  return Bytes(text->begin(), text->end());
}

Result<GetAssetDataResponse> read_range(const fs::path& file, std::string mime_type,
                                        std::uint64_t offset, std::uint32_t length) {
  std::error_code ec;
  const std::uint64_t size = fs::file_size(file, ec);
  const std::uint64_t wanted =
      ec || offset >= size ? 0 : std::min<std::uint64_t>(length, size - offset);
  if (wanted > kMaxAssetDataBytes) {
    return fail(asset_data_too_large("The requested part of " + quoted_path(file), wanted));
  }
  auto part = read_file_part(file, offset, length);
  if (!part) return fail(std::move(part.error()));
  return GetAssetDataResponse{std::move(mime_type), Bytes(part->bytes.begin(), part->bytes.end()),
                              part->size};
}

}  // namespace

Result<std::string> Sitter::load_asset_records() const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  const fs::path folder = access->path / project::kAssetMetadataDir;
  Json records = Json::object();
  if (entry_exists(folder)) {
    auto entries = walk_dir_inside(access->path, folder,
                                   WalkOptions{.recursive = false, .on_error = WalkErrors::Stop});
    if (!entries) return fail(std::move(entries.error()));
    auto real_folder = real_path_inside(access->path, folder);
    if (!real_folder) return fail(std::move(real_folder.error()));
    // The table's own lookup walks every member before each insertion, which
    // for the thousands of records of a long book costs more than reading
    // them; the places are kept by id here instead.
    auto& members = static_cast<Json::object_t::Container&>(records.get_ref<Json::object_t&>());
    std::unordered_map<std::string, std::size_t> place;
    place.reserve(entries->size());
    // A member's key is const, so a growing list would copy every record
    // already read, values and all, each time it moves to more room.
    members.reserve(entries->size());
    for (const WalkEntry& entry : *entries) {
      if (!has_json_extension(entry.path)) continue;
      auto text = read_walked_text_file(access->path, *real_folder, entry);
      if (!text) return fail(std::move(text.error()));
      auto doc = json::parse(*text);
      if (!doc) return fail(std::move(doc.error()));
      if (!doc->is_object()) continue;
      auto id = doc->find("id");
      if (id == doc->end() || !id->is_string()) continue;
      // A repeated id keeps the place of its first file and the object of its last.
      std::string key = id->get<std::string>();
      const auto [at, first] = place.try_emplace(key, members.size());
      if (first) {
        members.emplace_back(std::move(key), std::move(*doc));
      } else {
        members[at->second].second = std::move(*doc);
      }
    }
  }
  Json table = Json::object();
  table["assets"] = std::move(records);
  // Compact: every reader parses the table again, and a long book's would
  // be a third longer laid out.
  return json::to_compact(table);
}

Status Sitter::save_asset_records(std::string_view id, std::string_view record) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  const fs::path folder = access->path / project::kAssetMetadataDir;
  auto file = named_file(folder, id, kJsonSuffix);
  if (!file) return fail(std::move(file.error()));
  if (auto ok = ensure_folder(folder); !ok) return ok;
  return write_file_inside(access->path, *file, record);
}

Status Sitter::delete_asset_record(std::string_view id) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  const fs::path& root = access->path;
  const fs::path folder = root / project::kAssetMetadataDir;
  auto file = named_file(folder, id, kJsonSuffix);
  if (!file) return fail(std::move(file.error()));
  if (!entry_exists(folder)) return {};
  // The listing names a record by the id it holds, the loader by the id its
  // file name ends in: every file either of them reads as this asset goes, so
  // that a deleted asset never comes back. A file named for another asset
  // that holds this id is both at once; nothing is removed then.
  auto entries =
      walk_dir_inside(root, folder, WalkOptions{.recursive = true, .on_error = WalkErrors::Stop});
  if (!entries) return fail(std::move(entries.error()));
  std::vector<fs::path> targets;
  for (const WalkEntry& entry : *entries) {
    if (!entry.is_file() || !has_json_extension(entry.path)) continue;
    const std::optional<std::string> named_for = assets::asset_id_from_file_name(entry.path);
    if (entry.path == *file || named_for == id) {
      targets.push_back(entry.path);
      continue;
    }
    auto doc = read_json_file(root, entry.path);
    if (!doc || !doc->is_object()) continue;
    auto held = doc->find("id");
    if (held == doc->end() || !held->is_string() || held->get<std::string>() != id) continue;
    if (named_for) {
      return fail(fmt::format(
          "Cannot delete asset {}: its record {} is named for asset {}; nothing was removed", id,
          quoted_path(entry.path), *named_for));
    }
    targets.push_back(entry.path);
  }
  for (const fs::path& target : targets) {
    if (auto ok = remove_file_inside(root, target); !ok) return ok;
  }
  return {};
}

Result<GetAssetDataResponse> Sitter::read_asset_data(const GetAssetDataRequest& request) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  const fs::path& root = access->path;
  auto record_file = named_file(root / project::kAssetMetadataDir, request.asset_id, kJsonSuffix);
  if (!record_file) return fail(std::move(record_file.error()));
  if (!entry_exists(*record_file)) {
    return fail("Asset metadata for " + request.asset_id + " not found");
  }
  auto record = read_record(root, *record_file);
  if (!record) return fail(std::move(record.error()));
  auto file = file_to_read(root, *record);
  if (!file) return fail(std::move(file.error()));
  if (!entry_exists(*file)) return fail("Asset file " + quoted_path(*file) + " not found");

  const std::optional<std::string> ext = lower_extension(*file);
  std::string mime_type = asset_mime_type(ext);
  const auto& kind = request.request_type.kind;
  if (const auto* sub = std::get_if<AssetRequestType::SubPath>(&kind)) {
    return fail("ZIP archive extraction for sub-path '" + sub->path + "' is not supported yet");
  }
  if (const auto* part = std::get_if<AssetRequestType::Partial>(&kind)) {
    return read_range(*file, std::move(mime_type), part->offset, part->length);
  }
  if (ext && (*ext == "psd" || *ext == "clip")) {
    return fail("Preview extraction for ." + *ext + " is not supported yet");
  }
  auto bytes = read_all_bytes(*file);
  if (!bytes) return fail(std::move(bytes.error()));
  return GetAssetDataResponse{std::move(mime_type), std::move(*bytes), std::nullopt};
}

Status Sitter::write_asset_data(std::string_view id, const Bytes& data) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  const fs::path& root = access->path;
  auto record_file = named_file(root / project::kAssetMetadataDir, id, kJsonSuffix);
  if (!record_file) return fail(std::move(record_file.error()));
  if (!entry_exists(*record_file)) {
    return fail("Asset metadata for " + std::string(id) + " not found to save data");
  }
  auto record = read_record(root, *record_file);
  if (!record) return fail(std::move(record.error()));
  if (!lies_inside_project(*record)) {
    return fail("Refusing to write asset data outside the project folder: " + record->path);
  }
  auto file = resolve_inside(root, record->path);
  if (!file) {
    return fail(fmt::format("Refusing to write asset data outside the project folder: {} ({})",
                            record->path, file.error()));
  }
  if (file->has_parent_path()) {
    if (auto ok = ensure_folder(file->parent_path()); !ok) return ok;
  }
  return write_file_inside(
      root, *file, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace vp::storage
