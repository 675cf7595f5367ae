/*
 * Turns the JSON arguments of the validation commands into calls on a ValidationBackend and its
 * answers back into JSON. The commands share one pattern: read the arguments, stop at the first
 * that fails, call the backend, then convert the result or pass its error on. Because they know
 * only the interface, the same code serves a direct backend and one that goes through the broker.
 */
#include "storage/commands/validation_commands.hpp"

#include <string>
#include <utility>

#include "base/json_args.hpp"
#include "base/paths.hpp"
#include "project/project_version.hpp"
#include "storage/reply_records.hpp"
#include "storage/store_support.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

// Shared ending of the commands that answer with a RepairReport; a backend error keeps its text.
Result<Json> report_reply(Result<RepairReport> report) {
  if (!report) return fail(std::move(report.error()));
  return repair_report_to_value(*report);
}

}  // namespace

// The command name is handed to the argument reader along with the key. The outer Result tells
// whether reading worked, the inner optional whether a folder was named.
Result<std::optional<fs::path>> read_path_arg(const Json& args, std::string_view command) {
  auto path = json::read_arg<std::optional<std::string>>(args, command, "path");
  if (!path) return fail(std::move(path.error()));
  // An empty string counts as no path, so the backend falls back to the open project and never
  // receives an empty folder name.
  if (!*path || (*path)->empty()) return std::optional<fs::path>();
  // The file prefix is stripped while the value is still UTF-8 text, before it becomes a path.
  return std::optional<fs::path>(path_from_utf8(strip_file_prefix(std::move(**path))));
}

Result<Json> check_project_data(const Json& args, const ValidationBackend& backend) {
  auto path = read_path_arg(args, "check_project_data");
  if (!path) return fail(std::move(path.error()));
  // "assetRecords": false leaves the asset records out (the check before an
  // open; see DataCheckScope).
  auto records = json::read_arg<std::optional<bool>>(args, "check_project_data", "assetRecords");
  if (!records) return fail(std::move(records.error()));
  // Leaving the argument out means true, so the narrower check runs only on an explicit false.
  const DataCheckScope scope =
      records->value_or(true) ? DataCheckScope::whole : DataCheckScope::before_open;
  return report_reply(backend.check_project_data(std::move(*path), scope));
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
  // There are two layers to unwrap: an error was returned above, and an empty optional here means
  // no migration is needed, which the caller sees as null.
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

// The node id and the dry-run flag are read as plain values, not optionals, so no default is
// filled in here: the caller has to say whether files may be changed. They are read before the
// path, so their errors are reported first.
Result<Json> check_node_data(const Json& args, const ValidationBackend& backend) {
  constexpr std::string_view command = "check_node_data";
  auto node_id = json::read_arg<std::string>(args, command, "nodeId");
  if (!node_id) return fail(std::move(node_id.error()));
  auto dry_run = json::read_arg<bool>(args, command, "dryRun");
  if (!dry_run) return fail(std::move(dry_run.error()));
  auto path = read_path_arg(args, command);
  if (!path) return fail(std::move(path.error()));
  return report_reply(backend.check_node_data(std::move(*path), std::move(*node_id), *dry_run));
}

}  // namespace vp::storage
