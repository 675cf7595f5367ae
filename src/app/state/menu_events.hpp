#pragma once
// What the custom items of the application menu do: events for the page,
// native dialogs answered later by their continuations, addresses and
// folders opened with the desktop's handler, and the main window moved onto
// a layout template of its monitor's work area. Nothing here reports a
// failure to anybody; only the application-data folder's opening logs one.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "lifecycle/app_handle.hpp"
#include "lifecycle/shared_states.hpp"
#include "lifecycle/shell_texts.hpp"
#include "shell/webview/dialog_service.hpp"
#include "shell/webview/system_services.hpp"
#include "workflow/workflow_log.hpp"

namespace vp::app::state {

// A monitor's area without docked bars, in physical pixels.
struct WorkArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const WorkArea&, const WorkArea&) = default;
};

// Where a layout template puts the window, in physical pixels.
struct WindowPlacement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

inline constexpr std::size_t kLayoutTemplateCount = 7;

// The template of an id ("template-center" 0 … "template-br" 6), whole ids only.
std::optional<std::size_t> layout_template_index(std::string_view id);
// The smallest size the window takes (its configured minimum); 0 for none.
struct MinimumSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The rectangle of template `index` (below kLayoutTemplateCount) on `area`. A
// template smaller than the window's minimum grows to it (the window would
// anyway) and moves back inside the area, so the window stays on the screen.
WindowPlacement compute_layout_template(const WorkArea& area, std::size_t index,
                                        MinimumSize minimum = {});

// The project path a "recent-project-PATH" id names; none for any other id.
std::optional<std::string_view> recent_item_path(std::string_view id);

// The confirmation dialogs' texts in a language (Japanese for exactly "ja").
shell::webview::DialogRequest clear_temp_data_dialog(std::string_view lang);
shell::webview::DialogRequest clear_data_dialog(std::string_view lang);
// What "Clear Temporary Data" says instead while the sample project is open.
shell::webview::DialogRequest sample_project_open_dialog(std::string_view lang);
// What "Clear All Data" says before the restart when the open sample project
// was kept.
shell::webview::DialogRequest sample_project_kept_dialog(std::string_view lang);

// The product's web site (the terms page is below it) and support forum.
inline constexpr std::string_view kProductSiteAddress = "https://virako-pennwick.example";
inline constexpr std::string_view kSupportForumAddress = "https://virako-pennwick.example/support/";

// What the handler reaches. Anything left empty makes its actions do nothing.
struct MenuEventServices {
  std::shared_ptr<lifecycle::AppHandle> app;
  std::shared_ptr<shell::webview::DialogBackend> dialogs;
  shell::webview::Launcher open_address;  // a web address, in the default browser
  shell::webview::Launcher open_folder;   // a folder path, in the file manager
  std::shared_ptr<lifecycle::RecentProjectsState> recent;
  std::shared_ptr<lifecycle::LangState> lang;
  // The main window's monitor's work area; none without the window or monitor.
  std::function<std::optional<WorkArea>()> main_work_area;
  // Sets the main window's size, then its position.
  std::function<void(const WindowPlacement&)> place_main;
  MinimumSize main_minimum;
  std::function<Result<std::filesystem::path>()> app_data_dir;
  std::function<Result<std::filesystem::path>()> app_log_dir;
  // The application's temporary folder (which holds the sample project).
  std::function<Result<std::filesystem::path>()> app_temp_dir;
  // The open project's folder when it is the sample project (which lies in
  // the temporary folder); none otherwise.
  std::function<std::optional<std::filesystem::path>()> open_sample_folder;
  std::string terms_address;    // the site's base address followed by "/terms"
  std::string support_address;  // the support forum
  workflow::LogWriter log;
};

// Runs on the main thread and never blocks: dialogs answer later.
void handle_menu_event(const MenuEventServices& services, std::string_view id);

// What "Clear All Data" removes before the restart: the interface's settings
// files in the application-data folder (the sidebar width, the window places
// and the key-value stores), never the recent-project list, the logs, the
// statistics or any project.
void clear_interface_settings(const std::filesystem::path& app_data);

}  // namespace vp::app::state
