// The project search as the interface calls it.

#include <optional>
#include <string>
#include <utility>

#include "base/json.hpp"
#include "base/paths.hpp"
#include "commands/project/project_internal.hpp"
#include "commands/project/search.hpp"
#include "lifecycle/shared_states.hpp"
#include "platform/heap_memory.hpp"
#include "storage/store_support.hpp"

namespace vp::commands::project_cmds {
namespace {

Result<Json> search_project(const CommandArgs& args, CommandContext& c) {
  auto query = args.get<std::string>("query");
  if (!query) return fail(std::move(query.error()));
  // A copy of the path: opening or closing a project need not wait for the
  // search to finish reading.
  std::optional<std::string> root;
  {
    auto guard = c.state<lifecycle::ActiveProjectPath>().path->lock();
    if (!guard) return fail(std::move(guard.error()));
    root = **guard;
  }
  if (!root) return fail("No project is currently open");
  const auto folder = path_from_utf8(storage::strip_file_prefix(std::move(*root)));
  Json reply = search_results_to_json(search_project_files(folder, *query));
  // A common word's search reads every node file and answers with megabytes:
  // what it and the previous reply freed goes back to the system rather than
  // staying with the threads that used it.
  platform::return_free_heap_memory();
  return reply;
}

}  // namespace

Status add_search_commands(Dispatcher& dispatcher, const SharedServices&) {
  return dispatcher.add("cmd_search_project", search_project);
}

}  // namespace vp::commands::project_cmds
