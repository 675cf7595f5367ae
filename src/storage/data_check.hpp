#pragma once
// The data check: whether each data file of a project is readable JSON of the
// shape its name calls for. One entry per file, "OK" or "ERROR" with the
// first rule the file breaks; a problem with one file never stops the check.
// Nothing here writes: `fixed_files` is always 0.
//
//   check_data_file(p)            one file (a node file, titles.json, …)
//   check_project_json(dir)       dir/project.json.vpen: readable JSON?
//   check_bind_files(dir)         dir/binds/*.json: binds?
//   check_asset_record_files(dir) every json below dir/AssetMetadata: records?
//   check_project_data_files(dir) the project-level check the broker runs: the
//                                 project file, the binds and the asset records
//                                 (without them, for DataCheckScope::before_open)
//   check_node_files(dir)         every json file below dir
//   check_project_folder(dir)     the project check, then dir/nodes
//
// Files are read as files of the project folder `root` (read_file_inside): a
// pipe or device is an error entry instead of a wait, and so is a link that
// leads out of the project; where no root is given, the file's own folder (or
// the folder walked) stands for it.

#include <filesystem>

#include "base/result.hpp"
#include "storage/reply_records.hpp"

namespace vp::storage {

inline constexpr const char* kStatusOk = "OK";
inline constexpr const char* kStatusError = "ERROR";
inline constexpr const char* kProjectJsonNotFound = "project.json.vpen not found";

// Adds the counters of `part` and appends its entries.
void merge_report(RepairReport& into, RepairReport part);

// Exactly one entry; never an error. The stem of the name picks the rule:
// "project.json" (project.json.vpen) an object, "titles" an object with an
// "assets" object, "sticky" an array or an object with "items", anything else
// a node file or a bare document whose root is a K-IR "root" (that must also
// read as a document) or an editor "doc".
RepairReport check_data_file(const std::filesystem::path& root, const std::filesystem::path& path);
RepairReport check_data_file(const std::filesystem::path& path);

// One entry for dir/project.json.vpen (any valid JSON passes), or
// "project.json.vpen not found".
Result<RepairReport> check_project_json(const std::filesystem::path& project_dir);

// One entry per "*.json" file directly in dir/binds (for the asset records,
// anywhere below dir/AssetMetadata), in name order: readable JSON that reads
// as a bind (an asset record). A missing folder gives none.
RepairReport check_bind_files(const std::filesystem::path& project_dir);
RepairReport check_asset_record_files(const std::filesystem::path& project_dir);

// What the project-level check reads. Before a project opens, the page needs
// the project file and the binds sound to show the binder; the thousands of
// asset records of a long book are read once by the open project's loading
// and checked again once the binder is on screen, so that the writer does
// not wait for every record to be read twice first.
enum class DataCheckScope { whole, before_open };

Result<RepairReport> check_project_data_files(const std::filesystem::path& project_dir,
                                              DataCheckScope scope = DataCheckScope::whole);

// One entry per entry below the folder whose extension is exactly "json"
// (folders so named included), depth first; none for a missing folder, one
// error entry for a folder that cannot be listed or leads out of `root`.
RepairReport check_node_files(const std::filesystem::path& root,
                              const std::filesystem::path& folder);
RepairReport check_node_files(const std::filesystem::path& folder);

Result<RepairReport> check_project_folder(const std::filesystem::path& project_dir);

}  // namespace vp::storage
