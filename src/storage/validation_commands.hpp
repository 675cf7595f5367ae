#pragma once
// The validation and migration commands of the interface, and what the broker
// answers for them.
//
// Each command examines one project folder: the folder given as the optional
// `path` argument (read-only, without opening it; the interface asks about a
// folder while it is still on the way to opening it), or else the open
// project's folder. Without either they give their "nothing there" answers:
// the empty report, null, the empty migration report.
//
//   check_project_data   {path?}                  the project check's report
//   repair_project_data  {path?}                  the same report: nothing is repaired
//   cmd_check_migration_needed {path?}            a migration plan, or null
//   cmd_migrate_project  {path?}                  the migration report (backup, version)
//   check_node_data      {nodeId, dryRun, path?}  the check of nodes/<nodeId>.json
//
// A repair changes no file, so its `fixed_files` is 0; the only command that
// writes is the migration (a backup copy beside the folder, then the version).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_errors.hpp"
#include "base/result.hpp"
#include "project/project_version.hpp"
#include "storage/integrity_requests.hpp"
#include "storage/reply_records.hpp"

namespace vp::storage {

// The open project's folder, none while no project is open.
using OpenProjectFolder = std::function<Result<std::optional<std::filesystem::path>>()>;

// ---- The answers for one folder (none: no project) ---------------------------

// check_project_data_files on the folder; the empty report for none.
Result<RepairReport> serve_check_project_data(const std::optional<std::filesystem::path>& folder);
// The same check: a repair request repairs nothing.
Result<RepairReport> serve_repair_project_data(const std::optional<std::filesystem::path>& folder);
// None for no folder, an unreadable version or the supported one; otherwise
// the plan for the stored version. Never fails.
std::optional<project::MigrationCheck> serve_check_migration_needed(
    const std::optional<std::filesystem::path>& folder);
// migrate_project with a backup; the empty migration report for none.
Result<project::MigrationReport> serve_migrate_project(
    const std::optional<std::filesystem::path>& folder);
// check_data_file on folder/nodes/<node_id>.json; an id holding "/", "\", ":"
// (or a NUL) is refused before anything is read. `dry_run` changes nothing:
// with either value nothing is written.
Result<RepairReport> serve_check_node_data(const std::optional<std::filesystem::path>& folder,
                                           std::string_view node_id, bool dry_run);

// ---- Where the commands send their work -------------------------------------------

// Each operation examines `path` when given, else the open project's folder.
class ValidationBackend {
 public:
  virtual ~ValidationBackend() = default;
  virtual Result<RepairReport> check_project_data(
      std::optional<std::filesystem::path> path) const = 0;
  virtual Result<RepairReport> repair_project_data(
      std::optional<std::filesystem::path> path) const = 0;
  virtual Result<std::optional<project::MigrationCheck>> check_migration_needed(
      std::optional<std::filesystem::path> path) const = 0;
  virtual Result<project::MigrationReport> migrate_project(
      std::optional<std::filesystem::path> path) const = 0;
  virtual Result<RepairReport> check_node_data(std::optional<std::filesystem::path> path,
                                               std::string node_id, bool dry_run) const = 0;
};

// Does the work on the calling thread; the open project's folder comes from
// `open_folder`, asked only when no path is given (an unset one means no
// project is open). For the command-line tool and for tests; the application
// goes through the broker.
class DirectValidation final : public ValidationBackend {
 public:
  explicit DirectValidation(OpenProjectFolder open_folder = {})
      : open_folder_(std::move(open_folder)) {}

  Result<RepairReport> check_project_data(std::optional<std::filesystem::path> path) const override;
  Result<RepairReport> repair_project_data(
      std::optional<std::filesystem::path> path) const override;
  Result<std::optional<project::MigrationCheck>> check_migration_needed(
      std::optional<std::filesystem::path> path) const override;
  Result<project::MigrationReport> migrate_project(
      std::optional<std::filesystem::path> path) const override;
  Result<RepairReport> check_node_data(std::optional<std::filesystem::path> path,
                                       std::string node_id, bool dry_run) const override;

 private:
  Result<std::optional<std::filesystem::path>> folder(
      std::optional<std::filesystem::path> path) const;

  OpenProjectFolder open_folder_;
};

// Sends each operation as its broker request (integrity_requests.hpp) and
// waits for the answer, so that the work runs on the broker task in queue
// order. `State` is the broker queue's sending end, BrokerState.
template <class State>
class BrokerValidation final : public ValidationBackend {
 public:
  explicit BrokerValidation(State state) : state_(std::move(state)) {}

  Result<RepairReport> check_project_data(std::optional<std::filesystem::path> path) const override {
    return state_.call(broker_requests::CheckProjectData{.path = std::move(path), .reply = {}});
  }
  Result<RepairReport> repair_project_data(
      std::optional<std::filesystem::path> path) const override {
    return state_.call(broker_requests::RepairProjectData{.path = std::move(path), .reply = {}});
  }
  Result<std::optional<project::MigrationCheck>> check_migration_needed(
      std::optional<std::filesystem::path> path) const override {
    return state_.call(
        broker_requests::CheckMigrationNeeded{.path = std::move(path), .reply = {}});
  }
  Result<project::MigrationReport> migrate_project(
      std::optional<std::filesystem::path> path) const override {
    return state_.call(broker_requests::MigrateProject{.path = std::move(path), .reply = {}});
  }
  Result<RepairReport> check_node_data(std::optional<std::filesystem::path> path,
                                       std::string node_id, bool dry_run) const override {
    return state_.call(broker_requests::CheckNodeData{
        .node_id = std::move(node_id), .dry_run = dry_run, .path = std::move(path), .reply = {}});
  }

 private:
  State state_;
};

// ---- The commands ---------------------------------------------------------------

Result<Json> check_project_data(const Json& args, const ValidationBackend& backend);
Result<Json> repair_project_data(const Json& args, const ValidationBackend& backend);
Result<Json> cmd_check_migration_needed(const Json& args, const ValidationBackend& backend);
Result<Json> cmd_migrate_project(const Json& args, const ValidationBackend& backend);
Result<Json> check_node_data(const Json& args, const ValidationBackend& backend);

// The `path` argument: none when absent, null or empty; "file://" removed.
Result<std::optional<std::filesystem::path>> read_path_arg(const Json& args,
                                                           std::string_view command);

}  // namespace vp::storage
