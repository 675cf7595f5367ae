#pragma once
// The main window's GtkMenuBar, rebuilt from the core's menu tree. Main
// thread only.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/webview/native_menu.hpp"

namespace vp::shell::webview {

struct GtkMenuBarHost {
  GtkWidget* window = nullptr;  // the main window, which takes the shortcuts
  GtkWidget* bar = nullptr;
  GtkAccelGroup* accel = nullptr;
  std::function<void(const std::string& id)> on_custom;
  std::function<void(PredefinedItem)> on_predefined;
  std::vector<GtkWidget*> opened;  // submenus open_path popped up

  // Replaces every item and shortcut.
  void install(const MenuBar& menu);
  // The custom item with this id, anywhere below `shell` (the bar when null).
  GtkWidget* find_item(GtkWidget* shell, std::string_view id) const;
  // Opens the submenus named by their labels, from the bar down.
  bool open_path(const std::vector<std::string>& labels);
  // Closes what open_path opened.
  void close_menus();

  // The web view's editing command of an Edit item; null for other kinds.
  static const char* editing_command_of(PredefinedItem kind);
};

}  // namespace vp::shell::webview
