#pragma once
// What a machine reports about each step of a start, stop or transition, and
// the one process-wide observer that receives it. Events name events by their
// wire names.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vp::fsm {

namespace trace {

// `start`, before the initial state's enter actions.
struct Started {
  std::string fsm_id;
  std::string state;
  bool operator==(const Started&) const = default;
};

// `stop` of a running machine in a state, before that state's exit actions.
struct Stopping {
  std::string fsm_id;
  std::string state;
  std::string source;
  bool operator==(const Stopping&) const = default;
};

// `handle_event`, before the exit actions of the state left.
struct ExitingState {
  std::string fsm_id;
  std::string state;
  std::string event;
  std::string source;
  bool operator==(const ExitingState&) const = default;
};

// `handle_event`, before the row's own actions.
struct RunningActions {
  std::string fsm_id;
  std::string from;
  std::string event;
  std::string to;
  std::string source;
  bool operator==(const RunningActions&) const = default;
};

// `handle_event`, before the enter actions of the state entered.
struct EnteringState {
  std::string fsm_id;
  std::string state;
  std::string event;
  std::string source;
  bool operator==(const EnteringState&) const = default;
};

// The last step of `start`, `stop` and `handle_event`; no event for the first two.
struct Transitioned {
  std::string fsm_id;
  std::optional<std::string> event;
  std::string from;
  std::string to;
  std::string source;
  bool operator==(const Transitioned&) const = default;
};

}  // namespace trace

using MachineTraceEvent =
    std::variant<trace::Started, trace::Stopping, trace::ExitingState, trace::RunningActions,
                 trace::EnteringState, trace::Transitioned>;

using TransitionObserver = std::function<void(const MachineTraceEvent&)>;

// Fills the process-wide slot once. A later call keeps the first observer and
// drops the one offered; the return value says whether this call filled it.
// An empty pointer leaves the slot as it is.
bool set_transition_observer(std::shared_ptr<const TransitionObserver> observer);

// True once an observer is installed; machines skip building events otherwise.
bool has_transition_observer();

// Delivers one event to the installed observer, if any.
void notify_transition_observer(const MachineTraceEvent& event);

// One line for logs and test failure output, e.g.
// "Transitioned app: unstarted -> LanguageSelect (source system)".
std::string describe(const MachineTraceEvent& event);

}  // namespace vp::fsm
