/*
 * Turns an asset id into the path of a local file that may be handed to the desktop. The command
 * reads its arguments, asks the broker for the current asset records, lets the record's source
 * decide how its path is checked, and then looks at the file itself. Each step returns at its
 * first failure, so the checks on disk run only on a path that passed the checks by name.
 */
#include "commands/assets/asset_file_to_open.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "assets/absolute_asset_file.hpp"
#include "base/json_args.hpp"
#include "base/paths.hpp"
#include "platform/program_files.hpp"
#include "project/asset_records.hpp"

namespace vp::commands {

namespace fs = std::filesystem;
using storage::BrokerRequest;

namespace {

bool is_hidden(const fs::path& path) {
  return std::any_of(path.begin(), path.end(), [](const fs::path& part) {
    // The names "." and ".." are steps in a path, not hidden entries, so they do not count.
    // "resources/.secret.png" is hidden through its last component, ".hidden/a.png" through its
    // first.
    const std::string name = part.string();
    return name.size() > 1 && name.front() == '.' && name != "..";
  });
}

Result<project::AssetMetadata> record_of(const storage::BrokerState& broker,
                                         const std::string& id) {
  auto listing = broker.call(BrokerRequest::LoadAssets{});
  if (!listing) return fail(std::move(listing.error()));
  auto table = project::parse_project_assets(*listing);
  if (!table) return fail(std::move(table.error()));
  auto found = table->assets.find(id);
  if (found == table->assets.end()) return fail(fmt::format("Asset {} not found", id));
  return found->second;
}

Result<fs::path> checked_file(const project::AssetMetadata& record, const fs::path& folder) {
  if (record.source == "web") return fail("A web asset has no file on this computer");
  if (record.source == "absolute") {
    auto file = assets::check_absolute_asset_file(record.path, record.asset_type);
    if (!file) return fail(std::move(file.error()));
    if (is_hidden(*file)) {
      return fail(fmt::format("Refusing to open the hidden file {}", path_to_utf8(*file)));
    }
    return std::move(*file);
  }
  auto inside = resolve_inside(folder, record.path);
  if (!inside) return fail(std::move(inside.error()));
  // Only the part below the project folder is judged here, so a project kept under a folder such
  // as "/home/u/.work" still opens its assets. An absolute record is judged on its whole path.
  if (is_hidden(inside->lexically_relative(folder))) {
    return fail(fmt::format("Refusing to open the hidden file {}", record.path));
  }
  return std::move(*inside);
}

}  // namespace

Result<Json> cmd_asset_file_to_open(const Json& args, const storage::BrokerState& broker,
                                    const fs::path& project_folder) {
  constexpr std::string_view command = "cmd_asset_file_to_open";
  auto id = json::read_arg<std::string>(args, command, "assetId");
  if (!id) return fail(std::move(id.error()));
  auto folder = json::read_arg<std::optional<bool>>(args, command, "folder");
  if (!folder) return fail(std::move(folder.error()));
  if (project_folder.empty()) return fail("No project is open");

  auto record = record_of(broker, *id);
  if (!record) return fail(std::move(record.error()));
  auto file = checked_file(*record, project_folder);
  if (!file) return fail(std::move(file.error()));
  std::error_code ec;
  // The error code overload does not throw; a missing file, a folder and a failed lookup all give
  // false and the same answer.
  if (!fs::is_regular_file(*file, ec)) {
    return fail(fmt::format("Asset file {} not found", path_to_utf8(*file)));
  }
  if (platform::is_program_file(*file)) {
    return fail(fmt::format("{} is a program and is not opened", path_to_utf8(*file)));
  }
  return Json(path_to_utf8(folder->value_or(false) ? file->parent_path() : *file));
}

}  // namespace vp::commands
