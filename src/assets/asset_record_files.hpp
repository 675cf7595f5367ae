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
#include <map>
#include <optional>
#include <string>
#include <string_view>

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
// by the record's own id. Among several files for one id the one last written
// earliest wins, the first one in walk order on a tie. Files and folders that
// cannot be used are skipped; a missing folder yields nothing.
std::map<std::string, AssetMetadata> load_all_asset_metadata(const std::filesystem::path& root);

// The same records by the same rules, for callers that must know every record
// before they act: the first folder below "AssetMetadata" or "nodes" that
// cannot be listed, file that cannot be read, "*.json" file of
// "AssetMetadata" that is no record or is a symbolic link fails it with a
// text naming that path. (A "nodes" file that is no record is a node file.)
Result<std::map<std::string, AssetMetadata>> load_all_asset_metadata_strict(
    const std::filesystem::path& root);

// Replaces the first file below "AssetMetadata" whose name carries the
// record's id (whatever its extension), or else writes AssetMetadata/<id>.json
// (the folder is not created). The file is replaced as a whole or not at all.
Status write_asset_metadata(const std::filesystem::path& root, const AssetMetadata& record);

// The command-line retitle: the first record file carrying the id gets the
// title exactly as given and a new `updated_at`. "Asset meta for id <id> not
// found" when there is none.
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
