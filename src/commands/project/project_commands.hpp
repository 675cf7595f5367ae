#pragma once
// The commands on the open project's structure and files: its lifecycle, node
// documents, binds and their tree, node titles, the settings files, the
// project search and the sample project. They send their file work to the
// storage broker; only the node disk probe and the search read the project
// folder themselves.

#include <functional>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "commands/dispatcher/dispatcher.hpp"
#include "platform/clock.hpp"

namespace vp::commands {

struct ProjectCommandOptions {
  // New ids (nodes, assets, paragraphs, main binds) and the clock for the times
  // written; the system's own unless a test puts others in.
  std::function<std::string()> new_id;
  std::shared_ptr<const platform::Clock> clock;
};

Status register_project_commands(Dispatcher& dispatcher, ProjectCommandOptions options = {});

}  // namespace vp::commands
