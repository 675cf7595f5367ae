#pragma once
// The data records of the command-line tools, each with its JSON form and its
// text form for the result printer.

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "project/project_version.hpp"
#include "storage/reply_records.hpp"

namespace vp::cli {

// new: {"path"}; no text.
struct CreateProjectResult {
  std::string path;
  friend bool operator==(const CreateProjectResult&, const CreateProjectResult&) = default;
};

// project rename: {"Renamed": {"path", "new_name"}}; no text.
struct ProjectRenameResult {
  struct Renamed {
    std::string path;
    std::string new_name;
    friend bool operator==(const Renamed&, const Renamed&) = default;
  };
  std::variant<Renamed> value;
  friend bool operator==(const ProjectRenameResult&, const ProjectRenameResult&) = default;
};

// titles rename: {"Renamed": {"id", "new_title"}}; no text.
struct TitleRenameResult {
  struct Renamed {
    std::string id;
    std::string new_title;
    friend bool operator==(const Renamed&, const Renamed&) = default;
  };
  std::variant<Renamed> value;
  friend bool operator==(const TitleRenameResult&, const TitleRenameResult&) = default;
};

// sort: {"updated_ids"}; "Updated sorting for N items." when not empty.
struct SortResult {
  std::vector<std::string> updated_ids;
  friend bool operator==(const SortResult&, const SortResult&) = default;
};

// convert: {"input", "output", "from", "to", "check_result"}.
struct ConvertReport {
  std::string input;
  std::string output;
  std::string from;
  std::string to;
  std::optional<std::string> check_result;
  friend bool operator==(const ConvertReport&, const ConvertReport&) = default;
};

// fixture: {"path", "version", "message"}; three lines.
struct FixtureReport {
  std::string path;
  std::string version;
  std::string message;
  friend bool operator==(const FixtureReport&, const FixtureReport&) = default;
};

// Stands in for the report of a tool this build does not have; such a tool
// only ever fails, so the record is never printed.
struct NoReport {
  friend bool operator==(const NoReport&, const NoReport&) = default;
};

Json cli_data_to_json(const CreateProjectResult& data);
Json cli_data_to_json(const ProjectRenameResult& data);
Json cli_data_to_json(const TitleRenameResult& data);
Json cli_data_to_json(const SortResult& data);
Json cli_data_to_json(const ConvertReport& data);
Json cli_data_to_json(const FixtureReport& data);
Json cli_data_to_json(const NoReport& data);

void print_cli_data(const CreateProjectResult& data, std::ostream& out);
void print_cli_data(const ProjectRenameResult& data, std::ostream& out);
void print_cli_data(const TitleRenameResult& data, std::ostream& out);
void print_cli_data(const SortResult& data, std::ostream& out);
void print_cli_data(const ConvertReport& data, std::ostream& out);
void print_cli_data(const FixtureReport& data, std::ostream& out);
void print_cli_data(const NoReport& data, std::ostream& out);

// The repair and migration reports in their text forms.
void print_repair_report(const storage::RepairReport& report, std::ostream& out);
void print_migration_report(const project::MigrationReport& report, std::ostream& out);

}  // namespace vp::cli

// The records of other modules are found by argument lookup in their own
// namespaces.
namespace vp::storage {
Json cli_data_to_json(const RepairReport& data);
void print_cli_data(const RepairReport& data, std::ostream& out);
}  // namespace vp::storage

namespace vp::project {
Json cli_data_to_json(const MigrationReport& data);
void print_cli_data(const MigrationReport& data, std::ostream& out);
}  // namespace vp::project
