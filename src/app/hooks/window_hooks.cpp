/*
 * Turns close and exit requests into an exit that runs beside the main thread. Both handlers
 * answer at once and leave the slow work to spawn_exit_task, whose lambdas hold their own copy of
 * the services. The paths meet at services.exit: whoever gets true from begin() runs the exit, the
 * others back off. A close ends in run_begun_exit_sequence, a bare exit request in
 * run_shutdown_task.
 */
#include "app/hooks/window_hooks.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include <fmt/format.h>

#include "app/hooks/exit_sequence.hpp"

namespace vp::app::hooks {

using logging::LogCode;
using logging::LogLevel;

namespace {

// The exit sequence, started by the core on the interface's behalf unless an
// exit runs already.
void begin_exit_without_interface(const lifecycle::ExitServices& services, std::string_view why) {
  // Comes before the log and the spawn: a second close and an expired wait can both get here, and
  // the later one leaves without a trace.
  if (!services.exit->begin()) return;
  services.log(LogLevel::Warn, LogCode::AppSystemStatus, why);
  lifecycle::spawn_exit_task([services] { run_begun_exit_sequence(services); });
}

// Waits out the interface's time to answer; ends early only when stopped.
void wait_for_answer(const lifecycle::ExitServices& services) {
  services.clock->wait_until(
      services.clock->now() + lifecycle::kCloseAnswerLimit,
      [](const std::stop_token& stop, std::optional<lifecycle::SteadyTime> deadline) {
        // Nothing notifies `never` and its predicate stays false, so a spurious wake-up goes back
        // to waiting until the deadline or a stop. The mutex guards no data; the wait just needs a
        // lock.
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        if (deadline) {
          never.wait_until(lock, stop, *deadline, [] { return false; });
        } else {
          never.wait(lock, stop, [] { return false; });
        }
        return false;
      });
}

// The interface has answered once it began an exit (the sequence or the short
// form, which runs the orderly shutdown).
bool exit_began(const lifecycle::ExitServices& services) {
  return services.exit->in_progress() ||
         services.lifecycle->phase() != lifecycle::ShutdownPhase::Idle;
}

}  // namespace

HookAnswer handle_window_event(const lifecycle::ExitServices& services,
                               std::string_view window_label, bool close_requested) {
  if (!close_requested || window_label != kMainWindowLabel) return HookAnswer::Default;
  // Noted before the next check, so a close during a running exit counts too. The first close gets
  // false and goes on to ask the interface.
  const bool asked_before = services.exit->note_close_request();
  if (services.exit->in_progress()) return HookAnswer::Prevent;
  if (asked_before) {
    begin_exit_without_interface(services,
                                 "[Exit] Main window closed again; exiting without the interface");
    return HookAnswer::Prevent;
  }
  if (auto emitted = services.app->emit(kAppExitRequestedEvent, Json()); !emitted) {
    begin_exit_without_interface(
        services, fmt::format("[Exit] Failed to emit app-exit-requested: {}; exiting without "
                              "the interface",
                              emitted.error()));
    return HookAnswer::Prevent;
  }
  lifecycle::spawn_exit_task([services] {
    wait_for_answer(services);
    // Also catches an orderly shutdown begun without the exit flag, which begin() would not
    // notice.
    if (exit_began(services)) return;
    begin_exit_without_interface(
        services,
        "[Exit] The interface did not answer app-exit-requested within 5s; exiting without it");
  });
  return HookAnswer::Prevent;
}

HookAnswer handle_run_event(const lifecycle::ExitServices& services, RunEvent event) {
  if (event != RunEvent::ExitRequested) return HookAnswer::Default;
  // Must precede the in_progress() check: the flag stays set after the release, so the final
  // request would otherwise be held back.
  if (services.exit->released()) return HookAnswer::Default;
  if (services.exit->in_progress()) return HookAnswer::Prevent;
  if (services.lifecycle->shutdown_complete()) return HookAnswer::Default;
  if (services.exit->begin()) {
    lifecycle::spawn_exit_task([services] { run_shutdown_task(services); });
  }
  return HookAnswer::Prevent;
}

void run_shutdown_task(const lifecycle::ExitServices& services) {
  services.log(LogLevel::Info, LogCode::AppSystemStatus,
               "[Shutdown] Cancelling all active BT trees...");
  if (services.shutdown_runner) services.shutdown_runner();
  if (!lifecycle::graceful_shutdown_within(services, lifecycle::kShutdownLimit)) {
    services.log(LogLevel::Warn, LogCode::AppSystemStatus,
                 "[Shutdown] Orderly shutdown did not finish within 5s; exiting without it");
  }
  services.log(LogLevel::Info, LogCode::AppSystemStatus, "[Shutdown] All clear. Exiting.");
  // Flushed after the last message, so that one is written too.
  if (services.flush_logs) services.flush_logs();
  (void)services.exit->begin();
  services.exit->release();
  services.app->request_exit(0);
}

}  // namespace vp::app::hooks
