/*
 * Keeps the recent-project list in step between the shared state and its file. Loading turns a
 * missing or unreadable file into an empty list, which then replaces the one in the state. Each
 * change locks the state, edits the list in memory and writes the whole file before the lock is
 * released, so two changes cannot interleave their writes. Queries take the same lock and answer
 * from memory, not from the file.
 */
#include "app/state/recent_projects.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/json_kit.hpp"
#include "base/paths.hpp"
#include "base/set_aside.hpp"
#include "logging/log_code.hpp"
#include "logging/log_level.hpp"

namespace vp::app::state {

namespace fs = std::filesystem;
using logging::LogCode;
using logging::LogLevel;

fs::path recent_projects_path(const fs::path& app_data) { return app_data / kRecentProjectsFile; }

std::string render_recent_projects(const RecentList& list) {
  return json::to_pretty(json::to_json(list));
}

Result<RecentList> parse_recent_projects(std::string_view text) {
  return json::from_text<RecentList>(text);
}

RecentList load_recent_projects(const fs::path& app_data, const workflow::LogWriter& log) {
  const fs::path file = recent_projects_path(app_data);
  std::error_code ec;
  // The status is that of the link itself, so a dangling link counts as present and goes on to the
  // read instead of passing for a missing list.
  if (!fs::exists(fs::symlink_status(file, ec))) return {};
  auto text = read_file(file);
  // A failed read and a failed parse end in the same Result, so the code below handles both in one
  // way.
  Result<RecentList> list =
      text ? parse_recent_projects(*text) : Result<RecentList>(fail(text.error()));
  if (list) return std::move(*list);
  auto aside = set_damaged_file_aside(file, std::chrono::system_clock::now());
  // The move above happens even without a log writer; only the message is skipped.
  if (log) {
    log(LogLevel::Warn, LogCode::AppIoError,
        aside ? fmt::format("The recent-project list {} cannot be read ({}); it was moved to {}",
                            path_to_utf8(file), list.error(), path_to_utf8(*aside))
              : fmt::format("The recent-project list {} cannot be read ({}) nor moved aside: {}",
                            path_to_utf8(file), list.error(), aside.error()));
  }
  return {};
}

void load_recent_projects_into(const fs::path& app_data, lifecycle::RecentProjectsState& state,
                               const workflow::LogWriter& log) {
  RecentList loaded = load_recent_projects(app_data, log);
  // The file was read before the lock was taken, so other users of the state do not wait for the
  // disk.
  if (auto guard = state.projects.lock()) **guard = std::move(loaded);
}

void save_recent_projects(const fs::path& app_data, const RecentList& list) {
  const fs::path file = recent_projects_path(app_data);
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  (void)write_file_atomic(file, render_recent_projects(list));
}

Status add_recent_project(const RecentPlaces& places, lifecycle::RecentProjectsState& state,
                          std::string name, std::string path) {
  constexpr std::string_view kFileScheme = "file://";
  std::string_view tested = path;
  if (tested.starts_with(kFileScheme)) tested.remove_prefix(kFileScheme.size());
  // Every text starts with an empty prefix, so without the emptiness check an unknown temporary
  // folder would keep all projects out.
  if (!places.temp_folder.empty() && tested.starts_with(places.temp_folder)) return {};

  auto guard = state.projects.lock();
  if (!guard) return fail(std::move(guard.error()));
  RecentList& list = **guard;
  std::optional<std::string> last_node;
  // The path is captured by reference, so both uses of this test must come before the path is
  // moved into the new entry.
  const auto same = [&path](const lifecycle::RecentProject& entry) { return entry.path == path; };
  if (auto first = std::find_if(list.begin(), list.end(), same); first != list.end()) {
    // Copied out before the erase makes the iterator invalid. Only the first match counts, even
    // when its node is unset.
    last_node = first->last_node_id;
  }
  std::erase_if(list, same);
  list.insert(list.begin(), lifecycle::RecentProject{std::move(name), std::move(path), last_node});
  // A longer list from the file shrinks here too: twelve loaded entries and a new one make
  // thirteen, and the last three go.
  if (list.size() > kMaxRecentProjects) list.resize(kMaxRecentProjects);
  save_recent_projects(places.app_data, list);
  return {};
}

Status set_recent_project_node(const fs::path& app_data, lifecycle::RecentProjectsState& state,
                               std::string_view path, std::string node_id) {
  auto guard = state.projects.lock();
  if (!guard) return fail(std::move(guard.error()));
  RecentList& list = **guard;
  auto entry = std::find_if(list.begin(), list.end(),
                            [path](const lifecycle::RecentProject& e) { return e.path == path; });
  if (entry == list.end()) return {};
  // The entry keeps its place in the list; an empty node_id is stored as a set but empty value,
  // not as null.
  entry->last_node_id = std::move(node_id);
  save_recent_projects(app_data, list);
  return {};
}

Result<RecentList> list_recent_projects(lifecycle::RecentProjectsState& state) {
  auto guard = state.projects.lock();
  if (!guard) return fail(std::move(guard.error()));
  // Returns a copy made under the lock, so the caller may use it after the guard is gone.
  return **guard;
}

bool is_recent_project(lifecycle::RecentProjectsState& state, std::string_view path) {
  auto guard = state.projects.lock();
  if (!guard) return false;
  return std::any_of((*guard)->begin(), (*guard)->end(),
                     [path](const lifecycle::RecentProject& entry) { return entry.path == path; });
}

}  // namespace vp::app::state
