#pragma once
// What happens when a native dialog of the application menu closes, and when
// a second launch hands its command line over. Each callback runs on the
// thread that calls it (a dialog's own thread, the single-instance service's)
// and owns the handle it is given.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lifecycle/app_handle.hpp"
#include "workflow/workflow_log.hpp"

namespace vp::app::hooks {

inline constexpr std::string_view kNewProjectRequestEvent = "new-project-request";
inline constexpr std::string_view kLoadProjectEvent = "load-project";
inline constexpr std::string_view kSingleInstanceEvent = "single-instance";

// The open-project picker's only filter.
inline constexpr std::string_view kProjectFilterName = "Virako Pennwick Project";
inline constexpr std::string_view kProjectFilterExtension = "vpen";

// The chosen folder becomes "new-project-request"; a cancelled picker does
// nothing.
void new_project_dialog_callback(std::shared_ptr<lifecycle::AppHandle> app,
                                 const std::optional<std::filesystem::path>& folder);

// The chosen file becomes "load-project"; a cancelled picker does nothing.
void open_project_dialog_callback(std::shared_ptr<lifecycle::AppHandle> app,
                                  const std::optional<std::filesystem::path>& file);

// Confirmed: deletes the application's temporary folder (never following a
// link out of it) and logs the outcome; a missing folder is no failure.
void clear_temp_data_callback(bool confirmed,
                              workflow::LogWriter log = workflow::process_log_writer());
// The same over a folder of the caller's. A non-empty `keep` below it (the
// open sample project) stays with the folders leading to it; all else goes.
void clear_temp_folder(const std::filesystem::path& folder, const workflow::LogWriter& log,
                       const std::filesystem::path& keep = {});

// Confirmed: clears every web view's stored data, then restarts the
// application (through the orderly shutdown).
void clear_data_callback(std::shared_ptr<lifecycle::AppHandle> app, bool confirmed);

// A second launch: its arguments become "single-instance", a relative path
// made absolute against the second launch's working folder (the running
// instance's own working folder may be another). The first argument, the
// program, and options ("-…") are passed on unchanged.
void single_instance_callback(std::shared_ptr<lifecycle::AppHandle> app,
                              std::vector<std::string> arguments,
                              const std::string& working_directory);

}  // namespace vp::app::hooks
