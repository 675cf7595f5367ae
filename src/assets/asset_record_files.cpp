#include "assets/asset_record_files.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/time.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "logging/log_code.hpp"
#include "logging/log_manager.hpp"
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

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

Result<AssetMetadata> parse_record(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return fail(std::string(kNotUtf8));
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

void log_warning(std::string_view message) {
  if (logging::LogManager* manager = logging::global_log_manager_if_set()) {
    manager->write_log(logging::LogLevel::Warn, logging::LogOrigin::Core,
                       logging::log_code_number(logging::LogCode::StgInfoGeneric),
                       logging::log_code_name(logging::LogCode::StgInfoGeneric), message);
    return;
  }
  // Before logging starts, or in a run that never starts it: one whole line.
  const std::string line = "[assets][Warn] " + std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// A file that holds a record, as a load finds it.
struct Candidate {
  AssetRecordFile found;
  fs::file_time_type written;
  // AssetMetadata/<id>.json itself: the file a record is read from by its id.
  bool named_by_id = false;
};

// Every record file below "AssetMetadata" and "nodes", in walk order. `strict`
// turns each file or folder the lenient reading would pass over into the
// error that names it, except node files that are not records (and links
// there, which are never record files).
Result<std::vector<Candidate>> collect_candidates(const fs::path& root, bool strict,
                                                  const NodeFileHooks* hooks = nullptr) {
  std::vector<Candidate> candidates;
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
      auto walked = walk_dir_inside(root, folder,
                                    WalkOptions{.recursive = true, .on_error = WalkErrors::Stop});
      if (!walked) return fail(fmt::format("Cannot list {}: {}", quoted(folder), walked.error()));
      entries = std::move(*walked);
    } else {
      auto walked = walk_dir_inside(root, folder,
                                    WalkOptions{.recursive = true, .on_error = WalkErrors::Skip});
      if (!walked) {
        std::error_code exists_ec;
        if (hooks && !record_folder && hooks->on_unlisted && fs::exists(folder, exists_ec)) {
          hooks->on_unlisted(walked.error());
        }
        continue;
      }
      entries = std::move(*walked);
    }
    const NodeFileHooks* node_hooks = record_folder ? nullptr : hooks;
    for (WalkEntry& entry : entries) {
      const fs::path& file = entry.path;
      if (!has_json_extension(file)) continue;
      if (node_hooks && entry.is_link() && entry.target_type == fs::file_type::regular &&
          node_hooks->on_link) {
        node_hooks->on_link(entry);
      }
      if (entry.is_link() && strict && record_folder) {
        // Skipped by the lenient reading; a caller that must know every
        // record cannot tell what the link would have held.
        return fail(
            fmt::format("Cannot read the asset record {}: it is a symbolic link", quoted(file)));
      }
      if (!entry.is_file()) continue;
      auto bytes = read_file(file);
      if (!bytes) {
        if (strict) return fail(fmt::format("Cannot read {}: {}", quoted(file), bytes.error()));
        continue;
      }
      Result<AssetMetadata> record = fail(std::string(kNotUtf8));
      if (is_valid_utf8(*bytes)) {
        if (node_hooks && node_hooks->on_text) node_hooks->on_text(entry, *bytes);
        record = project::parse_asset_metadata(*bytes);
      }
      if (!record) {
        if (strict && record_folder) {
          return fail(
              fmt::format("Cannot read the asset record {}: {}", quoted(file), record.error()));
        }
        continue;
      }
      // Only a record needs its time (which copy of an id is the oldest).
      std::error_code ec;
      const fs::file_time_type time = fs::last_write_time(file, ec);
      if (ec) {
        if (strict) return fail(fmt::format("Cannot read {}: {}", quoted(file), os_error_text(ec)));
        continue;
      }
      std::string id = asset_id_from_file_name(file).value_or(record->id);
      const bool named_by_id =
          record_folder && entry.depth == 0 && path_to_utf8(entry.relative) == id + ".json";
      candidates.push_back(
          Candidate{AssetRecordFile{std::move(id), std::move(entry.path), std::move(*record)}, time,
                    named_by_id});
    }
  }
  return candidates;
}

// Whether `a` is the record to read rather than `b` (both for one id).
bool preferred(const Candidate& a, const Candidate& b) {
  // The file named by the id is what every reader by id reads.
  if (a.named_by_id != b.named_by_id) return a.named_by_id;
  // Of other copies the oldest is taken to be the original.
  return a.written < b.written;
}

// The index of the candidate a load reads, per id. With `log`, an id held by
// several files is logged with the file read and the ones passed over.
std::map<std::string, std::size_t> choose(const std::vector<Candidate>& candidates, bool log) {
  std::map<std::string, std::size_t> chosen;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    auto [held, fresh] = chosen.try_emplace(candidates[i].found.id, i);
    if (!fresh && preferred(candidates[i], candidates[held->second])) held->second = i;
  }
  if (log) {
    std::map<std::string, std::string> passed_over;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const std::string& id = candidates[i].found.id;
      if (chosen.at(id) == i) continue;
      std::string& list = passed_over[id];
      if (!list.empty()) list += ", ";
      list += quoted(candidates[i].found.file);
    }
    for (const auto& [id, list] : passed_over) {
      std::string quoted_id;
      json::append_quoted(quoted_id, id);
      log_warning(
          fmt::format("Asset record {} is held by more than one file: reading {}, passing over {}",
                      quoted_id, quoted(candidates[chosen.at(id)].found.file), list));
    }
  }
  return chosen;
}

// The error of the first "*.json" file below AssetMetadata that carries
// `asset_id` in its name and does not read as a record.
std::optional<std::string> first_unreadable_record_named(const fs::path& root,
                                                         std::string_view asset_id) {
  auto entries = walk_dir_inside(root, root / project::kAssetMetadataDir,
                                 WalkOptions{.recursive = true, .on_error = WalkErrors::Skip});
  if (!entries) return std::nullopt;
  for (const WalkEntry& entry : *entries) {
    if (!entry.is_file() || !has_json_extension(entry.path)) continue;
    if (asset_id_from_file_name(entry.path) != asset_id) continue;
    auto record = read_record(entry.path);
    if (!record) return std::move(record.error());
  }
  return std::nullopt;
}

// Where an update of a record goes, so that the next load reads what was
// written.
struct UpdateTarget {
  std::optional<fs::path> read_from;  // none when no record file holds the id
  Result<fs::path> write_to;          // or why nothing can be written
};

UpdateTarget update_target(const fs::path& root, std::string_view asset_id) {
  auto candidates = collect_candidates(root, false);  // lenient: never fails
  const auto chosen = choose(*candidates, false);
  std::optional<fs::path> read_from;
  bool stays_read = false;
  if (auto it = chosen.find(std::string(asset_id)); it != chosen.end()) {
    const Candidate& read = (*candidates)[it->second];
    read_from = read.found.file;
    // Written over, the oldest of several copies would become the newest and
    // another copy would be read instead; the file named by the id stays read.
    const auto copies = std::count_if(candidates->begin(), candidates->end(),
                                      [&](const Candidate& c) { return c.found.id == asset_id; });
    stays_read = read.named_by_id || copies == 1;
  }
  if (stays_read) return {read_from, *read_from};
  auto named = project::asset_record_path(root, asset_id);
  if (!named) {
    // An id that can name no file: the file it is read from is the only place.
    if (read_from) return {read_from, *read_from};
    return {std::nullopt, fail("Cannot write the asset record: " + named.error())};
  }
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(*named, ec);
  if (!ec && fs::is_symlink(status)) {
    return {read_from,
            fail("Cannot write the asset record: " + path_to_utf8(*named) + " is a symbolic link")};
  }
  return {read_from, std::move(*named)};
}

Result<std::map<std::string, AssetMetadata>> load_records(const fs::path& root, bool strict,
                                                          const NodeFileHooks* hooks = nullptr) {
  auto candidates = collect_candidates(root, strict, hooks);
  if (!candidates) return fail(std::move(candidates.error()));
  std::map<std::string, AssetMetadata> records;
  for (const auto& [id, index] : choose(*candidates, true)) {
    records.emplace(id, std::move((*candidates)[index].found.record));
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
  return *load_records(root, false);
}

std::map<std::string, AssetMetadata> load_all_asset_metadata(const fs::path& root,
                                                             const NodeFileHooks& hooks) {
  return *load_records(root, false, &hooks);
}

Result<std::map<std::string, AssetMetadata>> load_all_asset_metadata_strict(const fs::path& root) {
  return load_records(root, true);
}

Result<std::vector<AssetRecordFile>> load_all_asset_record_files_strict(const fs::path& root) {
  auto candidates = collect_candidates(root, true);
  if (!candidates) return fail(std::move(candidates.error()));
  std::vector<AssetRecordFile> files;
  files.reserve(candidates->size());
  for (Candidate& c : *candidates) files.push_back(std::move(c.found));
  return files;
}

Status write_asset_metadata(const fs::path& root, const AssetMetadata& record) {
  auto target = update_target(root, record.id);
  if (!target.write_to) return fail(std::move(target.write_to.error()));
  return write_file_inside(root, *target.write_to, project::asset_metadata_to_pretty_json(record));
}

Status rename_asset_metadata_title(const fs::path& project_dir, std::string_view asset_id,
                                   std::string_view new_title) {
  return rename_asset_metadata_title(project_dir, asset_id, new_title, *platform::default_clock());
}

Status rename_asset_metadata_title(const fs::path& project_dir, std::string_view asset_id,
                                   std::string_view new_title, const platform::Clock& clock) {
  auto target = update_target(project_dir, asset_id);
  if (!target.read_from) {
    // A record file named by the id that does not read says why.
    if (auto broken = first_unreadable_record_named(project_dir, asset_id)) {
      return fail(std::move(*broken));
    }
    return fail("Asset meta for id " + std::string(asset_id) + " not found");
  }
  if (!target.write_to) return fail(std::move(target.write_to.error()));
  auto bytes = read_file(*target.read_from);
  if (!bytes) return fail(std::move(bytes.error()));
  auto record = parse_record(*bytes);
  if (!record) return fail(std::move(record.error()));
  record->title = std::string(new_title);
  record->updated_at = asset_record_timestamp(clock);
  // Members the record does not know stay, in their places: only the two
  // values change. (The positional form has no room for other members.)
  auto members = json::parse(*bytes);
  if (!members) return fail(std::move(members.error()));
  if (!members->is_object()) {
    return write_file_inside(project_dir, *target.write_to,
                             project::asset_metadata_to_pretty_json(*record));
  }
  (*members)["title"] = record->title;
  (*members)["updated_at"] = record->updated_at;
  return write_file_inside(project_dir, *target.write_to, json::to_pretty(*members));
}

std::string new_asset_id() { return new_uuid_v7().to_string(); }

std::string asset_record_timestamp() { return asset_record_timestamp(*platform::default_clock()); }

std::string asset_record_timestamp(const platform::Clock& clock) {
  return format_rfc3339(clock.local_now());
}

}  // namespace vp::assets
