/*
 * Drives the services the way a page does: commands go through the shell's call with a calling
 * window's label, and the tests compare the answers with the records in MemoryWindows and with the
 * state file. The fixture registers the window and window-state services on a shell and a
 * temporary folder of its own for each test; the webview service is added only by the test that
 * opens windows. The last test calls as the debugger window instead of the main one.
 */
#include "shell/webview/window_service.hpp"

#include <atomic>

#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"
#include "shell/webview/embedded_config.hpp"

namespace vp::shell::webview {
namespace {

class WindowService : public ::testing::Test {
 protected:
  WindowService()
      : shell_(*embedded_app_config(), *embedded_permissions(), embedded_ui()),
        windows_(shell_.config()) {
    register_window_service(shell_, windows_);
    register_window_state_service(shell_, windows_, state_file_);
  }
  std::expected<Json, std::string> run(const std::string& command,
                                       const Json& args = Json::object()) {
    // Calls as the window "main", so a command without a label argument acts on that window.
    return shell_.call("plugin:" + command, args, {"main", true});
  }
  // The order of these members matters, as they are initialised from top to bottom: the state
  // file's path needs the folder, and windows_ reads the configuration of shell_.
  testing::TempDir dir_{"vp_window_service"};
  std::filesystem::path state_file_ = dir_ / kWindowStateFile;
  WebShell shell_;
  MemoryWindows windows_;
};

TEST_F(WindowService, AnswersFromTheWindowRecord) {
  struct Case {
    const char* command;
    Json args;
    Json reply;
  };
  // The cases run in order on the same record, and later ones rely on earlier ones: the second
  // title reads what set_title wrote, and outer_size is 1400 wide only because set_min_size raised
  // it from 1280, while the height stays 720, above its minimum of 600.
  const Case cases[] = {
      {"window|title", Json::object(), "Virako Pennwick"},
      {"window|is_visible", Json::object(), false},
      {"window|inner_size", Json::object(), {{"width", 1280}, {"height", 720}}},
      {"window|set_title", {{"title", "第一章 — Virako Pennwick"}}, nullptr},
      {"window|title", Json::object(), "第一章 — Virako Pennwick"},
      {"window|set_min_size", {{"width", 1400}, {"height", 600}}, nullptr},
      {"window|outer_size", Json::object(), {{"width", 1400}, {"height", 720}}},
      {"window|maximize", Json::object(), nullptr},
      {"window|is_maximized", Json::object(), true},
      {"window|unmaximize", Json::object(), nullptr},
      {"window|is_maximized", Json::object(), false},
      {"window|is_fullscreen", Json::object(), false},
      {"window|show", Json::object(), nullptr},
      {"window|is_visible", Json::object(), true},
      {"window-state|filename", Json::object(), ".window-state.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.command, c.args), c.reply) << c.command;
  // The width is text and the height is missing.
  EXPECT_FALSE(run("window|set_min_size", {{"width", "wide"}}));
  // No window has this label, so even a read fails.
  EXPECT_FALSE(run("window|title", {{"label", "other"}}));
  EXPECT_FALSE(run("window|close"));  // never granted
}

TEST_F(WindowService, RestoresTheSavedStateAndShowsTheWindow) {
  // A first start: shown at the configured size.
  EXPECT_EQ(run("window-state|restore_state", {{"label", "main"}}), Json());
  // The configured window starts hidden, so it is restore_state that showed it.
  EXPECT_TRUE(windows_.geometry("main").visible);
  EXPECT_EQ(windows_.geometry("main").width, 1280);
  WindowGeometry moved{.x = 40, .y = 30, .width = 1000, .height = 700, .maximized = true};
  // Written straight to the file, past the backend, so the values found after the next restore can
  // only have come from there.
  ASSERT_TRUE(save_window_state(state_file_, "main", moved));
  EXPECT_EQ(run("window-state|restore_state", {{"label", "main"}}), Json());
  const WindowGeometry g = windows_.geometry("main");
  EXPECT_EQ(g.x, 40);
  EXPECT_EQ(g.width, 1000);
  EXPECT_TRUE(g.maximized);
  // Below the current 1000 × 700, so the size doesn't change.
  windows_.set_min_size("main", 800, 600);
  EXPECT_EQ(run("window|set_title", {{"title", "x"}}), Json());
  EXPECT_EQ(run("window-state|save_window_state", {{"label", "main"}}), Json());
  const auto saved = load_window_states(state_file_);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->at("main").x, 40);
  EXPECT_TRUE(saved->at("main").maximized);
}

TEST_F(WindowService, ACloseRequestCanBePreventedAndTheWindowIsDestroyedLater) {
  std::vector<std::string> events;
  bool prevent = true;
  windows_.set_window_event_handler([&](const WindowEvent& e) {
    events.push_back(e.kind == WindowEventKind::CloseRequested ? "close" : "destroyed");
    // Stays true for both events: it keeps the window on the close request but has no effect on
    // Destroyed.
    return prevent;
  });
  windows_.request_close("main");
  EXPECT_TRUE(windows_.has_window("main"));
  // The command goes straight to destroy and asks no permission, so the list below holds a single
  // "close".
  EXPECT_EQ(run("window|destroy"), Json());
  EXPECT_FALSE(windows_.has_window("main"));
  EXPECT_EQ(events, (std::vector<std::string>{"close", "destroyed"}));
  // The calling window no longer has a record, so its own title can't be read.
  EXPECT_FALSE(run("window|title"));
}

// The page may open the debugger window and nothing else; a browser's
// records answer with the address the page is to open.
TEST_F(WindowService, OpensOnlyTheDebuggerWindow) {
  register_webview_service(shell_, windows_);
  // Options that pass as they are. "alwaysOnTop" is not among the keys debugger_window_config
  // reads, and its presence doesn't cause a refusal.
  const Json good = {{"label", "fsm-debug-1765852800000"},
                     {"url", "index.html?window=fsm-debugger"},
                     {"title", "FSM Visual Debugger"},
                     {"width", 1000},
                     {"height", 700},
                     {"resizable", true},
                     {"decorations", true},
                     {"alwaysOnTop", false}};
  // Copies the good options and changes one key, so each refusal below is due to that key alone.
  const auto with = [&good](const char* key, Json value) {
    Json options = good;
    options[key] = std::move(value);
    return options;
  };
  const std::string label_rule =
      "Only the debugger window can be opened: its label is \"fsm-debug-\" and the time it opens";
  const std::string page_rule =
      "Only the debugger window can be opened: its page is \"index.html?window=fsm-debugger\"";
  const std::string size_rule =
      "Only the debugger window can be opened: it needs a title, a width and a height";
  struct Case {
    Json options;
    std::string error;
  };
  // The values sit at the edges of the rules: the bare prefix has no digit, 21 digits are one more
  // than allowed, a width of 5 is under 200, and "700" is text rather than a number.
  const std::vector<Case> refused = {
      {with("label", "main"), label_rule},
      {with("label", "fsm-debug-"), label_rule},
      {with("label", "fsm-debug-12a"), label_rule},
      {with("label", "fsm-debug-" + std::string(21, '1')), label_rule},
      {with("url", "https://example.com/"), page_rule},
      {with("url", "index.html"), page_rule},
      {with("url", "index.html?window=fsm-debugger&x=1"), page_rule},
      {with("width", 5), size_rule},
      {with("height", "700"), size_rule},
      {with("title", nullptr), size_rule},
      {Json::array(), "Only the debugger window can be opened: the options are not an object"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.options.dump());
    const auto answer = run("webview|create_webview_window", {{"options", c.options}});
    // An assertion, because error() below may be read only if the call failed.
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.error);
  }
  // Several refused cases carried this valid label; none of them may have left a record.
  EXPECT_FALSE(windows_.has_window("fsm-debug-1765852800000"));

  // No address function is set yet, so the answer is null although the record is made.
  EXPECT_EQ(run("webview|create_webview_window", {{"options", good}}), Json());
  const auto record = windows_.record("fsm-debug-1765852800000");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->title, "FSM Visual Debugger");
  EXPECT_EQ(record->geometry.width, 1000);
  EXPECT_TRUE(record->geometry.visible);
  // The label is taken by the window just opened, and the error names it.
  EXPECT_EQ(run("webview|create_webview_window", {{"options", good}}).error(),
            "A window `fsm-debug-1765852800000` is open already");

  // From here on, the answer carries the address built from the checked config. The next call
  // needs a new label, hence the last digit.
  windows_.set_window_address([](const WindowConfig& c) { return "http://127.0.0.1:1/" + c.url; });
  EXPECT_EQ(
      run("webview|create_webview_window", {{"options", with("label", "fsm-debug-1765852800001")}}),
      (Json{{"open", "http://127.0.0.1:1/index.html?window=fsm-debugger"}}));
}

// What the debugger window's page may do with the services: read.
TEST_F(WindowService, TheDebuggerWindowOnlyReadsThroughTheServices) {
  // No window with this label is opened here: the label in the call's context is enough to mark
  // the caller as the debugger.
  const CallContext debugger{"fsm-debug-1765852800000", true};
  const auto renamed =
      shell_.call("plugin:window|set_title", {{"label", "main"}, {"title", "x"}}, debugger);
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error(),
            "The debugger window only reads: plugin:window|set_title is refused there");
  // The refused call must not have reached the main window's record.
  EXPECT_EQ(windows_.title("main"), "Virako Pennwick");
  for (std::string_view read : {"event|listen", "store|get", "app|version"}) {
    EXPECT_TRUE(debugger_may_use(read)) << read;
  }
  for (std::string_view write :
       {"store|set", "store|save", "fs|write_text_file", "event|emit", "dialog|open",
        "webview|create_webview_window", "window|destroy"}) {
    EXPECT_FALSE(debugger_may_use(write)) << write;
  }
  std::atomic<int> heard{0};
  shell_.listen("auto-save-done", [&](const Json&, const CallContext&) { ++heard; });
  // The same event is sent twice, first from the debugger and then from the main window. The
  // second one being heard shows that the listener works and that the first was dropped because of
  // its sender.
  shell_.page_event("auto-save-done", Json(), debugger);
  EXPECT_EQ(heard.load(), 0);
  shell_.page_event("auto-save-done", Json(), {"main", true});
  EXPECT_EQ(heard.load(), 1);
}

}  // namespace
}  // namespace vp::shell::webview
