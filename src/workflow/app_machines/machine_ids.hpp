#pragma once
// The ids of the five application machines. Ids are compared exactly: "App"
// names no machine.

#include <array>
#include <string_view>

namespace vp::workflow {

inline constexpr std::string_view kAppFsmId = "app";
inline constexpr std::string_view kProjectIoFsmId = "project_io";
inline constexpr std::string_view kEditorFsmId = "editor";
inline constexpr std::string_view kUiPanelFsmId = "ui_panel";
inline constexpr std::string_view kAutoExportFsmId = "auto_export";

// The order in which the machines are built and registered; replies that list
// machines use it too, so they never depend on a hash map's order.
inline constexpr std::array<std::string_view, 5> kMachineIds{
    kAppFsmId, kProjectIoFsmId, kEditorFsmId, kUiPanelFsmId, kAutoExportFsmId};

// True for one of the five ids above.
constexpr bool is_machine_id(std::string_view id) {
  for (std::string_view known : kMachineIds) {
    if (known == id) return true;
  }
  return false;
}

}  // namespace vp::workflow
