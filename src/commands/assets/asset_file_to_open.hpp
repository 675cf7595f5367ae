#pragma once
// The local file (or its folder) of an asset that the image pane hands to the
// desktop's opener. A received project's records are not trusted: the file is
// named by the record, so it must be one the writer put there.
//
//   cmd_asset_file_to_open {assetId, folder?}  the checked path
//
// Refused: web assets (they have no file here), "relative" and "managed"
// paths that leave the project folder (".." or links), "absolute" records
// that check_absolute_asset_file refuses, hidden files and folders (a
// component starting with "."), and programs: an executable bit, or a
// launcher or script by its name.

#include <filesystem>

#include "base/json.hpp"
#include "base/result.hpp"
#include "storage/broker/broker_state.hpp"

namespace vp::commands {

Result<Json> cmd_asset_file_to_open(const Json& args, const storage::BrokerState& broker,
                                    const std::filesystem::path& project_folder);

}  // namespace vp::commands
