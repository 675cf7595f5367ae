/*
 * Checks the status helpers with tables of inputs and expected results, without a manager or a
 * database. The JSON test builds a record through status_of, adds the two key counts as a caller
 * would and compares the whole text, so key order and number format count too.
 */
#include "rhythm/rhythm_status.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_writer.hpp"

namespace vp::rhythm {
namespace {

TEST(RhythmStatus, CombinedSaliency) {
  const std::vector<std::tuple<double, double, double>> cases = {
      {0, 0, 50}, {100, 0, 100}, {0, 100, 0}, {80, 100, 0}, {40, 20, 40 + 30 - 16}, {0, 99.5, 0}};
  for (const auto& [w, u, s] : cases) EXPECT_DOUBLE_EQ(combined_saliency(w, u), s) << w << " " << u;
}

TEST(RhythmStatus, IntegerConversion) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<double, std::int32_t>> cases = {
      {6157.9, 6157}, {-2.7, -2}, {nan, 0}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}};
  for (const auto& [in, out] : cases) EXPECT_EQ(to_i32(in), out) << in;
}

TEST(RhythmStatus, JsonForm) {
  L1Engine engine;
  engine.history.assign(37, 300);
  // Just past 32 bits, so the expected event_count of 5 shows the wrap.
  engine.event_count = (std::uint64_t{1} << 32) + 5;
  D1State d1;
  d1.w_limit = 6157.9;
  RhythmStatus status = status_of(engine, d1);
  status.session_key_count = 3;
  status.daily_key_count = 200;
  EXPECT_EQ(json::to_compact(serialize_rhythm_status(status)),
            R"({"writing_score":0.0,"unfocused_score":0.0,"saliency":50.0,"l1_status":"Searching",)"
            R"("d1_status":"Normal","r_current":100,"w_current":100,"w_limit":6157,)"
            R"("calib_progress":37,"is_calibrated":false,"event_count":5,)"
            R"("session_key_count":3,"daily_key_count":200})");
}

TEST(RhythmStatus, TickerTolerances) {
  RhythmStatus last;
  last.writing_score = 10;
  struct Case {
    void (*change)(RhythmStatus&);
    bool unchanged;
  };
  const std::vector<Case> cases = {
      {[](RhythmStatus& s) { s.writing_score += 0.49; }, true},
      {[](RhythmStatus& s) { s.writing_score += 0.5; }, false},
      {[](RhythmStatus& s) { s.event_count += 9; }, true},
      {[](RhythmStatus& s) { s.saliency = std::nan(""); }, false},
      {[](RhythmStatus& s) { s.d1_status = "Flow"; }, false},
      {[](RhythmStatus& s) { s.daily_key_count += 1; }, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Starts from a fresh copy for each case, so one change never carries over into the next.
    RhythmStatus now = last;
    cases[i].change(now);
    EXPECT_EQ(status_unchanged(last, now), cases[i].unchanged) << i;
  }
}

}  // namespace
}  // namespace vp::rhythm
