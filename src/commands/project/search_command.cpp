// The project search as the interface calls it.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/paths.hpp"
#include "commands/project/project_internal.hpp"
#include "commands/project/search.hpp"
#include "lifecycle/shared_states.hpp"
#include "platform/heap_memory.hpp"
#include "storage/store_support.hpp"

namespace vp::commands::project_cmds {
namespace {

// The open project's folder. A copy of the path: opening or closing a
// project need not wait for the search to finish reading.
Result<std::filesystem::path> open_folder(CommandContext& c) {
  std::optional<std::string> root;
  {
    auto guard = c.state<lifecycle::ActiveProjectPath>().path->lock();
    if (!guard) return fail(std::move(guard.error()));
    root = **guard;
  }
  if (!root) return fail("No project is currently open");
  return path_from_utf8(storage::strip_file_prefix(std::move(*root)));
}

Result<Json> search_project(const CommandArgs& args, CommandContext& c) {
  auto query = args.get<std::string>("query");
  if (!query) return fail(std::move(query.error()));
  auto folder = open_folder(c);
  if (!folder) return fail(std::move(folder.error()));
  Json reply = search_results_to_json(search_project_files(*folder, *query));
  // A common word's search reads every node file and answers with megabytes:
  // what it and the previous reply freed goes back to the system rather than
  // staying with the threads that used it.
  platform::return_free_heap_memory();
  return reply;
}

// What the binder shows first: every matching node's count, and the
// fragments of the nodes it has on screen.
Result<Json> search_project_summary(const CommandArgs& args, CommandContext& c) {
  auto query = args.get<std::string>("query");
  if (!query) return fail(std::move(query.error()));
  auto detailed = args.get<std::vector<std::string>>("detailed");
  if (!detailed) return fail(std::move(detailed.error()));
  auto folder = open_folder(c);
  if (!folder) return fail(std::move(folder.error()));
  return search_summary_to_json(summarize_project_search(*folder, *query, *detailed));
}

// The fragments of further nodes, as the writer scrolls to them.
Result<Json> search_project_nodes(const CommandArgs& args, CommandContext& c) {
  auto query = args.get<std::string>("query");
  if (!query) return fail(std::move(query.error()));
  auto ids = args.get<std::vector<std::string>>("nodeIds");
  if (!ids) return fail(std::move(ids.error()));
  auto folder = open_folder(c);
  if (!folder) return fail(std::move(folder.error()));
  return search_results_to_json(commands::search_project_nodes(*folder, *query, *ids));
}

}  // namespace

Status add_search_commands(Dispatcher& dispatcher, const SharedServices&) {
  if (Status added = dispatcher.add("cmd_search_project", search_project); !added) return added;
  if (Status added = dispatcher.add("cmd_search_project_summary", search_project_summary); !added) {
    return added;
  }
  return dispatcher.add("cmd_search_project_nodes", search_project_nodes);
}

}  // namespace vp::commands::project_cmds
