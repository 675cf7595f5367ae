#pragma once
// The repair of a project folder: the data check, then a mend of what can be
// mended without losing anything. Today that is the project file: a
// "project.json.vpen" that is no longer readable JSON is kept beside itself as
// "project.json.vpen.broken-<YYYYMMDDhhmmss>" and replaced by a fresh record
// (a new id, the folder's name, the supported version, stamped now), so the
// chapters, binds and assets of the folder open again. What cannot be mended
// (a broken node file, a missing project file) is reported as it stands.
//
// Runs under the folder's lock, so it never writes under a program that has
// the project open; a held lock refuses the repair.

#include <filesystem>

#include "base/result.hpp"
#include "storage/reply_records.hpp"

namespace vp::storage {

inline constexpr const char* kStatusFixed = "FIXED";

// The report of the check after the repair: the mended entries "FIXED" (and
// counted in `fixed_files`), `issues_found` what is left.
Result<RepairReport> repair_project_folder(const std::filesystem::path& project_dir);

}  // namespace vp::storage
