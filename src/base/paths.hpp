#pragma once
// Paths that come from the page, from files or from the command line are text
// (UTF-8). These helpers turn them into native paths, normalise them, and keep
// them inside the folder they are meant for.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vp {

// UTF-8 text to a native path (bytes unchanged on POSIX; UTF-16 on Windows,
// invalid sequences becoming U+FFFD).
std::filesystem::path path_from_utf8(std::string_view text);

// A native path as UTF-8 text. Parts that are not valid text are replaced with
// U+FFFD, so the result is for showing, not for finding the file again.
std::string path_to_utf8(const std::filesystem::path& path);

// The same, refusing a path that is not valid text with "Invalid path encoding".
Result<std::string> path_to_utf8_strict(const std::filesystem::path& path);

// Every backslash becomes a forward slash.
std::string to_forward_slashes(std::string_view text);

// Lexical clean-up of a path: "." components and repeated or trailing separators
// go, "a/.." pairs cancel out. Leading ".." of a relative path stay. Nothing on
// disk is looked at. An empty result is "." for a relative path.
std::filesystem::path normalize_lexically(const std::filesystem::path& path);

// Whether `inner` is `outer` or lies below it, comparing whole components of
// the two paths as given (normalise or canonicalise them first).
bool is_within(const std::filesystem::path& outer, const std::filesystem::path& inner);

// A path as messages show it: in double quotation marks, with backslashes,
// quotation marks and control characters escaped as in a quoted string.
std::string quoted_path(const std::filesystem::path& path);

// Where the existing `path` really is, links followed, provided that lies
// inside where `root` really is; otherwise "\"<path>\" leads out of the
// project folder through a link". A path or root that cannot be resolved
// (missing, unreadable) gives the system's error text.
Result<std::filesystem::path> real_path_inside(const std::filesystem::path& root,
                                               const std::filesystem::path& path);

enum class RootUse {
  Refuse,  // a path that names the root itself ("", ".", "a/..") is refused
  Allow,
};

// Joins a relative path given as text to `root` and makes sure the result stays
// inside it. Both "/" and "\" separate components. Refused: NUL bytes, absolute
// paths, paths with a root or drive name ("C:", "\\server"), ".." that climbs
// out of the root, and, where the path exists on disk, links that lead out of
// the root or are broken. The answer is the lexically normal root joined with
// the normal relative part (links are checked, not resolved).
Result<std::filesystem::path> resolve_inside(const std::filesystem::path& root,
                                             std::string_view relative,
                                             RootUse root_use = RootUse::Refuse);

}  // namespace vp
