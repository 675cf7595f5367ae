/*
 * Gives each report type two forms through a pair of overloads: `cli_data_to_json` builds its JSON
 * value and `print_cli_data` writes its plain text. Strings enter the JSON unchanged, while the
 * text form passes them through `terminal_line` first. The overloads for the repair and migration
 * reports stand in those types' own namespaces and forward to the printers defined here.
 */
#include "cli/cli_reports.hpp"

#include "cli/terminal_text.hpp"

namespace vp::cli {

Json cli_data_to_json(const CreateProjectResult& data) {
  Json out = Json::object();
  out["path"] = data.path;
  return out;
}

// The name of the variant's alternative becomes the outer key: `{"Renamed": {"path": ...,
// "new_name": ...}}`. `std::get` throws if another alternative is held.
Json cli_data_to_json(const ProjectRenameResult& data) {
  const auto& renamed = std::get<ProjectRenameResult::Renamed>(data.value);
  Json inner = Json::object();
  inner["path"] = renamed.path;
  inner["new_name"] = renamed.new_name;
  Json out = Json::object();
  out["Renamed"] = std::move(inner);
  return out;
}

// Same nesting as for a project rename, with `id` and `new_title` inside.
Json cli_data_to_json(const TitleRenameResult& data) {
  const auto& renamed = std::get<TitleRenameResult::Renamed>(data.value);
  Json inner = Json::object();
  inner["id"] = renamed.id;
  inner["new_title"] = renamed.new_title;
  Json out = Json::object();
  out["Renamed"] = std::move(inner);
  return out;
}

// The array is created first, so a sort that changed nothing still gives `"updated_ids": []` and
// not a missing key.
Json cli_data_to_json(const SortResult& data) {
  Json ids = Json::array();
  for (const std::string& id : data.updated_ids) ids.push_back(id);
  Json out = Json::object();
  out["updated_ids"] = std::move(ids);
  return out;
}

Json cli_data_to_json(const ConvertReport& data) {
  Json out = Json::object();
  out["input"] = data.input;
  out["output"] = data.output;
  out["from"] = data.from;
  out["to"] = data.to;
  // The key is present in each case, with null when there is no check result. Both arms are spelt
  // as `Json` because the conditional needs one common type.
  out["check_result"] = data.check_result ? Json(*data.check_result) : Json(nullptr);
  return out;
}

Json cli_data_to_json(const FixtureReport& data) {
  Json out = Json::object();
  out["path"] = data.path;
  out["version"] = data.version;
  out["message"] = data.message;
  return out;
}

Json cli_data_to_json(const NoReport&) { return Json(nullptr); }

// These types add nothing to the text output; the empty bodies keep a printer beside each JSON
// overload.
void print_cli_data(const CreateProjectResult&, std::ostream&) {}
void print_cli_data(const ProjectRenameResult&, std::ostream&) {}
void print_cli_data(const TitleRenameResult&, std::ostream&) {}
void print_cli_data(const NoReport&, std::ostream&) {}

// Silent when no id was updated; three ids give "Updated sorting for 3 items."
void print_cli_data(const SortResult& data, std::ostream& out) {
  if (!data.updated_ids.empty()) {
    out << "Updated sorting for " << data.updated_ids.size() << " items.\n";
  }
}

// The result's message already says the conversion succeeded.
void print_cli_data(const ConvertReport& data, std::ostream& out) {
  if (data.check_result)
    out << "Verification Result: " << terminal_line(*data.check_result) << '\n';
}

void print_cli_data(const FixtureReport& data, std::ostream& out) {
  out << terminal_line(data.message) << '\n'
      << "Path: " << terminal_line(data.path) << '\n'
      << "Version: " << terminal_line(data.version) << '\n';
}

// The three counts are printed for each report, even when they are zero. The details follow just
// when there are per-file results: one `[status] file` line each, with an indented `->` line below
// it if that result carries details.
void print_repair_report(const storage::RepairReport& report, std::ostream& out) {
  out << "Repair Report:\n";
  out << "  Total Files Checked: " << report.total_files << '\n';
  out << "  Issues Found:        " << report.issues_found << '\n';
  out << "  Files Fixed:         " << report.fixed_files << '\n';
  if (report.results.empty()) return;
  out << "\n  Details:\n";
  for (const storage::RepairFileResult& result : report.results) {
    out << "    [" << terminal_line(result.status) << "] " << terminal_line(result.file) << '\n';
    if (result.details) out << "      -> " << terminal_line(*result.details) << '\n';
  }
}

// Equal versions mean there was nothing to do, so a report from 0.1.0 to 0.1.0 prints one line and
// returns before the dry-run, backup and step lines. Otherwise the steps are listed in the
// report's order, in a dry run too, where the note above them tells that no file was changed.
void print_migration_report(const project::MigrationReport& report, std::ostream& out) {
  if (report.from_version == report.to_version) {
    out << "No migration needed. Project is already at version " << terminal_line(report.to_version)
        << '\n';
    return;
  }
  out << "Migration from " << terminal_line(report.from_version) << " to "
      << terminal_line(report.to_version) << ":\n";
  if (report.dry_run) out << "(DRY RUN - No files were modified)\n";
  if (report.backup_path)
    out << "Backup created at: " << terminal_line(*report.backup_path) << '\n';
  for (const project::MigrationStep& step : report.steps) {
    out << "  Step " << terminal_line(step.from_version) << " -> " << terminal_line(step.to_version)
        << ": " << step.files_modified
        << " files modified (Breaking: " << (step.is_breaking ? "true" : "false") << ")\n";
  }
}

}  // namespace vp::cli

namespace vp::storage {
// Placed in the report's own namespace so that argument-dependent lookup finds it from generic
// code elsewhere; moved into `vp::cli`, it would no longer be found that way.
Json cli_data_to_json(const RepairReport& data) { return repair_report_to_value(data); }
void print_cli_data(const RepairReport& data, std::ostream& out) {
  cli::print_repair_report(data, out);
}
}  // namespace vp::storage

namespace vp::project {
// Follows the same lookup rule as the repair report's pair: it has to stay in the namespace of
// `MigrationReport`.
Json cli_data_to_json(const MigrationReport& data) { return migration_report_to_json(data); }
void print_cli_data(const MigrationReport& data, std::ostream& out) {
  cli::print_migration_report(data, out);
}
}  // namespace vp::project
