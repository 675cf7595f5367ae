#pragma once
// The native application menu as data: the core builds the whole tree and
// hands it to the window backend, which replaces its menu bar with it. Custom
// items come back by id through the backend's menu-event handler; predefined
// items do what the backend makes of their kind.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vp::shell::webview {

enum class PredefinedItem {
  About,
  Services,
  Hide,
  HideOthers,
  ShowAll,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  FullScreen,
  Minimize,
};

struct MenuEntry {
  enum class Kind { Custom, Predefined, Separator, Submenu };
  Kind kind = Kind::Custom;
  std::string id;           // custom items
  std::string label;        // all but separators
  std::string accelerator;  // custom items, "CmdOrCtrl+Shift+N" form; empty for none
  PredefinedItem predefined = PredefinedItem::About;
  std::vector<MenuEntry> entries;  // submenus

  static MenuEntry custom(std::string id, std::string label, std::string accelerator = {});
  static MenuEntry item(PredefinedItem kind, std::string label);
  static MenuEntry separator();
  static MenuEntry submenu(std::string label, std::vector<MenuEntry> entries);

  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// The menu bar: its submenus, left to right.
using MenuBar = std::vector<MenuEntry>;

// A custom item was chosen; called on the main thread with its id.
using MenuEventHandler = std::function<void(const std::string& id)>;

// What installs a menu bar: the GTK backend, or nothing at all where there is
// no native window (loopback).
class MenuBackend {
 public:
  virtual ~MenuBackend() = default;
  // Replaces the installed menu bar with `menu`, from any thread.
  virtual Status install_menu(MenuBar menu) = 0;
  virtual void set_menu_event_handler(MenuEventHandler handler) = 0;
};

// An accelerator of the "CmdOrCtrl+Shift+N" form in GTK's syntax
// ("<Control><Shift>n"); none for a text that is not one.
std::optional<std::string> gtk_accelerator(std::string_view accelerator);

// Whether the platform's menus have a use for an item of this kind. Linux has
// no application-wide services, hiding or showing of all windows.
bool predefined_item_on_linux(PredefinedItem kind);

}  // namespace vp::shell::webview
