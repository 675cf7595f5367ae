/*
 * Applies events to the application machines and carries each resulting change through to its end.
 * A change runs in a fixed order: the transition lock is taken, the machine moves under the map's
 * write lock, that write lock is released, then the follow-up and the child walk run while the
 * transition lock is still held. Direct calls and queued commands meet in send_fsm_event_and_wait,
 * while start-up repeats the same sequence for the start of app. The watchdog stands apart: it
 * reads the machines' time budgets and takes no transition lock.
 */
#include "workflow/fsm_actor.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "runtime/timer.hpp"
#include "workflow/app_machines/app_machines.hpp"
#include "workflow/app_machines/machine_ids.hpp"
#include "workflow/change_follow_up.hpp"
#include "workflow/child_machines.hpp"

namespace vp::workflow {

namespace {

struct AppliedEvent {
  std::string id;
  std::string old_state;
  std::string new_state;
};

// Steps 1 to 3 of a change: the machine's own part, under the map's write lock.
Result<AppliedEvent> apply_event(FsmManager& manager, std::string_view fsm_id,
                                 std::string_view event, std::string_view source) {
  // Lookup and event share one write_machines call, so the machine found cannot be replaced before
  // it handles the event. What leaves the lambda is owned strings, not references into the map,
  // because the follow-up uses them after the lock is gone.
  return manager.write_machines([&](MachineMap& machines) -> Result<AppliedEvent> {
    auto it = machines.find(fsm_id);
    // An entry holding a null handle is reported in the same words as a missing id.
    if (it == machines.end() || !it->second) {
      return fail(fmt::format("FSM with id '{}' not found", fsm_id));
    }
    fsm::StateMachineHandle& machine = *it->second;
    // Must be read before handle_event, which moves the machine on. For app in Updater receiving
    // UPDATER_DONE, this keeps "Updater" while the call yields "Restore".
    std::string old_state = machine.current_state();
    auto entered = machine.handle_event(source, event);
    if (!entered) {
      return fail(std::move(entered.error()));
    }
    return AppliedEvent{machine.id(), std::move(old_state), std::move(*entered)};
  });
}

}  // namespace

void start_fsm_actor(FsmManager& manager, const TransitionServices& services,
                     const fsm::MonotonicClock& machine_clock) {
  // Held to the end of the function, across both map writes, the follow-up and the child walk, so
  // no queued command can slip in between registration and the start of app.
  const TransitionLock held = manager.lock_transitions();
  manager.write_machines([&](MachineMap& machines) {
    for (auto& named : build_application_machines(machine_clock)) {
      machines.insert_or_assign(std::move(named.id), std::move(named.machine));
    }
  });

  auto started = manager.write_machines([&](MachineMap& machines) -> std::optional<StateChange> {
    auto it = machines.find(kAppFsmId);
    // An empty result covers a missing or null entry, an app that is running already and, below, a
    // refused start. In those cases nothing changed state, so the function returns without a
    // follow-up or child walk.
    if (it == machines.end() || !it->second || it->second->is_running()) {
      return std::nullopt;
    }
    std::string old_state = it->second->current_state();
    auto entered = it->second->start();
    if (!entered) {
      return std::nullopt;
    }
    return StateChange{std::string(kAppFsmId), std::move(old_state), std::move(*entered)};
  });
  if (!started) {
    return;
  }
  // Runs outside write_machines on purpose: code reached from the follow-up can then read the map,
  // while the transition lock still keeps other changes out.
  follow_up_change(held, manager, services, *started);
  (void)sync_child_fsms(held, manager, services, started->fsm_id, started->to);
}

Result<std::string> send_fsm_event_and_wait(FsmManager& manager, const TransitionServices& services,
                                            std::string_view fsm_id, std::string_view event,
                                            std::string_view source) {
  // Taken before the event is applied and released on return, so the error paths below give it up
  // as well.
  const TransitionLock held = manager.lock_transitions();
  auto applied = apply_event(manager, fsm_id, event, source);
  if (!applied) {
    return fail(std::move(applied.error()));
  }
  // The fields are copied, not moved, because the id and the new state are needed again for the
  // child walk and the return value.
  follow_up_change(held, manager, services,
                   StateChange{applied->id, applied->old_state, applied->new_state});
  if (auto walked = sync_child_fsms(held, manager, services, applied->id, applied->new_state);
      !walked) {
    return fail(std::move(walked.error()));
  }
  return std::move(applied->new_state);
}

Result<std::string> apply_fsm_command(FsmManager& manager, const TransitionServices& services,
                                      const FsmCommand& command) {
  // The view points into the command, which outlives the call, so no copy of the source is made.
  const std::string_view source =
      command.source ? std::string_view(*command.source) : kUnknownSource;
  return send_fsm_event_and_wait(manager, services, command.fsm_id, command.event, source);
}

void run_fsm_command_loop(const runtime::Receiver<FsmCommand>& commands, FsmManager& manager,
                          const TransitionServices& services, const std::stop_token& stop) {
  while (true) {
    auto command = commands.recv(stop);
    if (!command) {
      return;  // closed and drained, or stopped
    }
    // A refused or unknown command is dropped without a report: callers learn
    // of outcomes only through the state-change events and later reads.
    (void)apply_fsm_command(manager, services, *command);
  }
}

std::vector<WatchdogReading> check_machine_budgets(const FsmManager& manager) {
  return manager.read_machines([](const MachineMap& machines) {
    std::vector<WatchdogReading> readings;
    // The first pass fixes the order of the known machines, and the second adds the remaining ids.
    // The is_machine_id test in the second keeps a known machine from being reported twice.
    for (std::string_view id : kMachineIds) {
      if (auto it = machines.find(id); it != machines.end() && it->second) {
        readings.push_back(WatchdogReading{it->first, it->second->check_timeout()});
      }
    }
    for (const auto& [id, machine] : machines) {
      if (!is_machine_id(id) && machine) {
        readings.push_back(WatchdogReading{id, machine->check_timeout()});
      }
    }
    return readings;
  });
}

void run_fsm_watchdog(const FsmManager& manager, const std::stop_token& stop,
                      const WatchdogOptions& options) {
  while (true) {
    const bool waited = options.sleep ? options.sleep(options.period, stop)
                                      : runtime::sleep_for(options.period, stop);
    // The token is checked again because a custom sleep may return true although a stop was
    // requested during the wait; no further pass runs then.
    if (!waited || stop.stop_requested()) {
      return;
    }
    auto readings = check_machine_budgets(manager);
    if (options.on_pass) {
      options.on_pass(readings);
    }
  }
}

FsmActorTasks::FsmActorTasks(std::shared_ptr<FsmManager> manager, TransitionServices services,
                             runtime::Receiver<FsmCommand> commands, WatchdogOptions watchdog)
    : manager_(std::move(manager)),
      services_(std::move(services)),
      commands_(std::move(commands)),
      watchdog_options_(std::move(watchdog)) {
  // Both threads work through this, so they are started in the body, once the members they read
  // have been initialised. It is also why the class cannot be copied.
  watchdog_ = std::jthread(
      [this](std::stop_token stop) { run_fsm_watchdog(*manager_, stop, watchdog_options_); });
  loop_ = std::jthread([this](std::stop_token stop) {
    run_fsm_command_loop(commands_, *manager_, services_, stop);
  });
}

// Joins both threads before any member they use is destroyed.
FsmActorTasks::~FsmActorTasks() { stop(); }

// Both stops are requested before either join, so the two threads wind down side by side. The
// joinable checks allow a repeated call, such as an explicit stop followed by the destructor.
void FsmActorTasks::stop() {
  loop_.request_stop();
  watchdog_.request_stop();
  if (loop_.joinable()) {
    loop_.join();
  }
  if (watchdog_.joinable()) {
    watchdog_.join();
  }
}

}  // namespace vp::workflow
