/*
 * Takes the process from an exit request to request_exit(0). cmd_begin_app_exit and
 * begin_exit_without_page first claim the exit through `services.exit->begin()`; the former asks
 * the page to save, the latter skips that, and both go on in exit_after_the_page. The steps block
 * the calling thread one after another, and the waits for the save and for project_io go through
 * `services.clock`, so a test can move time by hand. Failed emits and timeouts become log lines,
 * not early returns from the sequence. cmd_final_shutdown is a shorter path that leaves the exit
 * flag and the machines alone.
 */
#include "app/hooks/exit_sequence.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "runtime/oneshot.hpp"
#include "workflow/fsm_actor.hpp"

namespace vp::app::hooks {

using logging::LogCode;
using logging::LogLevel;

namespace {

constexpr std::string_view kAppMachine = "app";
constexpr std::string_view kProjectIoMachine = "project_io";

void info(const lifecycle::ExitServices& services, std::string_view message) {
  services.log(LogLevel::Info, LogCode::AppSystemStatus, message);
}
void warn(const lifecycle::ExitServices& services, std::string_view message) {
  services.log(LogLevel::Warn, LogCode::AppSystemStatus, message);
}

// `missing` is the answer both without a manager and when the manager knows no state for the id.
// project_io uses "Closed", which counts as settled, so in that case there is neither a wait nor
// an event.
std::string state_of(const lifecycle::ExitServices& services, std::string_view fsm_id,
                     std::string_view missing) {
  if (!services.machines) return std::string(missing);
  return services.machines->get_fsm_state_name(fsm_id).value_or(std::string(missing));
}
std::string project_io_state(const lifecycle::ExitServices& services) {
  return state_of(services, kProjectIoMachine, "Closed");
}

// Needs a non-null `machines`. The callers keep to this by sending only from "Main", "Opened" or
// "Closing", which state_of does not report when there is no manager.
Result<std::string> send(const lifecycle::ExitServices& services, std::string_view fsm_id,
                         std::string_view event) {
  return workflow::send_fsm_event_and_wait(*services.machines, services.transitions, fsm_id, event,
                                           kExitSource);
}

// Sends the event and logs "<prefix> → <state>" or "<prefix> <event> failed: <error>".
void send_logged(const lifecycle::ExitServices& services, std::string_view fsm_id,
                 std::string_view event) {
  auto moved = send(services, fsm_id, event);
  if (moved) {
    info(services, fmt::format("[Exit] {} → {}", fsm_id, *moved));
  } else {
    warn(services, fmt::format("[Exit] {} {} failed: {}", fsm_id, event, moved.error()));
  }
}

enum class SaveAnswer { Done, Closed, TimedOut };

// The "auto-save-done" listener holds the only sending end of the signal, so
// a listener dropped without having been called closes it.
struct SaveSignal {
  std::mutex mutex;
  runtime::OneShotSender<std::monostate> sender;
};

void request_frontend_save(const lifecycle::ExitServices& services) {
  info(services, "[Exit] Requesting frontend auto-save...");
  auto [sender, receiver] = runtime::OneShot<std::monostate>::make();
  auto signal = std::make_shared<SaveSignal>();
  signal->sender = std::move(sender);
  // Registered before the request goes out, because the page may answer while the emit is still
  // running; that answer then waits in the channel.
  const auto listener =
      services.app->listen(std::string(kAutoSaveDoneEvent), [signal](const Json&) {
        // Keeps two deliveries of the event from using the one sender at the same time.
        std::lock_guard lock(signal->mutex);
        signal->sender.send(std::monostate{});
      });
  // Gives up this function's share, leaving the listener's copy as the owner. Otherwise the
  // channel could not close during the wait below, and a dropped listener would look like a
  // timeout.
  signal.reset();

  // Taken before the emit, so the time spent delivering the request counts towards the 5 s.
  const lifecycle::SteadyTime deadline = services.clock->now() + kAutoSaveLimit;
  if (auto emitted = services.app->emit(kTriggerAutoSaveEvent, Json()); !emitted) {
    warn(services, "[Exit] Failed to emit trigger-auto-save: " + emitted.error());
  } else {
    SaveAnswer answer = SaveAnswer::TimedOut;
    services.clock->wait_until(deadline, [&](const std::stop_token& stop,
                                             std::optional<lifecycle::SteadyTime> real_deadline) {
      // With a real deadline the receive is bounded by the time left; without one it lasts until a
      // value, a closed channel or the stop token ends it. An error other than `closed` leaves
      // `answer` at TimedOut, and the predicate reports that nothing has arrived.
      auto got = real_deadline
                     ? receiver.recv_for(*real_deadline - std::chrono::steady_clock::now(), stop)
                     : receiver.recv(stop);
      if (got) {
        answer = SaveAnswer::Done;
      } else if (got.error() == runtime::WaitError::closed) {
        answer = SaveAnswer::Closed;
      }
      return answer != SaveAnswer::TimedOut;
    });
    switch (answer) {
      case SaveAnswer::Done:
        info(services, "[Exit] Frontend auto-save completed");
        break;
      case SaveAnswer::Closed:
        warn(services, "[Exit] auto-save-done channel closed without signal");
        break;
      case SaveAnswer::TimedOut:
        warn(services, "[Exit] Frontend auto-save timed out after 5s");
        break;
    }
  }
  services.app->unlisten(listener);
}

// Polls every 20 ms for at most 2000 ms, which is 100 sleeps. The state is read after each sleep
// and tested before the deadline, so a machine that settles during the last sleep is not reported
// as timed out.
void wait_for_project_io_settled(const lifecycle::ExitServices& services) {
  const lifecycle::SteadyTime deadline = services.clock->now() + kSettleLimit;
  std::string state = project_io_state(services);
  // A machine that is not running (no page ever reached the main screen, or
  // it has stopped) will not settle, whatever the wait.
  while (state != "Opened" && state != "Closed" && state != "unstarted" && state != "stopped") {
    if (services.clock->now() >= deadline) {
      warn(services, fmt::format("[Exit] project_io wait timed out (state={})", state));
      return;
    }
    services.clock->sleep_for(kSettlePoll);
    state = project_io_state(services);
  }
}

void move_machines_to_exit(const lifecycle::ExitServices& services) {
  if (state_of(services, kAppMachine, "") == "Main") {
    send_logged(services, kAppMachine, "EXIT_START");
  }
  // Read again because the settle wait may have ended with the machine still on its way. "Closing"
  // already has its EXIT_START behind it and needs EXIT_DONE alone; a state without a branch, such
  // as "Loading", gets no event.
  const std::string project_io = project_io_state(services);
  if (project_io == "Opened") {
    send_logged(services, kProjectIoMachine, "EXIT_START");
    services.clock->sleep_for(kExitDoneDelay);
    // Sent even when EXIT_START was refused; a second refusal adds one more warning.
    send_logged(services, kProjectIoMachine, "EXIT_DONE");
  } else if (project_io == "Closing") {
    (void)send(services, kProjectIoMachine, "EXIT_DONE");
  } else if (project_io == "Saving") {
    warn(services, "[Exit] project_io still Saving after save wait; skipping EXIT_START");
  }
}

// Everything after the page's save: the machines, the tasks, the orderly
// shutdown and the exit request.
void exit_after_the_page(const lifecycle::ExitServices& services) {
  wait_for_project_io_settled(services);
  move_machines_to_exit(services);
  // Exports are awaited after the project has been told to close and before the runner is stopped.
  // This hook, the runner's and the flush are optional, and an unset one is skipped.
  if (services.await_exports) services.await_exports();
  if (services.shutdown_runner) services.shutdown_runner();
  if (!lifecycle::graceful_shutdown_within(services, lifecycle::kShutdownLimit)) {
    warn(services, "[Exit] Orderly shutdown did not finish within 5s; exiting without it");
  }
  info(services, "[Exit] All clear. Exiting process.");
  // Comes after the last log line and before the exit request, since the process may end inside
  // that request.
  if (services.flush_logs) services.flush_logs();
  // Must come before request_exit: while the sequence holds the exit, the run-event handler holds
  // back exit requests, and it would hold back this one as well.
  services.exit->release();
  services.app->request_exit(0);
}

}  // namespace

Json cmd_begin_app_exit(const lifecycle::ExitServices& services) {
  if (services.exit->begin()) run_begun_exit_sequence(services);
  return Json();
}

Json begin_exit_without_page(const lifecycle::ExitServices& services) {
  if (!services.exit->begin()) return Json();
  info(services, "[Exit] Beginning core-orchestrated exit sequence");
  info(services, "[Exit] No page is attached; no frontend save to wait for");
  exit_after_the_page(services);
  return Json();
}

void run_begun_exit_sequence(const lifecycle::ExitServices& services) {
  info(services, "[Exit] Beginning core-orchestrated exit sequence");
  run_exit_sequence(services);
}

void run_exit_sequence(const lifecycle::ExitServices& services) {
  request_frontend_save(services);
  exit_after_the_page(services);
}

Json cmd_final_shutdown(const lifecycle::ExitServices& services) {
  if (services.shutdown_runner) services.shutdown_runner();
  (void)lifecycle::graceful_shutdown_within(services, lifecycle::kShutdownLimit);
  services.app->request_exit(0);
  return Json();
}

}  // namespace vp::app::hooks
