#pragma once
// The commands on the open project's structure and files: its lifecycle, node
// documents, binds and their tree, node titles, the settings files, the
// project search and the sample project. They send their file work to the
// storage broker; only the node disk probe and the search read the project
// folder themselves. Every command that writes the project is guarded by the
// project lock (project_write_lock.hpp).

#include "base/result.hpp"
#include "commands/dispatcher/dispatcher.hpp"
#include "commands/project/project_options.hpp"

namespace vp::commands {

Status register_project_commands(Dispatcher& dispatcher, ProjectCommandOptions options = {});

}  // namespace vp::commands
