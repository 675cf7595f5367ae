/*
 * Builds the transition tables of five state machines and hands each back unstarted. The linear
 * machines list their rows one by one, while editor and ui_panel get a full states-by-events grid
 * from one shared helper. Each builder moves the given clock into its machine, and the last
 * function copies one clock into all five and wraps the results behind a common handle. An event
 * without a row in the current state is refused, so leaving a row out is how these tables forbid a
 * move.
 */
#include "workflow/app_machines/app_machines.hpp"

#include <chrono>
#include <utility>

#include "workflow/app_machines/machine_ids.hpp"

namespace vp::workflow {
namespace {

using namespace std::chrono_literals;

// Rows where every state reaches every state through the event of its target
// (the state itself included): editor and ui_panel.
template <class Machine, class States, class Events>
void add_full_matrix(
    Machine& machine, const States& states, const Events& events,
    const std::array<typename Machine::State, std::tuple_size_v<Events>>& target_of) {
  // Events and targets are paired by position, so target_of must follow the order of the event
  // list. In editor, events[3] is ClearSelection and target_of[3] is Idle, for all five source
  // states.
  for (auto from : states) {
    for (std::size_t i = 0; i < events.size(); ++i) {
      machine.add_transition(from, events[i], target_of[i]);
    }
  }
}

}  // namespace

AppFsm build_app_fsm(fsm::MonotonicClock clock) {
  AppFsm m(std::string(kAppFsmId), AppState::LanguageSelect, {}, std::move(clock));
  using S = AppState;
  using E = AppEvent;
  m.add_transition(S::LanguageSelect, E::LanguageSelected, S::SkinSelect);
  m.add_transition(S::SkinSelect, E::SkinSelected, S::Legal);
  // The 30 s apply to the state being entered: they cover the stay in Initialize, and the next row
  // replaces them with 20 s for Updater.
  m.add_transition(S::Legal, E::LegalAccepted, S::Initialize, 30s);
  m.add_transition(S::Initialize, E::InitSuccess, S::Updater, 20s);
  m.add_transition(S::Updater, E::UpdaterDone, S::Restore);
  m.add_transition(S::Restore, E::RestoreDone, S::Main);
  m.add_transition(S::Main, E::ExitStart, S::Exiting);
  // Exiting is final: it gets no node, so every event there is refused as a
  // state missing from the machine and the definition leaves it out.
  return m;
}

ProjectIoFsm build_project_io_fsm(fsm::MonotonicClock clock) {
  ProjectIoFsm m(std::string(kProjectIoFsmId), ProjectIoState::Closed, {}, std::move(clock));
  using S = ProjectIoState;
  using E = ProjectIoEvent;
  m.add_transition(S::Closed, E::LoadStart, S::Loading, 10s);
  m.add_transition(S::Loading, E::LoadSuccess, S::Opened);
  m.add_transition(S::Loading, E::LoadFail, S::Closed);
  m.add_transition(S::Opened, E::CloseProject, S::Closed);
  // ExitStart has rows only in Opened and Saving, so a machine in Closed or Loading refuses it.
  m.add_transition(S::Opened, E::ExitStart, S::Closing);
  // No row leads into Saving and none takes SAVE_START: saving is work done
  // while Opened. Saving keeps its outgoing rows all the same.
  m.add_transition(S::Saving, E::SaveSuccess, S::Opened);
  m.add_transition(S::Saving, E::SaveSuccessClean, S::Opened);
  m.add_transition(S::Saving, E::SaveFail, S::Opened);
  m.add_transition(S::Saving, E::ExitStart, S::Closing);
  // Closing leads back to Closed, so this machine has no final state and can load again.
  m.add_transition(S::Closing, E::ExitDone, S::Closed);
  return m;
}

EditorFsm build_editor_fsm(fsm::MonotonicClock clock) {
  EditorFsm m(std::string(kEditorFsmId), EditorState::Idle, {}, std::move(clock));
  using S = EditorState;
  // Five states times five events give 25 rows; selecting what is already selected is an accepted
  // move to the same state.
  add_full_matrix(m, kEditorStates, kEditorEvents,
                  {S::Text, S::Toc, S::Image, S::Idle, S::ErrorPanel});
  return m;
}

UiPanelFsm build_ui_panel_fsm(fsm::MonotonicClock clock) {
  UiPanelFsm m(std::string(kUiPanelFsmId), UiPanelState::Main, {}, std::move(clock));
  using S = UiPanelState;
  add_full_matrix(m, kUiPanelStates, kUiPanelEvents,
                  {S::Main, S::Assets, S::MultiBind, S::Activity, S::Settings, S::Convert});
  return m;
}

AutoExportFsm build_auto_export_fsm(fsm::MonotonicClock clock) {
  AutoExportFsm m(std::string(kAutoExportFsmId), AutoExportState::Inactive, {}, std::move(clock));
  m.add_transition(AutoExportState::Inactive, AutoExportEvent::ProjectOpen,
                   AutoExportState::Running);
  m.add_transition(AutoExportState::Running, AutoExportEvent::ProjectClose,
                   AutoExportState::Inactive);
  return m;
}

std::vector<NamedMachine> build_application_machines(const fsm::MonotonicClock& clock) {
  std::vector<NamedMachine> out;
  // The pushes below must keep the order of kMachineIds, since callers may match the two by index.
  out.reserve(kMachineIds.size());
  // The braced temporary is moved into the vector; the unique_ptr inside could not be copied.
  out.push_back({std::string(kAppFsmId), std::make_unique<AppFsm>(build_app_fsm(clock))});
  out.push_back(
      {std::string(kProjectIoFsmId), std::make_unique<ProjectIoFsm>(build_project_io_fsm(clock))});
  out.push_back({std::string(kEditorFsmId), std::make_unique<EditorFsm>(build_editor_fsm(clock))});
  out.push_back(
      {std::string(kUiPanelFsmId), std::make_unique<UiPanelFsm>(build_ui_panel_fsm(clock))});
  out.push_back({std::string(kAutoExportFsmId),
                 std::make_unique<AutoExportFsm>(build_auto_export_fsm(clock))});
  return out;
}

}  // namespace vp::workflow
