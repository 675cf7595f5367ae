#pragma once
// The recent-project list: at most ten projects, the latest first, kept in
// "recent_projects.json" in the application-data folder. It is read once
// during set-up and rewritten whole (atomically) after every change; a stored
// file that cannot be read is moved aside first, so nothing is lost silently.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"
#include "base/result.hpp"
#include "lifecycle/shared_states.hpp"
#include "workflow/workflow_log.hpp"

template <>
struct vp::json::Record<vp::lifecycle::RecentProject> {
  static constexpr std::string_view name = "RecentProject";
  static constexpr auto fields =
      std::tuple{field("name", &vp::lifecycle::RecentProject::name),
                 field("path", &vp::lifecycle::RecentProject::path),
                 field("last_node_id", &vp::lifecycle::RecentProject::last_node_id)};
};

namespace vp::app::state {

inline constexpr std::string_view kRecentProjectsFile = "recent_projects.json";
inline constexpr std::size_t kMaxRecentProjects = 10;

using RecentList = std::vector<lifecycle::RecentProject>;

// Where the list lives and what it never takes: projects in the temporary
// folder (the sample project).
struct RecentPlaces {
  std::filesystem::path app_data;
  // The temporary folder as text with its trailing separator.
  std::string temp_folder;
};

std::filesystem::path recent_projects_path(const std::filesystem::path& app_data);

// The file's bytes: two-space JSON, "[]" for an empty list, no final line end.
std::string render_recent_projects(const RecentList& list);
Result<RecentList> parse_recent_projects(std::string_view text);

// The stored list; a missing file gives none. A file that exists but cannot
// be read is set aside under a name of its own (set_damaged_file_aside) and
// logged, so the next save does not destroy what it held.
RecentList load_recent_projects(const std::filesystem::path& app_data,
                                const workflow::LogWriter& log);
// Replaces the list of the state; a poisoned state keeps its own.
void load_recent_projects_into(const std::filesystem::path& app_data,
                               lifecycle::RecentProjectsState& state,
                               const workflow::LogWriter& log);

// Writes the file; a failure is not reported (the list in memory stands).
void save_recent_projects(const std::filesystem::path& app_data, const RecentList& list);

// Puts the project first (its node carried over), drops its other entries and
// cuts the list to ten. A project inside the temporary folder, also as a
// "file://" address, is not taken, and nothing is written.
Status add_recent_project(const RecentPlaces& places, lifecycle::RecentProjectsState& state,
                          std::string name, std::string path);

// Sets the last node of the first entry with this path; no entry, no write.
Status set_recent_project_node(const std::filesystem::path& app_data,
                               lifecycle::RecentProjectsState& state, std::string_view path,
                               std::string node_id);

Result<RecentList> list_recent_projects(lifecycle::RecentProjectsState& state);

// Whether an entry has this path now; never when the state is poisoned.
bool is_recent_project(lifecycle::RecentProjectsState& state, std::string_view path);

}  // namespace vp::app::state
