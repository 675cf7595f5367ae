#pragma once
// The interface commands of the text import:
//
//   analyze_txt_file {filePath}               what an import of the file would make
//   import_txt_file  {projectPath, filePath}  the book written as a new bind
//   parse_ruby_text_segments {content}        a text split into plain and ruby segments
//
// import_txt_file writes into the open project (whose lock the application
// holds), into another project folder under that folder's lock, or into a
// folder that is empty or does not exist yet, which becomes a new project named
// after the book. Any other folder is refused: the import never scatters
// project files into a folder of the user's.

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "commands/dispatcher/dispatcher.hpp"
#include "project/project_lock_manager.hpp"

namespace vp::commands {

Result<Json> analyze_txt_file(std::string_view file_path);
// `held` is the application's lock manager, when there is one.
Result<Json> import_txt_file(std::string_view project_path, std::string_view file_path,
                             const project::ProjectLockManager* held);
Json parse_ruby_text_segments(std::string_view content);

Status register_import_commands(Dispatcher& dispatcher);

// The start-up's sweep: the folders that imports cut short left beside the
// recent projects (`project_paths`) and whose lock nobody holds are removed,
// each told in the log by its path.
void sweep_abandoned_imports(const std::vector<std::string>& project_paths);

}  // namespace vp::commands
