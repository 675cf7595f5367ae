#pragma once
// Whole-file reading and writing, folder walks and tree copies. Every write that
// replaces a user's data goes through write_file_atomic, so a crash or a full
// disk leaves either the old file or the new one, never half of one.
//
// Error texts are the operating system's alone ("Permission denied (os error
// 13)"), because callers quote them inside their own messages; only the
// refusals of files the system would happily open (a pipe, a device, a file
// too large, a link out of the project) name the file, since nothing else says
// which one it was.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vp {

// Writes `bytes` to a new temporary file beside `target`, flushes it to disk,
// renames it over `target` and flushes the folder. An existing target keeps its
// permission bits; a target that is a symbolic link stays a link and the file it
// points to is replaced (inside a project folder use write_file_inside, which
// never writes through a link). On failure the temporary file is removed and the old
// target is left untouched.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// The most a whole-file read takes in: far above any chapter, record or
// picture a project holds, and low enough that a file without end (a device
// behind a link, a file that keeps growing) cannot exhaust memory.
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t{256} << 20;

// The whole content of a regular file, links followed. A pipe, socket or
// device is refused ("\"<path>\" is not a regular file") without waiting on it
// and without opening it where that can be seen beforehand; a folder fails
// with the system's "Is a directory"; a file holding more than `limit` bytes is
// refused ("\"<path>\" is too large to read (more than 256 MiB)").
Result<std::string> read_file(const std::filesystem::path& path,
                              std::uint64_t limit = kMaxReadBytes);

// read_file of the entry itself: a link in the last place is refused ("is not
// a regular file") rather than followed. For files a walk listed as regular
// inside a folder already known to lie where it should, which then need no
// containment check of their own.
Result<std::string> read_file_no_follow(const std::filesystem::path& path,
                                        std::uint64_t limit = kMaxReadBytes);

// Up to `length` bytes from `offset` of a regular file (refused like
// read_file), with the file's whole size. An offset at or past the end gives
// no bytes.
struct FilePart {
  std::string bytes;
  std::uint64_t size = 0;
};
Result<FilePart> read_file_part(const std::filesystem::path& path, std::uint64_t offset,
                                std::size_t length);

// ---- Temporary names ----------------------------------------------------------
// write_file_atomic writes ".<name>.<16 hex digits>.tmp" beside its target and
// renames it; a process killed in between leaves that file behind.

// A fresh temporary name of that form beside `target`.
std::filesystem::path temporary_path_beside(const std::filesystem::path& target);

// Whether a file name has that form (and so is ours to remove).
bool is_temporary_name(const std::filesystem::path& name);

// Removes the regular files below `folder`, at any depth, whose names have the
// temporary form; links and folders are left alone, and so is everything that
// cannot be read. Answers the paths removed.
std::vector<std::filesystem::path> remove_leftover_temporary_files(
    const std::filesystem::path& folder);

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

// ---- Files of a project folder --------------------------------------------------
// `root` is the project folder. What lies below it may be a link; a link is
// followed only while it stays inside the folder, so a project can never make
// these functions read, write or list something elsewhere. A path leading out
// is refused with "\"<path>\" leads out of the project folder through a link".

// read_file for a file below `root`.
Result<std::string> read_file_inside(const std::filesystem::path& root,
                                     const std::filesystem::path& file,
                                     std::uint64_t limit = kMaxReadBytes);

// Whether a file below `root` holds exactly `expected`, as read_file_inside
// would read it, without keeping a copy of it.
Result<bool> file_inside_holds(const std::filesystem::path& root, const std::filesystem::path& file,
                               std::string_view expected);

// write_file_atomic for a file below `root`. Its folder must lie inside `root`
// once links are followed. A target that is itself a link is replaced by the
// new file: the link goes, and whatever it pointed to is left untouched.
// `meanwhile`, when given, runs (once, and must not throw) after the bytes are
// handed to the system and before the wait for the disk: work of the caller's
// own that overlaps the disk instead of adding to it. A write that fails
// before that point never runs it.
Status write_file_inside(const std::filesystem::path& root, const std::filesystem::path& file,
                         std::string_view bytes, const std::function<void()>& meanwhile = {});

// Removes an entry below `root` (a link itself, never what it points to) once
// its folder is found inside `root`, links followed; a missing entry is no
// error.
Status remove_file_inside(const std::filesystem::path& root, const std::filesystem::path& file);

// walk_dir for a folder below `root`; the folder itself must lie inside it once
// links are followed (the walk never follows the links it lists).
Result<std::vector<WalkEntry>> walk_dir_inside(const std::filesystem::path& root,
                                               const std::filesystem::path& folder,
                                               const WalkOptions& options = {});

// Copies the bytes of the regular file `from` (not a link, refused like
// read_file, no size limit) into a new file `to`, which must not exist yet, so
// nothing is ever written through a link found there. The copy keeps the
// permission bits; a failed copy leaves no `to` behind.
Status copy_file_exclusive(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `path` with everything below it without ever following a link: a
// link met on the way (the path itself included) is removed as a link, and
// whatever it points to stays. A missing path is no error. On failure the
// system's error text of the first entry that could not go; what was removed
// before stays removed.
Status remove_tree_no_follow(const std::filesystem::path& path);

}  // namespace vp
