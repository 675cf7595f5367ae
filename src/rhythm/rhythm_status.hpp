#pragma once
// The live state of the writing-rhythm engine as the interface sees it.

#include <cstdint>
#include <string>

#include "base/json.hpp"
#include "rhythm/d1_model.hpp"
#include "rhythm/l1_engine.hpp"

namespace vp::rhythm {

struct RhythmStatus {
  double writing_score = 0.0;
  double unfocused_score = 0.0;
  double saliency = 0.0;
  std::string l1_status;
  std::string d1_status;
  std::int32_t r_current = 0;
  std::int32_t w_current = 0;
  std::int32_t w_limit = 0;
  std::int32_t calib_progress = 0;
  bool is_calibrated = false;
  std::int32_t event_count = 0;
  std::int32_t session_key_count = 0;
  std::int32_t daily_key_count = 0;

  friend bool operator==(const RhythmStatus&, const RhythmStatus&) = default;
};

// Truncated toward zero, clamped to the 32-bit range; not a number gives 0.
std::int32_t to_i32(double value);

// One combined figure of the two L1 scores, 0 to 100.
double combined_saliency(double writing, double unfocused);

// The engine and D1 parts of the record; the counters are the caller's.
RhythmStatus status_of(const L1Engine& engine, const D1State& d1);

// The 13 keys in order; a non-finite number is written as null.
Json serialize_rhythm_status(const RhythmStatus& status);

// Whether the ticker may leave the new status unsent: the scores within 0.5
// of the last sent ones, everything else but the event count equal.
bool status_unchanged(const RhythmStatus& last, const RhythmStatus& now);

}  // namespace vp::rhythm
