#pragma once
// The asset commands of the interface. Each reads its camelCase arguments,
// passes the write guard where it writes records or removes files, sends its
// work to the broker and shapes the reply.
//
//   cmd_load_assets            {}                          {"assets": {id: record, …}}
//   cmd_save_asset             {asset}                     null       (guarded)
//   cmd_save_assets            {assets}                    null       (guarded)
//   cmd_delete_asset           {assetId}                   null       (guarded)
//   cmd_rename_asset           {assetId, newTitle}         null
//   cmd_register_asset         {input, assetType, title?}  the new record
//   cmd_reconnect_asset        {assetId, input, removePreviousResource?}  the record
//   cmd_externalize_asset      {assetId, targetPath, removeOriginal?}     the record
//   cmd_internalize_asset      {assetId}                   the record
//   cmd_save_image_binary      {data, extension}           the new record
//   cmd_scan_project_consistency {}                        the consistency report
//   cmd_cleanup_unused_resources {}                        files removed (guarded)
//   cmd_empty_trash            {}                          {"removed", "refused"} (guarded)
//   cmd_get_asset_data         {request}                   {mime_type, data, total_size}
//   cmd_prepare_temp_image     {source, assetId, projectPath?, assetPath}  the copy's path
//   cmd_asset_file_to_open     {assetId, folder?}          the checked path
//   (asset_file_to_open.hpp)

#include <cstdint>
#include <filesystem>
#include <functional>

#include "base/json.hpp"
#include "base/result.hpp"
#include "commands/dispatcher/dispatcher.hpp"
#include "project/asset_records.hpp"
#include "storage/asset_data_request.hpp"
#include "storage/broker/broker_state.hpp"
#include "storage/https_download.hpp"

namespace vp::workflow {
class FsmManager;
}

namespace vp::commands {

using storage::BrokerState;
using workflow::FsmManager;

// A record's path as a command accepts it: a "relative" or "managed" record
// names a place inside the project folder (no "..", no absolute or rooted
// form), so that no later step is ever pointed outside it.
Status check_asset_record_path(const project::AssetMetadata& record);

Result<json::Reply> cmd_load_assets(const BrokerState& broker);
Result<Json> cmd_save_asset(const Json& args, const FsmManager& fsm, const BrokerState& broker);
Result<Json> cmd_save_assets(const Json& args, const FsmManager& fsm, const BrokerState& broker);
Result<Json> cmd_delete_asset(const Json& args, const FsmManager& fsm, const BrokerState& broker);
Result<Json> cmd_rename_asset(const Json& args, const BrokerState& broker);
Result<Json> cmd_register_asset(const Json& args, const BrokerState& broker);
Result<Json> cmd_reconnect_asset(const Json& args, const BrokerState& broker);
Result<Json> cmd_externalize_asset(const Json& args, const BrokerState& broker);
// A web asset's body is downloaded here, before the request is sent, so that
// the broker serves other requests meanwhile; `download` bounds it.
Result<Json> cmd_internalize_asset(const Json& args, const BrokerState& broker,
                                   const storage::DownloadSettings& download = {});
Result<Json> cmd_save_image_binary(const Json& args, const BrokerState& broker);
Result<Json> cmd_scan_project_consistency(const BrokerState& broker);
Result<Json> cmd_cleanup_unused_resources(const FsmManager& fsm, const BrokerState& broker);
Result<Json> cmd_empty_trash(const FsmManager& fsm, const BrokerState& broker);
// A web asset's address is fetched outside the broker (bounded by
// `download`), so that saves never wait for it. No reply carries more than
// storage::kMaxAssetDataBytes of data.
Result<Json> cmd_get_asset_data(const Json& args, const BrokerState& broker,
                                const storage::DownloadSettings& download = {});

// The temporary folder the application's own folder ("virako/pennwick") lies
// in: the user's (platform::user_temp_dir) when none is given; tests give
// their own.
// The copy is bounded as the asset-data replies are; an "absolute" source
// must be a picture that check_absolute_asset_file allows.
using TempRootFn = std::function<Result<std::filesystem::path>()>;
inline constexpr std::uint64_t kMaxTempImageBytes = storage::kMaxAssetDataBytes;
Result<Json> cmd_prepare_temp_image(const Json& args, const BrokerState& broker,
                                    const TempRootFn& temp_root,
                                    const storage::DownloadSettings& download = {});

// The name of the copy: the last component of the asset's path ("/" and "\"
// both separate; trailing separators and "." do not count), "image.png" when
// there is none or it is "..".
std::string temp_image_name(std::string_view asset_path);

// Attaches every handler above to its row of the command table.
Status register_asset_commands(Dispatcher& dispatcher, TempRootFn temp_root = {},
                               storage::DownloadSettings download = {});

}  // namespace vp::commands
