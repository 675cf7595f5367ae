/*
 * Translates the states and events of the five machines to text and back. Events have two
 * spellings: an upper-case wire name, which is also what the parser accepts, and a camel-case name
 * for output only. Two small templates do the work, one indexing a name table by enumeration value
 * and one searching a table for a text. The public functions are thin overloads that pick the
 * right table for their type. Names and values are matched by position, so a table and its value
 * list must change together and in the same order.
 */
#include "workflow/app_machines/machine_types.hpp"

#include <cstddef>

namespace vp::workflow {
namespace {

// Name tables indexed by the enumeration's value; the static_asserts keep each
// table as long as its value list.
constexpr std::array<std::string_view, 8> kAppStateNames{
    "LanguageSelect", "SkinSelect", "Legal", "Initialize", "Updater", "Restore", "Main", "Exiting"};
// Position is meaning here: Loading must stay at index 2 - 1 = 1, because the name is fetched by
// the enumeration's value.
constexpr std::array<std::string_view, 5> kProjectIoStateNames{"Closed", "Loading", "Opened",
                                                               "Saving", "Closing"};
constexpr std::array<std::string_view, 6> kUiPanelStateNames{"Main",     "Assets",   "MultiBind",
                                                             "Activity", "Settings", "Convert"};
// These names do not run parallel to the editor events below: Idle is first here, while the event
// leading to it, CLEAR_SELECTION, is fourth.
constexpr std::array<std::string_view, 5> kEditorStateNames{"Idle", "Text", "Toc", "Image",
                                                            "ErrorPanel"};
constexpr std::array<std::string_view, 2> kAutoExportStateNames{"Inactive", "Running"};

// Wire names are what callers send and what parse_event compares against, so changing one changes
// the accepted input.
constexpr std::array<std::string_view, 7> kAppEventWire{
    "LANGUAGE_SELECTED", "SKIN_SELECTED", "LEGAL_ACCEPTED", "INIT_SUCCESS",
    "UPDATER_DONE",      "RESTORE_DONE",  "EXIT_START"};
// Same order as the wire table above: index 6 is EXIT_START there and ExitStart here. These texts
// appear in definitions and refusal messages and are not parsed.
constexpr std::array<std::string_view, 7> kAppEventCamel{
    "LanguageSelected", "SkinSelected", "LegalAccepted", "InitSuccess",
    "UpdaterDone",      "RestoreDone",  "ExitStart"};

// SAVE_START stays listed although no transition takes it. It therefore parses, and the machine
// refuses it as having no transition instead of as an invalid event.
constexpr std::array<std::string_view, 10> kProjectIoEventWire{
    "LOAD_START",         "LOAD_SUCCESS", "LOAD_FAIL",     "SAVE_START", "SAVE_SUCCESS",
    "SAVE_SUCCESS_CLEAN", "SAVE_FAIL",    "CLOSE_PROJECT", "EXIT_START", "EXIT_DONE"};
constexpr std::array<std::string_view, 10> kProjectIoEventCamel{
    "LoadStart",        "LoadSuccess", "LoadFail",     "SaveStart", "SaveSuccess",
    "SaveSuccessClean", "SaveFail",    "CloseProject", "ExitStart", "ExitDone"};

constexpr std::array<std::string_view, 5> kEditorEventWire{
    "SELECT_TEXT", "SELECT_TOC", "SELECT_IMAGE", "CLEAR_SELECTION", "SELECT_ERROR_PANEL"};
constexpr std::array<std::string_view, 5> kEditorEventCamel{
    "SelectText", "SelectToc", "SelectImage", "ClearSelection", "SelectErrorPanel"};

// Same order as the panel states, so the event at index i opens the panel at index i; index 2 is
// GOTO_MULTIBIND for MultiBind.
constexpr std::array<std::string_view, 6> kUiPanelEventWire{
    "GOTO_MAIN", "GOTO_ASSETS", "GOTO_MULTIBIND", "GOTO_ACTIVITY", "GOTO_SETTINGS", "GOTO_CONVERT"};
// The multi-bind event is GotoMultibind, with a lower-case b, though its state
// is MultiBind.
constexpr std::array<std::string_view, 6> kUiPanelEventCamel{
    "GotoMain", "GotoAssets", "GotoMultibind", "GotoActivity", "GotoSettings", "GotoConvert"};

// Index 0 starts the export state and index 1 ends it: PROJECT_OPEN leads to Running,
// PROJECT_CLOSE back to Inactive.
constexpr std::array<std::string_view, 2> kAutoExportEventWire{"PROJECT_OPEN", "PROJECT_CLOSE"};
constexpr std::array<std::string_view, 2> kAutoExportEventCamel{"ProjectOpen", "ProjectClose"};

// These compare lengths only. Two swapped names would still compile, so the order has to be
// checked by hand when a value is added.
static_assert(kAppStateNames.size() == kAppStates.size());
static_assert(kProjectIoStateNames.size() == kProjectIoStates.size());
static_assert(kUiPanelStateNames.size() == kUiPanelStates.size());
static_assert(kEditorStateNames.size() == kEditorStates.size());
static_assert(kAutoExportStateNames.size() == kAutoExportStates.size());
static_assert(kAppEventWire.size() == kAppEvents.size());
static_assert(kProjectIoEventWire.size() == kProjectIoEvents.size());
static_assert(kEditorEventWire.size() == kEditorEvents.size());
static_assert(kUiPanelEventWire.size() == kUiPanelEvents.size());
static_assert(kAutoExportEventWire.size() == kAutoExportEvents.size());

// Looks a name up by the enumeration's numeric value. A value outside the table gives an empty
// view; a negative one turns into a very large index in the cast and ends the same way. The views
// point at string literals, so callers may keep them.
template <class T, std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, T value) {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? names[index] : std::string_view();
}

// Finds the first name equal to `text` and returns the value at the same position, or nullopt. The
// comparison is exact in case and length: "LOAD_FAIL" matches index 2 of the project_io events,
// while "load_fail" matches nothing. A name survives a round trip with name_of only if each value
// list is in numeric order, since that function indexes by value and this one by position.
template <class T, std::size_t N, std::size_t M>
std::optional<T> find_named(const std::array<T, M>& values,
                            const std::array<std::string_view, N>& names, std::string_view text) {
  // N and M are deduced separately so that a length mismatch stops here at compile time; it also
  // keeps values[i] in range.
  static_assert(N == M);
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return values[i];
  }
  return std::nullopt;
}

}  // namespace

// One overload for each enumeration, so generic code can call state_name without knowing which
// machine it serves.
std::string_view state_name(AppState s) { return name_of(kAppStateNames, s); }
std::string_view state_name(ProjectIoState s) { return name_of(kProjectIoStateNames, s); }
std::string_view state_name(UiPanelState s) { return name_of(kUiPanelStateNames, s); }
std::string_view state_name(EditorState s) { return name_of(kEditorStateNames, s); }
std::string_view state_name(AutoExportState s) { return name_of(kAutoExportStateNames, s); }

// Gives the same text as the state_name overload, under a name tied to this one enumeration.
std::string_view project_io_state_name(ProjectIoState s) { return state_name(s); }

// Overloads cannot differ by return type alone, so the empty type_identity argument selects the
// enumeration to parse into.
std::optional<AppState> parse_state(std::type_identity<AppState>, std::string_view text) {
  return find_named(kAppStates, kAppStateNames, text);
}
std::optional<ProjectIoState> parse_state(std::type_identity<ProjectIoState>,
                                          std::string_view text) {
  return find_named(kProjectIoStates, kProjectIoStateNames, text);
}
std::optional<UiPanelState> parse_state(std::type_identity<UiPanelState>, std::string_view text) {
  return find_named(kUiPanelStates, kUiPanelStateNames, text);
}
std::optional<EditorState> parse_state(std::type_identity<EditorState>, std::string_view text) {
  return find_named(kEditorStates, kEditorStateNames, text);
}
std::optional<AutoExportState> parse_state(std::type_identity<AutoExportState>,
                                           std::string_view text) {
  return find_named(kAutoExportStates, kAutoExportStateNames, text);
}

// Inverse of parse_event: the text returned for a listed event parses back to that event.
std::string_view event_wire_name(AppEvent e) { return name_of(kAppEventWire, e); }
std::string_view event_wire_name(ProjectIoEvent e) { return name_of(kProjectIoEventWire, e); }
std::string_view event_wire_name(EditorEvent e) { return name_of(kEditorEventWire, e); }
std::string_view event_wire_name(UiPanelEvent e) { return name_of(kUiPanelEventWire, e); }
std::string_view event_wire_name(AutoExportEvent e) { return name_of(kAutoExportEventWire, e); }

// For output only: "ExitStart" from here is not accepted by parse_event, which knows the event as
// "EXIT_START".
std::string_view event_camel_name(AppEvent e) { return name_of(kAppEventCamel, e); }
std::string_view event_camel_name(ProjectIoEvent e) { return name_of(kProjectIoEventCamel, e); }
std::string_view event_camel_name(EditorEvent e) { return name_of(kEditorEventCamel, e); }
std::string_view event_camel_name(UiPanelEvent e) { return name_of(kUiPanelEventCamel, e); }
std::string_view event_camel_name(AutoExportEvent e) { return name_of(kAutoExportEventCamel, e); }

// Searches the wire names of this one machine, so another machine's event gives nullopt.
// EXIT_START exists for both app and project_io, and the tag decides which enumeration comes back.
std::optional<AppEvent> parse_event(std::type_identity<AppEvent>, std::string_view text) {
  return find_named(kAppEvents, kAppEventWire, text);
}
std::optional<ProjectIoEvent> parse_event(std::type_identity<ProjectIoEvent>,
                                          std::string_view text) {
  return find_named(kProjectIoEvents, kProjectIoEventWire, text);
}
std::optional<EditorEvent> parse_event(std::type_identity<EditorEvent>, std::string_view text) {
  return find_named(kEditorEvents, kEditorEventWire, text);
}
std::optional<UiPanelEvent> parse_event(std::type_identity<UiPanelEvent>, std::string_view text) {
  return find_named(kUiPanelEvents, kUiPanelEventWire, text);
}
std::optional<AutoExportEvent> parse_event(std::type_identity<AutoExportEvent>,
                                           std::string_view text) {
  return find_named(kAutoExportEvents, kAutoExportEventWire, text);
}

}  // namespace vp::workflow
