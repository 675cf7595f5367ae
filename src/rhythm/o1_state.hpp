#pragma once
// The writer's state over the last fifteen minutes, judged from the stored
// minutes: "Zone", "DeliberateThinking", "Fatigue", "Routine" or "Idle".

#include <cstdint>
#include <span>
#include <string>

#include "rhythm/active_chunk.hpp"

namespace vp::rhythm {

inline constexpr std::int64_t kO1WindowMs = 840'000;

struct O1Result {
  std::string o1_state;
  std::int32_t active_minutes = 0;
  double flow_depth_index = 0.0;
  double thinking_index = 0.0;
  double stress_index = 0.0;

  friend bool operator==(const O1Result&, const O1Result&) = default;
};

// Any number of chunks in any order; the activity share always divides by 15.
O1Result classify_o1_state(std::span<const ActiveChunk> window);

}  // namespace vp::rhythm
