/*
 * Builds the application's menu bar as a tree of plain values and hands it to a menu backend. The
 * tree is assembled by a function that takes no lock, with every fixed label given in both
 * languages and one of the two picked by a small builder. Around it, the build step stores the
 * language, copies the recent list and only then installs, so a failure on the way leaves the menu
 * bar as it was. The rebuild step reads the stored language back and follows the same path.
 */
#include "app/state/app_menu.hpp"

#include <utility>
#include <vector>

namespace vp::app::state {

namespace {

using shell::webview::MenuBar;
using shell::webview::MenuEntry;
using shell::webview::PredefinedItem;

// Both wordings of one label. An initialiser with only one text still compiles and leaves the
// Japanese label empty, so give both, even when they are equal.
struct Texts {
  std::string_view en;
  std::string_view ja;
};

// Fixes the language once for a whole tree, so the table below only lists pairs of texts. Ids,
// kinds and accelerators pass through unchanged and are the same in both languages.
class Builder {
 public:
  explicit Builder(bool japanese) : japanese_(japanese) {}
  // Returns an owned string, so no entry depends on the views it was made from.
  std::string text(Texts t) const { return std::string(japanese_ ? t.ja : t.en); }
  MenuEntry custom(std::string_view id, Texts label, std::string_view accelerator = {}) const {
    return MenuEntry::custom(std::string(id), text(label), std::string(accelerator));
  }
  MenuEntry item(PredefinedItem kind, Texts label) const {
    return MenuEntry::item(kind, text(label));
  }
  MenuEntry submenu(Texts label, std::vector<MenuEntry> entries) const {
    return MenuEntry::submenu(text(label), std::move(entries));
  }

 private:
  bool japanese_;
};

}  // namespace

bool is_japanese(std::string_view lang) { return lang == "ja"; }

MenuBar app_menu_tree(std::string_view lang, const RecentList& recent) {
  const Builder b(is_japanese(lang));
  // A pointer to the factory function: each sep() call makes a new separator entry.
  const auto sep = &MenuEntry::separator;

  std::vector<MenuEntry> recent_items;
  // Names come from the projects, so they bypass the translating builder. Two projects may share a
  // name, and the path keeps their ids apart: name "A" with path "/a" becomes the id
  // "recent-project-/a".
  for (const lifecycle::RecentProject& entry : recent) {
    recent_items.push_back(
        MenuEntry::custom(std::string(kRecentItemPrefix) + entry.path, entry.name));
  }

  MenuBar bar;
  bar.push_back(b.submenu(
      {"Virako Pennwick", "Virako Pennwick"},
      {b.item(PredefinedItem::About, {"About Virako Pennwick", "Virako Pennwickについて"}), sep(),
       b.item(PredefinedItem::Services, {"Services", "サービス"}), sep(),
       b.item(PredefinedItem::Hide, {"Hide Virako Pennwick", "Virako Pennwickを隠す"}),
       b.item(PredefinedItem::HideOthers, {"Hide Others", "ほかを隠す"}),
       b.item(PredefinedItem::ShowAll, {"Show All", "すべてを表示"}), sep(),
       b.item(PredefinedItem::Quit, {"Quit Virako Pennwick", "Virako Pennwickを終了"})}));
  // The recent items are moved into their submenu here and must not be used afterwards. With no
  // recent project the submenu is still present, only empty.
  bar.push_back(b.submenu(
      {"File", "ファイル"},
      {b.custom("new-project", {"New Project...", "新規プロジェクト..."}, "CmdOrCtrl+N"),
       b.custom("new-sample-project", {"New Sample Project", "新規サンプルプロジェクト"},
                "CmdOrCtrl+Shift+N"),
       b.custom("open-project", {"Open Project...", "プロジェクトを開く..."}, "CmdOrCtrl+O"),
       b.submenu({"Open Recent", "最近使った項目"}, std::move(recent_items)), sep(),
       b.item(PredefinedItem::CloseWindow, {"Close Window", "ウィンドウを閉じる"})}));
  bar.push_back(b.submenu({"Edit", "編集"},
                          {b.item(PredefinedItem::Undo, {"Undo", "元に戻す"}),
                           b.item(PredefinedItem::Redo, {"Redo", "やり直し"}), sep(),
                           b.item(PredefinedItem::Cut, {"Cut", "切り取り"}),
                           b.item(PredefinedItem::Copy, {"Copy", "コピー"}),
                           b.item(PredefinedItem::Paste, {"Paste", "貼り付け"}),
                           b.item(PredefinedItem::SelectAll, {"Select All", "すべてを選択"})}));
  bar.push_back(b.submenu({"View", "表示"}, {b.item(PredefinedItem::FullScreen,
                                                    {"Toggle Full Screen", "フルスクリーン"})}));
  // The Close entry has the same predefined kind as Close Window in the File menu; only the label
  // differs.
  bar.push_back(b.submenu({"Window", "ウィンドウ"},
                          {b.item(PredefinedItem::Minimize, {"Minimize", "最小化"}),
                           b.submenu({"Layout Templates", "レイアウト配置"},
                                     {b.custom("template-center", {"Center", "中央配置"}), sep(),
                                      b.custom("template-left", {"Left Half", "左半分配置"}),
                                      b.custom("template-right", {"Right Half", "右半分配置"}),
                                      sep(), b.custom("template-tl", {"Top Left", "左上配置"}),
                                      b.custom("template-tr", {"Top Right", "右上配置"}),
                                      b.custom("template-bl", {"Bottom Left", "左下配置"}),
                                      b.custom("template-br", {"Bottom Right", "右下配置"})}),
                           sep(), b.item(PredefinedItem::CloseWindow, {"Close", "閉じる"})}));
  bar.push_back(
      b.submenu({"Help", "ヘルプ"},
                {b.custom("open-privacy-policy", {"Privacy Policy", "プライバシーポリシー"}),
                 b.custom("open-terms", {"Terms of Service", "利用規約"}),
                 b.custom("open-support", {"Bug Report & Support", "バグ報告・相談"}), sep(),
                 b.custom("show-system-log", {"System Log", "システムログ"}),
                 b.custom("debug-fsm-ui", {"State Machine Debugger", "状態機械デバッガー"}),
                 b.custom("open-credits", {"Credits", "クレジット"}), sep(),
                 b.custom("clear-temp-data", {"Clear Temporary Data", "一時データを削除"}),
                 b.custom("clear-data", {"Clear All Data", "すべてのデータを消去"})}));
  return bar;
}

Status build_app_menu(AppMenuHost& host, lifecycle::LangState& lang_state,
                      lifecycle::RecentProjectsState& recent, std::string lang) {
  // The guard lives for this statement only. If the lock cannot be had, the language is not
  // stored, but the menu is still built in the requested one.
  if (auto guard = lang_state.lang.lock()) **guard = lang;
  auto list = list_recent_projects(recent);
  // Returns before the host is touched, so the menu installed earlier stays in place.
  if (!list) return fail(std::move(list.error()));
  MenuBar menu = app_menu_tree(lang, *list);
  // Read once into a local, so an attach on another thread cannot change the pointer between the
  // null check and the call.
  shell::webview::MenuBackend* backend = host.backend();
  if (backend == nullptr) return {};
  return backend->install_menu(std::move(menu));
}

Status rebuild_app_menu(AppMenuHost& host, lifecycle::LangState& lang_state,
                        lifecycle::RecentProjectsState& recent) {
  // The default stands when the language lock cannot be had.
  std::string lang(lifecycle::kDefaultLang);
  if (auto guard = lang_state.lang.lock()) lang = **guard;
  // The guard above is already released here, which matters because build_app_menu takes the same
  // lock again to store the language.
  return build_app_menu(host, lang_state, recent, std::move(lang));
}

}  // namespace vp::app::state
