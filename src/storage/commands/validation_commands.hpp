#pragma once
// The validation and migration commands of the interface. Each reads its
// arguments and hands the work to a ValidationBackend (storage/validation.hpp):
// the broker's in the application, a direct one for the command-line tool and
// tests.
//
// Each command examines one project folder: the folder given as the optional
// `path` argument, or else the open project's folder. Without either they give
// their "nothing there" answers: the empty report, null, the empty migration
// report.
//
//   check_project_data   {path?}                  the project check's report
//   repair_project_data  {path?}                  the same report: nothing is repaired
//   cmd_check_migration_needed {path?}            a migration plan, or null
//   cmd_migrate_project  {path?}                  the migration report (backup, version)
//   check_node_data      {nodeId, dryRun, path?}  the check of nodes/<nodeId>.json

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "storage/validation.hpp"

namespace vp::storage {

Result<Json> check_project_data(const Json& args, const ValidationBackend& backend);
Result<Json> repair_project_data(const Json& args, const ValidationBackend& backend);
Result<Json> cmd_check_migration_needed(const Json& args, const ValidationBackend& backend);
Result<Json> cmd_migrate_project(const Json& args, const ValidationBackend& backend);
Result<Json> check_node_data(const Json& args, const ValidationBackend& backend);

// The `path` argument: none when absent, null or empty; "file://" removed.
Result<std::optional<std::filesystem::path>> read_path_arg(const Json& args,
                                                           std::string_view command);

}  // namespace vp::storage
