#pragma once
// The five application machines: their ids, initial states and tables. Every
// row here has no guard and no actions and every node empty enter and exit
// lists; a row's only optional part is its time budget.

#include <memory>
#include <string>
#include <vector>

#include "fsm/monotonic_clock.hpp"
#include "fsm/state_machine.hpp"
#include "fsm/state_machine_handle.hpp"
#include "workflow/app_machines/machine_types.hpp"

namespace vp::workflow {

// No machine reads its context; one empty type serves all five.
struct EmptyContext {};

using AppFsm = fsm::StateMachine<AppState, AppEvent, EmptyContext>;
using ProjectIoFsm = fsm::StateMachine<ProjectIoState, ProjectIoEvent, EmptyContext>;
using EditorFsm = fsm::StateMachine<EditorState, EditorEvent, EmptyContext>;
using UiPanelFsm = fsm::StateMachine<UiPanelState, UiPanelEvent, EmptyContext>;
using AutoExportFsm = fsm::StateMachine<AutoExportState, AutoExportEvent, EmptyContext>;

// Each returns a new, unstarted machine. The clock is the machine's time source
// for entry times, budgets and telemetry; empty means the steady clock.
AppFsm build_app_fsm(fsm::MonotonicClock clock = {});
ProjectIoFsm build_project_io_fsm(fsm::MonotonicClock clock = {});
EditorFsm build_editor_fsm(fsm::MonotonicClock clock = {});
UiPanelFsm build_ui_panel_fsm(fsm::MonotonicClock clock = {});
AutoExportFsm build_auto_export_fsm(fsm::MonotonicClock clock = {});

struct NamedMachine {
  std::string id;
  std::unique_ptr<fsm::StateMachineHandle> machine;
};

// All five behind the handle interface, in registration order: app,
// project_io, editor, ui_panel, auto_export (kMachineIds).
std::vector<NamedMachine> build_application_machines(const fsm::MonotonicClock& clock = {});

}  // namespace vp::workflow
