#pragma once
// Window-state persistence: each window's size, position, maximised,
// full-screen and decoration state in ".window-state.json" of the
// application-data folder, keyed by window label. Visibility is never kept:
// a window shows as its configuration says, whatever it was when it closed.

#include <filesystem>
#include <map>
#include <string>

#include "base/result.hpp"

namespace vp::shell::webview {

inline constexpr std::string_view kWindowStateFile = ".window-state.json";

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool fullscreen = false;
  bool decorations = true;
  bool visible = false;  // reported by the backend, never stored
};

using WindowStates = std::map<std::string, WindowGeometry>;

// The saved states; a missing file is no state. A damaged file is refused
// with its reading error (the caller starts with defaults).
Result<WindowStates> load_window_states(const std::filesystem::path& file);

// Replaces the state of one window in the file (atomically). A damaged file
// is first set aside as "<name>.bad-<UTC stamp>"; one that cannot be read is
// left alone and the save refused.
Status save_window_state(const std::filesystem::path& file, const std::string& label,
                         const WindowGeometry& geometry);

}  // namespace vp::shell::webview
