#pragma once
// The layout of a project folder, the folders every project needs, the
// skeleton of a new project, the sample project's place and the extension of a
// downloaded resource.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "project/folder_names.hpp"

namespace vp::platform {
class Clock;
}

namespace vp::project {

// Where fresh ids and timestamps come from, so that tests can pin the bytes of
// a new project. A source missing either part falls back to the default one.
struct ProjectIdentitySource {
  std::function<std::string()> new_id;  // a version 7 UUID as text
  std::shared_ptr<const platform::Clock> clock;
};
ProjectIdentitySource default_identity_source();

// Creates the folder (with missing ancestors) and "nodes", "binds",
// "AssetMetadata", "resources" in this order. Existing content is left alone;
// the first failure ends it with the system's error text.
Status ensure_project_dirs(const std::filesystem::path& folder);

// True when `folder` is a folder holding "project.json.vpen" (a file, or a link
// to one): the only folders in which a ".lock" is ever made.
bool holds_project_file(const std::filesystem::path& folder);

// Fails, touching nothing, when the folder already holds "project.json.vpen":
// creating a project there would replace its id and metadata.
Status ensure_no_project_at(const std::filesystem::path& folder);

// The command-line "new": folders, "project.json.vpen" and one main bind.
Status create_project_skeleton(const std::filesystem::path& folder, const std::string& name);
Status create_project_skeleton(const std::filesystem::path& folder, const std::string& name,
                               const ProjectIdentitySource& ids);

// The one rule for a name that becomes one file-name component: not empty,
// not "." or "..", no separator ("/" or "\"), no ":" (a drive or stream form),
// no control character (below U+0020, or U+007F). The first fault found, in
// that order, or none when the name may stand as it is.
enum class FileNameFault { empty, dot_name, separator, colon, control_character };
std::optional<FileNameFault> file_name_fault(std::string_view name);

// Ids that become file names (bind ids, asset ids) under that rule, refused as
// "Invalid id "<id>": <the fault>".
Status check_file_name_id(std::string_view id);

// binds/<id>.json and AssetMetadata/<id>.json inside the project, after the
// id has been checked.
Result<std::filesystem::path> bind_file_path(const std::filesystem::path& project_root,
                                             std::string_view bind_id);
Result<std::filesystem::path> asset_record_path(const std::filesystem::path& project_root,
                                                std::string_view asset_id);

// <temp>/virako/pennwick/inmemory_projects/sampleproject.
std::filesystem::path sample_project_folder(const std::filesystem::path& temp_root);

// "file://" followed by <temp>/virako/pennwick/inmemory_projects/sampleproject.
// Removes a previous sample project and creates the parent folder.
Result<std::string> sample_project_path();
Result<std::string> sample_project_path(const std::filesystem::path& temp_root);

// The extension (without the point) for a resource downloaded from `source`.
std::string guess_resource_extension(std::string_view source, std::string_view kind);

}  // namespace vp::project
