#pragma once
// The file an "absolute" asset record may be read from. Such a record names a
// file outside the project by design, so a received project could otherwise
// point it at anything the user can read (the process's environment, a
// device, a key file): it is read only when its path is absolute, leads (links
// followed) to a regular file outside the kernel's and the devices' folders,
// and the file begins as a file of the record's media kind does.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace vp::assets {

// "image", "video" or "pdf" when the first bytes of a file are those of such a
// file (PNG, JPEG, GIF, WebP, BMP, TIFF, ICO, AVIF/HEIC, SVG, PSD; MP4/MOV,
// WebM/Matroska, AVI, Ogg, MPEG; PDF), none otherwise.
std::optional<std::string_view> sniff_media_kind(std::string_view head);

// The canonical file to read for an "absolute" record of `asset_type` at
// `stored_path`, or why it is refused:
//   "An absolute asset path must be absolute: <path>"
//   "Refusing to read asset file under /proc, /sys or /dev: <path>"
//   "Asset file <path> not found" / "... is not a regular file"
//   "Asset file <path> is not a file of the asset's kind (<type>)"
Result<std::filesystem::path> check_absolute_asset_file(std::string_view stored_path,
                                                        std::string_view asset_type);

}  // namespace vp::assets
