/*
 * Builds menu entries as plain values and adapts them to Linux. The factories set only the fields
 * their kind uses and leave the rest at their defaults; the two functions at the end translate
 * accelerators and tell which predefined items apply.
 */
#include "shell/webview/native_menu.hpp"

#include <cctype>
#include <utility>

namespace vp::shell::webview {

MenuEntry MenuEntry::custom(std::string id, std::string label, std::string accelerator) {
  MenuEntry entry;
  entry.kind = Kind::Custom;
  entry.id = std::move(id);
  entry.label = std::move(label);
  entry.accelerator = std::move(accelerator);
  return entry;
}

MenuEntry MenuEntry::item(PredefinedItem kind, std::string label) {
  MenuEntry entry;
  entry.kind = Kind::Predefined;
  entry.predefined = kind;
  entry.label = std::move(label);
  return entry;
}

MenuEntry MenuEntry::separator() {
  MenuEntry entry;
  entry.kind = Kind::Separator;
  return entry;
}

MenuEntry MenuEntry::submenu(std::string label, std::vector<MenuEntry> entries) {
  MenuEntry entry;
  entry.kind = Kind::Submenu;
  entry.label = std::move(label);
  entry.entries = std::move(entries);
  return entry;
}

// Consumes one modifier per plus sign and keeps their order, so "Ctrl+Alt+K" becomes
// "<Control><Alt>k". Modifier names are case-sensitive, and an unknown one rejects the whole text.
std::optional<std::string> gtk_accelerator(std::string_view accelerator) {
  std::string out;
  while (true) {
    const auto plus = accelerator.find('+');
    if (plus == std::string_view::npos) break;
    const std::string_view modifier = accelerator.substr(0, plus);
    if (modifier == "CmdOrCtrl" || modifier == "CommandOrControl" || modifier == "Ctrl" ||
        modifier == "Control") {
      out += "<Control>";
    } else if (modifier == "Shift") {
      out += "<Shift>";
    } else if (modifier == "Alt") {
      out += "<Alt>";
    } else {
      return std::nullopt;
    }
    accelerator.remove_prefix(plus + 1);
  }
  // What remains must be a single letter or digit, so empty text, "Ctrl+" and "Ctrl+F5" give none.
  // The unsigned cast keeps negative chars out of isalnum, where they are undefined.
  if (accelerator.size() != 1 || !std::isalnum(static_cast<unsigned char>(accelerator[0]))) {
    return std::nullopt;
  }
  out += static_cast<char>(std::tolower(static_cast<unsigned char>(accelerator[0])));
  return out;
}

bool predefined_item_on_linux(PredefinedItem kind) {
  switch (kind) {
    case PredefinedItem::Services:
    case PredefinedItem::Hide:
    case PredefinedItem::HideOthers:
    case PredefinedItem::ShowAll:
      return false;
    // A newly added kind counts as usable on Linux unless it is listed above.
    default:
      return true;
  }
}

}  // namespace vp::shell::webview
