/*
 * Checks the smoothing, the order of the status rules and the archetype fit, first on small
 * hand-made libraries whose results can be worked out on paper, then on the built-in one. The
 * helpers build archetypes from JSON and put a library into a fresh state. Most expected values
 * follow from a single update starting at zero saliency, where an input arrives multiplied by
 * 0.05.
 */
#include "rhythm/d1_model.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vp::rhythm {
namespace {

NamedArchetype archetype(std::string id, double endurance, double stability, double concentration,
                         std::optional<double> w_max) {
  NamedArchetype a{std::move(id), {}};
  a.archetype.profile["stats"] =
      Json{{"持続力", endurance}, {"安定性", stability}, {"集中効率", concentration}};
  if (w_max) a.archetype.config["w_max_minutes"] = *w_max;
  // Reading the fit from the JSON instead of filling it in by hand also exercises the default for
  // an absent w_max_minutes.
  a.archetype.fit = read_d1_fit(a.archetype.config, a.archetype.profile);
  return a;
}

D1State with_library(WillpowerLibrary library) {
  D1State state = new_d1_state();
  state.archetypes = std::make_shared<const WillpowerLibrary>(std::move(library));
  return state;
}

TEST(D1Model, NewStateAndSaliencySmoothing) {
  D1State state = new_d1_state();
  EXPECT_EQ(d1_status(state), "Normal");
  EXPECT_EQ(state.w_limit, 100);
  EXPECT_EQ(state.w_current, 100);
  EXPECT_EQ(state.r_current, 100);
  // With zero inputs the update is pure decay by 0.95: 40 becomes 38, 10 becomes 9.5 and 0.2
  // becomes 0.19.
  state.saliency = {40, 10, 0.2};
  update_d1_state(state, {});
  EXPECT_DOUBLE_EQ(state.saliency.writing, 38);
  EXPECT_DOUBLE_EQ(state.saliency.unfocused, 9.5);
  EXPECT_DOUBLE_EQ(state.saliency.thinking, 0.19);
  // Without a library: the limit stays 100 and r follows the writing saliency.
  EXPECT_EQ(state.w_limit, 100);
  EXPECT_DOUBLE_EQ(state.r_current, 38);

  D1State thinking = new_d1_state();
  update_d1_state(thinking, {0, 0, 100});
  EXPECT_DOUBLE_EQ(thinking.saliency.thinking, 0.05);
  EXPECT_EQ(d1_status(thinking), "Normal");
}

TEST(D1Model, StatusChecksInOrder) {
  struct Case {
    D1Saliency saliency;
    std::string status;
  };
  // The values sit on and just past the limits of 15, 40 and 60. The second case would satisfy all
  // three rules, which shows that "Stress" is tested first.
  const std::vector<Case> cases = {
      {{0, 15, 0}, "Normal"}, {{90, 15.01, 0.9}, "Stress"}, {{90, 0, 0.41}, "Thinking"},
      {{90, 0, 0.4}, "Flow"}, {{60, 0, 0}, "Normal"},       {{60.5, 15, 0.4}, "Flow"},
  };
  for (const auto& c : cases) {
    D1State state;
    state.saliency = c.saliency;
    EXPECT_EQ(d1_status(state), c.status)
        << c.saliency.writing << " " << c.saliency.unfocused << " " << c.saliency.thinking;
  }
}

TEST(D1Model, FitAgainstSmallLibraries) {
  // A lone archetype gets a raw weight of 1 whatever its distance, so the limit is its 60 minutes
  // in seconds, less the tiny share lost to the 1e-9 in the divisor. Writing saliency is 80 x 0.05
  // = 4, hence the 4 percent below.
  D1State single = with_library({archetype("a", 50, 50, 50, 60)});
  update_d1_state(single, {80, 0, 0});
  EXPECT_DOUBLE_EQ(single.w_limit, 3600 / (1 + 1e-9));
  EXPECT_DOUBLE_EQ(single.w_current, single.w_limit);
  EXPECT_DOUBLE_EQ(single.r_current, single.w_limit * 4 / 100);

  // Two at the same distance share the weight; a missing limit counts 120 minutes.
  D1State pair = with_library({archetype("a", 50, 50, 50, 60), archetype("b", 50, 50, 50, {})});
  update_d1_state(pair, {});
  EXPECT_DOUBLE_EQ(pair.weights[0], 1 / (2 + 1e-9));
  EXPECT_DOUBLE_EQ(pair.weights[1], 1 / (2 + 1e-9));
  EXPECT_DOUBLE_EQ(pair.w_limit, 60 * (60 + 120) / (2 + 1e-9));

  // Without any stats nothing is fitted and the figures keep their values.
  NamedArchetype bare{"bare", {}};
  D1State none = with_library({bare});
  // The writing saliency becomes 50 x 0.05 = 2.5, so r_current still moves although the fit is
  // skipped.
  update_d1_state(none, {50, 0, 0});
  EXPECT_TRUE(none.weights.empty());
  EXPECT_EQ(none.w_limit, 100);
  EXPECT_DOUBLE_EQ(none.r_current, 100 * 2.5 / 100);
}

TEST(D1Model, BuiltInLibrary) {
  const ArchetypeLibraries libraries = load_archetype_libraries({});
  struct Case {
    D1Inputs inputs;
    double saliency_writing, w_limit, r_current;
  };
  // The second case raises the writing saliency to 4, which shifts the weights and so the limit;
  // r_current is 4 percent of 6084.524.
  const std::vector<Case> cases = {
      {{0, 0, 0}, 0, 6157.535, 0},
      {{80, 0, 0}, 4, 6084.524, 243.380},
  };
  for (const auto& c : cases) {
    D1State state = new_d1_state();
    state.archetypes = libraries.willpower;
    update_d1_state(state, c.inputs);
    EXPECT_DOUBLE_EQ(state.saliency.writing, c.saliency_writing);
    EXPECT_NEAR(state.w_limit, c.w_limit, 0.001);
    EXPECT_EQ(state.w_current, state.w_limit);
    EXPECT_NEAR(state.r_current, c.r_current, 0.001);
  }
}

}  // namespace
}  // namespace vp::rhythm
