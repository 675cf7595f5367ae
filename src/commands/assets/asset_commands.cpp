/*
 * Handles the asset commands sent by the page. A handler reads its typed arguments from JSON, runs
 * the checks that belong on this side, sends one or more requests to the broker, and turns the
 * answer into a JSON reply or passes the error on. Handlers that take the FsmManager ask it
 * whether the project may be written before they look at their arguments. Downloads for web assets
 * run here and not in the broker: the listing is asked first whether the asset is a web one, and
 * the bytes are fetched afterwards. The registration function at the end ties the command names to
 * the handlers and gives them the shared state for each call.
 */
#include "commands/assets/asset_commands.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "assets/absolute_asset_file.hpp"
#include "assets/asset_operations.hpp"
#include "base/files.hpp"
#include "base/json_args.hpp"
#include "base/json_reader.hpp"
#include "base/json_record.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/uuid.hpp"
#include "commands/assets/asset_file_to_open.hpp"
#include "platform/known_folders.hpp"
#include "project/project_layout.hpp"
#include "project/project_lock_manager.hpp"
#include "storage/asset_data_request.hpp"
#include "storage/asset_removal.hpp"
#include "storage/reply_records.hpp"
#include "storage/web_asset_data.hpp"
#include "workflow/fsm_manager.hpp"
#include "workflow/project_write_guard.hpp"

namespace vp::commands {

namespace fs = std::filesystem;
using storage::BrokerRequest;

namespace {

template <class T>
Result<T> arg(const Json& args, std::string_view command, std::string_view key) {
  return json::read_arg<T>(args, command, key);
}

// Success becomes JSON null, the reply of commands that have nothing to return; a failure keeps
// its own error text.
Result<Json> null_reply(Status done) {
  if (!done) return fail(std::move(done.error()));
  return Json(nullptr);
}

Result<Json> record_reply(Result<project::AssetMetadata> record) {
  if (!record) return fail(std::move(record.error()));
  return json::to_json(*record);
}

// The id is passed apart from the record because a bulk save stores each record under its table
// key, while a single save uses the record's own id. Nothing here compares the two.
Status store_record(const BrokerState& broker, std::string id, const project::AssetMetadata& r) {
  return broker.call(BrokerRequest::SaveAssets{
      .asset_id = std::move(id), .record = project::asset_metadata_to_pretty_json(r)});
}

// The error_code overload keeps a failed removal from throwing, and a file that is already gone
// counts as no error. A temporary file left behind must not turn a finished command into a failed
// one.
void remove_quietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

// The record when the listing shows the asset as a web asset.
std::optional<project::AssetMetadata> web_record_of(const BrokerState& broker,
                                                    const std::string& id) {
  // Every failure on the way, from a failed listing to a record that does not parse, gives nullopt
  // just as a non-web asset does. Callers then go on to the broker, whose answer decides what the
  // user sees.
  auto listing = broker.call(BrokerRequest::LoadAssets{});
  if (!listing) return std::nullopt;
  auto table = json::parse(*listing);
  if (!table || !table->is_object()) return std::nullopt;
  // The table is not const, so a missing "assets" key is added as null here and then turned away
  // by the is_object test below.
  const Json& assets = (*table)["assets"];
  if (!assets.is_object() || !assets.contains(id)) return std::nullopt;
  // The contains test above has to come first: this is a const lookup, and a const lookup of a
  // missing key is undefined in the JSON library.
  const Json& record = assets[id];
  // A record without "source" yields the null default, which differs from "web", so it is treated
  // like any other non-web asset.
  if (!record.is_object() || record.value("source", Json()) != "web") return std::nullopt;
  auto parsed = project::parse_asset_metadata(json::to_compact(record));
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// The HTTPS address of the asset when the listing shows it as a web asset.
std::optional<std::string> web_address_of(const BrokerState& broker, const std::string& id) {
  auto record = web_record_of(broker, id);
  if (!record || !record->path.starts_with("https://")) return std::nullopt;
  return std::move(record->path);
}

// The data of an asset: a web asset's address is fetched here, outside the
// broker, so that saves never wait for a download; every other asset is read
// by the broker.
Result<storage::GetAssetDataResponse> read_asset_data(storage::GetAssetDataRequest request,
                                                      const BrokerState& broker,
                                                      const storage::DownloadSettings& download) {
  // The test is on the web source alone, not on the address, so a web record with an address other
  // than https also goes to the web reader and never to the broker. The id is read before the
  // request is moved into the broker call below.
  if (auto web = web_record_of(broker, request.asset_id)) {
    auto work = platform::app_temp_dir();
    if (!work) return fail("Failed to download asset: " + work.error());
    return storage::read_web_asset_data(*web, request.request_type, *work / "web-data", download);
  }
  return broker.call(BrokerRequest::GetAssetData{.request = std::move(request)});
}

// One value for all the bytes, not one per byte: the writer lays a binary
// value out as the list of its bytes, the page's form. The members' room is
// made first: an object that grows copies its members (their keys are const),
// and the copy of megabytes of data would stay in the peak.
Json asset_data_json(storage::GetAssetDataResponse response) {
  Json out = Json::object();
  // Three is the number of keys set below. Raise it together with any new key, or the object may
  // grow after the data is in place and copy it.
  out.get_ref<Json::object_t&>().reserve(3);
  out["mime_type"] = std::move(response.mime_type);
  out["data"] = Json::binary(std::move(response.data));
  // The key is always present; an unknown size is sent as null and not left out.
  out["total_size"] = response.total_size ? Json(*response.total_size) : Json(nullptr);
  return out;
}

}  // namespace

// Only "relative" and "managed" records are held to the project folder; records of any other
// source pass unchecked. Backslashes are turned into slashes first, so that "..\x.png" is seen as
// a climb on every platform. After normalizing, only a leading ".." can still lead out:
// "a/../b.png" becomes "b.png" and passes, while "a/../../b.png" becomes "../b.png" and is
// refused. A path with a root, such as "/b.png", is refused as well.
Status check_asset_record_path(const project::AssetMetadata& record) {
  if (record.source != "relative" && record.source != "managed") return {};
  const fs::path stored = path_from_utf8(to_forward_slashes(record.path));
  const fs::path normal = normalize_lexically(stored);
  // The empty test guards the dereference of begin(), which is not allowed on an empty path. An
  // empty path therefore counts as inside.
  const bool outside = stored.has_root_path() || (!normal.empty() && *normal.begin() == "..");
  if (!outside) return {};
  return fail(fmt::format(
      "Refusing to store asset {}: a \"{}\" path must stay inside the project folder, not {}",
      record.id, record.source, quoted_path(path_from_utf8(record.path))));
}

Result<json::Reply> cmd_load_assets(const BrokerState& broker) {
  auto text = broker.call(BrokerRequest::LoadAssets{});
  if (!text) return fail(std::move(text.error()));
  // The broker's text is parsed into records and written out again, so a table that does not parse
  // fails here and is not handed to the page.
  auto table = project::parse_project_assets(*text);
  if (!table) return fail(std::move(table.error()));
  // Written straight from the records: the thousands of a long book, built
  // as a tree only to be written out, would keep the binder waiting.
  return json::Reply::written(project::project_assets_to_json(*table));
}

Result<Json> cmd_save_asset(const Json& args, const FsmManager& fsm, const BrokerState& broker) {
  // This guard stands before the arguments are read, so while the project is not writable the
  // caller gets that error even when the arguments are malformed too.
  if (auto ok = workflow::ensure_project_io_writable(fsm); !ok) return fail(std::move(ok.error()));
  auto record = arg<project::AssetMetadata>(args, "cmd_save_asset", "asset");
  if (!record) return fail(std::move(record.error()));
  if (auto ok = check_asset_record_path(*record); !ok) return fail(std::move(ok.error()));
  return null_reply(store_record(broker, record->id, *record));
}

Result<Json> cmd_save_assets(const Json& args, const FsmManager& fsm, const BrokerState& broker) {
  if (auto ok = workflow::ensure_project_io_writable(fsm); !ok) return fail(std::move(ok.error()));
  auto table =
      arg<std::map<std::string, project::AssetMetadata>>(args, "cmd_save_assets", "assets");
  if (!table) return fail(std::move(table.error()));
  // Every entry is checked before the first is stored.
  for (const auto& [id, record] : *table) {
    if (auto ok = check_asset_record_path(record); !ok) return fail(std::move(ok.error()));
    // The key is checked, not record.id, because the key is the id under which the record is
    // stored.
    if (auto ok = project::check_file_name_id(id); !ok) return fail(std::move(ok.error()));
  }
  // Each record is a request of its own, sent in key order, and the first failure ends the loop.
  // With a, b and c, a failure on b leaves a stored and c unsent. An empty table sends nothing and
  // still succeeds.
  for (const auto& [id, record] : *table) {
    if (auto ok = store_record(broker, id, record); !ok) return fail(std::move(ok.error()));
  }
  return Json(nullptr);
}

Result<Json> cmd_delete_asset(const Json& args, const FsmManager& fsm, const BrokerState& broker) {
  if (auto ok = workflow::ensure_project_io_writable(fsm); !ok) return fail(std::move(ok.error()));
  auto id = arg<std::string>(args, "cmd_delete_asset", "assetId");
  if (!id) return fail(std::move(id.error()));
  return null_reply(broker.call(BrokerRequest::DeleteAsset{.asset_id = std::move(*id)}));
}

Result<Json> cmd_rename_asset(const Json& args, const BrokerState& broker) {
  constexpr std::string_view command = "cmd_rename_asset";
  auto id = arg<std::string>(args, command, "assetId");
  if (!id) return fail(std::move(id.error()));
  auto title = arg<std::string>(args, command, "newTitle");
  if (!title) return fail(std::move(title.error()));
  return null_reply(broker.call(
      BrokerRequest::RenameAsset{.asset_id = std::move(*id), .new_title = std::move(*title)}));
}

Result<Json> cmd_register_asset(const Json& args, const BrokerState& broker) {
  constexpr std::string_view command = "cmd_register_asset";
  auto input = arg<std::string>(args, command, "input");
  if (!input) return fail(std::move(input.error()));
  auto type = arg<std::string>(args, command, "assetType");
  if (!type) return fail(std::move(type.error()));
  // Two layers: the outer result fails when the argument cannot be read, and the inner optional is
  // empty when no title was given. An empty title is passed on as such, leaving the choice to the
  // broker.
  auto title = arg<std::optional<std::string>>(args, command, "title");
  if (!title) return fail(std::move(title.error()));
  return record_reply(broker.call(BrokerRequest::RegisterAsset{
      .title = std::move(*title), .asset_type = std::move(*type), .input = std::move(*input)}));
}

Result<Json> cmd_reconnect_asset(const Json& args, const BrokerState& broker) {
  constexpr std::string_view command = "cmd_reconnect_asset";
  auto id = arg<std::string>(args, command, "assetId");
  if (!id) return fail(std::move(id.error()));
  auto input = arg<std::string>(args, command, "input");
  if (!input) return fail(std::move(input.error()));
  auto remove = arg<std::optional<bool>>(args, command, "removePreviousResource");
  if (!remove) return fail(std::move(remove.error()));
  // Leaving out removePreviousResource means true; a caller that wants to keep the previous
  // resource has to send false.
  return record_reply(broker.call(
      BrokerRequest::ReconnectAsset{.asset_id = std::move(*id),
                                    .input = std::move(*input),
                                    .remove_previous_resource = remove->value_or(true)}));
}

Result<Json> cmd_externalize_asset(const Json& args, const BrokerState& broker) {
  constexpr std::string_view command = "cmd_externalize_asset";
  auto id = arg<std::string>(args, command, "assetId");
  if (!id) return fail(std::move(id.error()));
  auto target = arg<std::string>(args, command, "targetPath");
  if (!target) return fail(std::move(target.error()));
  auto remove = arg<std::optional<bool>>(args, command, "removeOriginal");
  if (!remove) return fail(std::move(remove.error()));
  // As with reconnecting, an absent removeOriginal counts as true, so keeping the original needs
  // an explicit false.
  return record_reply(
      broker.call(BrokerRequest::ExternalizeAsset{.asset_id = std::move(*id),
                                                  .target_path = std::move(*target),
                                                  .remove_original = remove->value_or(true)}));
}

// For a web asset with an https address the file is downloaded to a temporary place first, and the
// broker gets its path along with the address. For any other asset the request goes out with no
// fetched file. The temporary file belongs to this function, which removes it on each path after a
// download was started.
Result<Json> cmd_internalize_asset(const Json& args, const BrokerState& broker,
                                   const storage::DownloadSettings& download) {
  auto id = arg<std::string>(args, "cmd_internalize_asset", "assetId");
  if (!id) return fail(std::move(id.error()));
  // The id is copied, not moved, since the listing lookup below still needs it.
  BrokerRequest::InternalizeAsset request{.asset_id = *id};
  std::optional<fs::path> fetched;
  if (auto url = web_address_of(broker, *id)) {
    auto work = platform::app_temp_dir();
    if (!work) return fail("Failed to download asset: " + work.error());
    const fs::path folder = *work / "downloads";
    if (auto ok = create_dirs(folder); !ok) return fail("Failed to download asset: " + ok.error());
    // A fresh UUID in the name keeps two downloads running at the same time, even of the same
    // asset, from writing to one file.
    fetched = folder / fmt::format(".internalize-{}.part", new_uuid_v4().to_string());
    if (auto ok = storage::download_https(*url, *fetched, download); !ok) {
      // A broken download may leave part of the file behind, and no later step would remove it.
      remove_quietly(*fetched);
      return fail(std::move(ok.error()));
    }
    // The path is copied into the request because the cleanup after the call needs it again; the
    // address is not used again and is moved.
    request.fetched = storage::FetchedDownload{*fetched, std::move(*url)};
  }
  auto reply = broker.call(std::move(request));
  // This must wait until the call has returned, since the request names this file. It runs whether
  // the broker succeeded or failed, and does no harm if the file is no longer there.
  if (fetched) remove_quietly(*fetched);
  return record_reply(std::move(reply));
}

Result<Json> cmd_save_image_binary(const Json& args, const BrokerState& broker) {
  constexpr std::string_view command = "cmd_save_image_binary";
  auto data = arg<std::vector<std::uint8_t>>(args, command, "data");
  if (!data) return fail(std::move(data.error()));
  auto extension = arg<std::string>(args, command, "extension");
  if (!extension) return fail(std::move(extension.error()));
  // The extension is checked before the request is built, so a refused one costs no broker call.
  if (auto ok = assets::check_image_extension(*extension); !ok) {
    return fail(std::move(ok.error()));
  }
  return record_reply(broker.call(BrokerRequest::SaveImageBinary{
      .data = std::move(*data), .extension = std::move(*extension)}));
}

Result<Json> cmd_scan_project_consistency(const BrokerState& broker) {
  auto report = broker.call(BrokerRequest::ScanConsistency{});
  if (!report) return fail(std::move(report.error()));
  return storage::consistency_report_to_json(*report);
}

Result<Json> cmd_cleanup_unused_resources(const FsmManager& fsm, const BrokerState& broker) {
  if (auto ok = workflow::ensure_project_io_writable(fsm); !ok) return fail(std::move(ok.error()));
  auto removed = broker.call(BrokerRequest::CleanupUnusedResources{});
  if (!removed) return fail(std::move(removed.error()));
  return Json(*removed);
}

Result<Json> cmd_empty_trash(const FsmManager& fsm, const BrokerState& broker) {
  if (auto ok = workflow::ensure_project_io_writable(fsm); !ok) return fail(std::move(ok.error()));
  auto report = broker.call(BrokerRequest::EmptyTrash{});
  if (!report) return fail(std::move(report.error()));
  return storage::trash_report_to_json(*report);
}

Result<Json> cmd_get_asset_data(const Json& args, const BrokerState& broker,
                                const storage::DownloadSettings& download) {
  auto request = arg<storage::GetAssetDataRequest>(args, "cmd_get_asset_data", "request");
  if (!request) return fail(std::move(request.error()));
  auto data = read_asset_data(std::move(*request), broker, download);
  if (!data) return fail(std::move(data.error()));
  return asset_data_json(std::move(*data));
}

// Picks the file name for the temporary copy: the last usable part of the path, with both slash
// and backslash as separators on every platform. "a/b.png" gives "b.png", and "pics\x.png/" gives
// "x.png" because the empty part after the last slash is skipped. "a/..", "/" and an empty path
// give "image.png". The result never holds a separator and is never empty, "." or "..", so joined
// to a folder it names an entry in it.
std::string temp_image_name(std::string_view asset_path) {
  std::string_view rest = asset_path;
  while (!rest.empty()) {
    const std::size_t cut = rest.find_last_of("/\\");
    const std::string_view last = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
    if (!last.empty() && last != ".") {
      // Going further back past ".." would pick the name of a folder the path has already left, so
      // the fallback name is used.
      if (last == "..") break;
      return std::string(last);
    }
    // Reached with a lone ".". Without this exit, substr(0, npos) would return the same text again
    // and the loop would not end.
    if (cut == std::string_view::npos) break;
    // The separator is cut off along with the part after it, so the rest gets shorter on each pass
    // and the loop ends.
    rest = rest.substr(0, cut);
  }
  return "image.png";
}

// Makes a copy of an asset's image in a temporary folder and replies with the path of the copy.
// The source argument picks the way: "web" writes out bytes obtained through read_asset_data,
// "absolute" copies a checked file from anywhere on the disk, and every other value is treated as
// a path inside the project folder.
Result<Json> cmd_prepare_temp_image(const Json& args, const BrokerState& broker,
                                    const TempRootFn& temp_root,
                                    const storage::DownloadSettings& download) {
  constexpr std::string_view command = "cmd_prepare_temp_image";
  auto source = arg<std::string>(args, command, "source");
  if (!source) return fail(std::move(source.error()));
  auto id = arg<std::string>(args, command, "assetId");
  if (!id) return fail(std::move(id.error()));
  auto project_path = arg<std::optional<std::string>>(args, command, "projectPath");
  if (!project_path) return fail(std::move(project_path.error()));
  auto asset_path = arg<std::string>(args, command, "assetPath");
  if (!asset_path) return fail(std::move(asset_path.error()));

  // The id becomes a folder name.
  if (auto ok = project::check_file_name_id(*id); !ok) return fail(std::move(ok.error()));
  // A caller-supplied root takes precedence; an empty function means the user's temporary folder.
  auto root = temp_root ? temp_root() : platform::user_temp_dir();
  if (!root) return fail("Failed to create temp directories: " + root.error());
  // Each asset has a folder of its own, so two assets whose files are both called "cover.png" do
  // not overwrite each other. Preparing the same asset again under the same name replaces the
  // earlier copy.
  const fs::path folder =
      *root / "virako" / "pennwick" / "userworkbench" / "assets" / path_from_utf8(*id);
  if (auto ok = create_dirs(folder); !ok) {
    return fail("Failed to create temp directories: " + ok.error());
  }
  const fs::path target = folder / path_from_utf8(temp_image_name(*asset_path));

  if (*source == "web") {
    // The caller's "web" does not settle where the data comes from: read_asset_data looks at the
    // listing again, and if the asset is not a web asset there, the broker reads it.
    auto data = read_asset_data(
        {.asset_id = *id, .request_type = {storage::AssetRequestType::Full{}}}, broker, download);
    if (!data) return fail(std::move(data.error()));
    // A view on the bytes in data, made without copying them; data has to stay alive and unchanged
    // until the write is done.
    const std::string_view bytes(reinterpret_cast<const char*>(data->data.data()),
                                 data->data.size());
    if (auto ok = write_file_atomic(target, bytes); !ok) {
      return fail("Failed to write web asset data to temp: " + ok.error());
    }
    return Json(path_to_utf8(target));
  }

  fs::path from;
  if (*source == "absolute") {
    // The copy is to be shown as a picture: the file must be one.
    auto checked = assets::check_absolute_asset_file(*asset_path, "image");
    if (!checked) return fail(std::move(checked.error()));
    from = std::move(*checked);
  } else {
    // The project path is optional as an argument because the web and absolute cases do without
    // it, so its absence can only be refused here.
    if (!*project_path) return fail("Project path is required for relative/managed assets");
    std::string folder_text = std::move(**project_path);
    if (folder_text.starts_with("file://")) folder_text.erase(0, 7);
    auto inside = resolve_inside(path_from_utf8(folder_text), *asset_path);
    if (!inside) return fail(std::move(inside.error()));
    from = std::move(*inside);
  }
  std::error_code ec;
  // With the error_code overload, a path whose status cannot be read also gives false, so it is
  // reported as missing too.
  if (!fs::exists(from, ec)) return fail("Source asset path does not exist: " + path_to_utf8(from));
  // The temporary folder is a small memory-backed one on most desktops.
  const std::uintmax_t size = fs::file_size(from, ec);
  // The error test has to come first: when the size cannot be read, file_size returns the largest
  // value of its type, which would look like a huge image. In that case the copy below is tried
  // and reports its own error. A file of exactly the limit is accepted. The shift by 20 in the
  // message turns bytes into whole MiB, so 10485760 would print as 10.
  if (!ec && size > kMaxTempImageBytes) {
    return fail(fmt::format(
        "The image {} is too large to prepare a temporary copy ({} bytes, more than {} MiB)",
        quoted_path(from), size, kMaxTempImageBytes >> 20));
  }
  // A successful copy clears ec, so an error left over from file_size does not make a good copy
  // look failed.
  fs::copy_file(from, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail("Failed to copy file to temp: " + os_error_text(ec));
  return Json(path_to_utf8(target));
}

// Adds every asset command to the dispatcher. The broker and the project state are looked up in
// the context on each call, while the temporary root and the download settings are fixed at
// registration.
Status register_asset_commands(Dispatcher& dispatcher, TempRootFn temp_root,
                               storage::DownloadSettings download) {
  // The written return type matters: without it the lambda would return by value and try to copy
  // the state instead of referring to it.
  auto broker = [](CommandContext& c) -> const BrokerState& { return c.state<BrokerState>(); };
  auto fsm = [](CommandContext& c) -> const FsmManager& { return c.state<FsmManager>(); };
  struct Entry {
    std::string_view name;
    // One handler type for all entries: it takes handlers that return a JSON value as well as
    // cmd_load_assets, which returns an already written reply.
    WrittenHandlerFn handler;
  };
  // The lambdas capture by value on purpose: the handlers run after this function has returned,
  // when references to its parameters and local lambdas would dangle.
  const Entry entries[] = {
      {"cmd_load_assets",
       [=](const CommandArgs&, CommandContext& c) { return cmd_load_assets(broker(c)); }},
      {"cmd_save_asset",
       [=](const CommandArgs& a, CommandContext& c) {
         return cmd_save_asset(a.raw(), fsm(c), broker(c));
       }},
      {"cmd_save_assets",
       [=](const CommandArgs& a, CommandContext& c) {
         return cmd_save_assets(a.raw(), fsm(c), broker(c));
       }},
      {"cmd_delete_asset",
       [=](const CommandArgs& a, CommandContext& c) {
         return cmd_delete_asset(a.raw(), fsm(c), broker(c));
       }},
      {"cmd_rename_asset", [=](const CommandArgs& a,
                               CommandContext& c) { return cmd_rename_asset(a.raw(), broker(c)); }},
      {"cmd_register_asset",
       [=](const CommandArgs& a, CommandContext& c) {
         return cmd_register_asset(a.raw(), broker(c));
       }},
      {"cmd_reconnect_asset",
       [=](const CommandArgs& a, CommandContext& c) {
         return cmd_reconnect_asset(a.raw(), broker(c));
       }},
      {"cmd_externalize_asset",
       [=](const CommandArgs& a, CommandContext& c) {
         return cmd_externalize_asset(a.raw(), broker(c));
       }},
      {"cmd_internalize_asset",
       [=](const CommandArgs& a, CommandContext& c) {
         return cmd_internalize_asset(a.raw(), broker(c), download);
       }},
      {"cmd_save_image_binary",
       [=](const CommandArgs& a, CommandContext& c) {
         return cmd_save_image_binary(a.raw(), broker(c));
       }},
      {"cmd_scan_project_consistency",
       [=](const CommandArgs&, CommandContext& c) {
         return cmd_scan_project_consistency(broker(c));
       }},
      {"cmd_cleanup_unused_resources",
       [=](const CommandArgs&, CommandContext& c) {
         return cmd_cleanup_unused_resources(fsm(c), broker(c));
       }},
      {"cmd_empty_trash",
       [=](const CommandArgs&, CommandContext& c) { return cmd_empty_trash(fsm(c), broker(c)); }},
      {"cmd_get_asset_data",
       [=](const CommandArgs& a, CommandContext& c) {
         return cmd_get_asset_data(a.raw(), broker(c), download);
       }},
      {"cmd_prepare_temp_image",
       [=](const CommandArgs& a, CommandContext& c) {
         return cmd_prepare_temp_image(a.raw(), broker(c), temp_root, download);
       }},
      {"cmd_asset_file_to_open",
       [=](const CommandArgs& a, CommandContext& c) {
         fs::path folder;
         // The folder is the one that contains the lock file currently held. With no lock held it
         // stays empty, and the command is still called with the empty path.
         if (auto held = c.state<project::ProjectLockManager>().held_lock_file()) {
           folder = held->parent_path();
         }
         return cmd_asset_file_to_open(a.raw(), broker(c), folder);
       }},
  };
  for (const Entry& entry : entries) {
    // The first name that cannot be added ends the registration with its error; the names added
    // before it are not taken back.
    if (auto ok = dispatcher.add_written(entry.name, entry.handler); !ok) return ok;
  }
  return {};
}

}  // namespace vp::commands
