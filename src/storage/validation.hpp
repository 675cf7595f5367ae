#pragma once
// The validation and migration operations on one project folder, behind one
// interface so that a caller does not care where the work runs: on its own
// thread (DirectValidation, here) or on the broker task in queue order
// (BrokerValidation, storage/broker/broker_validation.hpp).
//
// Each operation examines `path` when given (read-only, without opening it:
// the interface asks about a folder while it is still on the way to opening
// it), else the open project's folder. With neither, each gives its "nothing
// there" answer: the empty report, none, the empty migration report.
//
// Three operations write: the repair of a named folder (repair_project_folder,
// under the folder's lock), the node check when it is no dry run (the damaged
// node file set aside first) and the migration (a backup copy beside the
// folder, then the version).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "project/project_version.hpp"
#include "storage/data_check.hpp"
#include "storage/reply_records.hpp"

namespace vp::storage {

// The open project's folder, none while no project is open.
using OpenProjectFolder = std::function<Result<std::optional<std::filesystem::path>>()>;

class ValidationBackend {
 public:
  virtual ~ValidationBackend() = default;
  // check_project_data_files on the folder.
  virtual Result<RepairReport> check_project_data(std::optional<std::filesystem::path> path,
                                                  DataCheckScope scope) const = 0;
  // repair_project_folder on a named folder; for the open project, the check.
  virtual Result<RepairReport> repair_project_data(
      std::optional<std::filesystem::path> path) const = 0;
  // None for no folder, an unreadable version or the supported one; otherwise
  // the plan for the stored version.
  virtual Result<std::optional<project::MigrationCheck>> check_migration_needed(
      std::optional<std::filesystem::path> path) const = 0;
  // migrate_project with a backup.
  virtual Result<project::MigrationReport> migrate_project(
      std::optional<std::filesystem::path> path) const = 0;
  // check_data_file on <folder>/nodes/<node_id>.json. An id whose file name
  // "<node_id>.json" breaks the rule for file names (project::file_name_fault:
  // a separator, ":" or a control character) is refused as "Invalid node id
  // …" before anything is read. `dry_run` changes nothing; without it a
  // damaged node file is set aside and replaced by the text still readable
  // in it (repair_node_file).
  virtual Result<RepairReport> check_node_data(std::optional<std::filesystem::path> path,
                                               std::string node_id, bool dry_run) const = 0;
};

// Does the work on the calling thread; the open project's folder comes from
// `open_folder`, asked only when no path is given (an unset one means no
// project is open). The broker runs its validation requests through it; the
// command-line tool and tests use it directly.
class DirectValidation final : public ValidationBackend {
 public:
  explicit DirectValidation(OpenProjectFolder open_folder = {})
      : open_folder_(std::move(open_folder)) {}

  Result<RepairReport> check_project_data(std::optional<std::filesystem::path> path,
                                          DataCheckScope scope) const override;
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

}  // namespace vp::storage
