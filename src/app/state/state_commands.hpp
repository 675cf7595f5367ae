#pragma once
// The commands over the shell's small state: the sidebar width, the recent
// projects, the menu's language and the editor action catalogue. Their states
// are the shell's (WindowStateStore, RecentProjectsState, LangState, and
// AppMenuHost where a native menu exists); the files live in the
// application-data folder.

#include <filesystem>
#include <functional>

#include "base/result.hpp"
#include "commands/dispatcher/dispatcher.hpp"

namespace vp::app::state {

struct StateCommandPlaces {
  // The application-data folder (the platform's, normally).
  std::function<Result<std::filesystem::path>()> app_data;
  // The temporary folder no recent project may lie in (the user's own).
  std::function<Result<std::filesystem::path>()> temp_folder;
};

// The places of the running application: the platform's folders.
StateCommandPlaces default_state_command_places();

// save_sidebar_width, get_recent_projects, add_to_recent, update_recent_node,
// update_menu_labels and get_editor_action_catalog.
Status register_shell_state_commands(commands::Dispatcher& dispatcher, StateCommandPlaces places);

}  // namespace vp::app::state
