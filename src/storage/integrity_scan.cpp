#include "storage/integrity_scan.hpp"

#include <cstdio>
#include <set>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "assets/asset_record_files.hpp"
#include "base/files.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "logging/log_code.hpp"
#include "logging/log_manager.hpp"
#include "project/bind_lookups.hpp"
#include "project/project_layout.hpp"
#include "storage/resource_cleanup.hpp"
#include "storage/store_support.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

bool is_regular_json(const WalkEntry& e) {
  return e.target_type == fs::file_type::regular && has_json_extension(e.path);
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
  auto text = read_text_file(project_root, file);
  if (!text) return fail(std::move(text.error()));
  auto bind = project::parse_project_bind(*text);
  if (!bind) return fail(std::move(bind.error()));
  project::normalize_bind_nodes(*bind);
  return bind;
}

Status save_default_bind(const fs::path& project_root, project::ProjectBind bind) {
  const fs::path folder = project_root / project::kBindsDir;
  if (auto ok = ensure_folder(folder); !ok) return ok;
  project::normalize_bind_nodes(bind);
  auto file = named_file(folder, bind.id, ".json");
  if (!file) return fail(std::move(file.error()));
  return write_file_inside(project_root, *file, project::project_bind_to_pretty_json(bind));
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
  auto entries = walk_dir_inside(project_root, folder,
                                 WalkOptions{.recursive = false, .on_error = WalkErrors::Stop});
  if (!entries) return fail(std::move(entries.error()));
  for (const WalkEntry& e : *entries) {
    if (!is_regular_json(e)) continue;
    auto text = read_text_file(project_root, e.path);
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
  // Ids mentioned in any node file or bind file, the trash bind's included,
  // at any depth. Matches are kept as found and checked against the records.
  // The node files are read once, by the record load, which looks for
  // records among them anyway.
  std::unordered_set<std::string> mentioned;
  // The ids the node files carry in their names, for the unlisted ones.
  std::set<std::string> node_file_ids;
  const auto mention = [&mentioned](std::string_view text) {
    for_each_uuid_match(text, [&mentioned](std::string_view id) { mentioned.emplace(id); });
  };
  const auto mention_linked = [&](const WalkEntry& e) {
    // A link is read only while it stays inside the project.
    if (auto text = read_text_file(project_root, e.path)) mention(*text);
  };
  const auto records = assets::load_all_asset_metadata(
      project_root,
      assets::NodeFileHooks{
          .on_text =
              [&](const WalkEntry& e, std::string_view text) {
                mention(text);
                if (auto id = assets::asset_id_from_file_name(e.path)) node_file_ids.insert(*id);
              },
          .on_link =
              [&](const WalkEntry& e) {
                mention_linked(e);
                if (auto id = assets::asset_id_from_file_name(e.path)) node_file_ids.insert(*id);
              },
          .on_unlisted =
              [&](const std::string& error) { note(options, "Skipped while scanning: " + error); },
      });
  auto binds = ensure_default_binds(project_root, options);
  if (!binds) return fail(std::move(binds.error()));

  ConsistencyReport report;
  // Every asset some bind lists, the trash bind's included.
  std::unordered_set<std::string> listed;
  const auto list_bind = [&listed](const project::ProjectBind& bind) {
    for (const auto& [key, entry] : bind.nodes) {
      if (entry.asset_id) listed.insert(*entry.asset_id);
    }
    listed.insert(bind.primary_asset_ids.begin(), bind.primary_asset_ids.end());
  };
  for (const BindSummary& summary : *binds) {
    auto bind = load_bind_for_scan(project_root, summary.id);
    if (!bind) continue;
    list_bind(*bind);
    for (const auto& [key, entry] : bind->nodes) {
      if (entry.asset_id && !records.contains(*entry.asset_id)) report.ghosts.push_back(key);
    }
  }
  if (auto trash = load_bind_for_scan(project_root, project::kTrashBindId)) list_bind(*trash);

  if (const fs::path folder = project_root / project::kBindsDir; entry_exists(folder)) {
    auto entries = walk_dir_inside(project_root, folder);
    if (!entries) note(options, "Skipped while scanning: " + entries.error());
    if (entries) {
      for (const WalkEntry& e : *entries) {
        if (!is_regular_json(e)) continue;
        if (e.is_link()) {
          mention_linked(e);
          continue;
        }
        // The walk stays inside the folder it was given and never enters a
        // link, so a regular file it lists needs no check of its own.
        auto text = read_file_no_follow(e.path);
        if (text && is_valid_utf8(*text)) mention(*text);
      }
    }
  }

  // Node files and node records no bind lists: what an import cut short before
  // its bind leaves. Both name the same id, which is reported once.
  std::set<std::string> unlisted;
  // A node file with a record is judged by its record (a record may itself be
  // stored below "nodes").
  for (const std::string& id : node_file_ids) {
    if (!listed.contains(id) && !records.contains(id)) unlisted.insert(id);
  }
  for (const auto& [id, record] : records) {
    const bool names_node_file =
        to_forward_slashes(record.path).starts_with(std::string(project::kNodesDir) + "/");
    if (names_node_file && !listed.contains(id) && !record.is_trashed.value_or(false)) {
      unlisted.insert(id);
    }
  }
  report.unlisted.assign(unlisted.begin(), unlisted.end());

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
    const ResourceReferences refs = ResourceReferences::build(project_root, records);
    // Resources behind a link out of the project are not the project's to list
    // (the cleanup removes what is listed here).
    auto entries = walk_dir_inside(project_root, resources);
    if (!entries) note(options, "Skipped while scanning: " + entries.error());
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
