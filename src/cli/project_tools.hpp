#pragma once
// The command-line tools that create a project, rename it, retitle one of its
// nodes, and the sort tool, which is switched off for now.

#include <optional>
#include <string>

#include "base/result.hpp"
#include "cli/cli_reports.hpp"
#include "cli/cli_result.hpp"
#include "cli/cli_types.hpp"

namespace vp::platform {
class Clock;
}

namespace vp::cli {

// Creates the project NAME inside the folder PATH (PATH/NAME). Refuses a NAME
// that is not one plain folder name and a folder that already holds a project.
Result<CliResult<CreateProjectResult>> cli_create_project(const std::string& name,
                                                          const std::string& path);

// Renames the project in its metadata file; the folder keeps its name.
Result<CliResult<ProjectRenameResult>> cli_rename_project(const ProjectCommand::Rename& rename);

// Retitles the asset record of one node, holding the project lock meanwhile.
Result<CliResult<TitleRenameResult>> cli_rename_node(const TitlesCommand::Rename& rename);

// Always fails: sorting belongs to the binder, which is being rebuilt.
Result<CliResult<SortResult>> cli_sort_nodes(const std::string& path,
                                             const std::optional<std::string>& order,
                                             const std::optional<std::string>& set);

}  // namespace vp::cli
