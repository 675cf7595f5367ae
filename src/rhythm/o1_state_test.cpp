/*
 * Checks the labels and indices of the classifier against synthetic windows, then the exact edges
 * of its two unfocused thresholds. A helper builds the windows from a wanted pair of averages, so
 * each expected value can be worked out by hand from the formulas.
 */
#include "rhythm/o1_state.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vp::rhythm {
namespace {

// `active` minutes with keys whose scores average w and u, plus `quiet` without.
std::vector<ActiveChunk> window(int active, double w, double u, int quiet = 0) {
  std::vector<ActiveChunk> out;
  for (int i = 0; i < active + quiet; ++i) {
    ActiveChunk c = new_active_chunk(i * kChunkMs);
    if (i < active) {
      c.key_count = 10;
      // Ten scores per minute, each equal to the average, so sum / count gives back w.
      c.writing_sum = w * 10;
      c.writing_count = 10;
      c.unfocused_sum = u * 10;
      c.unfocused_count = 10;
    }
    out.push_back(c);
  }
  return out;
}

TEST(O1State, Classification) {
  struct Case {
    std::vector<ActiveChunk> chunks;
    std::string state;
    std::int32_t active;
    double flow, thinking, stress;
  };
  // Wide enough for the classifier's 1e-9 divisor term and for the rounded 46.666667 below.
  const double slack = 1e-6;
  // The DeliberateThinking row has a = 10 / 15, so flow is 0.85 * 30 * a = 17 and thinking is a *
  // (100 - 30) = 46.67. In the last row flow is 67.5, but u = 25 is above the limit of 20 for Zone
  // and below the 30 for Fatigue.
  const std::vector<Case> cases = {
      {{}, "Idle", 0, 0, 0, 0},
      {window(1, 90, 0), "Idle", 1, 0, 0, 0},
      {window(2, 90, 0, 5), "Idle", 2, 0, 0, 0},
      {window(3, 80, 10), "Routine", 3, 14.4, 4, 10},
      {window(15, 60, 5), "Zone", 15, 57, 40, 5},
      {window(10, 30, 15, 5), "DeliberateThinking", 10, 17, 46.666667, 15},
      {window(4, 90, 31), "Fatigue", 4, 0.69 * 90 * 4 / 15, 4.0 / 15 * 10, 31},
      {window(15, 90, 25), "Routine", 15, 67.5, 10, 25},
  };
  for (const auto& c : cases) {
    const O1Result r = classify_o1_state(c.chunks);
    SCOPED_TRACE(c.state + " " + std::to_string(c.chunks.size()));
    EXPECT_EQ(r.o1_state, c.state);
    EXPECT_EQ(r.active_minutes, c.active);
    EXPECT_NEAR(r.flow_depth_index, c.flow, slack);
    EXPECT_NEAR(r.thinking_index, c.thinking, slack);
    EXPECT_NEAR(r.stress_index, c.stress, slack);
  }
}

TEST(O1State, UnfocusedAverageOfExactlyThirtyIsNotFatigue) {
  // The 1e-9 in the divisor puts an average of exactly 30 just below it.
  EXPECT_EQ(classify_o1_state(window(5, 50, 30)).o1_state, "Routine");
  EXPECT_EQ(classify_o1_state(window(5, 50, 30.001)).o1_state, "Fatigue");
  // And an average of exactly 20 still allows the zone.
  EXPECT_EQ(classify_o1_state(window(15, 90, 20)).o1_state, "Zone");
}

}  // namespace
}  // namespace vp::rhythm
