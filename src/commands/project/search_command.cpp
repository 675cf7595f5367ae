// The project search as the interface calls it.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/paths.hpp"
#include "commands/project/project_internal.hpp"
#include "commands/project/search.hpp"
#include "lifecycle/shared_states.hpp"
#include "platform/heap_memory.hpp"
#include "runtime/cancellation.hpp"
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

// The counts under way, by the ticket the page gave each, so that the page
// can stop one whose term the writer has left: typed letter by letter, a big
// project's terms would otherwise each read the whole project to its end,
// slowing the one wanted. A stop may come before its count has started (it
// waits for a thread, or the two calls crossed), and is then kept for it, a
// few at most.
class RunningCounts {
 public:
  runtime::CancellationToken start(const std::string& ticket) {
    runtime::CancellationToken token;
    std::lock_guard lock(mutex_);
    if (auto early = std::find(stopped_early_.begin(), stopped_early_.end(), ticket);
        early != stopped_early_.end()) {
      stopped_early_.erase(early);
      token.cancel();
      return token;
    }
    running_.insert_or_assign(ticket, token);
    return token;
  }
  void finish(const std::string& ticket) {
    std::lock_guard lock(mutex_);
    running_.erase(ticket);
  }
  void stop(const std::string& ticket) {
    std::lock_guard lock(mutex_);
    if (auto it = running_.find(ticket); it != running_.end()) {
      it->second.cancel();
      return;
    }
    if (stopped_early_.size() == kStoppedEarlyKept) stopped_early_.pop_front();
    stopped_early_.push_back(ticket);
  }

 private:
  static constexpr std::size_t kStoppedEarlyKept = 64;
  std::mutex mutex_;
  std::unordered_map<std::string, runtime::CancellationToken> running_;
  std::deque<std::string> stopped_early_;
};

// What the binder shows first: every matching node's count (but for those it
// counts from the rows on screen, asked at the same time), and the fragments
// of the nodes it has on screen.
Result<Json> search_project_summary(RunningCounts& counts, const CommandArgs& args,
                                    CommandContext& c) {
  auto query = args.get<std::string>("query");
  if (!query) return fail(std::move(query.error()));
  auto detailed = args.get<std::vector<std::string>>("detailed");
  if (!detailed) return fail(std::move(detailed.error()));
  auto counted = args.get<std::vector<std::string>>("counted");
  if (!counted) return fail(std::move(counted.error()));
  auto ticket = args.get<std::optional<std::string>>("ticket");
  if (!ticket) return fail(std::move(ticket.error()));
  auto folder = open_folder(c);
  if (!folder) return fail(std::move(folder.error()));
  SummaryRequest request{std::move(*detailed), std::move(*counted), {}};
  std::optional<runtime::CancellationToken> token;
  if (*ticket) {
    token = counts.start(**ticket);
    request.stop = token->stop_token();
  }
  std::optional<SearchSummary> summary = summarize_project_search(*folder, *query, request);
  if (*ticket) counts.finish(**ticket);
  if (!summary) return fail("The search was stopped before it had counted every node");
  return search_summary_to_json(std::move(*summary));
}

// Stops the count of `ticket`, whether it runs, waits or is still to come.
Result<Json> stop_search_count(RunningCounts& counts, const CommandArgs& args, CommandContext&) {
  auto ticket = args.get<std::string>("ticket");
  if (!ticket) return fail(std::move(ticket.error()));
  counts.stop(*ticket);
  return Json(nullptr);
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
  auto counts = std::make_shared<RunningCounts>();
  if (Status added = dispatcher.add("cmd_search_project_summary",
                                    [counts](const CommandArgs& args, CommandContext& c) {
                                      return search_project_summary(*counts, args, c);
                                    });
      !added) {
    return added;
  }
  if (Status added = dispatcher.add("cmd_stop_search_count",
                                    [counts](const CommandArgs& args, CommandContext& c) {
                                      return stop_search_count(*counts, args, c);
                                    });
      !added) {
    return added;
  }
  return dispatcher.add("cmd_search_project_nodes", search_project_nodes);
}

}  // namespace vp::commands::project_cmds
