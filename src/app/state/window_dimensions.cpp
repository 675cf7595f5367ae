/*
 * Carries the sidebar width between the JSON file and the shared window store. Reading and loading
 * parse by the same rules and fall back to the same default, but reading leaves a damaged file in
 * place while loading sets it aside. Loading therefore belongs before the first save, which
 * replaces the file.
 */
#include "app/state/window_dimensions.hpp"

#include <system_error>

#include "base/files.hpp"
#include "base/json_kit.hpp"
#include "base/set_aside.hpp"

namespace vp::app::state {

namespace fs = std::filesystem;

fs::path app_state_path(const fs::path& app_data) { return app_data / kAppStateFile; }

std::string render_window_dimensions(const lifecycle::WindowDimensions& dimensions) {
  return json::to_pretty(json::to_json(dimensions));
}

Result<lifecycle::WindowDimensions> parse_window_dimensions(std::string_view text) {
  return json::from_text<lifecycle::WindowDimensions>(text);
}

double read_sidebar_width(const fs::path& app_data) {
  auto text = read_file(app_state_path(app_data));
  if (!text) return lifecycle::kDefaultSidebarWidth;
  auto parsed = parse_window_dimensions(*text);
  return parsed ? parsed->sidebar_width : lifecycle::kDefaultSidebarWidth;
}

void load_window_dimensions(const fs::path& app_data, lifecycle::WindowStateStore& store) {
  // Stays in force for a missing or damaged file, so loading overwrites whatever width the store
  // held.
  double width = lifecycle::kDefaultSidebarWidth;
  const fs::path file = app_state_path(app_data);
  if (auto text = read_file(file)) {
    auto parsed = parse_window_dimensions(*text);
    if (parsed) {
      width = parsed->sidebar_width;
    } else {
      (void)set_damaged_file_aside(file, std::chrono::system_clock::now());
    }
  }
  if (auto guard = store.dimensions.lock()) (*guard)->sidebar_width = width;
}

void store_sidebar_width(const fs::path& app_data, lifecycle::WindowStateStore& store,
                         double width) {
  // Held until the write is done, so that saves from two threads reach the file in the order they
  // changed the store.
  auto guard = store.dimensions.lock();
  if (!guard) return;
  (*guard)->sidebar_width = width;
  const fs::path file = app_state_path(app_data);
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  (void)write_file_atomic(file, render_window_dimensions(**guard));
}

}  // namespace vp::app::state
