/*
 * Exercises state keys through their text form, their JSON form, their order and their hash. A
 * table of inputs covers accepted and refused texts with the exact error messages. A second test
 * builds a key for each value in the state arrays and sends it through text and back, and the
 * remaining tests look at the parts of single keys and at the JSON output.
 */
#include "workflow/app_machines/state_key.hpp"

#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_writer.hpp"

namespace vp::workflow {
namespace {

TEST(ParseStateKey, Cases) {
  struct Case {
    std::string text;
    std::optional<StateKey> key;  // none: refused with `error`
    std::string error;
  };
  // Nothing is trimmed or case-folded in either part, and the position of a blank decides the
  // error. "app :Main" fails on the machine "app ", while "app: Main" passes the machine and fails
  // on the state " Main". "app:Main:extra" is split at its first colon, so the state part is
  // "Main:extra".
  const std::vector<Case> cases = {
      {"project_io:Opened", ProjectIoState::Opened, ""},
      {"ui_panel:Activity", UiPanelState::Activity, ""},
      {"app:Main", AppState::Main, ""},
      {"ui_panel:Main", UiPanelState::Main, ""},
      {"ui_panel:MultiBind", UiPanelState::MultiBind, ""},
      {"editor:ErrorPanel", EditorState::ErrorPanel, ""},
      {"auto_export:Running", AutoExportState::Running, ""},
      {"auto_export:Inactive", AutoExportState::Inactive, ""},
      {"project_io:Saving", ProjectIoState::Saving, ""},
      {"app:Exiting", AppState::Exiting, ""},
      {"Project_io:Opened", std::nullopt, "Unknown FSM ID: Project_io"},
      {"project_io:opened", std::nullopt, "Matching variant not found"},
      {"project_io", std::nullopt, "Invalid state key format: project_io"},
      {"", std::nullopt, "Invalid state key format: "},
      {"app:Main:extra", std::nullopt, "Matching variant not found"},
      {":Main", std::nullopt, "Unknown FSM ID: "},
      {"editor:Main", std::nullopt, "Matching variant not found"},
      {"auto_export:Stopped", std::nullopt, "Matching variant not found"},
      {"app:", std::nullopt, "Matching variant not found"},
      {"app: Main", std::nullopt, "Matching variant not found"},
      {"app :Main", std::nullopt, "Unknown FSM ID: app "},
      {"ui-panel:Main", std::nullopt, "Unknown FSM ID: ui-panel"},
      {"project_io:Opened ", std::nullopt, "Matching variant not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_state_key(c.text);
    if (c.key) {
      // An ASSERT, because the next lines dereference the result; a failure ends the whole test,
      // so later rows are not tried.
      ASSERT_TRUE(parsed.has_value()) << parsed.error();
      EXPECT_EQ(*parsed, *c.key);
      // Writing the key again must give the input exactly, so an accepted text has no second
      // spelling.
      EXPECT_EQ(parsed->text(), c.text);
    } else {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

template <class S, std::size_t N>
void add_all(std::vector<StateKey>& out, const std::array<S, N>& states) {
  // The element type S chooses the StateKey constructor and with it the variant alternative, so
  // equal numbers from different enums still become different keys.
  for (S s : states) out.emplace_back(s);
}

std::vector<StateKey> every_key() {
  std::vector<StateKey> keys;
  add_all(keys, kAppStates);
  add_all(keys, kProjectIoStates);
  add_all(keys, kUiPanelStates);
  add_all(keys, kEditorStates);
  add_all(keys, kAutoExportStates);
  return keys;
}

TEST(StateKeyTest, EveryKeySurvivesTextThenParseAndKeysAreDistinct) {
  const auto keys = every_key();
  // 8 app, 5 project_io, 6 ui_panel, 5 editor and 2 auto_export states make 26. A new state has to
  // be counted here as well.
  ASSERT_EQ(keys.size(), 26u);
  // The set uses the std::hash specialization together with ==. The hash puts the variant index
  // above the low eight bits, so project_io:Opened gives (1 << 8) | 2 = 258. A collision alone
  // would not make insert fail; only an equal key does.
  std::unordered_set<StateKey> seen;
  std::unordered_set<std::string> texts;
  for (const auto& key : keys) {
    const auto back = parse_state_key(to_string(key));
    ASSERT_TRUE(back.has_value()) << to_string(key);
    EXPECT_EQ(*back, key);
    EXPECT_TRUE(seen.insert(key).second) << to_string(key);
    EXPECT_TRUE(texts.insert(key.text()).second);
  }
  EXPECT_NE(StateKey(AppState::Main), StateKey(UiPanelState::Main));
  // The alternative is compared before the state value: Exiting is 7 and Closed is 0, yet the app
  // key comes first because its index is 0 against 1.
  EXPECT_LT(StateKey(AppState::Exiting), StateKey(ProjectIoState::Closed));
}

TEST(StateKeyTest, PartsOfAKey) {
  const StateKey key = ProjectIoState::Opened;
  EXPECT_EQ(key.machine_id(), "project_io");
  EXPECT_EQ(key.json_tag(), "ProjectIo");
  EXPECT_EQ(key.state(), "Opened");
  EXPECT_EQ(key.state_as<ProjectIoState>(), ProjectIoState::Opened);
  // Asking for another machine's type gives none and does not throw.
  EXPECT_EQ(key.state_as<AppState>(), std::nullopt);
  const std::vector<std::pair<StateKey, std::string>> ids = {
      {AppState::Legal, "app:Legal"},
      {ProjectIoState::Closing, "project_io:Closing"},
      {UiPanelState::Convert, "ui_panel:Convert"},
      {EditorState::Toc, "editor:Toc"},
      {AutoExportState::Inactive, "auto_export:Inactive"}};
  for (const auto& [k, text] : ids) EXPECT_EQ(to_string(k), text);
}

TEST(StateKeyTest, JsonFormIsTheTaggedObject) {
  EXPECT_EQ(json::to_compact(state_key_json(ProjectIoState::Opened)),
            R"({"fsm":"ProjectIo","state":"Opened"})");
  EXPECT_EQ(json::to_compact(to_json_value(StateKey(ProjectIoState::Loading))),
            R"({"fsm":"ProjectIo","state":"Loading"})");
  EXPECT_EQ(json::to_compact(to_json_value(StateKey(EditorState::ErrorPanel))),
            R"({"fsm":"Editor","state":"ErrorPanel"})");
  // Two of these keys share the state name Main, so only the "fsm" tag tells them apart in the
  // output. The array must also keep the order of the list.
  const std::vector<StateKey> list = {AppState::Main, UiPanelState::Main, AutoExportState::Running};
  EXPECT_EQ(json::to_compact(to_json_value(list)),
            R"([{"fsm":"App","state":"Main"},{"fsm":"UiPanel","state":"Main"},)"
            R"({"fsm":"AutoExport","state":"Running"}])");
  EXPECT_EQ(json::to_compact(to_json_value(std::vector<StateKey>{})), "[]");
  // This assignment names no conversion function: the JSON library finds to_json for StateKey by
  // argument-dependent lookup.
  nlohmann::ordered_json through_adl = StateKey(AppState::Restore);
  EXPECT_EQ(json::to_compact(through_adl), R"({"fsm":"App","state":"Restore"})");
}
}  // namespace
}  // namespace vp::workflow
