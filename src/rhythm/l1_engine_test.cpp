/*
 * Drives the engine with made-up key times, so no clock is involved and the scores can be checked
 * exactly. Some tests feed it events from the start, while others set its public fields directly
 * to reach a given state without calibrating. No engine here has a smoothing stage, so the score
 * changes are the bare rule steps; ScoreSmoother is tested by calling it directly.
 */
#include "rhythm/l1_engine.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vp::rhythm {
namespace {

// The engine with the filter alone: the scores stay raw.
L1Engine filtered_engine() {
  L1Engine engine(kDefaultWindowSize);
  engine.add_stage(std::make_unique<MinIntervalFilter>(50));
  return engine;
}

// First event and 100 accepted events `gap` ms apart.
void calibrate(L1Engine& engine, std::uint64_t start, std::uint64_t gap) {
  // The loop sends 101 events because the first one yields no interval; the hundredth interval
  // completes the calibration.
  for (std::uint64_t i = 0; i <= 100; ++i) engine.process_key_interval(start + i * gap);
}

TEST(L1Engine, FirstEventOnlySetsTheTimes) {
  L1Engine engine = filtered_engine();
  engine.process_key_interval(1000);
  EXPECT_EQ(engine.event_count, 1u);
  EXPECT_EQ(engine.last_key_time, 1000u);
  EXPECT_EQ(engine.last_tick_time, 1000u);
  EXPECT_TRUE(engine.history.empty());
  EXPECT_EQ(engine.l1_status(), "Searching");
}

TEST(L1Engine, MinimumIntervalFilter) {
  struct Case {
    std::vector<std::uint64_t> times;
    std::vector<std::uint64_t> history;
    std::uint64_t last_key;
  };
  // A gap of exactly 50 passes and 49 does not. In the fourth case the stored 51 is 1100 - 1049,
  // counted from the dropped event and not from 1000.
  const std::vector<Case> cases = {
      {{1000, 1050}, {50}, 1050},
      {{1000, 1049}, {}, 1049},
      // Measured against the dropped event, the third is dropped as well.
      {{1000, 1049, 1079}, {}, 1079},
      {{1000, 1049, 1100}, {51}, 1100},
      // An event earlier than the last one is dropped and becomes the last.
      {{1000, 900, 1000}, {100}, 1000},
  };
  for (const auto& c : cases) {
    L1Engine engine = filtered_engine();
    for (auto t : c.times) engine.process_key_interval(t);
    EXPECT_EQ(std::vector<std::uint64_t>(engine.history.begin(), engine.history.end()), c.history)
        << ::testing::PrintToString(c.times);
    EXPECT_EQ(engine.last_key_time, c.last_key);
    // Dropped events are included in the count.
    EXPECT_EQ(engine.event_count, c.times.size());
  }
}

TEST(L1Engine, CalibrationAfterAHundredIntervals) {
  L1Engine engine = filtered_engine();
  // One hundred events make 99 intervals, one short of calibration. The i % 3 term varies them
  // between 198 and 201 ms.
  for (std::uint64_t i = 0; i < 100; ++i) engine.process_key_interval(10'000 + i * 200 + i % 3);
  EXPECT_FALSE(engine.calibrated);
  EXPECT_EQ(engine.calibration_progress(), 99);
  EXPECT_EQ(engine.l1_status(), "Searching");
  // The last interval is 201 ms. The intervals then add up to 20001 ms, which gives the mean of
  // 200.01 checked below.
  engine.process_key_interval(10'000 + 100 * 200 + 1);
  ASSERT_TRUE(engine.calibrated);
  EXPECT_EQ(engine.event_count, 0u);
  EXPECT_EQ(engine.window.size(), 15u);
  EXPECT_TRUE(std::equal(engine.window.begin(), engine.window.end(), engine.history.end() - 15));
  EXPECT_NEAR(engine.baseline_mean, 200.01, 0.01);
  EXPECT_EQ(engine.writing_score, 0.0);
  EXPECT_EQ(engine.unfocused_score, 0.0);
  EXPECT_EQ(engine.l1_status(), "Thinking");
  EXPECT_EQ(engine.calibration_progress(), 100);
}

TEST(L1Engine, StatusFromScores) {
  struct Case {
    double writing, unfocused;
    std::string status;
  };
  // Both thresholds include 60, a tie goes to "Writing", and an unfocused score of 99 means "Idle"
  // even against a writing score of 100.
  const std::vector<Case> cases = {
      {70, 70, "Writing"},  {70, 71, "Unfocused"}, {0, 99, "Idle"},      {100, 99, "Idle"},
      {59, 59, "Thinking"}, {60, 0, "Writing"},    {0, 60, "Unfocused"}, {0, 0, "Thinking"},
  };
  L1Engine engine;
  // A high writing score has no effect on the status before calibration.
  engine.writing_score = 90;
  EXPECT_EQ(engine.l1_status(), "Searching");
  engine.calibrated = true;
  for (const auto& c : cases) {
    engine.writing_score = c.writing;
    engine.unfocused_score = c.unfocused;
    EXPECT_EQ(engine.l1_status(), c.status) << c.writing << " " << c.unfocused;
  }
}

TEST(L1Engine, CalibrationProgressTruncatesTheDoubleRatio) {
  // The ratios for 29, 57 and 58 come out just below the whole number in floating point, so
  // truncation loses one.
  const std::vector<std::pair<std::size_t, std::int32_t>> cases = {{0, 0},   {37, 37}, {29, 28},
                                                                   {57, 56}, {58, 57}, {99, 99}};
  for (const auto& [intervals, progress] : cases) {
    L1Engine engine;
    engine.history.assign(intervals, 200);
    EXPECT_EQ(engine.calibration_progress(), progress) << intervals;
  }
}

TEST(L1Engine, IdleTimeStep) {
  L1Engine engine;
  engine.advance_engine_time(1000, false);  // the first step only notes the time
  EXPECT_EQ(engine.unfocused_score, 0.0);
  engine.writing_score = 50;
  // Ten seconds at 15 per second would add 150, and the writing score loses 10 x 3.
  engine.advance_engine_time(11'000, false);
  EXPECT_EQ(engine.unfocused_score, 100.0);  // 150 capped
  EXPECT_EQ(engine.writing_score, 20.0);     // 3 per second
  engine.advance_engine_time(5'000, false);  // earlier: nothing but the time
  EXPECT_EQ(engine.unfocused_score, 100.0);
  EXPECT_EQ(engine.writing_score, 20.0);
  EXPECT_EQ(engine.last_tick_time, 5'000u);
  // The key takes 2 x 3 = 6 from 100 although a full second has passed, and it leaves the writing
  // score alone.
  engine.advance_engine_time(6'000, true);  // a key takes twice the decay
  EXPECT_EQ(engine.unfocused_score, 94.0);
  EXPECT_EQ(engine.writing_score, 20.0);
}

TEST(L1Engine, ScoreRulesAboveTheUnfocusedLimit) {
  // Raw scores, decay 3, threshold 60, a window whose mean is far above the limit.
  struct Case {
    double writing_before, writing_after, unfocused_after;
  };
  // The writing score first decays by 3. From 62 it falls to 59, below the threshold, so the
  // unfocused score rises from 44 to 59; from 63 it stops at 60, and the unfocused score stays at
  // 44. Both then lose another 10 points of writing.
  const std::vector<Case> cases = {{62, 49, 44 + 15}, {63, 50, 44}};
  for (const auto& c : cases) {
    L1Engine engine;
    engine.calibrated = true;
    engine.baseline_mean = 100;
    engine.event_count = 1;
    // Four intervals plus the one from the key below make five, the fewest that are scored. Their
    // mean of 1000 is far above 1.5 x 100.
    engine.window.assign(4, 1000);
    engine.last_key_time = 10'000;
    engine.last_tick_time = 10'000;
    engine.writing_score = c.writing_before;
    engine.unfocused_score = 50;  // the key's time step takes 6
    engine.process_key_interval(11'000);
    EXPECT_EQ(engine.writing_score, c.writing_after) << c.writing_before;
    EXPECT_EQ(engine.unfocused_score, c.unfocused_after) << c.writing_before;
  }
}

TEST(L1Engine, SteadyFastTypingRaisesTheWritingScore) {
  L1Engine engine = filtered_engine();
  calibrate(engine, 0, 300);
  // Faster than 0.9 x the baseline with almost no spread.
  const std::uint64_t start = *engine.last_key_time;
  // Calibration leaves fifteen 300 ms intervals in the window, so its mean drops below 0.9 x 300 =
  // 270 at the fifth fast key, when it is about 266.7. Seven rises of 15 then reach the cap, well
  // within the twenty keys. Twenty events are also too few to trigger a baseline update, so the
  // limit stays at 270.
  for (std::uint64_t i = 1; i <= 20; ++i) engine.process_key_interval(start + i * 200);
  EXPECT_EQ(engine.writing_score, 100.0);
  EXPECT_EQ(engine.unfocused_score, 0.0);
  EXPECT_EQ(engine.l1_status(), "Writing");
}

TEST(ScoreSmoother, GainGrowsWithTheChange) {
  L1Engine engine;
  ScoreSmoother smoother(0.15);
  // The first call has nothing to compare with, so it returns its input and stores it as the
  // reference.
  EXPECT_EQ(smoother.refine_scores(engine, {{"writing", 0}, {"unfocused", 0}}),
            (ScoreMap{{"writing", 0}, {"unfocused", 0}}));
  // Names are damped independently: the jump of 100 has a gain of 1 and arrives whole, while the
  // change of 15 is cut to about a quarter.
  const ScoreMap once = smoother.refine_scores(engine, {{"writing", 15}, {"unfocused", 100}});
  EXPECT_DOUBLE_EQ(once.at("writing"), 15 * (0.15 + 0.85 * 0.15));  // about 4.16
  EXPECT_DOUBLE_EQ(once.at("unfocused"), 100.0);
  // A name it has not seen passes unchanged.
  const ScoreMap other = smoother.refine_scores(engine, {{"thinking", 30}});
  EXPECT_DOUBLE_EQ(other.at("thinking"), 30.0);
}

}  // namespace
}  // namespace vp::rhythm
