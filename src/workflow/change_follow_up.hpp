#pragma once
// What follows one change of state of an application machine, in this order:
// "fsm-state-changed" and its per-machine form to the interface; unless the
// change repeats the state, the machine's old tree is cancelled and the tree
// of the new state started; for project_io, "project-io-fully-ready" (Loading
// to Opened, with a project path), "project-io-closed" (into Closed) or the
// "on_exit" hook (into Closing).

#include <string>
#include <string_view>

#include "workflow/fsm_manager.hpp"
#include "workflow/fsm_transition_event.hpp"
#include "workflow/transition_services.hpp"

namespace vp::workflow {

inline constexpr std::string_view kFsmStateChangedEvent = "fsm-state-changed";
inline constexpr std::string_view kProjectIoFullyReadyEvent = "project-io-fully-ready";
inline constexpr std::string_view kProjectIoClosedEvent = "project-io-closed";

// "fsm-state-changed:" followed by the machine id.
std::string per_machine_event_name(std::string_view fsm_id);

// The follow-up of one change (see above); returns the record it sent. Emit
// failures are not reported: the general event's is ignored, the per-machine
// event's is logged (UiError), the project events' are ignored. Callers
// serialise follow-ups; every path in this module does so through the
// transition lock.
FsmTransitionEvent process_fsm_event(const TransitionServices& services, const StateChange& change);

// process_fsm_event, then the record is published on the manager's
// state-change channel.
void follow_up_change(const TransitionLock& held, FsmManager& manager,
                      const TransitionServices& services, const StateChange& change);

}  // namespace vp::workflow
