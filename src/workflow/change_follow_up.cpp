/*
 * Carries out the consequences of one StateChange: events to the interface, a swap of the
 * machine's tree, and project steps. process_fsm_event does the work and returns its record, which
 * follow_up_change then sends on the manager's channel. An empty app, runner, hooks or log in the
 * services just skips its own step.
 */
#include "workflow/change_follow_up.hpp"

#include <exception>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "workflow/app_machines/machine_ids.hpp"
#include "workflow/extension_hooks.hpp"
#include "workflow/extension_runner.hpp"

namespace vp::workflow {

namespace {

// An absent app counts as success, so nothing is logged for it. Exceptions become a failed Status,
// which lets the later steps, such as the tree swap, still run.
Status emit(const TransitionServices& services, std::string_view event,
            const nlohmann::ordered_json& payload) {
  if (!services.app) {
    return {};
  }
  try {
    return services.app->emit(event, payload);
  } catch (const std::exception& error) {
    return fail(error.what());
  } catch (...) {
    return fail("emit failed");
  }
}

void run_project_events(const TransitionServices& services, const StateChange& change) {
  // Both ends are compared so that Saving to Opened does not announce the project again. The
  // branches below look at the target alone: a failed load, Loading to Closed, emits the closed
  // event too.
  if (change.from == "Loading" && change.to == "Opened") {
    if (auto path = open_project_path(services.active_project_path)) {
      (void)emit(services, kProjectIoFullyReadyEvent, nlohmann::ordered_json{{"path", *path}});
    }
  } else if (change.to == "Closed") {
    (void)emit(services, kProjectIoClosedEvent, nullptr);
  } else if (change.to == "Closing") {
    if (services.hooks) {
      run_extension_hook(*services.hooks, kOnExitHook);
    }
  }
}

}  // namespace

std::string per_machine_event_name(std::string_view fsm_id) {
  return fmt::format("{}:{}", kFsmStateChangedEvent, fsm_id);
}

FsmTransitionEvent process_fsm_event(const TransitionServices& services,
                                     const StateChange& change) {
  // Text to Text keeps the running tree. Unstarted to unstarted is not counted as a repetition, so
  // it still cancels.
  const bool repetition = change.from == change.to && change.from != kUnstartedText;

  FsmTransitionEvent record{change.fsm_id, change.from, change.to,
                            wall_clock_millis(services.clock), nullptr};
  const nlohmann::ordered_json payload = fsm_transition_event_json(record);

  (void)emit(services, kFsmStateChangedEvent, payload);
  if (auto sent = emit(services, per_machine_event_name(change.fsm_id), payload); !sent) {
    if (services.log) {
      services.log(
          logging::LogLevel::Error, logging::LogCode::UiError,
          fmt::format("FSM: Failed to emit state change for {}: {}", change.fsm_id, sent.error()));
    }
  }

  if (!repetition && services.runner) {
    // The cancel names only the machine, so it has to come before the start or it could take the
    // new tree with it.
    services.runner->cancel_machine_tree(change.fsm_id);
    if (change.to != kUnstartedText && change.to != kStoppedText) {
      services.runner->start_state_tree(change.fsm_id, change.to);
    }
  }

  if (change.fsm_id == kProjectIoFsmId) {
    run_project_events(services, change);
  }
  return record;
}

void follow_up_change(const TransitionLock& /*held*/, FsmManager& manager,
                      const TransitionServices& services, const StateChange& change) {
  FsmTransitionEvent record = process_fsm_event(services, change);
  (void)manager.state_changes().send(std::move(record));
}

}  // namespace vp::workflow
