#pragma once
// What a repair does with one damaged data file of a project: the file is
// first set aside under a name no loader reads ("<name>.broken-<stamp>"),
// untouched, so the writer's bytes are never overwritten; then a sound file
// takes its place, rebuilt from what the project still knows:
//
//   node file     a document of the text that can still be read from the
//                 damaged bytes (none for a pipe, a link or a huge file)
//   bind file     the same id, the name if it can still be read, and every
//                 chapter no other bind holds, at the top level
//   asset record  rebuilt from its node file when it is a text's record;
//                 otherwise only set aside
//
// Every path is one of the project folder `root`: a damaged entry may be a
// link leading out of it, which is moved aside as a link and never followed.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace vp::storage {

// Moves `file` (any kind of entry, a link as a link) to
// "<name>.broken-<YYYYMMDDhhmmss>" beside it, with "-2", "-3"… when that name
// is taken; the new path.
Result<std::filesystem::path> set_aside_damaged(const std::filesystem::path& root,
                                                const std::filesystem::path& file);

// The paragraphs of text still readable in the bytes of a damaged node file
// (the string values of "data" and "text", a new paragraph at each
// "paragraph" or "heading"); empty when the entry is no regular file inside
// the project or is larger than is sensible to search.
std::vector<std::string> salvage_node_text(const std::filesystem::path& root,
                                           const std::filesystem::path& file);

// Sets the damaged node file aside and writes a node file of the salvaged
// text in its place.
Status renew_node_file(const std::filesystem::path& root, const std::filesystem::path& file);

// Sets the damaged bind file aside and writes its rebuilt bind in its place.
Status renew_bind_file(const std::filesystem::path& root, const std::filesystem::path& file);

// Sets the damaged asset record aside and, for a text whose node file is
// still there, writes its rebuilt record in its place. Whether it rebuilt.
Result<bool> renew_asset_record(const std::filesystem::path& root,
                                const std::filesystem::path& file);

}  // namespace vp::storage
