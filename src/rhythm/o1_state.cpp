/*
 * Turns a window of stored minutes into three indices and one state label. A minute is active when
 * it has keys; with two or fewer active minutes the result is Idle and the indices stay at zero.
 * Otherwise scores are averaged over the whole window, and the label is picked from those averages
 * and indices.
 */
#include "rhythm/o1_state.hpp"

#include <algorithm>

namespace vp::rhythm {

O1Result classify_o1_state(std::span<const ActiveChunk> window) {
  O1Result out;
  for (const ActiveChunk& c : window) {
    if (c.key_count > 0) ++out.active_minutes;
  }
  if (out.active_minutes <= 2) {
    out.o1_state = "Idle";
    return out;
  }
  double writing_sum = 0.0;
  double unfocused_sum = 0.0;
  std::int32_t writing_count = 0;
  std::int32_t unfocused_count = 0;
  for (const ActiveChunk& c : window) {
    writing_sum += c.writing_sum;
    unfocused_sum += c.unfocused_sum;
    writing_count += c.writing_count;
    unfocused_count += c.unfocused_count;
  }
  // The tiny term turns a zero count into 0 / 1e-9 = 0 instead of a division by zero.
  const double w = writing_sum / (writing_count + 1e-9);
  const double u = unfocused_sum / (unfocused_count + 1e-9);
  const double a = out.active_minutes / 15.0;
  out.flow_depth_index = (100.0 - u) / 100.0 * w * a;
  out.thinking_index = a * std::max(0.0, 100.0 - std::max(w, u));
  out.stress_index = u;
  // The first match wins. Averages w 80 and u 10 over 3 active minutes give flow 0.9 * 80 * 0.2 =
  // 14.4 and thinking 0.2 * 20 = 4, so the result is Routine.
  if (u <= 20.0 && out.flow_depth_index >= 35.0) {
    out.o1_state = "Zone";
  } else if (u <= 20.0 && out.thinking_index >= 40.0) {
    out.o1_state = "DeliberateThinking";
  } else if (u >= 30.0) {
    out.o1_state = "Fatigue";
  } else {
    out.o1_state = "Routine";
  }
  return out;
}

}  // namespace vp::rhythm
