/*
 * Keeps the window states in one JSON file as a map from label to geometry. The Record
 * specialisation names the stored fields for both directions; saving reads the whole map, replaces
 * one entry and writes everything back, so the other windows' entries survive.
 */
#include "shell/webview/window_state.hpp"

#include "base/files.hpp"
#include "base/json_kit.hpp"
#include "base/set_aside.hpp"

template <>
struct vp::json::Record<vp::shell::webview::WindowGeometry> {
  using G = vp::shell::webview::WindowGeometry;
  static constexpr std::string_view name = "WindowState";
  // visible is not listed, so it never reaches the file and a loaded geometry has it false.
  static constexpr auto fields = std::tuple{field("width", &G::width),
                                            field("height", &G::height),
                                            field("x", &G::x),
                                            field("y", &G::y),
                                            field("maximized", &G::maximized).defaulted(),
                                            field("fullscreen", &G::fullscreen).defaulted(),
                                            field("decorations", &G::decorations).defaulted()};
};

namespace vp::shell::webview {

Result<WindowStates> load_window_states(const std::filesystem::path& file) {
  std::error_code ec;
  // With an error code, exists doesn't throw; a failed check returns false and counts as a missing
  // file.
  if (!std::filesystem::exists(file, ec)) return WindowStates{};
  auto text = read_file(file);
  if (!text) return fail(text.error());
  return json::from_text<WindowStates>(*text);
}

Status save_window_state(const std::filesystem::path& file, const std::string& label,
                         const WindowGeometry& geometry) {
  WindowStates all;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    auto text = read_file(file);
    if (!text) return fail(text.error());
    if (auto states = json::from_text<WindowStates>(*text)) {
      all = std::move(*states);
    } else if (auto aside = set_damaged_file_aside(file, std::chrono::system_clock::now());
               !aside) {
      // The other windows' sizes are kept for whoever looks, never overwritten.
      return fail(aside.error());
    }
  }
  // The map is empty here if the file was missing or has been set aside; the new file then holds
  // this window alone.
  all[label] = geometry;
  // The folder may not exist before the first save.
  if (auto made = create_dirs(file.parent_path()); !made) return made;
  return write_file_atomic(file, json::to_pretty(json::to_json(all)));
}

}  // namespace vp::shell::webview
