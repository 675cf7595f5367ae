/*
 * Blends new scores into the saliency at 5 percent per call, then compares that saliency with the
 * stats of the willpower archetypes and averages their time limits by closeness. The status is
 * worked out from the saliency alone, so it does not depend on the library or the fit. What
 * carries over between calls lives in the state, whose archetype pointer must not be null.
 */
#include "rhythm/d1_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vp::rhythm {

namespace {

constexpr double kKeep = 0.95;
constexpr double kTake = 0.05;

}  // namespace

D1State new_d1_state() { return {}; }

void update_d1_state(D1State& state, const D1Inputs& in) {
  D1Saliency& s = state.saliency;
  s.writing = kKeep * s.writing + kTake * in.writing;
  s.unfocused = kKeep * s.unfocused + kTake * in.unfocused;
  // Thinking is kept on a 0..1 scale, unlike the other two, so an input of 100 adds 0.05 here.
  s.thinking = kKeep * s.thinking + kTake * (in.thinking / 100.0);

  const WillpowerLibrary& library = *state.archetypes;
  if (!library.empty()) {
    thread_local std::vector<double> distances;
    distances.assign(library.size(), std::numeric_limits<double>::quiet_NaN());
    bool any = false;
    double dmin = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < library.size(); ++i) {
      const D1Fit& fit = library[i].archetype.fit;
      if (!fit.has_stats) continue;
      any = true;
      const double dt = s.thinking - fit.endurance / 100.0;
      const double dw = s.writing / 100.0 - fit.concentration / 100.0;
      const double du = s.unfocused / 100.0 - (100.0 - fit.stability) / 100.0;
      const double d = std::sqrt(dt * dt + dw * dw + 1.5 * du * du);
      distances[i] = d;
      if (!std::isnan(d)) dmin = std::min(dmin, d);
    }
    if (any) {
      std::vector<double> weights(library.size(), 0.0);
      double total = 0.0;
      for (std::size_t i = 0; i < library.size(); ++i) {
        if (!library[i].archetype.fit.has_stats) continue;
        // Subtracting the smallest distance gives the best fit a raw weight of 1, so the total
        // does not underflow when the whole library is far away. An archetype 0.2 further off gets
        // exp(-1), about 0.37.
        double r = std::exp(-5.0 * (distances[i] - dmin));
        if (std::isnan(r)) r = 0.0;
        weights[i] = r;
        total += r;
      }
      double limit_minutes = 0.0;
      for (std::size_t i = 0; i < library.size(); ++i) {
        double w = weights[i] / (total + 1e-9);
        if (std::isnan(w)) w = 0.0;
        weights[i] = w;
        limit_minutes += w * library[i].archetype.fit.w_max_minutes;
      }
      state.weights = std::move(weights);
      state.w_limit = 60.0 * limit_minutes;
    }
  }
  // This runs without a fit too: w_limit then keeps its earlier value while r_current still
  // follows the writing saliency.
  state.w_current = state.w_limit;
  state.r_current = state.w_limit * (s.writing / 100.0);
  if (std::isnan(state.r_current)) state.r_current = 0.0;
}

// The first match wins and the limits are strict, so an unfocused saliency of exactly 15 is not
// "Stress".
std::string_view d1_status(const D1State& state) {
  if (state.saliency.unfocused > 15.0) return "Stress";
  if (state.saliency.thinking * 100.0 > 40.0) return "Thinking";
  if (state.saliency.writing > 60.0) return "Flow";
  return "Normal";
}

}  // namespace vp::rhythm
