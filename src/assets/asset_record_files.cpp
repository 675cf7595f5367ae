#include "assets/asset_record_files.hpp"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/json_writer.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/time.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "platform/clock.hpp"
#include "project/project_layout.hpp"

namespace vp::assets {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kUuidLength = 36;

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool is_lower_uuid(std::string_view text) {
  if (text.size() != kUuidLength) return false;
  for (std::size_t i = 0; i < kUuidLength; ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != '-' : !is_lower_hex(text[i])) return false;
  }
  return true;
}

// The regular files below `folder`, at every depth, in walk order. Entries
// that cannot be examined, folders and links are left out; a folder that is
// missing or cannot be listed gives none.
std::vector<fs::path> files_below(const fs::path& folder) {
  std::vector<fs::path> files;
  auto entries = walk_dir(folder, WalkOptions{.recursive = true, .on_error = WalkErrors::Skip});
  if (!entries) return files;
  for (WalkEntry& entry : *entries) {
    if (entry.is_file()) files.push_back(std::move(entry.path));
  }
  return files;
}

// The first record file below AssetMetadata whose name carries `asset_id`.
std::optional<fs::path> find_record_file(const fs::path& root, std::string_view asset_id) {
  for (fs::path& file : files_below(root / project::kAssetMetadataDir)) {
    if (asset_id_from_file_name(file) == asset_id) return std::move(file);
  }
  return std::nullopt;
}

Result<AssetMetadata> parse_record(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return fail("stream did not contain valid UTF-8");
  return project::parse_asset_metadata(bytes);
}

Result<AssetMetadata> read_record(const fs::path& file) {
  auto bytes = read_file(file);
  if (!bytes) return fail(std::move(bytes.error()));
  return parse_record(*bytes);
}

bool has_json_extension(const fs::path& file) { return file.extension() == ".json"; }

std::string quoted(const fs::path& path) {
  std::string out;
  json::append_quoted(out, path_to_utf8(path));
  return out;
}

// Both ways of loading every record: the same folders, the same keys and the
// same choice between copies. `strict` turns each file or folder the lenient
// reading would pass over into the error that names it, except node files
// that are not records (and links there, which are never record files).
Result<std::map<std::string, AssetMetadata>> collect_records(const fs::path& root, bool strict) {
  std::map<std::string, AssetMetadata> records;
  std::map<std::string, fs::file_time_type> written;
  for (const char* name : {project::kAssetMetadataDir, project::kNodesDir}) {
    const bool record_folder = name == project::kAssetMetadataDir;
    const fs::path folder = root / name;
    std::vector<WalkEntry> entries;
    if (strict) {
      std::error_code ec;
      const fs::file_status status = fs::symlink_status(folder, ec);
      if (ec && ec != std::errc::no_such_file_or_directory) {
        return fail(fmt::format("Cannot list {}: {}", quoted(folder), os_error_text(ec)));
      }
      if (!fs::exists(status)) continue;
      auto walked =
          walk_dir(folder, WalkOptions{.recursive = true, .on_error = WalkErrors::Stop});
      if (!walked) return fail(fmt::format("Cannot list {}: {}", quoted(folder), walked.error()));
      entries = std::move(*walked);
    } else {
      auto walked =
          walk_dir(folder, WalkOptions{.recursive = true, .on_error = WalkErrors::Skip});
      if (!walked) continue;
      entries = std::move(*walked);
    }
    for (const WalkEntry& entry : entries) {
      const fs::path& file = entry.path;
      if (!has_json_extension(file)) continue;
      if (entry.is_link() && strict && record_folder) {
        // Skipped by the lenient reading; a caller that must know every
        // record cannot tell what the link would have held.
        return fail(fmt::format("Cannot read the asset record {}: it is a symbolic link",
                                quoted(file)));
      }
      if (!entry.is_file()) continue;
      std::error_code ec;
      const fs::file_time_type time = fs::last_write_time(file, ec);
      if (ec) {
        if (strict) return fail(fmt::format("Cannot read {}: {}", quoted(file), os_error_text(ec)));
        continue;
      }
      auto bytes = read_file(file);
      if (!bytes) {
        if (strict) return fail(fmt::format("Cannot read {}: {}", quoted(file), bytes.error()));
        continue;
      }
      auto record = parse_record(*bytes);
      if (!record) {
        if (strict && record_folder) {
          return fail(fmt::format("Cannot read the asset record {}: {}", quoted(file),
                                  record.error()));
        }
        continue;
      }
      std::string id = asset_id_from_file_name(file).value_or(record->id);
      auto noted = written.find(id);
      if (noted == written.end()) {
        written.emplace(id, time);
        records.emplace(std::move(id), std::move(*record));
      } else if (time < noted->second) {
        // Of several copies the oldest is taken to be the original.
        noted->second = time;
        records[id] = std::move(*record);
      }
    }
  }
  return records;
}

}  // namespace

std::optional<std::string> asset_id_from_file_name(const fs::path& file) {
  if (!file.has_filename()) return std::nullopt;
  auto stem = path_to_utf8_strict(file.stem());
  if (!stem || stem->size() < kUuidLength) return std::nullopt;
  std::string tail = stem->substr(stem->size() - kUuidLength);
  if (!is_lower_uuid(tail)) return std::nullopt;
  return tail;
}

Result<AssetMetadata> read_asset_metadata_file(const fs::path& root, std::string_view asset_id) {
  const std::string not_found = "Asset metadata not found: " + std::string(asset_id);
  auto file = project::asset_record_path(root, asset_id);
  if (!file) return fail(not_found);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(*file, ec);
  if (ec || !fs::exists(status) || fs::is_symlink(status)) return fail(not_found);
  return read_record(*file);
}

std::map<std::string, AssetMetadata> load_all_asset_metadata(const fs::path& root) {
  // Lenient reading never fails.
  return *collect_records(root, false);
}

Result<std::map<std::string, AssetMetadata>> load_all_asset_metadata_strict(const fs::path& root) {
  return collect_records(root, true);
}

Status write_asset_metadata(const fs::path& root, const AssetMetadata& record) {
  fs::path target;
  if (auto found = find_record_file(root, record.id)) {
    target = std::move(*found);
  } else {
    auto named = project::asset_record_path(root, record.id);
    if (!named) return fail("Cannot write the asset record: " + named.error());
    target = std::move(*named);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (!ec && fs::is_symlink(status)) {
      return fail("Cannot write the asset record: " + path_to_utf8(target) +
                  " is a symbolic link");
    }
  }
  return write_file_atomic(target, project::asset_metadata_to_pretty_json(record));
}

Status rename_asset_metadata_title(const fs::path& project_dir, std::string_view asset_id,
                                   std::string_view new_title) {
  return rename_asset_metadata_title(project_dir, asset_id, new_title,
                                     *platform::default_clock());
}

Status rename_asset_metadata_title(const fs::path& project_dir, std::string_view asset_id,
                                   std::string_view new_title, const platform::Clock& clock) {
  const std::string not_found = "Asset meta for id " + std::string(asset_id) + " not found";
  std::error_code ec;
  if (!fs::exists(project_dir / project::kAssetMetadataDir, ec)) return fail(not_found);
  auto file = find_record_file(project_dir, asset_id);
  if (!file) return fail(not_found);
  auto record = read_record(*file);
  if (!record) return fail(std::move(record.error()));
  record->title = std::string(new_title);
  record->updated_at = asset_record_timestamp(clock);
  return write_file_atomic(*file, project::asset_metadata_to_pretty_json(*record));
}

std::string new_asset_id() { return new_uuid_v7().to_string(); }

std::string asset_record_timestamp() { return asset_record_timestamp(*platform::default_clock()); }

std::string asset_record_timestamp(const platform::Clock& clock) {
  return format_rfc3339(clock.local_now());
}

}  // namespace vp::assets
