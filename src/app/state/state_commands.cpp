/*
 * Binds the shell's small state to named commands on a dispatcher. A handler takes its arguments
 * first and returns their error before it touches anything; then it finds the folders it needs,
 * works on the states held by the command context and answers with JSON, which is empty for the
 * commands that only change something. The folder look-ups are functions copied into the handlers
 * and called on each run, so a folder that cannot be found fails or limits that one command, not
 * the registration.
 */
#include "app/state/state_commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/state/app_menu.hpp"
#include "app/state/editor_actions.hpp"
#include "app/state/recent_projects.hpp"
#include "app/state/window_dimensions.hpp"
#include "base/json_kit.hpp"
#include "base/paths.hpp"
#include "lifecycle/shared_states.hpp"
#include "lifecycle/shell_texts.hpp"
#include "platform/known_folders.hpp"

namespace vp::app::state {

namespace {

namespace fs = std::filesystem;
using commands::CommandArgs;
using commands::CommandContext;

// The menu shows the recent list, so each change of the list builds it again;
// a menu that cannot be installed does not undo the change.
void refresh_recent_menu(CommandContext& c) {
  // Without a shared menu host there is no menu to rebuild, and the command that called still
  // succeeds.
  auto host = c.shared_state<AppMenuHost>();
  if (!host) return;
  (void)rebuild_app_menu(*host, c.state<lifecycle::LangState>(),
                         c.state<lifecycle::RecentProjectsState>());
}

// The temporary folder as text, ending with its separator, so that a folder
// whose name merely begins with the same letters is not taken for it.
std::string folder_prefix(const fs::path& folder) {
  std::string text = path_to_utf8(folder);
  // On a system with "/" as separator, "/tmp" becomes "/tmp/" and "/tmp/" stays as it is. Empty
  // text stays empty, because a lone separator would match every path that starts at the root.
  if (!text.empty() && text.back() != fs::path::preferred_separator) {
    text.push_back(fs::path::preferred_separator);
  }
  return text;
}

}  // namespace

StateCommandPlaces default_state_command_places() {
  return {[] { return platform::app_data_dir(); }, [] { return platform::user_temp_dir(); }};
}

Status register_shell_state_commands(commands::Dispatcher& dispatcher, StateCommandPlaces places) {
  // Each look-up is filled in on its own, so a caller may replace one folder and keep the
  // platform's for the other.
  if (!places.app_data) places.app_data = default_state_command_places().app_data;
  if (!places.temp_folder) places.temp_folder = default_state_command_places().temp_folder;
  // Local copies for the handlers to capture by value; they run after this function has returned,
  // when its parameters no longer exist.
  const auto app_data = places.app_data;
  const auto temp_folder = places.temp_folder;

  const std::pair<std::string_view, commands::CommandHandlerFn> entries[] = {
      {"save_sidebar_width",
       [app_data](const CommandArgs& a, CommandContext& c) -> Result<Json> {
         auto width = a.get<double>("width");
         if (!width) return fail(std::move(width.error()));
         auto& store = c.state<lifecycle::WindowStateStore>();
         auto folder = app_data();
         if (!folder) {
           // Nowhere to keep it: the width still holds for this run.
           if (auto guard = store.dimensions.lock()) (*guard)->sidebar_width = *width;
           return Json();
         }
         store_sidebar_width(*folder, store, *width);
         return Json();
       }},
      {"get_recent_projects",
       [](const CommandArgs&, CommandContext& c) -> Result<Json> {
         // The list is a copy, so the JSON is built after the lock has been released.
         auto list = list_recent_projects(c.state<lifecycle::RecentProjectsState>());
         if (!list) return fail(std::move(list.error()));
         return json::to_json(*list);
       }},
      {"add_to_recent",
       [app_data, temp_folder](const CommandArgs& a, CommandContext& c) -> Result<Json> {
         auto name = a.get<std::string>("name");
         if (!name) return fail(std::move(name.error()));
         auto path = a.get<std::string>("path");
         if (!path) return fail(std::move(path.error()));
         // Looked up before the list is touched: without a folder the command fails and the list
         // in memory stays unchanged.
         auto folder = app_data();
         if (!folder) return fail("Failed to get app data dir: " + folder.error());
         auto temp = temp_folder();
         // An unknown temporary folder is no error. It gives an empty prefix, which turns off the
         // test in add_recent_project, so the project is added wherever it lies.
         RecentPlaces where{*folder, temp ? folder_prefix(*temp) : std::string()};
         if (auto added = add_recent_project(where, c.state<lifecycle::RecentProjectsState>(),
                                             std::move(*name), std::move(*path));
             !added) {
           return fail(std::move(added.error()));
         }
         // By now add_recent_project has released the list's lock, so the menu code, which is
         // handed the same state, does not find it held by this call. A project left out for lying
         // in the temporary folder also gets here, as that counts as success.
         refresh_recent_menu(c);
         return Json();
       }},
      {"update_recent_node",
       [app_data](const CommandArgs& a, CommandContext& c) -> Result<Json> {
         auto path = a.get<std::string>("path");
         if (!path) return fail(std::move(path.error()));
         auto node = a.get<std::string>("nodeId");
         if (!node) return fail(std::move(node.error()));
         auto folder = app_data();
         if (!folder) return fail("Failed to get app data dir: " + folder.error());
         // A path that is not in the list is a success as well; the list and the file then stay as
         // they are.
         if (auto set = set_recent_project_node(*folder, c.state<lifecycle::RecentProjectsState>(),
                                                *path, std::move(*node));
             !set) {
           return fail(std::move(set.error()));
         }
         return Json();
       }},
      {"update_menu_labels",
       [](const CommandArgs& a, CommandContext& c) -> Result<Json> {
         auto lang = a.get<std::string>("lang");
         if (!lang) return fail(std::move(lang.error()));
         // Stands in when no host is shared, so build_app_menu still receives the new language and
         // the command does not fail for want of a menu. It is declared out here because the call
         // takes it through a conditional expression.
         AppMenuHost none;
         auto host = c.shared_state<AppMenuHost>();
         if (auto built =
                 build_app_menu(host ? *host : none, c.state<lifecycle::LangState>(),
                                c.state<lifecycle::RecentProjectsState>(), std::move(*lang));
             !built) {
           return fail(std::move(built.error()));
         }
         return Json();
       }},
      {"get_editor_action_catalog",
       [](const CommandArgs& a, CommandContext&) -> Result<Json> {
         auto locale = a.get<std::optional<std::string>>("locale");
         // Only an argument that cannot be read ends the command; an unset locale goes on to
         // normalize_catalog_locale, which settles the one to use.
         if (!locale) return fail(std::move(locale.error()));
         return editor_action_catalog(normalize_catalog_locale(*locale));
       }},
  };
  for (const auto& [name, handler] : entries) {
    // Stops at the first name the dispatcher refuses and returns its error; the commands added
    // before it stay registered.
    if (auto ok = dispatcher.add(name, handler); !ok) return ok;
  }
  return {};
}

}  // namespace vp::app::state
