// Listing, loading, saving, finding and deleting bind files. Listing also
// makes sure the project has its trash bind and at least one ordinary bind.

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/json.hpp"
#include "base/json_reader.hpp"
#include "base/json_record.hpp"
#include "base/json_reply.hpp"
#include "commands/project/project_internal.hpp"
#include "logging/log_code.hpp"
#include "logging/log_level.hpp"
#include "project/bind_lookups.hpp"
#include "project/project_bind.hpp"
#include "workflow/fsm_manager.hpp"
#include "workflow/project_write_guard.hpp"

namespace vp::commands::project_cmds {
namespace {

using BR = storage::BrokerRequest;
using logging::LogCode;
using logging::LogLevel;
using project::BindSummary;
using project::kTrashBindId;
using project::ProjectBind;

Status save_bind_text(CommandContext& c, const ProjectBind& bind) {
  return broker(c).call(BR::SaveBind{
      .bind_id = bind.id, .content = project::project_bind_to_pretty_json(bind), .reply = {}});
}

Result<Json> list_binds(const CommandArgs&, CommandContext& c, const SharedServices& services) {
  auto ids = broker(c).call(BR::ListBinds{});
  if (!ids) return fail(std::move(ids.error()));
  if (std::ranges::find(*ids, kTrashBindId) == ids->end()) {
    if (auto saved = save_bind_text(c, project::make_trash_bind()); !saved)
      return fail(saved.error());
    ids->push_back(kTrashBindId);
    log_entry(LogLevel::Info, LogCode::StgInfoGeneric,
              "Auto-generated Trash Bind because it was missing");
  }
  if (std::ranges::all_of(*ids, [](const std::string& id) { return id == kTrashBindId; })) {
    const ProjectBind main = project::make_main_bind(services->new_id());
    if (auto saved = save_bind_text(c, main); !saved) return fail(saved.error());
    ids->push_back(main.id);
    log_entry(LogLevel::Info, LogCode::StgInfoGeneric,
              fmt::format("Auto-generated Main Bind {} on backend because no active binds existed",
                          main.id));
  }
  std::vector<BindSummary> summaries;
  std::string first_failure;
  for (const std::string& id : *ids) {
    if (id == kTrashBindId) continue;
    auto text = broker(c).call(BR::LoadBind{.bind_id = id, .reply = {}});
    if (!text && broker(c).is_closed()) return fail(std::move(text.error()));
    // Only the id and name are read, the rest checked to be JSON: a long
    // book's bind would otherwise be read whole only for its name.
    Result<BindSummary> bind = text ? json::from_text<BindSummary>(*text)
                                    : Result<BindSummary>(fail(std::move(text.error())));
    if (!bind) {
      if (first_failure.empty()) {
        first_failure =
            fmt::format("The bind file binds/{}.json cannot be read: {}", id, bind.error());
      }
      continue;
    }
    // The file name is the id that loads and saves the bind; a different id
    // inside the file would list a bind that cannot be loaded.
    if (bind->id != id) {
      log_entry(LogLevel::Warn, LogCode::StgInfoGeneric,
                fmt::format("The bind file binds/{}.json holds the id {}; it is listed "
                            "under its file name",
                            id, bind->id));
    }
    summaries.push_back(BindSummary{id, bind->name});
  }
  // A project whose binds all fail to read is damaged, not empty.
  if (summaries.empty() && !first_failure.empty()) return fail(std::move(first_failure));
  return json_reply(project::bind_summaries_to_json(summaries));
}

Result<json::Reply> load_bind(const CommandArgs& args, CommandContext& c) {
  auto id = args.get<std::string>("bindId");
  if (!id) return fail(std::move(id.error()));
  auto text = broker(c).call(BR::LoadBind{.bind_id = *id, .reply = {}});
  if (!text) return fail(std::move(text.error()));
  auto bind = project::parse_project_bind(*text);
  if (!bind) return fail(std::move(bind.error()));
  // The page saves what it loaded under the id it was given; the id written
  // inside a copied or stale file would make that save replace another bind.
  bind->id = *id;
  project::normalize_bind_nodes(*bind);
  // Written as it is: the bind of a long book, read back into a tree only to
  // be written out again, would keep the binder waiting.
  return json::Reply::written(project::project_bind_to_json(*bind));
}

Result<Json> save_bind(const CommandArgs& args, CommandContext& c, const SharedServices& services) {
  auto bind = args.get<ProjectBind>("bind");
  if (!bind) return fail(std::move(bind.error()));
  if (auto guard = workflow::ensure_project_io_writable(c.state<workflow::FsmManager>()); !guard) {
    return fail(std::move(guard.error()));
  }
  project::normalize_bind_nodes(*bind);
  const auto lock = services->bind_locks.lock_project_io(bind->id);
  std::lock_guard hold(*lock);
  if (auto saved = save_bind_text(c, *bind); !saved) return fail(saved.error());
  return Json(nullptr);
}

Result<Json> find_bind(const CommandArgs& args, CommandContext& c) {
  auto node_id = args.get<std::string>("nodeId");
  if (!node_id) return fail(std::move(node_id.error()));
  auto found = broker(c).call(BR::FindBindContainingNode{.node_id = *node_id, .reply = {}});
  if (!found) return fail(std::move(found.error()));
  if (!*found) return Json(nullptr);
  return json_reply(project::bind_summary_to_json(**found));
}

// Every project keeps its trash bind; deleting a bind is a write like any other.
Result<Json> delete_bind(const CommandArgs& args, CommandContext& c,
                         const SharedServices& services) {
  auto id = args.get<std::string>("bindId");
  if (!id) return fail(std::move(id.error()));
  if (*id == kTrashBindId) return fail("The trash bind cannot be deleted");
  if (auto guard = workflow::ensure_project_io_writable(c.state<workflow::FsmManager>()); !guard) {
    return fail(std::move(guard.error()));
  }
  const auto lock = services->bind_locks.lock_project_io(*id);
  std::lock_guard hold(*lock);
  if (auto deleted = broker(c).call(BR::DeleteBindFile{.bind_id = *id, .reply = {}}); !deleted) {
    return fail(std::move(deleted.error()));
  }
  return Json(nullptr);
}

}  // namespace

Status add_bind_commands(Dispatcher& dispatcher, const SharedServices& services) {
  auto with = [services](auto fn) -> CommandHandlerFn {
    return [services, fn](const CommandArgs& a, CommandContext& c) { return fn(a, c, services); };
  };
  const std::pair<std::string_view, CommandHandlerFn> rows[] = {
      {"cmd_list_binds", with(list_binds)},
      {"cmd_save_bind", with(save_bind)},
      {"cmd_find_bind_containing_node", find_bind},
      {"cmd_delete_bind_file", with(delete_bind)},
  };
  for (const auto& [name, handler] : rows) {
    if (auto added = dispatcher.add(name, handler); !added) return added;
  }
  return dispatcher.add_written("cmd_load_bind", load_bind);
}

}  // namespace vp::commands::project_cmds
