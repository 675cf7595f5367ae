/*
 * Turns a closed dialog or a second launch into an event for the interface, a restart or a
 * deletion on disk. Paths are emitted as UTF-8 JSON strings, and the result of an emit is dropped,
 * so a failed delivery goes unreported here. Clearing runs from clear_temp_data_callback through
 * clear_temp_folder into the recursive remove_all_but, whose first error travels back up and is
 * logged once.
 */
#include "app/hooks/dialog_callbacks.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "platform/known_folders.hpp"

namespace vp::app::hooks {

namespace fs = std::filesystem;
using logging::LogCode;
using logging::LogLevel;

void new_project_dialog_callback(std::shared_ptr<lifecycle::AppHandle> app,
                                 const std::optional<fs::path>& folder) {
  if (!folder) return;
  (void)app->emit(kNewProjectRequestEvent, Json(path_to_utf8(*folder)));
}

void open_project_dialog_callback(std::shared_ptr<lifecycle::AppHandle> app,
                                  const std::optional<fs::path>& file) {
  if (!file) return;
  (void)app->emit(kLoadProjectEvent, Json(path_to_utf8(*file)));
}

namespace {

// Compares the text of the paths and resolves no links. /t/a/b against /t/a gives "b" and counts;
// /t/x against /t/a gives "../x" and does not. Equal paths give "." and count as below.
bool lies_below(const fs::path& inner, const fs::path& outer) {
  const fs::path relative = inner.lexically_normal().lexically_relative(outer.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

// Removes `folder` whole, or, when `keep` lies below it, everything in it but
// the way to `keep`.
Status remove_all_but(const fs::path& folder, const fs::path& keep) {
  std::error_code ec;
  // `symlink_status` does not follow a link, so a link to a directory takes this branch and is
  // never listed by the loop below.
  if (keep.empty() || !lies_below(keep, folder) ||
      !fs::is_directory(fs::symlink_status(folder, ec))) {
    return remove_tree_no_follow(folder);
  }
  // The names are collected before anything is deleted, because it is unspecified whether a
  // directory iterator notices entries removed while it runs.
  std::vector<fs::path> children;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    children.push_back(it->path());
  }
  if (ec) return fail(fmt::format("{}: {}", path_to_utf8(folder), os_error_text(ec)));
  for (const fs::path& child : children) {
    // With folder /t and keep /t/p/s, /t/q goes whole, /t/p is entered by the recursion, and there
    // only s is skipped.
    if (child.lexically_normal() == keep.lexically_normal()) continue;
    if (auto removed = remove_all_but(child, keep); !removed) return removed;
  }
  return {};
}

}  // namespace

void clear_temp_folder(const fs::path& folder, const workflow::LogWriter& log,
                       const fs::path& keep) {
  std::error_code ec;
  // Asks about the entry itself, so a link whose target is gone still counts as present and is
  // removed.
  if (!fs::exists(fs::symlink_status(folder, ec))) return;
  const std::string shown = path_to_utf8(folder);
  if (auto removed = remove_all_but(folder, keep); !removed) {
    log(LogLevel::Error, LogCode::AppIoError,
        fmt::format("Failed to remove temp directory {}: {}", shown, removed.error()));
    return;
  }
  log(LogLevel::Info, LogCode::AppSystemStatus,
      keep.empty() ? "Successfully cleared temporary directory: " + shown
                   : fmt::format("Successfully cleared temporary directory: {} (kept {})", shown,
                                 path_to_utf8(keep)));
}

void clear_temp_data_callback(bool confirmed, workflow::LogWriter log) {
  if (!confirmed) return;
  auto folder = platform::app_temp_dir();
  if (!folder) {
    log(LogLevel::Error, LogCode::AppIoError, "Failed to remove temp directory: " + folder.error());
    return;
  }
  clear_temp_folder(*folder, log);
}

void clear_data_callback(std::shared_ptr<lifecycle::AppHandle> app, bool confirmed) {
  if (!confirmed) return;
  app->clear_browsing_data();
  app->request_restart();
}

void single_instance_callback(std::shared_ptr<lifecycle::AppHandle> app,
                              std::vector<std::string> arguments,
                              const std::string& working_directory) {
  const fs::path base = path_from_utf8(working_directory);
  // An empty or relative working directory offers no base to resolve against; the arguments then
  // go out as they came.
  if (base.is_absolute()) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      std::string& argument = arguments[i];
      if (argument.empty() || argument.starts_with('-')) continue;
      const fs::path path = path_from_utf8(argument);
      if (path.is_absolute()) continue;
      argument = path_to_utf8((base / path).lexically_normal());
    }
  }
  Json payload = Json::array();
  for (auto& argument : arguments) payload.push_back(std::move(argument));
  (void)app->emit(kSingleInstanceEvent, payload);
}

}  // namespace vp::app::hooks
