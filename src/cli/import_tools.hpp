#pragma once
// The scan and import tools: a text file checked for Aozora Bunko notation it
// does not recognise, and a text file imported into a project as a new bind.

#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "cli/cli_result.hpp"
#include "interchange/import/imported_document.hpp"

namespace vp::cli {

struct ScanIssue {
  std::uint64_t line = 0;
  std::string content;
  std::vector<std::string> messages;
  friend bool operator==(const ScanIssue&, const ScanIssue&) = default;
};

// Notes that name a form's keyword but are no form the import builds: kept
// as notes, counted by keyword with the line of the first.
using NoteCounts = std::map<std::string, interchange::UnbuiltNotes>;

// scan: {"format", "total_lines", "features", "issues", "notes"}.
struct ScanReport {
  std::string format;
  std::uint64_t total_lines = 0;
  std::map<std::string, std::uint64_t> features;
  std::vector<ScanIssue> issues;
  NoteCounts notes;
  friend bool operator==(const ScanReport&, const ScanReport&) = default;
};

struct FeatureSupportRow {
  std::string key;
  std::string label;
  bool supported = false;
  std::uint64_t count = 0;
  friend bool operator==(const FeatureSupportRow&, const FeatureSupportRow&) = default;
};

// import: {"node_id", "format", "features", "notes"}.
struct ImportReport {
  std::string node_id;
  std::string format;
  std::vector<FeatureSupportRow> features;
  NoteCounts notes;
  friend bool operator==(const ImportReport&, const ImportReport&) = default;
};

// The extension warning goes to `warnings` (standard error).
Result<CliResult<ScanReport>> cli_scan_text(const std::string& file, bool verbose, bool issues,
                                            const std::optional<std::string>& format,
                                            std::ostream& warnings = std::cerr);
Result<CliResult<ImportReport>> cli_import_text(const std::string& file, const std::string& project,
                                                bool check,
                                                const std::optional<std::string>& format);

void print_scan_report(const ScanReport& report, std::ostream& out);
void print_feature_support_report(const ImportReport& report, std::ostream& out);

Json cli_data_to_json(const ScanReport& data);
Json cli_data_to_json(const ImportReport& data);
void print_cli_data(const ScanReport& data, std::ostream& out);
void print_cli_data(const ImportReport& data, std::ostream& out);

}  // namespace vp::cli
