#pragma once
// The stored sidebar width: "app_state.json" in the application-data folder,
// read once during set-up and rewritten whole (atomically) by every save.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/json_record.hpp"
#include "base/result.hpp"
#include "lifecycle/shared_states.hpp"

template <>
struct vp::json::Record<vp::lifecycle::WindowDimensions> {
  static constexpr std::string_view name = "WindowDimensions";
  static constexpr auto fields =
      std::tuple{field("sidebar_width", &vp::lifecycle::WindowDimensions::sidebar_width)};
};

namespace vp::app::state {

inline constexpr std::string_view kAppStateFile = "app_state.json";

std::filesystem::path app_state_path(const std::filesystem::path& app_data);

// The file's bytes: two-space JSON, no line end after the closing brace.
std::string render_window_dimensions(const lifecycle::WindowDimensions& dimensions);
// An object with "sidebar_width", or an array of that one number.
Result<lifecycle::WindowDimensions> parse_window_dimensions(std::string_view text);

// The stored width, or the default when the file is missing or unusable.
double read_sidebar_width(const std::filesystem::path& app_data);

// Sets the store from the file; a poisoned store is left alone. A file that
// cannot be parsed is set aside (set_damaged_file_aside) before a save
// replaces it.
void load_window_dimensions(const std::filesystem::path& app_data,
                            lifecycle::WindowStateStore& store);

// Keeps the width in memory and writes the file under the store's lock; a
// write that fails leaves the file as it was and is not reported. A poisoned
// store changes nothing.
void store_sidebar_width(const std::filesystem::path& app_data, lifecycle::WindowStateStore& store,
                         double width);

}  // namespace vp::app::state
