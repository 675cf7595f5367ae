#pragma once
// The data of a "web" asset: its HTTPS address fetched with the bounded
// download of the import (https only, size limit, streamed to a temporary file
// outside the project, which is removed again), then served like a file.

#include <filesystem>
#include <stop_token>

#include "base/result.hpp"
#include "project/asset_records.hpp"
#include "storage/asset_data_request.hpp"
#include "storage/https_download.hpp"
#include "storage/reply_records.hpp"

namespace vp::storage {

// `work_folder` holds the temporary file while the download runs. "Full" and
// "Preview" give the whole body, "Partial" its range with the total size,
// "SubPath" is refused as for files. An address that does not begin
// "https://" is refused.
Result<GetAssetDataResponse> read_web_asset_data(const project::AssetMetadata& record,
                                                 const AssetRequestType& request_type,
                                                 const std::filesystem::path& work_folder,
                                                 const DownloadSettings& settings,
                                                 const std::stop_token& stop = {});

}  // namespace vp::storage
