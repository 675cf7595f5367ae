#include "commands/project/project_write_lock.hpp"

#include <optional>
#include <string>

#include "lifecycle/shared_states.hpp"
#include "project/project_lock_manager.hpp"

namespace vp::commands {
namespace {

constexpr std::string_view kWritingCommands[] = {
    "cmd_add_node",
    "cmd_delete_bind_file",
    "cmd_list_binds",  // writes the trash and a first bind when they are missing
    "cmd_remove_node_file",
    "cmd_rename_node",
    "cmd_rename_project",
    "cmd_reorder_nodes",
    "cmd_save_bind",
    "cmd_save_config_file",
    "cmd_save_convert_settings",
    "cmd_save_node_content",
    "cmd_save_ui_state",
    "cmd_cleanup_unused_resources",
    "cmd_delete_asset",
    "cmd_empty_trash",
    "cmd_externalize_asset",
    "cmd_internalize_asset",
    "cmd_reconnect_asset",
    "cmd_register_asset",
    "cmd_rename_asset",
    "cmd_save_asset",
    "cmd_save_assets",
    "cmd_save_image_binary",
    "cmd_scan_project_consistency",  // writes the default binds when they are missing
};

Status require_project_lock(CommandContext& context) {
  auto locks = context.shared_state<project::ProjectLockManager>();
  if (!locks) return {};
  auto active = context.shared_state<lifecycle::ActiveProjectPath>();
  const std::optional<std::string> root =
      active ? lifecycle::read_shared_text(active->path) : std::nullopt;
  if (!root) return {};  // the broker answers for a project that is not open
  return locks->check_writable(*root);
}

}  // namespace

std::span<const std::string_view> project_writing_commands() { return kWritingCommands; }

Status guard_project_writes(Dispatcher& dispatcher) {
  for (std::string_view name : kWritingCommands) {
    if (auto ok = dispatcher.add_guard(name, require_project_lock); !ok) return ok;
  }
  return {};
}

}  // namespace vp::commands
