#pragma once
// Where a state file that cannot be read goes before a fresh one replaces it.
// Each damage keeps its own copy: a second damage must not destroy the first,
// which may be the only trace of what the writer had.

#include <filesystem>

#include "base/result.hpp"
#include "base/time.hpp"

namespace vp {

// Renames `file` to "<name>.bad-<UTC stamp>" beside it, with "-2", "-3", …
// after the stamp while that name is taken, and answers the new path.
Result<std::filesystem::path> set_damaged_file_aside(const std::filesystem::path& file,
                                                     SysTime now);

}  // namespace vp
