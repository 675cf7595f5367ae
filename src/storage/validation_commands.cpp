/*
 * Answers the validation and migration commands in two halves. A command reads its JSON arguments,
 * hands them to the backend it was given and turns the result into JSON. The direct backend
 * resolves the folder, a given path before the open project's, and passes it to the serve
 * functions, which hold the behaviour for a folder and for none. Errors travel up unchanged
 * through each step.
 */
#include "storage/validation_commands.hpp"

#include <string>
#include <utility>

#include "base/json_args.hpp"
#include "base/json_writer.hpp"
#include "base/paths.hpp"
#include "project/project_layout.hpp"
#include "storage/broker.hpp"
#include "storage/data_check.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

// The id becomes part of a file name, so separators of both kinds and the colon are refused: "a/b"
// fails, while "a.b" passes and leads to "a.b.json". An empty id passes too and leads to ".json".
Status check_node_id(std::string_view node_id) {
  if (node_id.find_first_of("/\\:") == std::string_view::npos &&
      node_id.find('\0') == std::string_view::npos) {
    return {};
  }
  std::string quoted;
  // JSON quoting escapes special characters, so an id with a backslash or a NUL stays readable in
  // the message.
  json::append_quoted(quoted, node_id);
  return fail("Invalid node id " + quoted + ": a node id cannot contain \"/\", \"\\\" or \":\"");
}

// Shared ending of the commands that answer with a repair report: an error passes through, a
// report becomes its JSON value.
Result<Json> report_reply(Result<RepairReport> report) {
  if (!report) return fail(std::move(report.error()));
  return repair_report_to_value(*report);
}

}  // namespace

// ---- The answers for one folder ----------------------------------------------------

Result<RepairReport> serve_check_project_data(const std::optional<fs::path>& folder) {
  // Having no folder is a success with an empty report, so a caller cannot tell it from an error
  // by the report alone but by the result's state.
  if (!folder) return RepairReport{};
  return check_project_data_files(*folder);
}

Result<RepairReport> serve_repair_project_data(const std::optional<fs::path>& folder) {
  return serve_check_project_data(folder);
}

std::optional<project::MigrationCheck> serve_check_migration_needed(
    const std::optional<fs::path>& folder) {
  if (!folder) return std::nullopt;
  return project::check_migration_needed(*folder);
}

Result<project::MigrationReport> serve_migrate_project(const std::optional<fs::path>& folder) {
  if (!folder) return project::MigrationReport{};
  // The second flag is a negative one: false keeps the backup. Turning either flag to true changes
  // what is written to disk.
  return project::migrate_project(*folder, /*dry_run=*/false, /*no_backup=*/false);
}

Result<RepairReport> serve_check_node_data(const std::optional<fs::path>& folder,
                                           std::string_view node_id, bool /*dry_run*/) {
  if (!folder) return RepairReport{};
  // The id is tested only once a folder is known, so a bad id without a project still gives the
  // empty report. It must stay ahead of the path below, which is built from the id.
  if (auto ok = check_node_id(node_id); !ok) return fail(std::move(ok.error()));
  return check_data_file(
      *folder, *folder / project::kNodesDir / path_from_utf8(std::string(node_id) + ".json"));
}

// ---- Direct work ----------------------------------------------------------------------

Result<std::optional<fs::path>> DirectValidation::folder(std::optional<fs::path> path) const {
  // A given path returns at once, so the callback is not run and its failure cannot affect a
  // request that names its folder.
  if (path) return path;
  if (!open_folder_) return std::optional<fs::path>();
  return open_folder_();
}

Result<RepairReport> DirectValidation::check_project_data(std::optional<fs::path> path) const {
  auto f = folder(std::move(path));
  if (!f) return fail(std::move(f.error()));
  return serve_check_project_data(*f);
}

Result<RepairReport> DirectValidation::repair_project_data(std::optional<fs::path> path) const {
  auto f = folder(std::move(path));
  if (!f) return fail(std::move(f.error()));
  return serve_repair_project_data(*f);
}

Result<std::optional<project::MigrationCheck>> DirectValidation::check_migration_needed(
    std::optional<fs::path> path) const {
  auto f = folder(std::move(path));
  if (!f) return fail(std::move(f.error()));
  return serve_check_migration_needed(*f);
}

Result<project::MigrationReport> DirectValidation::migrate_project(
    std::optional<fs::path> path) const {
  auto f = folder(std::move(path));
  if (!f) return fail(std::move(f.error()));
  return serve_migrate_project(*f);
}

Result<RepairReport> DirectValidation::check_node_data(std::optional<fs::path> path,
                                                       std::string node_id, bool dry_run) const {
  auto f = folder(std::move(path));
  if (!f) return fail(std::move(f.error()));
  return serve_check_node_data(*f, node_id, dry_run);
}

// ---- The commands -------------------------------------------------------------------

Result<std::optional<fs::path>> read_path_arg(const Json& args, std::string_view command) {
  // The value is an optional inside a result: the outer test catches an argument that cannot be
  // read, the inner one an absent or null path. Both absent and empty end as no path, which makes
  // the backend turn to the open project.
  auto path = json::read_arg<std::optional<std::string>>(args, command, "path");
  if (!path) return fail(std::move(path.error()));
  if (!*path || (*path)->empty()) return std::optional<fs::path>();
  return std::optional<fs::path>(path_from_utf8(strip_file_prefix(std::move(**path))));
}

Result<Json> check_project_data(const Json& args, const ValidationBackend& backend) {
  auto path = read_path_arg(args, "check_project_data");
  if (!path) return fail(std::move(path.error()));
  return report_reply(backend.check_project_data(std::move(*path)));
}

Result<Json> repair_project_data(const Json& args, const ValidationBackend& backend) {
  auto path = read_path_arg(args, "repair_project_data");
  if (!path) return fail(std::move(path.error()));
  return report_reply(backend.repair_project_data(std::move(*path)));
}

Result<Json> cmd_check_migration_needed(const Json& args, const ValidationBackend& backend) {
  auto path = read_path_arg(args, "cmd_check_migration_needed");
  if (!path) return fail(std::move(path.error()));
  auto check = backend.check_migration_needed(std::move(*path));
  if (!check) return fail(std::move(check.error()));
  // Null is a successful answer and means there is no plan to show; a failed check has already
  // returned above.
  if (!*check) return Json(nullptr);
  return project::migration_check_to_json(**check);
}

Result<Json> cmd_migrate_project(const Json& args, const ValidationBackend& backend) {
  auto path = read_path_arg(args, "cmd_migrate_project");
  if (!path) return fail(std::move(path.error()));
  auto report = backend.migrate_project(std::move(*path));
  if (!report) return fail(std::move(report.error()));
  return project::migration_report_to_json(*report);
}

Result<Json> check_node_data(const Json& args, const ValidationBackend& backend) {
  constexpr std::string_view command = "check_node_data";
  // The arguments are read one after the other, so when several are bad the error names the first:
  // nodeId, then dryRun, then path. The backend is called only after all three were read.
  auto node_id = json::read_arg<std::string>(args, command, "nodeId");
  if (!node_id) return fail(std::move(node_id.error()));
  auto dry_run = json::read_arg<bool>(args, command, "dryRun");
  if (!dry_run) return fail(std::move(dry_run.error()));
  auto path = read_path_arg(args, command);
  if (!path) return fail(std::move(path.error()));
  return report_reply(backend.check_node_data(std::move(*path), std::move(*node_id), *dry_run));
}

}  // namespace vp::storage
