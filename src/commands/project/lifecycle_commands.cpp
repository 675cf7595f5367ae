// Opening, creating, closing and renaming the project, its metadata, the node
// shown first, the active bind and the start-up path. ActiveProjectPath
// follows the broker: it changes only after the broker has answered.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/json.hpp"
#include "base/paths.hpp"
#include "commands/project/project_guards.hpp"
#include "commands/project/project_internal.hpp"
#include "lifecycle/shared_states.hpp"
#include "project/project_lock_manager.hpp"
#include "project/project_metadata.hpp"
#include "workflow/fsm_manager.hpp"

namespace vp::commands::project_cmds {
namespace {

namespace fs = std::filesystem;
using lifecycle::ActiveBindId;
using lifecycle::ActiveProjectPath;
using lifecycle::SharedOptionalText;
using lifecycle::StartupPendingPath;
using BR = storage::BrokerRequest;

Status set_text(const SharedOptionalText& text, std::optional<std::string> value) {
  auto guard = text->lock();
  if (!guard) return fail(std::move(guard.error()));
  **guard = std::move(value);
  return {};
}

Json metadata_json(const project::ProjectMetadata& metadata) { return json::to_json(metadata); }

// A project name must be one folder name inside the chosen folder.
Status check_project_name(std::string_view name) {
  const fs::path as_path = path_from_utf8(name);
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string_view::npos || as_path.has_root_path() ||
      name.find('\0') != std::string_view::npos) {
    return fail(fmt::format("The project name \"{}\" is not a single folder name", name));
  }
  return {};
}

Result<Json> open_project(const CommandArgs& args, CommandContext& c) {
  auto path = args.get<std::string>("path");
  if (!path) return fail(std::move(path.error()));
  auto metadata = broker(c).call(BR::OpenProject{.path = *path, .reply = {}});
  if (!metadata) return fail(std::move(metadata.error()));
  if (auto set = set_text(c.state<ActiveProjectPath>().path, std::move(*path)); !set)
    return fail(set.error());
  return metadata_json(*metadata);
}

Result<Json> create_project(const CommandArgs& args, CommandContext& c) {
  auto path = args.get<std::string>("path");
  if (!path) return fail(std::move(path.error()));
  auto name = args.get<std::string>("name");
  if (!name) return fail(std::move(name.error()));
  if (auto guard = guard_project_create(c.state<workflow::FsmManager>()); !guard) {
    return fail(std::move(guard.error()));
  }
  if (auto ok = check_project_name(*name); !ok) return fail(std::move(ok.error()));
  const std::string folder = path_to_utf8(path_from_utf8(*path) / path_from_utf8(*name));
  // Creations of one folder wait for each other; the broker serialises the
  // file work anyway, the lock keeps two creates of one folder in order.
  const auto io_lock = c.state<project::AppIoLocks>().lock_project_io(folder);
  std::lock_guard hold(*io_lock);
  auto metadata =
      broker(c).call(BR::CreateProject{.path = folder, .name = std::move(*name), .reply = {}});
  if (!metadata) return fail(std::move(metadata.error()));
  if (auto set = set_text(c.state<ActiveProjectPath>().path, folder); !set)
    return fail(set.error());
  return metadata_json(*metadata);
}

Result<Json> close_project(const CommandArgs&, CommandContext& c) {
  const std::optional<std::string> closing =
      lifecycle::read_shared_text(c.state<ActiveProjectPath>().path);
  if (auto closed = broker(c).call(BR::CloseProject{}); !closed) {
    return fail(std::move(closed.error()));
  }
  // A closed project is free for another program; the sample, which the page
  // never unlocks, would otherwise stay locked and look open.
  if (auto locks = c.shared_state<project::ProjectLockManager>(); locks && closing) {
    if (locks->check_writable(*closing)) (void)locks->unlock_project_folder();
  }
  if (auto set = set_text(c.state<ActiveProjectPath>().path, std::nullopt); !set) {
    return fail(set.error());
  }
  return Json(nullptr);
}

Result<Json> rename_project(const CommandArgs& args, CommandContext& c) {
  auto new_name = args.get<std::string>("newName");
  if (!new_name) return fail(std::move(new_name.error()));
  if (auto guard = guard_project_rename(c.state<workflow::FsmManager>()); !guard) {
    return fail(std::move(guard.error()));
  }
  auto renamed = broker(c).call(BR::RenameProject{.new_name = std::move(*new_name), .reply = {}});
  if (!renamed) return fail(std::move(renamed.error()));
  return Json(nullptr);
}

Result<Json> initial_node_id(const CommandArgs&, CommandContext& c) {
  auto id = broker(c).call(BR::GetInitialNodeId{});
  if (!id) return fail(std::move(id.error()));
  return *id ? Json(**id) : Json(nullptr);
}

Result<Json> load_metadata(const CommandArgs&, CommandContext& c) {
  auto doc = broker(c).call(BR::LoadProjectMetadata{});
  if (!doc) return fail(std::move(doc.error()));
  auto metadata = project::read_project_metadata_json(*doc);
  if (!metadata) return fail(std::move(metadata.error()));
  return metadata_json(*metadata);
}

Result<Json> set_active_bind(const CommandArgs& args, CommandContext& c) {
  auto id = args.get<std::optional<std::string>>("bindId");
  if (!id) return fail(std::move(id.error()));
  if (auto set = set_text(c.state<ActiveBindId>().id, std::move(*id)); !set)
    return fail(set.error());
  return Json(nullptr);
}

// The start-up path is handed out once: a later call (a page reload) must not
// open the project again.
Result<Json> startup_arg(const CommandArgs&, CommandContext& c) {
  auto guard = c.state<StartupPendingPath>().path.lock();
  if (!guard) return fail(std::move(guard.error()));
  std::optional<std::string> path = std::exchange(**guard, std::nullopt);
  return path ? Json(std::move(*path)) : Json(nullptr);
}

}  // namespace

Status add_lifecycle_commands(Dispatcher& dispatcher, const SharedServices& services) {
  const std::pair<std::string_view, CommandHandlerFn> rows[] = {
      {"cmd_open_project", open_project},
      {"cmd_create_project", create_project},
      {"cmd_close_project",
       [services](const CommandArgs& args, CommandContext& c) {
         // Nothing converted for a project is of use once it is closed.
         services->editor_documents.clear();
         services->editor_blocks.clear();
         return close_project(args, c);
       }},
      {"cmd_rename_project", rename_project},
      {"cmd_get_initial_node_id", initial_node_id},
      {"cmd_load_project_metadata_query", load_metadata},
      {"cmd_set_active_bind_id", set_active_bind},
      {"get_startup_arg", startup_arg},
  };
  for (const auto& [name, handler] : rows) {
    if (auto added = dispatcher.add(name, handler); !added) return added;
  }
  return {};
}

}  // namespace vp::commands::project_cmds
