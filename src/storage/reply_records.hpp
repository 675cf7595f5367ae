#pragma once
// The records that storage replies carry back to the commands, and the JSON
// forms in which the commands hand them to the interface.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "project/project_bind.hpp"

namespace vp::storage {

using Bytes = std::vector<std::uint8_t>;

// One bind by its id and name, as its bind file holds them.
using project::BindSummary;

// What the integrity scan found. The order within a list carries no meaning.
struct ConsistencyReport {
  std::vector<std::string> ghosts;            // entry keys whose asset_id names no record
  std::vector<std::string> orphans;           // untrashed asset ids nothing mentions
  std::vector<std::string> broken_assets;     // asset ids whose file is missing
  std::vector<std::string> unimported_files;  // "resources/…" files no record names
  // Ids of node files, and of records naming a node file, that no bind lists
  // (untrashed), in order; what an import cut short before its bind leaves.
  std::vector<std::string> unlisted;

  friend bool operator==(const ConsistencyReport&, const ConsistencyReport&) = default;
};

struct RepairFileResult {
  std::string file;
  std::string status;  // "OK" or "ERROR"
  std::optional<std::string> details;

  friend bool operator==(const RepairFileResult&, const RepairFileResult&) = default;
};

// A data check: one entry per examined file. `total_files` is the number of
// entries, `issues_found` the number of "ERROR" entries, `fixed_files` the
// files actually repaired.
struct RepairReport {
  std::uint64_t total_files = 0;
  std::uint64_t issues_found = 0;
  std::uint64_t fixed_files = 0;
  std::vector<RepairFileResult> results;

  friend bool operator==(const RepairReport&, const RepairReport&) = default;
};

struct GetAssetDataResponse {
  std::string mime_type;
  Bytes data;
  std::optional<std::uint64_t> total_size;  // the whole file's size, for a partial read

  friend bool operator==(const GetAssetDataResponse&, const GetAssetDataResponse&) = default;
};

// {"ghosts": […], "orphans": […], "broken_assets": […], "unimported_files": […]}
Json consistency_report_to_json(const ConsistencyReport& report);

// {"total_files", "issues_found", "fixed_files", "results": [{"file", "status",
// "details" (null when absent)}]}
Json repair_report_to_value(const RepairReport& report);
// The same as compact text, as the validation commands reply it.
std::string repair_report_to_json(const RepairReport& report);

// {"id", "name"}
Json bind_summary_to_value(const BindSummary& summary);

}  // namespace vp::storage
