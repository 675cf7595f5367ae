#pragma once
// The asset operations the broker runs on the open project: registering a file
// or an HTTPS address, storing a pasted image, retitling, pointing an asset at
// a new source and copying its file out of "resources".
//
// None of them deletes a file. Reconnecting and externalising name the file
// the record used before (`released_path`); whether it may go is decided by
// the storage side, which knows every record of the project and the rule of
// which files an asset may take with it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "project/asset_records.hpp"

namespace vp::assets {

using project::AssetMetadata;

// What `normalize_asset_source` makes of an input: the record's `source`
// ("web", "relative" or "absolute"), its `path` and a title.
struct NormalizedAssetSource {
  std::string source;
  std::string path;
  std::string title;

  friend bool operator==(const NormalizedAssetSource&, const NormalizedAssetSource&) = default;
};

inline constexpr std::string_view kHttpRefused =
    "HTTP の URL は使用できません。HTTPS を指定してください。";

// "Video" for the type "video", "Image" for every other.
std::string_view default_asset_label(std::string_view asset_type);

// The titles a reconnection treats as the system's own and replaces.
bool is_automatic_title(std::string_view title);

// The text without the Unicode white space around it (U+3000 included).
std::string trim_unicode_space(std::string_view text);

// An input beginning "https://" is a web address, kept as given; "http://" is
// refused; anything else is a file path, "relative" when it lies inside the
// canonical project folder (then written with "/" below it), else "absolute"
// as canonicalised. The title is the trimmed `title`, else the address's
// default label or the file's stem.
Result<NormalizedAssetSource> normalize_asset_source(const std::filesystem::path& root,
                                                     std::string_view input,
                                                     std::string_view asset_type,
                                                     std::optional<std::string_view> title);

// A new record for the input, written to AssetMetadata/<new id>.json.
Result<AssetMetadata> register_asset(const std::filesystem::path& root, std::string_view input,
                                     std::string_view asset_type,
                                     std::optional<std::string_view> title);

// The extension of a pasted image: one to ten ASCII letters and digits, so
// that the file lands directly in "resources" under a plain name.
Status check_image_extension(std::string_view extension);

// Writes the bytes to resources/<new id>.<extension> and records them as a new
// image asset. The image counts as saved only once its record is written; when
// the record cannot be written the file is removed again. The title is
// "Pasted Image " + the first 8 characters of the id, with " (2)", " (3)" …
// added when another record already has it.
Result<AssetMetadata> save_pasted_image(const std::filesystem::path& root,
                                        std::span<const std::uint8_t> data,
                                        std::string_view extension);

// Sets the title (exactly as given) and `updated_at` of a record that has its
// file in "AssetMetadata"; "Asset <id> not found" otherwise.
Status rename_asset(const std::filesystem::path& root, std::string_view asset_id,
                    std::string_view new_title);

// The record as written, and the project-relative path of the file it used
// before, when the caller asked for that file to go and it may be a candidate
// (a "relative" file under "resources" that is not the record's file now).
struct PlacementResult {
  AssetMetadata record;
  std::optional<std::string> released_path;
};

// Points the asset at `input` (classified like a registration); automatic
// titles follow the new input.
Result<PlacementResult> reconnect_asset(const std::filesystem::path& root,
                                        std::string_view asset_id, std::string_view input,
                                        bool remove_previous_resource);

// Copies the asset's file in "resources" to `target_path` (absolute; the
// source's extension added when it has none) and points the record at the
// copy. A relative target, an existing folder and an existing file of the
// project other than the asset's own are refused.
Result<PlacementResult> externalize_asset(const std::filesystem::path& root,
                                          std::string_view asset_id, std::string_view target_path,
                                          bool remove_original);

}  // namespace vp::assets
