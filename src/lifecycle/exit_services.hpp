#pragma once
// What every way of ending the windowed application shares: the exit flags,
// the components the exit steps reach, and the waits they make.
//
// The process ends only through an exit request that the run-event handler
// lets pass. At most one exit runs per process: the exit sequence (the
// interface asked for it, or the main window was closed and the interface did
// not answer) or the shutdown task (any other exit request). Whichever begins
// first sets EXIT_IN_PROGRESS; every later exit request is held back until
// that exit releases its own final request.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "lifecycle/app_handle.hpp"
#include "lifecycle/lifecycle_manager.hpp"
#include "lifecycle/wait_clock.hpp"
#include "workflow/fsm_manager.hpp"
#include "workflow/transition_services.hpp"
#include "workflow/workflow_log.hpp"

namespace vp::lifecycle {

// The process-wide exit flag: false at start, set once, never cleared. While
// it is set the exit-save action asks for no save.
inline std::atomic<bool> EXIT_IN_PROGRESS{false};

// How long an orderly shutdown may take before the exit goes on without it;
// its participants keep running until the process ends.
inline constexpr std::chrono::seconds kShutdownLimit{5};
// How long the interface has to start the exit after a close of the main
// window before the core starts it itself.
inline constexpr std::chrono::seconds kCloseAnswerLimit{5};

class ExitState {
 public:
  // Over the process-wide flag.
  ExitState();
  // Over a flag of the caller's (tests).
  explicit ExitState(std::atomic<bool>& in_progress);
  ExitState(const ExitState&) = delete;
  ExitState& operator=(const ExitState&) = delete;

  // Sets the exit flag; true for the one caller that set it.
  bool begin() noexcept;
  [[nodiscard]] bool in_progress() const noexcept { return in_progress_.load(); }

  // The running exit is about to make its final exit request: let it pass.
  void release() noexcept { released_ = true; }
  [[nodiscard]] bool released() const noexcept { return released_.load(); }

  // Notes a close request of the main window; true when one came before.
  bool note_close_request() noexcept { return close_requested_.exchange(true); }
  // A close of the main window always ends in the exit.
  [[nodiscard]] bool close_requested() const noexcept { return close_requested_.load(); }

 private:
  std::atomic<bool>& in_progress_;
  std::atomic<bool> released_{false};
  std::atomic<bool> close_requested_{false};
};

struct ExitServices {
  std::shared_ptr<AppHandle> app;
  std::shared_ptr<LifecycleManager> lifecycle;
  // Null when no machines are registered: project_io then counts as "Closed"
  // and app as "".
  std::shared_ptr<workflow::FsmManager> machines;
  workflow::TransitionServices transitions;
  // Cancels every behaviour tree and background task and waits, within its
  // own limit, until the runner is idle. Empty when no runner is registered.
  std::function<void()> shutdown_runner;
  // Flushes every log sink in order. Empty when no log manager is registered.
  std::function<void()> flush_logs;
  // Waits, within its own limit, for the automatic exports still running (the
  // "on_exit" exports started when the project closed). Empty: none to wait for.
  std::function<void()> await_exports;
  std::shared_ptr<WaitClock> clock = std::make_shared<SystemWaitClock>();
  std::shared_ptr<ExitState> exit;
  workflow::LogWriter log = workflow::process_log_writer();
};

// The state of the process-wide flag, shared by the program's exit paths.
std::shared_ptr<ExitState> process_exit_state();

// graceful_shutdown on a thread of its own, waited for at most `limit` on the
// services' clock. False when the limit passed first; the shutdown then goes
// on in the background.
bool graceful_shutdown_within(const ExitServices& services, SteadyDuration limit);

// Runs `task` on a detached thread: exit work that may outlive whoever started
// it and must never hold up the process's end. It owns what it captured.
template <class F>
void spawn_exit_task(F&& task) {
  std::thread(std::forward<F>(task)).detach();
}

}  // namespace vp::lifecycle
