#pragma once
// The exit the core drives, in a fixed order: ask the interface to save the
// open node, wait for project_io to settle, move app and project_io into their
// exit states, stop the behaviour trees and background tasks, run the orderly
// shutdown, flush the log and end the process with status 0.
//
// Nothing in it stops the exit: every failure is logged (WRN) and the next
// step runs. Its longest waits are 5 s for the save, 2000 ms for project_io
// and 200 ms between the two project_io events; the orderly shutdown is given
// lifecycle::kShutdownLimit, so a participant that hangs cannot keep the process alive.

#include <string>

#include "base/json.hpp"
#include "lifecycle/exit_services.hpp"

namespace vp::app::hooks {

inline constexpr std::string_view kTriggerAutoSaveEvent = "trigger-auto-save";
inline constexpr std::string_view kAutoSaveDoneEvent = "auto-save-done";
inline constexpr std::string_view kExitSource = "exit";

inline constexpr std::chrono::seconds kAutoSaveLimit{5};
inline constexpr std::chrono::milliseconds kSettleLimit{2000};
inline constexpr std::chrono::milliseconds kSettlePoll{20};
inline constexpr std::chrono::milliseconds kExitDoneDelay{200};

// The interface command: begins the exit sequence unless an exit runs already
// (then it does nothing). The reply is null; the process ends before a first
// call returns.
Json cmd_begin_app_exit(const lifecycle::ExitServices& services);

// The same for a program no page listens to (its page has gone or never
// came): nobody would answer the request to save, so none is sent and none
// is waited for.
Json begin_exit_without_page(const lifecycle::ExitServices& services);

// The sequence itself, run once by whoever set the exit flag; it ends with the
// exit request.
void run_exit_sequence(const lifecycle::ExitServices& services);

// The opening line, then run_exit_sequence: for a caller that has just set
// the exit flag itself.
void run_begun_exit_sequence(const lifecycle::ExitServices& services);

// The short form without the interface and the machines: stops the runner,
// runs the orderly shutdown and asks to exit with 0. The request passes once
// the shutdown has completed; otherwise the run-event handler replaces it by
// the shutdown task. The reply is null.
Json cmd_final_shutdown(const lifecycle::ExitServices& services);

}  // namespace vp::app::hooks
