/*
 * Runs the checks, the repairs and the migration for one project folder on the calling thread.
 * Most operations first resolve their folder, where a given path wins over the open project's,
 * then pass on a resolving error or answer with an empty result when there is no folder. Only a
 * folder that was found reaches the functions that do the work.
 */
#include "storage/validation.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "base/json_writer.hpp"
#include "base/paths.hpp"
#include "project/project_layout.hpp"
#include "storage/data_check.hpp"
#include "storage/project_repair.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

// The node's file is "<node_id>.json", so the rule applies to that name: an
// empty id or "." still gives a plain file name in "nodes".
Status check_node_id(std::string_view node_id) {
  const auto fault = project::file_name_fault(std::string(node_id) + ".json");
  if (!fault) return {};
  std::string quoted;
  json::append_quoted(quoted, node_id);
  if (*fault == project::FileNameFault::control_character) {
    return fail("Invalid node id " + quoted + ": a node id cannot contain a control character");
  }
  return fail("Invalid node id " + quoted + ": a node id cannot contain \"/\", \"\\\" or \":\"");
}

}  // namespace

// The result has two layers: an error when asking for the open project fails, and an empty
// optional when there is none. Callers test both before they dereference twice.
Result<std::optional<fs::path>> DirectValidation::folder(std::optional<fs::path> path) const {
  if (path) return path;
  if (!open_folder_) return std::optional<fs::path>();
  return open_folder_();
}

Result<RepairReport> DirectValidation::check_project_data(std::optional<fs::path> path,
                                                          DataCheckScope scope) const {
  auto f = folder(std::move(path));
  if (!f) return fail(std::move(f.error()));
  if (!*f) return RepairReport{};
  return check_project_data_files(**f, scope);
}

// A named folder goes straight to the repair and needs no resolving.
Result<RepairReport> DirectValidation::repair_project_data(std::optional<fs::path> path) const {
  // The open project is checked only: its files are in use.
  if (!path) return check_project_data(std::move(path), DataCheckScope::whole);
  return repair_project_folder(*path);
}

Result<std::optional<project::MigrationCheck>> DirectValidation::check_migration_needed(
    std::optional<fs::path> path) const {
  auto f = folder(std::move(path));
  if (!f) return fail(std::move(f.error()));
  if (!*f) return std::optional<project::MigrationCheck>();
  return project::check_migration_needed(**f);
}

Result<project::MigrationReport> DirectValidation::migrate_project(
    std::optional<fs::path> path) const {
  auto f = folder(std::move(path));
  if (!f) return fail(std::move(f.error()));
  if (!*f) return project::MigrationReport{};
  // Both flags are false, so the migration really writes and keeps its backup.
  return project::migrate_project(**f, /*dry_run=*/false, /*no_backup=*/false);
}

Result<RepairReport> DirectValidation::check_node_data(std::optional<fs::path> path,
                                                       std::string node_id, bool dry_run) const {
  auto f = folder(std::move(path));
  if (!f) return fail(std::move(f.error()));
  if (!*f) return RepairReport{};
  // This runs after the folder test, so a bad id with no project gives the empty report, and
  // before the path is built, so "a/b" cannot name a file in another folder.
  if (auto ok = check_node_id(node_id); !ok) return fail(std::move(ok.error()));
  const fs::path file = **f / project::kNodesDir / path_from_utf8(node_id + ".json");
  if (dry_run) return check_data_file(**f, file);
  return repair_node_file(**f, file);
}

}  // namespace vp::storage
