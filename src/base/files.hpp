#pragma once
// Whole-file reading and writing, folder walks and tree copies. Every write that
// replaces a user's data goes through write_file_atomic, so a crash or a full
// disk leaves either the old file or the new one, never half of one.
//
// Error texts are the operating system's alone ("Permission denied (os error
// 13)"), because callers quote them inside their own messages.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vp {

// Writes `bytes` to a new temporary file beside `target`, flushes it to disk,
// renames it over `target` and flushes the folder. An existing target keeps its
// permission bits; a target that is a symbolic link stays a link and the file it
// points to is replaced. On failure the temporary file is removed and the old
// target is left untouched.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// The whole content of a file.
Result<std::string> read_file(const std::filesystem::path& path);

// Creates the folder and its missing ancestors; an existing folder is fine.
Status create_dirs(const std::filesystem::path& path);

struct WalkEntry {
  std::filesystem::path path;      // root joined with `relative`
  std::filesystem::path relative;  // below the root
  // The entry itself (a link is `symlink`) and what it leads to (`not_found`
  // for a broken link; the same as `type` for anything but a link).
  std::filesystem::file_type type = std::filesystem::file_type::none;
  std::filesystem::file_type target_type = std::filesystem::file_type::none;
  std::size_t depth = 0;  // 0 for entries directly in the root

  bool is_dir() const { return type == std::filesystem::file_type::directory; }
  bool is_file() const { return type == std::filesystem::file_type::regular; }
  bool is_link() const { return type == std::filesystem::file_type::symlink; }
};

enum class WalkErrors {
  Skip,  // entries and folders that cannot be read are passed over
  Stop,  // the first one ends the walk with its error text
};

struct WalkOptions {
  bool recursive = true;
  WalkErrors on_error = WalkErrors::Skip;
};

// Lists the entries below `root`, each folder before its contents, the entries
// of one folder in byte order of their names. Links are listed but never
// followed into. A root that cannot be listed is always an error.
Result<std::vector<WalkEntry>> walk_dir(const std::filesystem::path& root,
                                        const WalkOptions& options = {});

// Copies the folder tree `from` into `to` (created with its ancestors): folders
// are created, regular files and links to regular files are copied as files,
// replacing files already at the target. Entries that cannot be read, links to
// folders, broken links and special files (pipes, sockets, devices) are passed
// over. The first folder or file that cannot be created or copied ends the copy
// with its error text; what was copied stays. Copying a folder into itself is
// refused.
Status copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vp
