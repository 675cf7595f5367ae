#pragma once
// The record files of a project's assets: one AssetMetadata per asset, stored
// as JSON in the project's "AssetMetadata" folder. A file belongs to the asset
// id that its name ends in, wherever it lies below that folder, so
// "old-<id>.json" or "sub/<id>.json" is still that asset's record file.
//
// Every call reads the folders again; nothing is cached. Record files are
// regular files only: a symbolic link is never read or written as one, so that
// no write follows a link out of the folder. An id that is not one plain file
// name never becomes part of a path.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"
#include "base/result.hpp"
#include "project/asset_records.hpp"

namespace vp::platform {
class Clock;
}

namespace vp::assets {

using project::AssetMetadata;

// The lower-case hyphenated UUID at the very end of the file's stem (the name
// without its last extension), or nothing. "old-<id>.json" gives the id;
// "<ID>.json" (upper case) and "<id>-copy.json" give nothing.
std::optional<std::string> asset_id_from_file_name(const std::filesystem::path& file);

// AssetMetadata/<id>.json, read and parsed. "Asset metadata not found: " + id
// when it is missing (or the id is no plain file name); the system's text when
// it cannot be read, "stream did not contain valid UTF-8" for bytes that are
// not text, and the parser's message with " at line L column C".
Result<AssetMetadata> read_asset_metadata_file(const std::filesystem::path& root,
                                               std::string_view asset_id);

// Every record below "AssetMetadata" and "nodes" ("*.json" files that parse as
// a record; node files do not), keyed by the id the file name carries or else
// by the record's own id. Of several files for one id, AssetMetadata/<id>.json
// (the file read_asset_metadata_file reads) is the one read; without it the
// one last written earliest, the first one in walk order on a tie. An id held
// by several files is logged, with the file read and those passed over.
// Files and folders that cannot be used are skipped; a missing folder yields
// nothing.
std::map<std::string, AssetMetadata> load_all_asset_metadata(const std::filesystem::path& root);

// What the lenient load saw of the "*.json" entries below "nodes", for a
// caller that reads the node files anyway and so need not read them twice:
// the valid UTF-8 text of each regular file it read (a record or not), each
// such entry that is a link (which the load passes over), and the error of a
// "nodes" folder that could not be listed.
struct NodeFileHooks {
  std::function<void(const WalkEntry&, std::string_view text)> on_text;
  std::function<void(const WalkEntry&)> on_link;
  std::function<void(const std::string& error)> on_unlisted;
};
std::map<std::string, AssetMetadata> load_all_asset_metadata(const std::filesystem::path& root,
                                                             const NodeFileHooks& hooks);

// The same records by the same rules, for callers that must know every record
// before they act: the first folder below "AssetMetadata" or "nodes" that
// cannot be listed, file that cannot be read, "*.json" file of
// "AssetMetadata" that is no record or is a symbolic link fails it with a
// text naming that path. (A "nodes" file that is no record is a node file.)
Result<std::map<std::string, AssetMetadata>> load_all_asset_metadata_strict(
    const std::filesystem::path& root);

// One record file and what it holds.
struct AssetRecordFile {
  std::string id;  // the id it is loaded under
  std::filesystem::path file;
  AssetMetadata record;
};

// Every record file the strict load reads, in walk order, the copies a load
// passes over included (a caller that must keep what any copy names).
Result<std::vector<AssetRecordFile>> load_all_asset_record_files_strict(
    const std::filesystem::path& root);

// Replaces the file a load reads the record from, so that the next load
// reads what was written; or, when there is none, writes
// AssetMetadata/<id>.json (the folder is not created). Files of other
// extensions are no record files and never written. When the record is read
// from the oldest of several copies, AssetMetadata/<id>.json takes the update
// instead (a load prefers it), as the copy written over would become the
// newest. The file is replaced as a whole or not at all.
Status write_asset_metadata(const std::filesystem::path& root, const AssetMetadata& record);

// The command-line retitle of the record a load reads, written where
// write_asset_metadata writes: the title exactly as given and a new
// `updated_at`; every other member stays as it was, members the record does
// not know included, in their places. "Asset meta for id <id>
// not found" when no record file holds the id (the parser's message when a
// "*.json" file named by the id does not read).
Status rename_asset_metadata_title(const std::filesystem::path& project_dir,
                                   std::string_view asset_id, std::string_view new_title);
Status rename_asset_metadata_title(const std::filesystem::path& project_dir,
                                   std::string_view asset_id, std::string_view new_title,
                                   const platform::Clock& clock);

// A new asset id: a version 7 UUID in 36 lower-case characters.
std::string new_asset_id();

// The local time now as RFC 3339 with a numeric offset ("+00:00", never "Z")
// and 0, 3, 6 or 9 fraction digits; what `created_at` and `updated_at` hold.
std::string asset_record_timestamp();
std::string asset_record_timestamp(const platform::Clock& clock);

}  // namespace vp::assets
