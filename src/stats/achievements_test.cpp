/*
 * Checks the streaks against a real statistics database, with the rows written directly by
 * store_days. Each StreakCase gives the active days, the local date taken as today and the two
 * expected lengths; one parameterised test recalculates, then reads the stored row back and
 * compares the two answers. A separate test covers a project that does not exist.
 */
#include "stats/achievements.hpp"

#include <string>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "stats/stats_db.hpp"
#include "stats/stats_test_data.hpp"

namespace vp::stats {
namespace {

using namespace testing;

struct StreakCase {
  const char* name;
  std::vector<year_month_day> active;  // days with writing, any order
  year_month_day today;
  std::int32_t current;
  std::int32_t longest;
};

// The days as daily rows of a fresh project, as the chunk recording leaves
// them; one idle row (no time, no keys) that never counts.
void store_days(rhythm::StatsPool& pool, const std::string& project,
                const std::vector<year_month_day>& days, year_month_day idle_day) {
  auto connection = pool.acquire();
  ASSERT_TRUE(connection) << connection.error();
  auto& db = connection->db();
  const auto id = find_or_create_project(db, rhythm::project_uuid_key(project), 0);
  SQLite::Statement insert(db,
                           "INSERT INTO daily_activity_stats (project_id, date, total_writing_ms, "
                           "key_count) VALUES (?, ?, ?, ?)");
  auto add = [&](year_month_day day, int ms, int keys) {
    // A statement that has run must be reset before it can be bound again.
    insert.reset();
    insert.bind(1, id);
    insert.bind(2, local_day(local_ms(day)));
    insert.bind(3, ms);
    insert.bind(4, keys);
    insert.exec();
  };
  int n = 0;
  for (auto day : days) {
    // Either figure alone makes a day active.
    ++n % 2 ? add(day, 60'000, 0) : add(day, 0, 12);
  }
  // Callers choose an idle day far from the active ones, so counting it by mistake would show:
  // NoActiveDay would then have a longest streak of 1 instead of 0.
  add(idle_day, 0, 0);
}

// Counts back from `last`, newest day first: run_of(2025-03-06, 3) gives March 6, 5 and 4. Going
// through sys_days carries the count over month and year ends.
std::vector<year_month_day> run_of(year_month_day last, int length) {
  std::vector<year_month_day> out;
  for (int i = 0; i < length; ++i) out.emplace_back(sys_days{last} - days{i});
  return out;
}

class RecalculateAchievements : public ::testing::TestWithParam<StreakCase> {
 protected:
  // Declared before `db`, so it is constructed first and destroyed last.
  vp::testing::ScopedTz tz{kTz};
  rhythm::testing::TestDb db;
};

TEST_P(RecalculateAchievements, StoresAndAnswersBothStreaks) {
  const auto& c = GetParam();
  store_days(db.pool(), "p", c.active, 2020y / June / 1);
  // Noon of the local day, well away from the midnights where today would change.
  const std::int64_t now = local_ms(c.today, 12);
  auto got = recalculate_achievements(db.pool(), "p", now);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, (AchievementsSummary{c.current, c.longest, now}));
  auto stored = achievements_summary(db.pool(), "p");
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, *got);
}

std::vector<year_month_day> join(std::vector<year_month_day> a,
                                 const std::vector<year_month_day>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// In MissingDay, March 7 and 6 form the current run of 2, March 5 is absent, and the six days from
// March 4 back to February 27 form the longest. In FutureDayAfterClockSetBack the newest day is
// March 9 while today is March 7; the newest day is neither today nor yesterday, so the current
// streak is 0 although today itself was active.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecalculateAchievements,
    ::testing::Values(
        StreakCase{"NoActiveDay", {}, 2025y / March / 7, 0, 0},
        StreakCase{"TodayOnly", {2025y / March / 7}, 2025y / March / 7, 1, 1},
        StreakCase{"EndsYesterday", run_of(2025y / March / 6, 3), 2025y / March / 7, 3, 3},
        StreakCase{"NewestTwoDaysAgo", run_of(2025y / March / 5, 4), 2025y / March / 7, 0, 4},
        StreakCase{"AcrossYearEnd", run_of(2025y / January / 2, 5), 2025y / January / 2, 5, 5},
        StreakCase{"AcrossLeapFebruary", run_of(2024y / March / 1, 3), 2024y / March / 1, 3, 3},
        StreakCase{"MissingDay", join(run_of(2025y / March / 7, 2), run_of(2025y / March / 4, 6)),
                   2025y / March / 7, 2, 6},
        StreakCase{"FutureDayAfterClockSetBack", run_of(2025y / March / 9, 4), 2025y / March / 7, 0,
                   4},
        StreakCase{"BeyondTheRefreshWindow", run_of(2025y / March / 7, 150), 2025y / March / 7, 150,
                   150},
        StreakCase{"OlderLongerRun", join({2025y / March / 7}, run_of(2024y / December / 31, 120)),
                   2025y / March / 7, 1, 120}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Achievements, UnknownProject) {
  rhythm::testing::TestDb db;
  auto summary = achievements_summary(db.pool(), "nobody");
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(*summary, AchievementsSummary{});
  auto recalculated = recalculate_achievements(db.pool(), "nobody", 1'000);
  ASSERT_FALSE(recalculated);
  EXPECT_EQ(recalculated.error(), "Project not found");
  // The failed recalculation must not have created the project on the way.
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM projects"), 0);
}

}  // namespace
}  // namespace vp::stats
