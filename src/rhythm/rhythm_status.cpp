/*
 * Turns the state of the L1 engine and of D1 into one status record, writes that record as JSON
 * and decides whether a new one differs enough from the last sent to be sent again. status_of
 * fills the scores, labels and limits; the caller adds the session and daily key counts before it
 * serializes or compares.
 */
#include "rhythm/rhythm_status.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vp::rhythm {

namespace {

// JSON has no form for NaN or infinity, so these become null.
Json finite_number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// The bound is strict: 10 and 10.49 are close, 10 and 10.5 are not. NaN is close to nothing,
// itself included.
bool close(double a, double b) {
  const double d = std::abs(a - b);
  return !std::isnan(d) && d < 0.5;
}

}  // namespace

// The range is checked before the cast, because casting a double that does not fit is undefined in
// C++. NaN goes first, as it would pass both comparisons.
std::int32_t to_i32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

// Adds half the room left above the higher score to w, then subtracts 0.8 u. For w 40 and u 20
// that is 40 + 30 - 16 = 54. Above u 99 the extra penalty makes a sharp drop: with w 100, u 99
// gives 20.8 and u 99.5 gives 0. A NaN score gives 0, since std::max(0.0, NaN) returns its first
// argument.
double combined_saliency(double w, double u) {
  const double penalty = u > 99.0 ? 0.3 * u : 0.0;
  return std::min(
      100.0, std::max(0.0, w + 0.5 * std::max(0.0, 100.0 - std::max(w, u)) - 0.8 * u - penalty));
}

RhythmStatus status_of(const L1Engine& engine, const D1State& d1) {
  RhythmStatus s;
  s.writing_score = engine.writing_score;
  s.unfocused_score = engine.unfocused_score;
  s.saliency = combined_saliency(engine.writing_score, engine.unfocused_score);
  s.l1_status = std::string(engine.l1_status());
  s.d1_status = std::string(d1_status(d1));
  s.r_current = to_i32(d1.r_current);
  s.w_current = to_i32(d1.w_current);
  s.w_limit = to_i32(d1.w_limit);
  s.calib_progress = engine.calibration_progress();
  s.is_calibrated = engine.calibrated;
  // Keeps the low 32 bits instead of clamping, so a count of 2^32 + 5 becomes 5.
  s.event_count = static_cast<std::int32_t>(static_cast<std::uint32_t>(engine.event_count));
  return s;
}

Json serialize_rhythm_status(const RhythmStatus& s) {
  Json out = Json::object();
  out["writing_score"] = finite_number(s.writing_score);
  out["unfocused_score"] = finite_number(s.unfocused_score);
  out["saliency"] = finite_number(s.saliency);
  out["l1_status"] = s.l1_status;
  out["d1_status"] = s.d1_status;
  out["r_current"] = s.r_current;
  out["w_current"] = s.w_current;
  out["w_limit"] = s.w_limit;
  out["calib_progress"] = s.calib_progress;
  out["is_calibrated"] = s.is_calibrated;
  out["event_count"] = s.event_count;
  out["session_key_count"] = s.session_key_count;
  out["daily_key_count"] = s.daily_key_count;
  return out;
}

// The event count is left out on purpose of the comparison: a change in it alone sends nothing.
bool status_unchanged(const RhythmStatus& a, const RhythmStatus& b) {
  return close(a.writing_score, b.writing_score) && close(a.unfocused_score, b.unfocused_score) &&
         close(a.saliency, b.saliency) && a.l1_status == b.l1_status &&
         a.d1_status == b.d1_status && a.r_current == b.r_current && a.w_current == b.w_current &&
         a.w_limit == b.w_limit && a.calib_progress == b.calib_progress &&
         a.is_calibrated == b.is_calibrated && a.session_key_count == b.session_key_count &&
         a.daily_key_count == b.daily_key_count;
}

}  // namespace vp::rhythm
