/*
 * Checks the names of the five machines' states and events in both directions, from value to name
 * and from name back to value. Two helper templates, one for events and one for states, walk an
 * array of enum values beside a list of expected names. The two tests call a helper once for each
 * enum. Values and names are paired by position alone, so each list must keep the order of its
 * array.
 */
#include "workflow/app_machines/machine_types.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vp::workflow {
namespace {

// Each value's names, written out independently of the implementation's tables.
template <class E, std::size_t N>
void check_events(const std::array<E, N>& values,
                  const std::vector<std::pair<std::string, std::string>>& names) {
  // An ASSERT here, since the loop runs to N and would read past the end of a shorter name list.
  // It leaves only this helper, so the calling test still goes on to the next machine.
  ASSERT_EQ(values.size(), names.size());
  for (std::size_t i = 0; i < N; ++i) {
    const auto& [wire, camel] = names[i];
    // The checks below are shared by all the event enums, so the trace tells which name failed.
    SCOPED_TRACE(wire);
    EXPECT_EQ(event_wire_name(values[i]), wire);
    EXPECT_EQ(event_camel_name(values[i]), camel);
    // The empty type_identity tag picks the overload, because the text alone can't say which enum
    // is wanted.
    EXPECT_EQ(parse_event(std::type_identity<E>{}, wire), values[i]);
    // Parsing is exact: no other capitalisation, no blanks, not the CamelCase name.
    std::string lower = wire;
    // The cast to unsigned char matters because std::tolower is undefined for negative values
    // other than EOF. Underscores pass through, so LOAD_START becomes load_start.
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(parse_event(std::type_identity<E>{}, lower), std::nullopt);
    EXPECT_EQ(parse_event(std::type_identity<E>{}, wire + " "), std::nullopt);
    EXPECT_EQ(parse_event(std::type_identity<E>{}, camel), std::nullopt);
  }
}

template <class S, std::size_t N>
void check_states(const std::array<S, N>& values, const std::vector<std::string>& names) {
  ASSERT_EQ(values.size(), names.size());
  for (std::size_t i = 0; i < N; ++i) {
    // The enumerators count from 0, so a swapped or skipped entry in the array shows up here;
    // AppState::Main, for example, must sit at index 6.
    EXPECT_EQ(static_cast<std::size_t>(values[i]), i);  // declaration order
    EXPECT_EQ(state_name(values[i]), names[i]);
    EXPECT_EQ(parse_state(std::type_identity<S>{}, names[i]), values[i]);
    std::string upper = names[i];
    // Each state name has at least one lower-case letter, so the upper-case form always differs
    // from the real name: Toc becomes TOC and must be refused.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(parse_state(std::type_identity<S>{}, upper), std::nullopt);
  }
}

TEST(MachineTypes, EventNames) {
  check_events(kAppEvents, {{"LANGUAGE_SELECTED", "LanguageSelected"},
                            {"SKIN_SELECTED", "SkinSelected"},
                            {"LEGAL_ACCEPTED", "LegalAccepted"},
                            {"INIT_SUCCESS", "InitSuccess"},
                            {"UPDATER_DONE", "UpdaterDone"},
                            {"RESTORE_DONE", "RestoreDone"},
                            {"EXIT_START", "ExitStart"}});
  // EXIT_START is also an event of the app machine; the enum type, not the text, keeps the two
  // apart.
  check_events(kProjectIoEvents, {{"LOAD_START", "LoadStart"},
                                  {"LOAD_SUCCESS", "LoadSuccess"},
                                  {"LOAD_FAIL", "LoadFail"},
                                  {"SAVE_START", "SaveStart"},
                                  {"SAVE_SUCCESS", "SaveSuccess"},
                                  {"SAVE_SUCCESS_CLEAN", "SaveSuccessClean"},
                                  {"SAVE_FAIL", "SaveFail"},
                                  {"CLOSE_PROJECT", "CloseProject"},
                                  {"EXIT_START", "ExitStart"},
                                  {"EXIT_DONE", "ExitDone"}});
  check_events(kEditorEvents, {{"SELECT_TEXT", "SelectText"},
                               {"SELECT_TOC", "SelectToc"},
                               {"SELECT_IMAGE", "SelectImage"},
                               {"CLEAR_SELECTION", "ClearSelection"},
                               {"SELECT_ERROR_PANEL", "SelectErrorPanel"}});
  // The event is spelled GotoMultibind while the panel state is MultiBind, so neither name can be
  // derived from the other.
  check_events(kUiPanelEvents, {{"GOTO_MAIN", "GotoMain"},
                                {"GOTO_ASSETS", "GotoAssets"},
                                {"GOTO_MULTIBIND", "GotoMultibind"},
                                {"GOTO_ACTIVITY", "GotoActivity"},
                                {"GOTO_SETTINGS", "GotoSettings"},
                                {"GOTO_CONVERT", "GotoConvert"}});
  check_events(kAutoExportEvents,
               {{"PROJECT_OPEN", "ProjectOpen"}, {"PROJECT_CLOSE", "ProjectClose"}});
}

TEST(MachineTypes, StateNames) {
  check_states(kAppStates, {"LanguageSelect", "SkinSelect", "Legal", "Initialize", "Updater",
                            "Restore", "Main", "Exiting"});
  // Saving must keep its name and stay parseable although no transition leads to it.
  check_states(kProjectIoStates, {"Closed", "Loading", "Opened", "Saving", "Closing"});
  check_states(kUiPanelStates, {"Main", "Assets", "MultiBind", "Activity", "Settings", "Convert"});
  check_states(kEditorStates, {"Idle", "Text", "Toc", "Image", "ErrorPanel"});
  check_states(kAutoExportStates, {"Inactive", "Running"});
  EXPECT_EQ(project_io_state_name(ProjectIoState::Closing), "Closing");
  // Checked at compile time, so a wider underlying type for either of these two enums stops the
  // build.
  static_assert(sizeof(AppState) == 1 && sizeof(ProjectIoEvent) == 1);
}

}  // namespace
}  // namespace vp::workflow
