#pragma once
// The state and event types of the five application machines and the names by
// which they are written and read. A state has one name, used everywhere; an
// event has a wire name ("LOAD_START"), which callers send and machines parse
// byte for byte, and a CamelCase name (LoadStart) for definitions and the
// no-transition message.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace vp::workflow {

// ---- states, in declaration order; the first is the machine's initial state ----

enum class AppState : std::uint8_t {
  LanguageSelect,
  SkinSelect,
  Legal,
  Initialize,
  Updater,
  Restore,
  Main,
  Exiting,
};

enum class ProjectIoState : std::uint8_t {
  Closed,
  Loading,
  Opened,
  // Kept for compatibility: nothing leads here, and write permission never
  // depends on it (saving is work done while Opened).
  Saving,
  Closing,
};

enum class UiPanelState : std::uint8_t { Main, Assets, MultiBind, Activity, Settings, Convert };

enum class EditorState : std::uint8_t { Idle, Text, Toc, Image, ErrorPanel };

// Inactive: the project is closed. Running: automatic export is active while a
// project is open.
enum class AutoExportState : std::uint8_t { Inactive, Running };

// ---- events, in declaration order ----

enum class AppEvent : std::uint8_t {
  LanguageSelected,
  SkinSelected,
  LegalAccepted,
  InitSuccess,
  UpdaterDone,
  RestoreDone,
  ExitStart,
};

enum class ProjectIoEvent : std::uint8_t {
  LoadStart,
  LoadSuccess,
  LoadFail,
  SaveStart,
  SaveSuccess,
  SaveSuccessClean,
  SaveFail,
  CloseProject,
  ExitStart,
  ExitDone,
};

enum class EditorEvent : std::uint8_t {
  SelectText,
  SelectToc,
  SelectImage,
  ClearSelection,
  SelectErrorPanel,
};

enum class UiPanelEvent : std::uint8_t {
  GotoMain,
  GotoAssets,
  GotoMultibind,
  GotoActivity,
  GotoSettings,
  GotoConvert,
};

enum class AutoExportEvent : std::uint8_t { ProjectOpen, ProjectClose };

// ---- every value, in declaration order ----

inline constexpr std::array kAppStates{
    AppState::LanguageSelect, AppState::SkinSelect, AppState::Legal, AppState::Initialize,
    AppState::Updater,        AppState::Restore,    AppState::Main,  AppState::Exiting};
inline constexpr std::array kProjectIoStates{ProjectIoState::Closed, ProjectIoState::Loading,
                                             ProjectIoState::Opened, ProjectIoState::Saving,
                                             ProjectIoState::Closing};
inline constexpr std::array kUiPanelStates{UiPanelState::Main,      UiPanelState::Assets,
                                           UiPanelState::MultiBind, UiPanelState::Activity,
                                           UiPanelState::Settings,  UiPanelState::Convert};
inline constexpr std::array kEditorStates{EditorState::Idle, EditorState::Text, EditorState::Toc,
                                          EditorState::Image, EditorState::ErrorPanel};
inline constexpr std::array kAutoExportStates{AutoExportState::Inactive, AutoExportState::Running};

inline constexpr std::array kAppEvents{AppEvent::LanguageSelected, AppEvent::SkinSelected,
                                       AppEvent::LegalAccepted,    AppEvent::InitSuccess,
                                       AppEvent::UpdaterDone,      AppEvent::RestoreDone,
                                       AppEvent::ExitStart};
inline constexpr std::array kProjectIoEvents{
    ProjectIoEvent::LoadStart, ProjectIoEvent::LoadSuccess,  ProjectIoEvent::LoadFail,
    ProjectIoEvent::SaveStart, ProjectIoEvent::SaveSuccess,  ProjectIoEvent::SaveSuccessClean,
    ProjectIoEvent::SaveFail,  ProjectIoEvent::CloseProject, ProjectIoEvent::ExitStart,
    ProjectIoEvent::ExitDone};
inline constexpr std::array kEditorEvents{EditorEvent::SelectText, EditorEvent::SelectToc,
                                          EditorEvent::SelectImage, EditorEvent::ClearSelection,
                                          EditorEvent::SelectErrorPanel};
inline constexpr std::array kUiPanelEvents{UiPanelEvent::GotoMain,      UiPanelEvent::GotoAssets,
                                           UiPanelEvent::GotoMultibind, UiPanelEvent::GotoActivity,
                                           UiPanelEvent::GotoSettings,  UiPanelEvent::GotoConvert};
inline constexpr std::array kAutoExportEvents{AutoExportEvent::ProjectOpen,
                                              AutoExportEvent::ProjectClose};

// ---- state names ----

std::string_view state_name(AppState state);
std::string_view state_name(ProjectIoState state);
std::string_view state_name(UiPanelState state);
std::string_view state_name(EditorState state);
std::string_view state_name(AutoExportState state);

// The name of a `project_io` state, for the project write guard.
std::string_view project_io_state_name(ProjectIoState state);

// A state by its name, exactly and case-sensitively; none for any other text.
std::optional<AppState> parse_state(std::type_identity<AppState>, std::string_view text);
std::optional<ProjectIoState> parse_state(std::type_identity<ProjectIoState>,
                                          std::string_view text);
std::optional<UiPanelState> parse_state(std::type_identity<UiPanelState>, std::string_view text);
std::optional<EditorState> parse_state(std::type_identity<EditorState>, std::string_view text);
std::optional<AutoExportState> parse_state(std::type_identity<AutoExportState>,
                                           std::string_view text);

// ---- event names ----

std::string_view event_wire_name(AppEvent event);
std::string_view event_wire_name(ProjectIoEvent event);
std::string_view event_wire_name(EditorEvent event);
std::string_view event_wire_name(UiPanelEvent event);
std::string_view event_wire_name(AutoExportEvent event);

std::string_view event_camel_name(AppEvent event);
std::string_view event_camel_name(ProjectIoEvent event);
std::string_view event_camel_name(EditorEvent event);
std::string_view event_camel_name(UiPanelEvent event);
std::string_view event_camel_name(AutoExportEvent event);

// An event by its wire name, byte for byte and case-sensitively.
std::optional<AppEvent> parse_event(std::type_identity<AppEvent>, std::string_view text);
std::optional<ProjectIoEvent> parse_event(std::type_identity<ProjectIoEvent>,
                                          std::string_view text);
std::optional<EditorEvent> parse_event(std::type_identity<EditorEvent>, std::string_view text);
std::optional<UiPanelEvent> parse_event(std::type_identity<UiPanelEvent>, std::string_view text);
std::optional<AutoExportEvent> parse_event(std::type_identity<AutoExportEvent>,
                                           std::string_view text);

}  // namespace vp::workflow
