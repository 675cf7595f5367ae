/*
 * Writes a change record as JSON and reads a clock as an unsigned millisecond count.
 */
#include "workflow/fsm_transition_event.hpp"

#include "base/time.hpp"
#include "platform/clock.hpp"

namespace vp::workflow {

nlohmann::ordered_json fsm_transition_event_json(const FsmTransitionEvent& event) {
  // ordered_json keeps insertion order, so the assignments below fix the key order.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["fsm_id"] = event.fsm_id;
  out["from"] = event.from;
  out["to"] = event.to;
  out["timestamp"] = event.timestamp;
  out["context"] = event.context;
  return out;
}

std::uint64_t wall_clock_millis(const std::shared_ptr<const platform::Clock>& clock) {
  const auto source = clock ? clock : platform::default_clock();
  const std::int64_t millis = unix_millis(source->now());
  // Casting a negative count would wrap: -1 would become 18446744073709551615.
  return millis < 0 ? 0 : static_cast<std::uint64_t>(millis);
}

}  // namespace vp::workflow
