#include "shell/webview/window_service.hpp"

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
    return shell_.call("plugin:" + command, args, {"main", true});
  }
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
  EXPECT_FALSE(run("window|set_min_size", {{"width", "wide"}}));
  EXPECT_FALSE(run("window|title", {{"label", "other"}}));
  EXPECT_FALSE(run("window|close"));  // never granted
}

TEST_F(WindowService, RestoresTheSavedStateAndShowsTheWindow) {
  // A first start: shown at the configured size.
  EXPECT_EQ(run("window-state|restore_state", {{"label", "main"}}), Json());
  EXPECT_TRUE(windows_.geometry("main").visible);
  EXPECT_EQ(windows_.geometry("main").width, 1280);
  WindowGeometry moved{.x = 40, .y = 30, .width = 1000, .height = 700, .maximized = true};
  ASSERT_TRUE(save_window_state(state_file_, "main", moved));
  EXPECT_EQ(run("window-state|restore_state", {{"label", "main"}}), Json());
  const WindowGeometry g = windows_.geometry("main");
  EXPECT_EQ(g.x, 40);
  EXPECT_EQ(g.width, 1000);
  EXPECT_TRUE(g.maximized);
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
    return prevent;
  });
  windows_.request_close("main");
  EXPECT_TRUE(windows_.has_window("main"));
  EXPECT_EQ(run("window|destroy"), Json());
  EXPECT_FALSE(windows_.has_window("main"));
  EXPECT_EQ(events, (std::vector<std::string>{"close", "destroyed"}));
  EXPECT_FALSE(run("window|title"));
}

}  // namespace
}  // namespace vp::shell::webview
