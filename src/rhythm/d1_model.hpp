#pragma once
// The second level of the writing-rhythm models: the L1 scores smoothed into
// three saliency values, the D1 status named from them, and the willpower
// figures taken from the archetypes that fit the saliency best.

#include <memory>
#include <string_view>
#include <vector>

#include "rhythm/archetypes.hpp"

namespace vp::rhythm {

struct D1Inputs {
  double writing = 0.0;    // 0..100
  double unfocused = 0.0;  // 0..100
  double thinking = 0.0;   // 0..100
};

struct D1Saliency {
  double writing = 0.0;    // 0..100
  double unfocused = 0.0;  // 0..100
  double thinking = 0.0;   // 0..1
};

struct D1State {
  D1Saliency saliency;
  std::shared_ptr<const WillpowerLibrary> archetypes = std::make_shared<WillpowerLibrary>();
  // One weight per archetype of the library, in its order; empty before the first fit.
  std::vector<double> weights;
  double r_current = 100.0;
  double w_current = 100.0;
  double w_limit = 100.0;  // seconds once a fit has happened
};

D1State new_d1_state();
void update_d1_state(D1State& state, const D1Inputs& inputs);
// "Stress", "Thinking", "Flow" or "Normal".
std::string_view d1_status(const D1State& state);

}  // namespace vp::rhythm
