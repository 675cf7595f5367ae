#pragma once
// The repair of a project folder: the data check, then a mend of what can be
// mended without losing anything. A "project.json.vpen" that is no longer
// readable JSON is kept beside itself as
// "project.json.vpen.broken-<YYYYMMDDhhmmss>" and replaced by a fresh record
// (a new id, the folder's name, the supported version, stamped now); a
// damaged bind, asset record or node file is set aside and rebuilt
// (storage/damaged_files.hpp). What cannot be mended (a missing project file,
// a folder that leads out of the project) is reported as it stands.
//
// repair_project_folder runs under the folder's lock, so it never writes
// under a program that has the project open; a held lock refuses the repair.
// The other operations leave the lock to their caller.

#include <filesystem>

#include "base/result.hpp"
#include "storage/reply_records.hpp"

namespace vp::storage {

inline constexpr const char* kStatusFixed = "FIXED";

// The report of the check after the repair: the mended entries "FIXED" (and
// counted in `fixed_files`), `issues_found` what is left.
Result<RepairReport> repair_project_folder(const std::filesystem::path& project_dir);

// The mend of every "ERROR" entry of a check report of `project_dir` that
// can be mended (node files only when `with_nodes`).
Result<RepairReport> repair_checked_files(const std::filesystem::path& project_dir,
                                          RepairReport report, bool with_nodes);

// check_project_data_files (with `with_nodes`, check_project_folder), then
// the mend.
Result<RepairReport> repair_project_files(const std::filesystem::path& project_dir,
                                          bool with_nodes);

// Every "ERROR" entry of a check of node files below `root` (a project
// folder, or the folder the files lie in) set aside and renewed.
Result<RepairReport> repair_node_entries(const std::filesystem::path& root, RepairReport report);

// check_data_file on one node file of the project `root`, then its mend.
Result<RepairReport> repair_node_file(const std::filesystem::path& root,
                                      const std::filesystem::path& file);

}  // namespace vp::storage
