#pragma once
// Small pieces every store operation shares: the texts of the frame, the
// existence test, whole-file text and JSON reading, JSON writing, the rule
// for names that become file names, and the "file://" form of a folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/paths.hpp"
#include "base/result.hpp"

namespace vp::storage {

inline constexpr std::string_view kNoActiveProjectPath = "No active project path set";
inline constexpr std::string_view kNoActiveProject = "No active project";

// quoted_path (how messages show a path) comes from base/paths.hpp.

// A folder as the interface sends it: "file://" + folder gives the folder;
// only that exact lower-case prefix is removed, once.
std::string strip_file_prefix(std::string path);

// An entry exists when the file system can report its metadata, links
// followed; any failure of that query counts as missing.
bool entry_exists(const std::filesystem::path& path);

// Creates the folder with its missing ancestors unless it exists already.
Status ensure_folder(const std::filesystem::path& folder);

// Every file below is one of the project folder `root`, read and written with
// read_file_inside and write_file_inside: only regular files are read, a link
// leading out of the project is refused, and a write never goes through one.

// The whole file as UTF-8 text; text that is not UTF-8 is a read failure.
Result<std::string> read_text_file(const std::filesystem::path& root,
                                   const std::filesystem::path& path);

// read_text_file for an entry of walk_dir_inside(root, folder), with the
// folder's real path (real_path_inside(root, folder)) found once by the
// caller: the thousands of records of one folder are not each resolved from
// the root again. A regular entry is read below `real_folder`, a link put in
// its place since the walk refused rather than followed; an entry the walk
// found to be a link is resolved as read_text_file resolves it.
Result<std::string> read_walked_text_file(const std::filesystem::path& root,
                                          const std::filesystem::path& real_folder,
                                          const WalkEntry& entry);

// The whole file parsed as one JSON document (only whitespace may follow).
Result<Json> read_json_file(const std::filesystem::path& root, const std::filesystem::path& path);

// Replaces the file with the value written with two-space indentation and no
// final line break.
Status write_json_file(const std::filesystem::path& root, const std::filesystem::path& path,
                       const Json& value);

// The rule for a name or id that becomes one file-name component, checked
// before any file work: project::check_file_name_id. Refused, as
// "Invalid id "<name>": …", when it is empty, is "." or "..", or holds "/",
// "\", ":" or a control character (below U+0020, or U+007F). The name is
// checked as given, before any suffix is added.
Status check_file_name(std::string_view name);

// `folder` joined with `name` + `suffix`, after the name rule.
Result<std::filesystem::path> named_file(const std::filesystem::path& folder, std::string_view name,
                                         std::string_view suffix);

// The extension of the last component: the part after its last "."; none for a
// component without ".", one whose only "." is its first character, and "..".
std::optional<std::string> path_extension(const std::filesystem::path& path);

// The media type of an asset file by its lower-case extension (png, jpg,
// jpeg, gif, svg); "application/octet-stream" for any other or none.
std::string asset_mime_type(const std::optional<std::string>& lower_extension);

// Whether the extension is exactly "json", in lower case.
bool has_json_extension(const std::filesystem::path& path);

}  // namespace vp::storage
