#pragma once
// Writing many files durably at the cost of one folder flush, not one each.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace vp {

// write_file_atomic (base/files.hpp) without the folder's flush: for a caller
// writing many files into one folder, which flushes it once with sync_folder
// after the last one and reports nothing as written before that.
Status write_file_atomic_folder_unsynced(const std::filesystem::path& target,
                                         std::string_view bytes);

// Flushes a folder's entries (names created, renamed or removed) to disk. A
// file system that cannot sync a folder is no error.
Status sync_folder(const std::filesystem::path& folder);

}  // namespace vp
