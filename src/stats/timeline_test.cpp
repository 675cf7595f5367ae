/*
 * Pins the grouping behind a timeline reply: which step names yield a time format, how per-state
 * parts of a group merge into one row, and how a row reads as JSON. The merge cases feed hand-made
 * sums, so the expected means can be checked by hand.
 */
#include "stats/timeline.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_writer.hpp"

namespace vp::stats {
namespace {

// Names match exactly, with no trimming, case folding or prefixes. Other text gives no format, so
// the caller's text does not come back as one.
TEST(TimelineGroupFormat, OnlyTheFourStepsGroup) {
  struct Case {
    std::optional<std::string> step;
    std::optional<std::string_view> format;
  };
  const Case cases[] = {{"hour", "%H"},
                        {"day", "%Y-%m-%d"},
                        {"month", "%Y-%m"},
                        {"year", "%Y"},
                        {"Hour", std::nullopt},
                        {" day", std::nullopt},
                        {"days", std::nullopt},
                        {"yea", std::nullopt},
                        {"", std::nullopt},
                        {"minute", std::nullopt},
                        {std::nullopt, std::nullopt},
                        {"%Y'); DROP TABLE writing_o1_states; --", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(timeline_group_format(c.step), c.format) << c.step.value_or("<none>");
  }
}

TEST(MergeTimelineGroups, ReportsTheStateAndMeansOfEachGroup) {
  const std::vector<TimelineStatePart> parts = {
      // Hour "10": three Idle rows (active 0, 1, 2) and one Zone row.
      {"10", "Idle", 3, 36'000'000, 3, 0.0, 0.0, 0.0},
      {"10", "Zone", 1, 36'060'000, 12, 80.0, 20.0, 4.0},
      // Hour "09", later in time than "10" here (a range of two days): tie of
      // two states with two rows each; the one that came first leads.
      {"09", "Routine", 2, 120'000'000, 20, 30.0, 10.0, 40.0},
      {"09", "Fatigue", 2, 119'000'000, 30, 10.0, 30.0, 70.0},
  };
  const auto rows = merge_timeline_groups(parts, "p-1");
  ASSERT_EQ(rows.size(), 2u);
  // Sums are divided by the group's row count: 3 + 1 = 4 rows, active (3 + 12) / 4 = 3.75, rounded
  // to 4, and flow 80 / 4 = 20.
  EXPECT_EQ(rows[0], (O1StateRow{"p-1", 36'000'000, "Idle", 4, 20.0, 5.0, 1.0}));
  // Active is 50 / 4 = 12.5, rounded up to 13. Fatigue wins the tie because 119'000'000 is earlier
  // than 120'000'000, although its part is listed second.
  EXPECT_EQ(rows[1], (O1StateRow{"p-1", 119'000'000, "Fatigue", 13, 10.0, 10.0, 27.5}));
}

TEST(MergeTimelineGroups, GroupOfIdleRowsSaysIdle) {
  const std::vector<TimelineStatePart> parts = {{"2025-03-07", "Idle", 5, 1000, 5, 0.0, 0.0, 0.0}};
  const auto rows = merge_timeline_groups(parts, "p");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].o1_state, "Idle");
  EXPECT_EQ(rows[0].active_minutes, 1);
  EXPECT_TRUE(merge_timeline_groups({}, "p").empty());
}

TEST(O1StateRowJson, KeysInReplyOrder) {
  const O1StateRow row{"p", 60'000, "Zone", 3, 1.0, 2.5, 0.0};
  // The text is compared whole, so key order and the ".0" of whole-valued indexes both count.
  EXPECT_EQ(json::to_compact(json::to_json(row)),
            R"({"project_id":"p","timestamp":60000,"o1_state":"Zone","active_minutes":3,)"
            R"("flow_depth_index":1.0,"thinking_index":2.5,"stress_index":0.0})");
}

}  // namespace
}  // namespace vp::stats
