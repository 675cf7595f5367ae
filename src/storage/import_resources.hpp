#pragma once
// Bringing an asset that lies outside the project (a local file or an HTTPS
// address) into the project's "resources" folder, so that the project holds its
// own copy and the record points at it as a project-relative file.
//
// The import never replaces a file that is already in "resources": when the
// name it would use is taken, it takes the next free one ("name-2.ext", …).
// A failed import leaves the record and "resources" as they were: a download
// goes to a temporary file first, and a copied or downloaded file is removed
// again when the record cannot be written. (The "resources" folder itself is
// created before anything else and stays.)

#include <filesystem>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/clock.hpp"
#include "project/asset_records.hpp"
#include "storage/https_download.hpp"

namespace vp::storage {

// What the import needs of the asset subsystem: reading and writing the
// record files of a project and the capability catalogue's verdict on a path
// operation. The asset subsystem provides the implementation the application
// runs with.
class AssetRecordAccess {
 public:
  virtual ~AssetRecordAccess() = default;
  // Every asset record of the project, keyed by asset id.
  virtual Result<std::map<std::string, project::AssetMetadata>> load_all_asset_metadata(
      const std::filesystem::path& project_root) const = 0;
  // Writes the record into the record file of its id.
  virtual Status write_asset_metadata(const std::filesystem::path& project_root,
                                      const project::AssetMetadata& record) const = 0;
  // Whether the asset type allows the path operation ("import_to_resources").
  virtual Status check_asset_path_op(std::string_view asset_type, std::string_view op) const = 0;
};

struct ImportSettings {
  DownloadSettings download;
};

// A web asset's body fetched before the import (by the command, so that the
// broker is not held for the whole download): the file holding it and the
// address it came from.
struct FetchedDownload {
  std::filesystem::path file;
  std::string url;
};

// The steps, for the asset `asset_id` of the project at `project_root`:
// find the record, check the asset type allows "import_to_resources", require
// a "web" or "absolute" source, then download ("https://" only) or copy the
// file into "resources" (a file already inside the project is not copied), set
// `source` "relative", `path` "resources/…" and `updated_at` (UTC, "+00:00"),
// and write the record. Returns the updated record. With `fetched`, a web
// asset's body is copied from that file instead of downloaded, provided the
// record still names the address it came from. An "absolute" record's file is
// copied only where assets::check_absolute_asset_file lets it be read, and
// only up to the download bound ("Asset file … is too large to import into
// resources …").
Result<project::AssetMetadata> import_asset_into_resources(
    const std::filesystem::path& project_root, std::string_view asset_id,
    const AssetRecordAccess& records, const ImportSettings& settings, const platform::Clock& clock,
    const std::stop_token& stop = {}, const FetchedDownload* fetched = nullptr);

// The extension a downloaded file gets: the address's own when it is a short
// plain one (letters and digits only) and not that of a program or script;
// otherwise "mp4" for a video and "png" for anything else.
std::string download_extension(std::string_view url, std::string_view asset_type);

}  // namespace vp::storage
