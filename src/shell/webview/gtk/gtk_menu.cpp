// The application menu bar of the main window: built whole from the core's
// tree on every install, custom items reporting their id, predefined items
// doing their kind's work on the window that has the focus.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/webview/gtk/gtk_menu.hpp"

namespace vp::shell::webview {

namespace {

// Builds GTK menu items from a tree of entries and finds or opens them again later. install clears
// the bar and lets append_entries and make_item recurse through the tree, attaching to each item
// the id or kind that its activate handler reads back and passes to the host's callbacks.
// find_item searches by those ids, while open_path walks by label and records the menus it opens.
// close_menus empties that record, and has to run before the items are destroyed.
constexpr const char* kIdKey = "vp-menu-id";
constexpr const char* kKindKey = "vp-menu-kind";

// Null means the kind is no editing command, so a caller has to test the result before handing it
// to WebKit.
const char* editing_command(PredefinedItem kind) {
  switch (kind) {
    case PredefinedItem::Undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case PredefinedItem::Redo:
      return WEBKIT_EDITING_COMMAND_REDO;
    case PredefinedItem::Cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case PredefinedItem::Copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case PredefinedItem::Paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    case PredefinedItem::SelectAll:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default:
      return nullptr;
  }
}

// What the recursion passes down unchanged. The host pointer also becomes the signal data of the
// items, so the host must outlive them or stay in place until they are destroyed.
struct Building {
  GtkMenuBarHost* host;
  GtkAccelGroup* accel;
};

void on_custom(GtkMenuItem* item, gpointer data) {
  auto* host = static_cast<GtkMenuBarHost*>(data);
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kIdKey));
  if (id != nullptr && host->on_custom) host->on_custom(id);
}

// The kind is stored as an integer inside the pointer, so a kind of value 0 looks the same as
// missing data; hence no null check here as there is for ids.
void on_predefined(GtkMenuItem* item, gpointer data) {
  auto* host = static_cast<GtkMenuBarHost*>(data);
  const auto kind =
      static_cast<PredefinedItem>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kKindKey)));
  if (host->on_predefined) host->on_predefined(kind);
}

void append_entries(GtkWidget* shell, const std::vector<MenuEntry>& entries, Building& b);

// Returns an item neither shown nor attached, which append_entries does, or null for an entry to
// leave out.
GtkWidget* make_item(const MenuEntry& e, Building& b) {
  switch (e.kind) {
    case MenuEntry::Kind::Separator:
      return gtk_separator_menu_item_new();
    case MenuEntry::Kind::Custom: {
      GtkWidget* item = gtk_menu_item_new_with_label(e.label.c_str());
      // The item keeps its own copy of the id, freed along with it, so the entry tree need not
      // live on after install.
      g_object_set_data_full(G_OBJECT(item), kIdKey, g_strdup(e.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(on_custom), b.host);
      // A shortcut that does not parse is dropped; the item stays.
      if (auto accelerator = gtk_accelerator(e.accelerator)) {
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(accelerator->c_str(), &key, &mods);
        // GTK reports a failed parse by a zero key.
        if (key != 0) {
          // The shortcut emits the same "activate" signal as a click, so both end in on_custom.
          gtk_widget_add_accelerator(item, "activate", b.accel, key, mods, GTK_ACCEL_VISIBLE);
        }
      }
      return item;
    }
    case MenuEntry::Kind::Predefined: {
      if (!predefined_item_on_linux(e.predefined)) return nullptr;
      GtkWidget* item = gtk_menu_item_new_with_label(e.label.c_str());
      g_object_set_data(G_OBJECT(item), kKindKey, GINT_TO_POINTER(static_cast<int>(e.predefined)));
      g_signal_connect(item, "activate", G_CALLBACK(on_predefined), b.host);
      return item;
    }
    case MenuEntry::Kind::Submenu: {
      GtkWidget* item = gtk_menu_item_new_with_label(e.label.c_str());
      GtkWidget* menu = gtk_menu_new();
      gtk_menu_set_accel_group(GTK_MENU(menu), b.accel);
      append_entries(menu, e.entries, b);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
      return item;
    }
  }
  return nullptr;
}

// Items the platform has no use for are left out; the separators around
// them then collapse, so no menu starts, ends or doubles a separator.
void append_entries(GtkWidget* shell, const std::vector<MenuEntry>& entries, Building& b) {
  // A separator is held back until a real item follows it. With a left-out entry written as x, the
  // list x, sep, A, sep, x, sep, B, sep gives A, sep, B: the first has nothing before it, the
  // third finds one already waiting, and the last is dropped after the loop.
  GtkWidget* pending_separator = nullptr;
  bool any = false;
  for (const MenuEntry& e : entries) {
    GtkWidget* item = make_item(e, b);
    if (item == nullptr) continue;
    if (e.kind == MenuEntry::Kind::Separator) {
      if (pending_separator != nullptr || !any) {
        gtk_widget_destroy(item);
      } else {
        pending_separator = item;
      }
      continue;
    }
    if (pending_separator != nullptr) {
      gtk_widget_show(pending_separator);
      gtk_menu_shell_append(GTK_MENU_SHELL(shell), pending_separator);
      pending_separator = nullptr;
    }
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    any = true;
  }
  if (pending_separator != nullptr) gtk_widget_destroy(pending_separator);
}

// Looks at the direct children only and takes the first match. The labels were set without
// mnemonics, so the text compares exactly as given.
GtkWidget* find_by_label(GtkWidget* shell, std::string_view label) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  GtkWidget* found = nullptr;
  for (GList* it = children; it != nullptr && found == nullptr; it = it->next) {
    auto* item = GTK_WIDGET(it->data);
    if (!GTK_IS_MENU_ITEM(item)) continue;
    const gchar* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    if (text != nullptr && label == text) found = item;
  }
  g_list_free(children);
  return found;
}

}  // namespace

void GtkMenuBarHost::install(const MenuBar& menu) {
  if (bar == nullptr || window == nullptr) return;
  // The opened list holds bare pointers to submenus that go away with their items below, so it
  // must be emptied first.
  close_menus();
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
  // The list is a copy of the bar's children, so destroying items does not disturb the walk; only
  // the list itself is freed afterwards.
  for (GList* it = children; it != nullptr; it = it->next) gtk_widget_destroy(GTK_WIDGET(it->data));
  g_list_free(children);
  if (accel != nullptr) {
    gtk_window_remove_accel_group(GTK_WINDOW(window), accel);
    g_object_unref(accel);
  }
  // A fresh group for each install keeps shortcuts of the former menu from lingering. The window
  // takes its own reference, and the one held here is dropped at the next install.
  accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), accel);
  Building b{this, accel};
  append_entries(bar, menu, b);
  gtk_widget_show(bar);
}

// Searches depth first, so with duplicate ids the first in menu order wins. A null shell means the
// whole bar. The result is borrowed and is valid only until the next install destroys the items.
GtkWidget* GtkMenuBarHost::find_item(GtkWidget* shell, std::string_view id) const {
  if (shell == nullptr) shell = bar;
  if (shell == nullptr) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  GtkWidget* found = nullptr;
  for (GList* it = children; it != nullptr && found == nullptr; it = it->next) {
    auto* item = GTK_WIDGET(it->data);
    if (!GTK_IS_MENU_ITEM(item)) continue;
    const auto* item_id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kIdKey));
    if (item_id != nullptr && id == item_id) {
      found = item;
    } else if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
      found = find_item(sub, id);
    }
  }
  g_list_free(children);
  return found;
}

// Each label must name an item with a submenu: {"File", "Recent"} pops File up under the bar, then
// selects Recent inside it. On a label that fails, the menus opened so far stay open and recorded
// until close_menus; an empty path succeeds without opening anything.
bool GtkMenuBarHost::open_path(const std::vector<std::string>& labels) {
  GtkWidget* shell = bar;
  for (const std::string& label : labels) {
    GtkWidget* item = shell != nullptr ? find_by_label(shell, label) : nullptr;
    GtkWidget* sub = item != nullptr ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
    if (sub == nullptr) return false;
    gtk_menu_shell_select_item(GTK_MENU_SHELL(shell), item);
    // Without a pointer event the bar does not pop its menus up itself.
    if (shell == bar) {
      gtk_menu_popup_at_widget(GTK_MENU(sub), item, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST,
                               nullptr);
    }
    opened.push_back(sub);
    shell = sub;
  }
  return true;
}

void GtkMenuBarHost::close_menus() {
  // Innermost first, so a submenu is taken down before the menu it hangs from.
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) gtk_menu_popdown(GTK_MENU(*it));
  opened.clear();
  if (bar != nullptr) gtk_menu_shell_deselect(GTK_MENU_SHELL(bar));
}

const char* GtkMenuBarHost::editing_command_of(PredefinedItem kind) {
  return editing_command(kind);
}

}  // namespace vp::shell::webview
