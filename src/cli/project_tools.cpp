#include "cli/project_tools.hpp"

#include "assets/asset_record_files.hpp"
#include "base/paths.hpp"
#include "project/project_layout.hpp"
#include "project/project_lock.hpp"
#include "project/project_metadata.hpp"

namespace vp::cli {
namespace {

// The name becomes the project's folder inside PATH. Anything but one plain
// folder name would put the project elsewhere: "a/b" one folder deeper, ".."
// beside PATH, and an absolute name would replace PATH altogether.
Status check_project_folder_name(const std::string& name) {
  const bool plain = !name.empty() && name != "." && name != ".." &&
                     name.find_first_of("/\\") == std::string::npos;
  if (plain) return {};
  return fail("Invalid project name '" + name + "': it must be a single folder name");
}

}  // namespace

Result<CliResult<CreateProjectResult>> cli_create_project(const std::string& name,
                                                          const std::string& path) {
  if (auto ok = check_project_folder_name(name); !ok) return fail(ok.error());
  const std::filesystem::path folder = path_from_utf8(path) / path_from_utf8(name);
  if (auto ok = project::create_project_skeleton(folder, name); !ok) return fail(ok.error());
  const std::string text = path_to_utf8(folder);
  return cli_success("Project created successfully at " + text, CreateProjectResult{text});
}

Result<CliResult<ProjectRenameResult>> cli_rename_project(const ProjectCommand::Rename& rename) {
  if (auto ok = project::rename_project_metadata(path_from_utf8(rename.path), rename.name); !ok) {
    return fail("Error renaming project: " + ok.error());
  }
  return cli_success("Project renamed to '" + rename.name + "'",
                     ProjectRenameResult{ProjectRenameResult::Renamed{rename.path, rename.name}});
}

Result<CliResult<TitleRenameResult>> cli_rename_node(const TitlesCommand::Rename& rename) {
  const std::filesystem::path project_dir = path_from_utf8(rename.path);
  auto lock = project::acquire_project_lock(project_dir);
  if (!lock) return fail("Could not acquire project lock: " + lock.error());
  // The lock is released when `lock` goes out of scope, on every way out.
  if (auto ok = assets::rename_asset_metadata_title(project_dir, rename.id, rename.title); !ok) {
    return fail("Error renaming node: " + ok.error());
  }
  return cli_success("Node " + rename.id + " renamed to '" + rename.title + "'",
                     TitleRenameResult{TitleRenameResult::Renamed{rename.id, rename.title}});
}

Result<CliResult<SortResult>> cli_sort_nodes(const std::string&, const std::optional<std::string>&,
                                             const std::optional<std::string>&) {
  return fail("The CLI 'sort' command is currently disabled during the binder refactoring.");
}

}  // namespace vp::cli
