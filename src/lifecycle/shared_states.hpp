#pragma once
// The small shared states the windowed application registers before set-up,
// each a lock-guarded value found by its type: the project path given on the
// command line, the window and interface state, the recent-project list, and
// the open project's folder and active bind. The language of the menu is
// LangState (shell_texts.hpp).
//
// The open project's path and bind id sit behind a shared handle, so that a
// component can keep its own handle to the same value.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/poisoned_lock.hpp"

namespace vp::lifecycle {

// A project path given on the command line, until the interface takes it.
struct StartupPendingPath {
  PoisonMutex<std::optional<std::string>> path;
};

inline constexpr double kDefaultSidebarWidth = 256.0;

// The record of "app_state.json".
struct WindowDimensions {
  double sidebar_width = kDefaultSidebarWidth;
};

struct WindowStateStore {
  PoisonMutex<WindowDimensions> dimensions;
};

struct RecentProject {
  std::string name;
  std::string path;
  std::optional<std::string> last_node_id;
};

// Index 0 is the most recently added project.
struct RecentProjectsState {
  PoisonMutex<std::vector<RecentProject>> projects;
};

using SharedOptionalText = std::shared_ptr<PoisonMutex<std::optional<std::string>>>;

struct ActiveProjectPath {
  SharedOptionalText path = std::make_shared<PoisonMutex<std::optional<std::string>>>();
};

struct ActiveBindId {
  SharedOptionalText id = std::make_shared<PoisonMutex<std::optional<std::string>>>();
};

// A copy of the held text; none also when a writer failed while holding it.
inline std::optional<std::string> read_shared_text(const SharedOptionalText& text) {
  auto guard = text->lock();
  if (!guard) return std::nullopt;
  return **guard;
}

}  // namespace vp::lifecycle
