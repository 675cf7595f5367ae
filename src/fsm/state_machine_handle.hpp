#pragma once
// The uniform face of every machine: the manager, the actor and the commands
// drive a machine through it without knowing its state, event or context types.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "fsm/machine_definition.hpp"

namespace vp::fsm {

enum class MachineStatus : std::uint8_t { Unstarted, Running, Stopped };

// "Unstarted", "Running", "Stopped": the forms in the telemetry line and in
// the not-running message.
std::string_view machine_status_name(MachineStatus status);

struct TimeoutCheck {
  bool exceeded = false;  // a budget is set and the time in the state is strictly above it
  double elapsed = 0.0;   // seconds in the current state
};

class StateMachineHandle {
 public:
  virtual ~StateMachineHandle() = default;

  // Enters the initial state; the text is its name. Never fails.
  virtual Result<std::string> start() = 0;
  // Leaves the current state; the text is the state left, or "stopped" when
  // there was none. Never fails.
  virtual Result<std::string> stop(std::string_view source) = 0;
  // Applies the event given by its wire name; the text is the state now
  // current, the error one of the refusal messages.
  virtual Result<std::string> handle_event(std::string_view source, std::string_view event) = 0;
  // The current state's name, "unstarted" or "stopped".
  virtual std::string current_state() const = 0;
  virtual std::string id() const = 0;
  virtual bool is_running() const = 0;
  // Reads only; the caller decides what an exceeded budget means.
  virtual TimeoutCheck check_timeout() const = 0;
  virtual std::string telemetry() const = 0;
  virtual FsmDefinition definition() const = 0;
};

}  // namespace vp::fsm
