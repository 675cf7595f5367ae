/*
 * Sends the shell's state commands through a real dispatcher and checks the compact JSON reply,
 * the saved file, the shared states and the menus that get installed. Each test builds its own
 * Commands fixture, which fills the state registry, binds two of the states and then registers the
 * commands. From there a test goes through call(), which turns a reply or a refusal into one
 * string. State that a reply doesn't show is read back through the shared pointers the fixture
 * keeps.
 */
#include "app/state/state_commands.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/state/app_menu.hpp"
#include "base/json_writer.hpp"
#include "base/testing/temp_dir.hpp"
#include "lifecycle/shared_states.hpp"
#include "lifecycle/shell_texts.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task_pool.hpp"

namespace vp::app::state {
namespace {

namespace fs = std::filesystem;
using commands::CommandReply;
using vp::testing::TempDir;

// Keeps the installed menus in order of arrival, so a test can count the rebuilds and compare the
// latest menu. The event handler is dropped, because no test here chooses a menu entry.
class MenuRecorder final : public shell::webview::MenuBackend {
 public:
  Status install_menu(shell::webview::MenuBar menu) override {
    installed.push_back(std::move(menu));
    return {};
  }
  void set_menu_event_handler(shell::webview::MenuEventHandler) override {}
  std::vector<shell::webview::MenuBar> installed;
};

// The dispatcher is built from states and pool, so both must be declared before it. The folder
// callbacks capture this and the menu host is given the address of menus, so the fixture must stay
// where it was built.
struct Commands {
  TempDir dir{"vp_state_commands"};
  std::shared_ptr<commands::StateRegistry> states = std::make_shared<commands::StateRegistry>();
  runtime::TaskPool pool{1};
  commands::Dispatcher dispatcher{states, pool};
  std::shared_ptr<lifecycle::WindowStateStore> window =
      std::make_shared<lifecycle::WindowStateStore>();
  std::shared_ptr<lifecycle::RecentProjectsState> recent =
      std::make_shared<lifecycle::RecentProjectsState>();
  std::shared_ptr<lifecycle::LangState> lang = std::make_shared<lifecycle::LangState>();
  MenuRecorder menus;

  Commands() {
    EXPECT_TRUE(states->put(window, "WindowStateStore"));
    EXPECT_TRUE(states->put(recent, "RecentProjectsState"));
    EXPECT_TRUE(states->put(lang, "LangState"));
    EXPECT_TRUE(states->put(std::make_shared<AppMenuHost>(&menus), "AppMenuHost"));
    dispatcher.bind_state<lifecycle::RecentProjectsState>(commands::StateKind::RecentProjectsState);
    dispatcher.bind_state<lifecycle::LangState>(commands::StateKind::LangState);
    // The two callbacks name the data folder, where app_state.json appears, and the temporary
    // folder, whose projects stay out of the recent list.
    auto ok = register_shell_state_commands(dispatcher,
                                            {[this]() -> Result<fs::path> { return dir / "data"; },
                                             [this]() -> Result<fs::path> { return dir / "tmp"; }});
    EXPECT_TRUE(ok) << ok.error();
  }

  // The compact reply, or "rejected: " and the text.
  std::string call(std::string name, Json args = Json::object()) {
    std::optional<CommandReply> got;
    // The callback fills a local that is read straight afterwards, so this helper suits commands
    // that reply before handle returns. With no reply by then the result is "no reply", which
    // matches neither a JSON value nor a refusal.
    EXPECT_TRUE(dispatcher.handle({std::move(name), std::move(args)}, {},
                                  [&](CommandReply r) { got = std::move(r); }));
    if (!got) return "no reply";
    return *got ? json::to_compact(**got) : "rejected: " + got->error();
  }
};

TEST(StateCommands, SidebarWidth) {
  Commands c;
  // The width is sent as an integer but held as a double, hence 300.0 in the file.
  EXPECT_EQ(c.call("save_sidebar_width", {{"width", 300}}), "null");
  EXPECT_EQ(testing::slurp(c.dir / "data" / "app_state.json"), "{\n  \"sidebar_width\": 300.0\n}");
  EXPECT_EQ(c.call("save_sidebar_width", {{"width", 280.25}}), "null");
  EXPECT_EQ((*c.window->dimensions.lock())->sidebar_width, 280.25);
  // A number inside a string is not converted. The end of the message is left open, and the file
  // must still hold the 280.25 of the save before.
  const std::string refused = c.call("save_sidebar_width", {{"width", "300"}});
  EXPECT_TRUE(refused.starts_with(
      "rejected: invalid args `width` for command `save_sidebar_width`: invalid type: "))
      << refused;
  EXPECT_EQ(testing::slurp(c.dir / "data" / "app_state.json"), "{\n  \"sidebar_width\": 280.25\n}");
}

TEST(StateCommands, RecentProjects) {
  Commands c;
  EXPECT_EQ(c.call("get_recent_projects"), "[]");
  EXPECT_EQ(c.call("add_to_recent", {{"name", "A"}, {"path", "/a"}}), "null");
  // A project in the temporary folder, given here as a file URL, is answered with null like the
  // others but does not show up in the list below.
  EXPECT_EQ(c.call("add_to_recent",
                   {{"name", "S"}, {"path", "file://" + (c.dir / "tmp" / "s").string()}}),
            "null");
  EXPECT_EQ(c.call("add_to_recent", {{"name", "B"}, {"path", "/b"}}), "null");
  EXPECT_EQ(c.call("update_recent_node", {{"path", "/a"}, {"nodeId", "n1"}}), "null");
  // The latest addition comes first. Updating the node of A after B was added fills in its
  // last_node_id without moving A to the front.
  EXPECT_EQ(
      c.call("get_recent_projects"),
      R"([{"name":"B","path":"/b","last_node_id":null},{"name":"A","path":"/a","last_node_id":"n1"}])");
  // A null nodeId is refused, so this command cannot be used to clear a stored node.
  EXPECT_TRUE(c.call("update_recent_node", {{"path", "/a"}, {"nodeId", nullptr}})
                  .starts_with("rejected: "));
  EXPECT_TRUE(c.call("add_to_recent", {{"name", "A"}}).starts_with("rejected: "));
}

TEST(StateCommands, MenuLabelsRebuildTheMenu) {
  Commands c;
  EXPECT_EQ(c.call("add_to_recent", {{"name", "Novel"}, {"path", "/n"}}), "null");
  EXPECT_EQ(c.call("update_menu_labels", {{"lang", "ja"}}), "null");
  EXPECT_EQ(**c.lang->lang.lock(), "ja");
  // One menu for the added project and one for the new labels. The assertion must stop the test on
  // a mismatch, since back() needs a list that isn't empty.
  ASSERT_EQ(c.menus.installed.size(), 2u);
  EXPECT_EQ(c.menus.installed.back(), app_menu_tree("ja", {{"Novel", "/n", {}}}));
  // A language that is not a string is refused before it reaches the state, which still holds
  // "ja".
  EXPECT_TRUE(c.call("update_menu_labels", {{"lang", 1}}).starts_with("rejected: "));
  EXPECT_EQ(**c.lang->lang.lock(), "ja");
}

TEST(StateCommands, EachChangeOfTheRecentListRebuildsTheMenu) {
  Commands c;
  EXPECT_EQ(c.call("update_menu_labels", {{"lang", "ja"}}), "null");
  EXPECT_EQ(c.call("add_to_recent", {{"name", "A"}, {"path", "/a"}}), "null");
  EXPECT_EQ(c.call("add_to_recent", {{"name", "B"}, {"path", "/b"}}), "null");
  // One menu from the labels and one from each of the two additions.
  ASSERT_EQ(c.menus.installed.size(), 3u);
  // In the language the page chose last, showing the list as it is now.
  EXPECT_EQ(c.menus.installed.back(), app_menu_tree("ja", {{"B", "/b", {}}, {"A", "/a", {}}}));
}

// A region is ignored, so "en-GB" gives "en". A missing or null locale and the unlisted "fr" give
// "ja", while a value of the wrong type is refused instead of falling back.
TEST(StateCommands, EditorCatalogueLocale) {
  Commands c;
  for (const auto& [args, locale] :
       {std::pair{Json::object(), "ja"}, std::pair{Json{{"locale", nullptr}}, "ja"},
        std::pair{Json{{"locale", "en-GB"}}, "en"}, std::pair{Json{{"locale", "fr"}}, "ja"}}) {
    SCOPED_TRACE(args.dump());
    // Just the start of the reply is compared: the locale, then the first group. The rest of the
    // catalogue is not pinned here.
    EXPECT_TRUE(
        c.call("get_editor_action_catalog", args)
            .starts_with(std::string(R"({"locale":")") + locale + R"(","groups":[{"id":"view")"));
  }
  EXPECT_TRUE(c.call("get_editor_action_catalog", {{"locale", 5}}).starts_with("rejected: "));
}

}  // namespace
}  // namespace vp::app::state
