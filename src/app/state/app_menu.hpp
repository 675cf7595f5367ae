#pragma once
// The application menu: six submenus in English or Japanese, built whole from
// the language and the recent-project list every time and installed in place
// of the previous one.

#include <atomic>
#include <string>
#include <string_view>

#include "app/state/recent_projects.hpp"
#include "base/result.hpp"
#include "lifecycle/shared_states.hpp"
#include "lifecycle/shell_texts.hpp"
#include "shell/webview/native_menu.hpp"

namespace vp::app::state {

inline constexpr std::string_view kRecentItemPrefix = "recent-project-";

// Japanese for exactly "ja", English for every other text.
bool is_japanese(std::string_view lang);

// The menu tree for a language and a recent-project list (one item per entry,
// in list order, labelled by its name, its id kRecentItemPrefix and its path:
// a click on a menu built before the list changed still opens what it shows).
shell::webview::MenuBar app_menu_tree(std::string_view lang, const RecentList& recent);

// Where the built menu goes: the window's menu bar, attached once the window
// exists. Without one (loopback, tests) the tree is built and dropped.
class AppMenuHost {
 public:
  explicit AppMenuHost(shell::webview::MenuBackend* backend = nullptr) : backend_(backend) {}
  void attach(shell::webview::MenuBackend* backend) { backend_.store(backend); }
  shell::webview::MenuBackend* backend() const { return backend_.load(); }

 private:
  std::atomic<shell::webview::MenuBackend*> backend_;
};

// Stores `lang` (even when a later step fails), copies the recent list and
// installs the menu. A poisoned recent list fails with its lock's text and
// installs nothing.
Status build_app_menu(AppMenuHost& host, lifecycle::LangState& lang_state,
                      lifecycle::RecentProjectsState& recent, std::string lang);

// Builds the menu again in the language it has now, after the recent list
// changed.
Status rebuild_app_menu(AppMenuHost& host, lifecycle::LangState& lang_state,
                        lifecycle::RecentProjectsState& recent);

}  // namespace vp::app::state
