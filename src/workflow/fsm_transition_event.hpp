#pragma once
// One processed change of a machine's state: what the interface is told after
// every change, and what the manager's state-change channel carries.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vp::platform {
class Clock;
}

namespace vp::workflow {

// A change to process: the machine and its current-state text before and after
// ("unstarted" or "stopped" where the change was a start or a stop).
struct StateChange {
  std::string fsm_id;
  std::string from;
  std::string to;

  friend bool operator==(const StateChange&, const StateChange&) = default;
};

inline constexpr std::string_view kUnstartedText = "unstarted";
inline constexpr std::string_view kStoppedText = "stopped";

struct FsmTransitionEvent {
  std::string fsm_id;
  std::string from;
  std::string to;
  // Milliseconds since 1970 by the wall clock; 0 for a clock before 1970.
  std::uint64_t timestamp = 0;
  // Always null; kept so the interface's record has a fixed shape.
  nlohmann::ordered_json context;

  friend bool operator==(const FsmTransitionEvent&, const FsmTransitionEvent&) = default;
};

// {"fsm_id","from","to","timestamp","context"} in this order.
nlohmann::ordered_json fsm_transition_event_json(const FsmTransitionEvent& event);

// Whole milliseconds since 1970 by the clock (the process-wide wall clock when
// none is given); 0 when it reads earlier.
std::uint64_t wall_clock_millis(const std::shared_ptr<const platform::Clock>& clock = nullptr);

}  // namespace vp::workflow
