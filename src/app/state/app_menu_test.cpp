/*
 * Checks the menu tree and its installation without a window. The trees are flattened to indented
 * text and compared with complete listings, one for each language, so a moved, missing or renamed
 * entry shows up as a line of difference. A further test strips the labels to show that the
 * languages share one structure. The last test drives build_app_menu against a backend that
 * records what it is given, and walks through success, a refused install and a poisoned recent
 * list.
 */
#include "app/state/app_menu.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vp::app::state {
namespace {

using shell::webview::MenuBar;
using shell::webview::MenuEntry;
using shell::webview::PredefinedItem;

// Has no default case, so a compiler that warns about unhandled enumerators can point here when a
// kind is added. A value outside the cases gives "?", which would show up in the listing.
std::string_view kind_name(PredefinedItem kind) {
  switch (kind) {
    case PredefinedItem::About:
      return "About";
    case PredefinedItem::Services:
      return "Services";
    case PredefinedItem::Hide:
      return "Hide";
    case PredefinedItem::HideOthers:
      return "HideOthers";
    case PredefinedItem::ShowAll:
      return "ShowAll";
    case PredefinedItem::Quit:
      return "Quit";
    case PredefinedItem::CloseWindow:
      return "CloseWindow";
    case PredefinedItem::Undo:
      return "Undo";
    case PredefinedItem::Redo:
      return "Redo";
    case PredefinedItem::Cut:
      return "Cut";
    case PredefinedItem::Copy:
      return "Copy";
    case PredefinedItem::Paste:
      return "Paste";
    case PredefinedItem::SelectAll:
      return "SelectAll";
    case PredefinedItem::FullScreen:
      return "FullScreen";
    case PredefinedItem::Minimize:
      return "Minimize";
  }
  return "?";
}

// One line per entry, submenus indented: the tree as the tables list it.
void outline(const std::vector<MenuEntry>& entries, int depth, std::string& out) {
  for (const MenuEntry& e : entries) {
    // Two spaces for each level: a recent project sits at depth 2, inside File and Open Recent,
    // and is indented by four.
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
    switch (e.kind) {
      case MenuEntry::Kind::Custom:
        // The third column appears only for an entry with an accelerator, so "template-center |
        // Center" has two.
        out += e.id + " | " + e.label + (e.accelerator.empty() ? "" : " | " + e.accelerator);
        break;
      case MenuEntry::Kind::Predefined:
        out += std::string(kind_name(e.predefined)) + ": " + e.label;
        break;
      case MenuEntry::Kind::Separator:
        out += "---";
        break;
      case MenuEntry::Kind::Submenu:
        out += "[" + e.label + "]";
        break;
    }
    out += "\n";
    // Runs after the line break, so the children follow their title line. An empty submenu leaves
    // its title line alone.
    if (e.kind == MenuEntry::Kind::Submenu) outline(e.entries, depth + 1, out);
  }
}

std::string outline(const MenuBar& bar) {
  std::string out;
  outline(bar, 0, out);
  return out;
}

// The first and third entries share the name "A" but not the path, so the listing shows that ids
// stay distinct and that list order is kept. The last member is filled in for "/b" only; the tree
// uses just name and path.
const RecentList kRecent = {{"A", "/a", {}}, {"B", "/b", "n"}, {"A", "/c", {}}};

// The expected text ends with a line break because outline ends every entry with one.
TEST(AppMenu, EnglishTree) {
  EXPECT_EQ(outline(app_menu_tree("en", kRecent)), R"([Virako Pennwick]
  About: About Virako Pennwick
  ---
  Services: Services
  ---
  Hide: Hide Virako Pennwick
  HideOthers: Hide Others
  ShowAll: Show All
  ---
  Quit: Quit Virako Pennwick
[File]
  new-project | New Project... | CmdOrCtrl+N
  new-sample-project | New Sample Project | CmdOrCtrl+Shift+N
  open-project | Open Project... | CmdOrCtrl+O
  [Open Recent]
    recent-project-/a | A
    recent-project-/b | B
    recent-project-/c | A
  ---
  CloseWindow: Close Window
[Edit]
  Undo: Undo
  Redo: Redo
  ---
  Cut: Cut
  Copy: Copy
  Paste: Paste
  SelectAll: Select All
[View]
  FullScreen: Toggle Full Screen
[Window]
  Minimize: Minimize
  [Layout Templates]
    template-center | Center
    ---
    template-left | Left Half
    template-right | Right Half
    ---
    template-tl | Top Left
    template-tr | Top Right
    template-bl | Bottom Left
    template-br | Bottom Right
  ---
  CloseWindow: Close
[Help]
  open-privacy-policy | Privacy Policy
  open-terms | Terms of Service
  open-support | Bug Report & Support
  ---
  show-system-log | System Log
  debug-fsm-ui | State Machine Debugger
  open-credits | Credits
  ---
  clear-temp-data | Clear Temporary Data
  clear-data | Clear All Data
)");
}

// Uses an empty recent list, so this listing also covers the submenu that is present without
// children: its title is followed directly by the separator.
TEST(AppMenu, JapaneseTree) {
  EXPECT_EQ(outline(app_menu_tree("ja", {})), R"([Virako Pennwick]
  About: Virako Pennwickについて
  ---
  Services: サービス
  ---
  Hide: Virako Pennwickを隠す
  HideOthers: ほかを隠す
  ShowAll: すべてを表示
  ---
  Quit: Virako Pennwickを終了
[ファイル]
  new-project | 新規プロジェクト... | CmdOrCtrl+N
  new-sample-project | 新規サンプルプロジェクト | CmdOrCtrl+Shift+N
  open-project | プロジェクトを開く... | CmdOrCtrl+O
  [最近使った項目]
  ---
  CloseWindow: ウィンドウを閉じる
[編集]
  Undo: 元に戻す
  Redo: やり直し
  ---
  Cut: 切り取り
  Copy: コピー
  Paste: 貼り付け
  SelectAll: すべてを選択
[表示]
  FullScreen: フルスクリーン
[ウィンドウ]
  Minimize: 最小化
  [レイアウト配置]
    template-center | 中央配置
    ---
    template-left | 左半分配置
    template-right | 右半分配置
    ---
    template-tl | 左上配置
    template-tr | 右上配置
    template-bl | 左下配置
    template-br | 右下配置
  ---
  CloseWindow: 閉じる
[ヘルプ]
  open-privacy-policy | プライバシーポリシー
  open-terms | 利用規約
  open-support | バグ報告・相談
  ---
  show-system-log | システムログ
  debug-fsm-ui | 状態機械デバッガー
  open-credits | クレジット
  ---
  clear-temp-data | 一時データを削除
  clear-data | すべてのデータを消去
)");
}

// Everything but the labels is the same in both languages.
void strip_labels(std::vector<MenuEntry>& entries) {
  // Edits the tree in place, so callers pass one they no longer need with its labels. The
  // recursion ends at entries whose own list is empty.
  for (MenuEntry& e : entries) {
    e.label.clear();
    strip_labels(e.entries);
  }
}

TEST(AppMenu, OnlyExactlyJaIsJapanese) {
  MenuBar english = app_menu_tree("en", kRecent);
  // The match is exact: "Ja" fails on case, "ja-JP" on its suffix and " ja" on the leading space,
  // and the empty text is English too.
  for (std::string_view lang : {"EN", "Ja", "ja-JP", "fr", "", " ja"}) {
    SCOPED_TRACE(lang);
    EXPECT_EQ(app_menu_tree(lang, kRecent), english);
  }
  MenuBar japanese = app_menu_tree("ja", kRecent);
  // Has to come before the stripping, since afterwards the two trees are expected to be equal.
  // Both are built from the same recent list because its paths are part of the ids.
  EXPECT_NE(japanese, english);
  strip_labels(japanese);
  strip_labels(english);
  EXPECT_EQ(japanese, english);
}

// Keeps each accepted menu in order of arrival. With refuse set it fails before recording, so the
// size of installed counts successful installs only.
class RecordingMenus final : public shell::webview::MenuBackend {
 public:
  Status install_menu(MenuBar menu) override {
    if (refuse) return fail("menu refused");
    installed.push_back(std::move(menu));
    return {};
  }
  void set_menu_event_handler(shell::webview::MenuEventHandler) override {}
  std::vector<MenuBar> installed;
  bool refuse = false;
};

// The three calls share one host and one pair of states, so each check builds on what the earlier
// calls left behind.
TEST(AppMenu, BuildStoresTheLanguageAndInstallsASnapshot) {
  RecordingMenus menus;
  AppMenuHost host{&menus};
  lifecycle::LangState lang;
  lifecycle::RecentProjectsState recent;
  **recent.projects.lock() = kRecent;

  // "ja-JP" is stored exactly as given although the tree built from it is English: storing does
  // not normalise the text.
  ASSERT_TRUE(build_app_menu(host, lang, recent, "ja-JP"));
  EXPECT_EQ(**lang.lang.lock(), "ja-JP");
  ASSERT_EQ(menus.installed.size(), 1u);
  EXPECT_EQ(menus.installed[0], app_menu_tree("en", kRecent));

  // A failed install keeps the language of the call.
  menus.refuse = true;
  EXPECT_EQ(build_app_menu(host, lang, recent, "ja").error(), "menu refused");
  EXPECT_EQ(**lang.lang.lock(), "ja");

  // A poisoned list: the language is stored, nothing is installed.
  menus.refuse = false;
  // The exception leaves the block while the guard is still alive, so the guard is destroyed
  // during unwinding and the lock counts as poisoned from then on. Throwing after the guard's
  // scope would not set up this case.
  try {
    auto guard = recent.projects.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(build_app_menu(host, lang, recent, "en").error(), kPoisonedLockText);
  EXPECT_EQ(**lang.lang.lock(), "en");
  // Still the single menu from the first call: neither the refused nor the poisoned call added
  // one.
  EXPECT_EQ(menus.installed.size(), 1u);
}

}  // namespace
}  // namespace vp::app::state
