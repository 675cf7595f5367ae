#pragma once
// The two window-shell hooks that decide how the windowed application may end,
// and the shutdown task that replaces a held-back exit request. Both hooks run
// on the main thread: they read flags, emit and start tasks, never wait.
//
// The main window can always be closed: its first close asks the interface
// ("app-exit-requested"), which saves and starts the exit sequence itself;
// when it does not within lifecycle::kCloseAnswerLimit, when the event cannot be sent, or
// on a second close, the core starts the exit sequence without it.

#include <string_view>

#include "lifecycle/exit_services.hpp"

namespace vp::app::hooks {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kAppExitRequestedEvent = "app-exit-requested";

enum class HookAnswer { Default, Prevent };

// For a close request of the main window: prevents the close and starts the
// exit handshake as above. Everything else is left to the window shell.
HookAnswer handle_window_event(const lifecycle::ExitServices& services,
                               std::string_view window_label, bool close_requested);

enum class RunEvent { ExitRequested, Other };

// For an exit request (whatever its code): passes the final request of the
// running exit, and any request after a completed orderly shutdown while no
// exit runs; holds back every other one. The first held-back request while no
// exit runs starts run_shutdown_task; later ones wait for the running exit.
HookAnswer handle_run_event(const lifecycle::ExitServices& services, RunEvent event);

// Cancels the background work, runs the orderly shutdown within
// lifecycle::kShutdownLimit, flushes the log and exits with 0. Run by whoever set the
// exit flag.
void run_shutdown_task(const lifecycle::ExitServices& services);

}  // namespace vp::app::hooks
