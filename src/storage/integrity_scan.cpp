#include "storage/integrity_scan.hpp"

#include <cstdio>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "logging/log_code.hpp"
#include "logging/log_manager.hpp"
#include "project/project_layout.hpp"
#include "storage/bind_lookups.hpp"
#include "storage/resource_cleanup.hpp"
#include "storage/store_support.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

using NodeTextSink = std::function<void(std::string_view)>;

// A node file can only be an asset record when it names the member
// "asset_type"; a key spelt with escapes ("\u0061sset_type") is the one case
// the plain search misses, so text with an escape is always parsed.
bool may_be_asset_record(std::string_view text) {
  return text.find("\"asset_type\"") != std::string_view::npos ||
         text.find("\\u") != std::string_view::npos;
}

bool is_regular_json(const WalkEntry& e) {
  return e.target_type == fs::file_type::regular && has_json_extension(e.path);
}

// Reads the record table and hands the text of every json file of "nodes"
// that is valid UTF-8 to `node_text` (when set), so that a scan reads each
// node file once.
Result<AssetTable> read_records(const fs::path& root, UnreadableRecords mode,
                                const NodeTextSink* node_text) {
  const bool strict = mode == UnreadableRecords::Refuse;
  AssetTable table;
  for (const char* name : {project::kAssetMetadataDir, project::kNodesDir}) {
    const bool record_folder = name == project::kAssetMetadataDir;
    const fs::path folder = root / name;
    if (!entry_exists(folder)) continue;
    auto entries = walk_dir(
        folder, WalkOptions{.recursive = true,
                            .on_error = strict ? WalkErrors::Stop : WalkErrors::Skip});
    if (!entries) {
      if (strict) return fail(fmt::format("Cannot list {}: {}", quoted_path(folder), entries.error()));
      continue;
    }
    for (const WalkEntry& e : *entries) {
      if (!is_regular_json(e)) continue;
      auto bytes = read_file(e.path);
      if (!bytes) {
        if (strict) {
          return fail(fmt::format("Cannot read {}: {}", quoted_path(e.path), bytes.error()));
        }
        continue;
      }
      if (!record_folder && node_text != nullptr && is_valid_utf8(*bytes)) (*node_text)(*bytes);
      if (!record_folder && !may_be_asset_record(*bytes)) continue;
      auto record = project::parse_asset_metadata(*bytes);
      if (!record) {
        if (strict && record_folder) {
          return fail(fmt::format("Cannot read the asset record {}: {}", quoted_path(e.path),
                                  record.error()));
        }
        continue;
      }
      std::string key = asset_id_from_file_name(e.path).value_or(record->id);
      table.records.try_emplace(std::move(key), std::move(*record));
    }
  }
  return table;
}

void default_note(std::string_view message) {
  if (logging::LogManager* manager = logging::global_log_manager_if_set()) {
    manager->write_log(logging::LogLevel::Info, logging::LogOrigin::Core,
                       logging::log_code_number(logging::LogCode::StgInfoGeneric),
                       logging::log_code_name(logging::LogCode::StgInfoGeneric), message);
    return;
  }
  // Before logging starts (or in a run that never starts it): one whole line.
  std::string line = "[storage][Info] ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void note(const ScanOptions& options, std::string_view message) {
  if (options.note) {
    options.note(message);
  } else {
    default_note(message);
  }
}

std::string new_bind_id(const ScanOptions& options) {
  return options.new_id ? options.new_id() : new_uuid_v7().to_string();
}

bool names_binds_file(std::string_view id) {
  return id.find_first_of("/\\:") == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

}  // namespace

// ---- Asset records ------------------------------------------------------------

Result<AssetTable> read_asset_table(const fs::path& project_root, UnreadableRecords mode) {
  return read_records(project_root, mode, nullptr);
}

std::optional<std::string> asset_id_from_file_name(const fs::path& file) {
  const std::string stem = file.filename().stem().string();
  if (stem.size() < 36 || !is_valid_utf8(stem)) return std::nullopt;
  const std::string_view tail = std::string_view(stem).substr(stem.size() - 36);
  if (!detail::uuid_at(tail.data())) return std::nullopt;
  return std::string(tail);
}

// ---- Default binds ----------------------------------------------------------------

std::string main_bind_created_note(std::string_view bind_id) {
  return fmt::format("Auto-generated Main Bind {} on backend because no active binds existed",
                     bind_id);
}

Result<project::ProjectBind> load_bind_for_scan(const fs::path& project_root,
                                                std::string_view bind_id) {
  const std::string not_found = fmt::format("Bind {}.json not found", bind_id);
  if (!names_binds_file(bind_id)) return fail(not_found);
  const fs::path file =
      project_root / project::kBindsDir / path_from_utf8(std::string(bind_id) + ".json");
  if (!entry_exists(file)) return fail(not_found);
  auto text = read_text_file(file);
  if (!text) return fail(std::move(text.error()));
  auto bind = project::parse_project_bind(*text);
  if (!bind) return fail(std::move(bind.error()));
  normalize_bind_nodes(*bind);
  return bind;
}

Status save_default_bind(const fs::path& project_root, project::ProjectBind bind) {
  const fs::path folder = project_root / project::kBindsDir;
  if (auto ok = ensure_folder(folder); !ok) return ok;
  normalize_bind_nodes(bind);
  auto file = named_file(folder, bind.id, ".json");
  if (!file) return fail(std::move(file.error()));
  return write_file_atomic(*file, project::project_bind_to_pretty_json(bind));
}

Result<std::vector<BindSummary>> ensure_default_binds(const fs::path& project_root,
                                                      const ScanOptions& options) {
  const fs::path folder = project_root / project::kBindsDir;
  if (auto ok = ensure_folder(folder); !ok) return fail(std::move(ok.error()));

  if (!entry_exists(folder / (std::string(project::kTrashBindId) + ".json"))) {
    if (auto ok = save_default_bind(project_root, project::make_trash_bind()); !ok) {
      return fail(std::move(ok.error()));
    }
    note(options, kTrashBindCreatedNote);
  }

  std::vector<BindSummary> binds;
  auto entries = walk_dir(folder, WalkOptions{.recursive = false, .on_error = WalkErrors::Stop});
  if (!entries) return fail(std::move(entries.error()));
  for (const WalkEntry& e : *entries) {
    if (!is_regular_json(e)) continue;
    auto text = read_text_file(e.path);
    if (!text) continue;
    auto bind = project::parse_project_bind(*text);
    if (!bind || bind->id == project::kTrashBindId) continue;
    binds.push_back(BindSummary{std::move(bind->id), std::move(bind->name)});
  }
  if (!binds.empty()) return binds;

  project::ProjectBind main_bind = project::make_main_bind(new_bind_id(options));
  BindSummary summary{main_bind.id, main_bind.name};
  if (auto ok = save_default_bind(project_root, std::move(main_bind)); !ok) {
    return fail(std::move(ok.error()));
  }
  note(options, main_bind_created_note(summary.id));
  binds.push_back(std::move(summary));
  return binds;
}

// ---- The scan -------------------------------------------------------------------

Result<ConsistencyReport> scan_project_consistency(const fs::path& project_root,
                                                   const ScanOptions& options) {
  // Node files are read once: for asset records and for the ids they mention.
  // Matches are kept as found and checked against the table once it is whole.
  std::unordered_set<std::string> mentioned;
  const NodeTextSink collect = [&mentioned](std::string_view text) {
    for_each_uuid_match(text, [&mentioned](std::string_view id) { mentioned.emplace(id); });
  };
  auto table = read_records(project_root, UnreadableRecords::Skip, &collect);
  if (!table) return fail(std::move(table.error()));
  const auto& records = table->records;

  auto binds = ensure_default_binds(project_root, options);
  if (!binds) return fail(std::move(binds.error()));

  ConsistencyReport report;
  for (const BindSummary& summary : *binds) {
    auto bind = load_bind_for_scan(project_root, summary.id);
    if (!bind) continue;
    for (const auto& [key, entry] : bind->nodes) {
      if (entry.asset_id && !records.contains(*entry.asset_id)) report.ghosts.push_back(key);
    }
  }

  // Every bind file counts, the trash bind's included, at any depth.
  const fs::path binds_folder = project_root / project::kBindsDir;
  if (entry_exists(binds_folder)) {
    auto entries = walk_dir(binds_folder);
    if (entries) {
      for (const WalkEntry& e : *entries) {
        if (!is_regular_json(e)) continue;
        if (auto text = read_text_file(e.path)) collect(*text);
      }
    }
  }

  for (const auto& [id, record] : records) {
    if (!mentioned.contains(id) && !record.is_trashed.value_or(false)) report.orphans.push_back(id);
    if (record.source == "relative") {
      // Either separator may stand in a stored path.
      if (!entry_exists(project_root / path_from_utf8(to_forward_slashes(record.path)))) {
        report.broken_assets.push_back(id);
      }
    } else if (record.source == "absolute") {
      if (!entry_exists(path_from_utf8(record.path))) report.broken_assets.push_back(id);
    }
  }

  // The files the cleanup would remove: those no record refers to, by the
  // same comparison. A file whose own name begins with "." is never listed.
  const fs::path resources = project_root / project::kResourcesDir;
  if (entry_exists(resources)) {
    const ResourceReferences refs = ResourceReferences::build(project_root, *table);
    auto entries = walk_dir(resources);
    if (entries) {
      for (const WalkEntry& e : *entries) {
        if (e.target_type != fs::file_type::regular) continue;
        const std::string name = e.path.filename().string();
        if (is_valid_utf8(name) && name.starts_with('.')) continue;
        auto key = path_to_utf8_strict(fs::path(project::kResourcesDir) / e.relative);
        if (!key) return fail(std::move(key.error()));
        std::string slashed = to_forward_slashes(*key);
        if (!refs.refers_to(e.path, slashed)) report.unimported_files.push_back(std::move(slashed));
      }
    }
  }
  return report;
}

Result<ConsistencyReport> serve_scan_consistency(const std::optional<fs::path>& open_root,
                                                 const ScanOptions& options) {
  if (!open_root) return ConsistencyReport{};
  return scan_project_consistency(*open_root, options);
}

}  // namespace vp::storage
