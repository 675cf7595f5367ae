/*
 * Checks timeline_stats against rows written straight into writing_o1_states. The expected figures
 * are worked out in C++ from the same rows: each row gets a local-time key, from fixed UTC+9
 * arithmetic or from the C library, and the rows under one key are reduced to one summary, so the
 * SQL is not measured against itself. The fixture's tests use two projects in one zone; the others
 * fill a new database for each zone, with the zone set before any local time is taken.
 */
#include <cmath>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "stats/activity_queries.hpp"
#include "stats/stats_test_data.hpp"

namespace vp::stats {
namespace {

using namespace testing;

// Binds a row's six values to the parameters 1 to 6 of an insert.
void bind_row(SQLite::Statement& insert, const O1StateRow& row) {
  // project_id is not bound: the table holds the project's row id, which each insert supplies
  // itself, by a SELECT or as the constant 1.
  insert.bind(1, row.timestamp);
  insert.bind(2, row.o1_state);
  insert.bind(3, row.active_minutes);
  insert.bind(4, row.flow_depth_index);
  insert.bind(5, row.thinking_index);
  insert.bind(6, row.stress_index);
}

struct StoredState {
  std::string project;
  O1StateRow row;
};

class TimelineStats : public ::testing::Test {
 protected:
  // Built before SetUp runs, so the chunks are already recorded when SetUp looks up their
  // projects. It also holds the time zone for the whole test.
  StatsDb data;
  std::vector<StoredState> stored;

  // One timeline row per typed minute, as the chunk save writes them.
  void SetUp() override {
    const char* states[] = {"Zone", "Idle", "Idle", "Routine", "Fatigue", "DeliberateThinking"};
    auto connection = data.pool().acquire();
    ASSERT_TRUE(connection) << connection.error();
    int n = 0;
    for (const auto& m : data.minutes) {
      ++n;
      // The first minute, n = 1, gets states[5], "DeliberateThinking", 1 active minute and the
      // indices 1.5, 2.0 and 10.0. "Idle" stands twice in the list so that states differ in
      // frequency and a group can have a clear leader.
      O1StateRow row{m.project, m.start,       states[(n * 5) % 6], n % 16,
                     n * 1.5,   (n % 7) * 2.0, (n % 3) * 10.0};
      // There is no column list, so the values must follow the table's column order, with the
      // project's row id first.
      SQLite::Statement insert(connection->db(),
                               "INSERT INTO writing_o1_states SELECT id, ?, ?, ?, ?, ?, ? FROM "
                               "projects WHERE uuid = ?");
      bind_row(insert, row);
      const auto key = rhythm::project_uuid_key(m.project);
      insert.bind(7, key.data(), static_cast<int>(key.size()));
      // If the project had no row, the SELECT would yield nothing and the insert would succeed
      // with 0 changes; the count catches that.
      ASSERT_EQ(insert.exec(), 1);
      stored.push_back({m.project, row});
    }
  }

  // Both ends belong to the range, as in the query. The result is in time order, which
  // expected_groups needs of each group's members.
  std::vector<O1StateRow> rows_of(const std::string& project, std::int64_t from, std::int64_t to) {
    std::vector<O1StateRow> out;
    for (const auto& s : stored) {
      if (s.project == project && s.row.timestamp >= from && s.row.timestamp <= to) {
        out.push_back(s.row);
      }
    }
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
    return out;
  }
};

// The rows as project 1's timeline, written straight into the table.
void store_rows(rhythm::testing::TestDb& db, const std::vector<O1StateRow>& rows) {
  auto connection = db.pool().acquire();
  ASSERT_TRUE(connection);
  // x'70' is the letter p, the project the tests ask for. It must be the first row of `projects`,
  // because the insert below writes project id 1.
  connection->db().exec("INSERT INTO projects (uuid, name, created_at) VALUES (x'70', 'P', 0)");
  SQLite::Statement insert(connection->db(),
                           "INSERT INTO writing_o1_states VALUES (1, ?, ?, ?, ?, ?, ?)");
  for (const auto& row : rows) {
    // SQLite refuses new bindings on a statement that has been stepped until it is reset.
    insert.reset();
    bind_row(insert, row);
    insert.exec();
  }
}

// The C library's local time of `ms` in `format`.
std::string local_key(std::int64_t ms, const char* format) {
  // Whole seconds are enough, since no format used here goes finer than the hour. The result
  // depends on the process's time zone, so the zone under test must still be set.
  const std::time_t seconds = ms / 1000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  // The longest key, such as "2025-01-03", takes 11 bytes with its end mark. A format that needs
  // more than 16 would leave the contents undefined.
  char key[16];
  std::strftime(key, sizeof key, format, &local);
  return key;
}

// Independently: each group's rows in time order, its most frequent state
// (the earliest on a tie), the rounded mean of its active minutes and the
// means of its indices; the oldest group first.
std::vector<O1StateRow> expected_groups(
    const std::string& project, const std::map<std::string, std::vector<O1StateRow>>& groups) {
  std::vector<O1StateRow> expected;
  for (const auto& [key, members] : groups) {
    std::map<std::string, int> counts;
    std::int64_t active = 0;
    double flow = 0, thinking = 0, stress = 0;
    for (const auto& m : members) {
      ++counts[m.o1_state];
      active += m.active_minutes;
      flow += m.flow_depth_index;
      thinking += m.thinking_index;
      stress += m.stress_index;
    }
    std::string state;
    int best = 0;
    for (const auto& m : members) {
      // The strict comparison lets the earlier state keep a tie: for Zone, Idle, Idle, Zone both
      // counts are 2, Zone is taken first and Idle does not replace it. This holds only while the
      // members are in time order.
      if (counts[m.o1_state] > best) {
        best = counts[m.o1_state];
        state = m.o1_state;
      }
    }
    const double size = static_cast<double>(members.size());
    expected.push_back({project, members.front().timestamp, state,
                        static_cast<std::int32_t>(std::llround(active / size)), flow / size,
                        thinking / size, stress / size});
  }
  // The map gives key order, which for hours of the day need not be the order of the earliest
  // timestamps.
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
  return expected;
}

TEST_F(TimelineStats, StoredRowsOfTheProjectInTheClosedRange) {
  // Both ends are minutes at which project A typed, so the checks on the first and last row below
  // show that neither end is left out.
  const std::int64_t from = local_ms(2024y / December / 31, 9, 1);
  const std::int64_t to = local_ms(2025y / January / 1, 9, 2);
  for (const auto& project : {kProjectA, kProjectB}) {
    // None of these names a grouping step: one is absent, "minute" is unknown and "Day" differs in
    // case. Each must give the stored rows.
    for (const std::optional<std::string>& step :
         {std::optional<std::string>{}, std::optional<std::string>{"minute"},
          std::optional<std::string>{"Day"}}) {
      auto got = timeline_stats(data.pool(), project, from, to, step);
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, rows_of(project, from, to)) << project;
    }
  }
  auto ends = timeline_stats(data.pool(), kProjectA, from, to, std::nullopt);
  ASSERT_TRUE(ends && !ends->empty());
  EXPECT_EQ(ends->front().timestamp, from);
  EXPECT_EQ(ends->back().timestamp, to);
  // A range that ends before it starts gives an empty list, not an error, even with a grouping
  // step.
  auto reversed = timeline_stats(data.pool(), kProjectA, to, from, "day");
  ASSERT_TRUE(reversed);
  EXPECT_TRUE(reversed->empty());
}

TEST_F(TimelineStats, GroupsAtEachStep) {
  struct Step {
    const char* step;
    std::string (*key)(std::int64_t);
  };
  // The hour key leaves out the date, so 09:00 on four days is one group; the other keys are
  // prefixes of the local date.
  const Step steps[] = {
      {"hour", [](std::int64_t ms) { return fmt::format("{:02}", local_hour(ms)); }},
      {"day", [](std::int64_t ms) { return local_day(ms); }},
      {"month", [](std::int64_t ms) { return local_day(ms).substr(0, 7); }},
      {"year", [](std::int64_t ms) { return local_day(ms).substr(0, 4); }}};
  const std::int64_t from = local_ms(2024y / December / 1);
  const std::int64_t to = local_ms(2025y / February / 1);
  for (const auto& project : {kProjectA, kProjectB}) {
    for (const auto& step : steps) {
      std::map<std::string, std::vector<O1StateRow>> groups;
      for (const auto& row : rows_of(project, from, to))
        groups[step.key(row.timestamp)].push_back(row);
      const auto expected = expected_groups(project, groups);
      auto got = timeline_stats(data.pool(), project, from, to, std::string(step.step));
      ASSERT_TRUE(got) << got.error();
      // Ends the test on a different size, since the loop below indexes both lists.
      ASSERT_EQ(got->size(), expected.size()) << project << " " << step.step;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*got)[i].timestamp, expected[i].timestamp) << step.step;
        EXPECT_EQ((*got)[i].o1_state, expected[i].o1_state) << step.step << " " << i;
        EXPECT_EQ((*got)[i].active_minutes, expected[i].active_minutes) << step.step;
        EXPECT_DOUBLE_EQ((*got)[i].flow_depth_index, expected[i].flow_depth_index);
        EXPECT_DOUBLE_EQ((*got)[i].thinking_index, expected[i].thinking_index);
        EXPECT_DOUBLE_EQ((*got)[i].stress_index, expected[i].stress_index);
        EXPECT_EQ((*got)[i].project_id, project);
      }
    }
  }
  // Project A's days cross a month and a year end.
  auto years = timeline_stats(data.pool(), kProjectA, from, to, std::string("year"));
  ASSERT_TRUE(years);
  EXPECT_EQ(years->size(), 2u);
  auto hours = timeline_stats(data.pool(), kProjectA, from, to, std::string("hour"));
  ASSERT_TRUE(hours);
  EXPECT_EQ(hours->size(), 3u);  // 00, 09 and 23 of every day together
}

// Local periods under clock changes: in Berlin days of 23 and 25 hours; in a
// zone that changes its clock at midnight, a day whose midnight is skipped
// and one whose midnight comes twice. Every row still falls into the group of
// its local date as the C library names it.
TEST(TimelineStatsClockChanges, GroupsFollowTheLocalCalendar) {
  // The second zone is four hours behind UTC and three in summer time, which starts at the end of
  // the first Saturday in September and ends at the end of the first Saturday in April.
  for (const char* tz : {"Europe/Berlin", "<-04>4<-03>,M9.1.6/24,M4.1.6/24"}) {
    vp::testing::ScopedTz zone{tz};
    // store_rows creates the project and counts on its id being 1, so each zone needs an empty
    // database.
    rhythm::testing::TestDb db;
    std::vector<O1StateRow> rows;
    {
      const char* states[] = {"Zone", "Idle", "Routine"};
      int n = 0;
      // The first span holds 30 March, when Berlin skips an hour, and the night of 5 April, when
      // the second zone sets its clock back at midnight. The second holds 7 September, whose
      // midnight that zone skips. local_ms subtracts nine hours whatever the zone, so the spans
      // start at 15:00 UTC of the day before.
      for (auto [first, count] : {std::pair{local_ms(2025y / March / 28), 12},
                                  std::pair{local_ms(2025y / September / 3), 8}}) {
        for (std::int64_t t = first; t < first + count * kDayMs; t += 20 * kMinuteMs, ++n) {
          O1StateRow row{"p", t, states[n % 3], n % 9, n % 40 * 1.0, n % 10 * 0.5, n % 7 * 2.0};
          rows.push_back(row);
        }
      }
    }
    // An assertion that fails inside store_rows only leaves that function; this wrapper ends the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(store_rows(db, rows));
    // The length cuts the local date to the step's key: "2025-04-06" becomes "2025-04" for a month
    // and "2025" for a year.
    for (auto [step, length] :
         {std::pair{"day", 10}, std::pair{"month", 7}, std::pair{"year", 4}}) {
      std::map<std::string, std::vector<O1StateRow>> groups;
      for (const auto& row : rows) {
        groups[local_key(row.timestamp, "%Y-%m-%d").substr(0, static_cast<std::size_t>(length))]
            .push_back(row);
      }
      auto got =
          timeline_stats(db.pool(), "p", 0, local_ms(2026y / January / 1), std::string(step));
      ASSERT_TRUE(got) << got.error();
      ASSERT_EQ(got->size(), groups.size()) << tz << " " << step;
      std::size_t i = 0;
      // Dates written year first sort as text in time order, so the i-th key belongs to the i-th
      // group of the reply. Keys of the hour step would not allow this.
      for (const auto& [key, members] : groups) {
        double flow = 0;
        for (const auto& m : members) flow += m.flow_depth_index;
        EXPECT_EQ((*got)[i].timestamp, members.front().timestamp) << tz << " " << key;
        EXPECT_DOUBLE_EQ((*got)[i].flow_depth_index, flow / static_cast<double>(members.size()))
            << tz << " " << key;
        ++i;
      }
    }
  }
}

// Ranges that start and end inside an hour, in zones whose midnights fall on
// whole UTC hours or inside them (half- and quarter-hour offsets, a
// half-hour clock change, a whole-hour clock change), over a month end:
// every step still gives each group of local time its own rows' figures.
TEST(TimelineStatsPartialHours, GroupsMatchTheRowsInEveryZone) {
  const sys_days january_30{2025y / January / 30};
  const sys_days march_28{2025y / March / 28};  // Berlin changes its clocks on the 30th
  // The sign in such a zone text is reversed: "-5:30" means ahead of UTC, so local midnight falls
  // at 18:30 UTC, and for "-5:45" at 18:15, inside a UTC hour.
  for (auto [tz, first_day] :
       {std::pair{"JST-9", january_30}, std::pair{"<+0530>-5:30", january_30},
        std::pair{"<+0545>-5:45", january_30}, std::pair{"Australia/Lord_Howe", january_30},
        std::pair{"Europe/Berlin", march_28}}) {
    const std::int64_t start = unix_millis(SysTime{first_day});
    const std::int64_t end = start + 4 * kDayMs;
    // The range runs from 00:13:17 UTC on the first day to 23:30:59.999 on the fourth. Rows at
    // 00:00 and 00:07 and after 23:31 are stored but lie outside it, so counting the whole first
    // or last hour would give wrong figures.
    const std::int64_t from = start + 13 * kMinuteMs + 17'000;
    const std::int64_t to = end - 29 * kMinuteMs - 1;
    vp::testing::ScopedTz zone{tz};
    rhythm::testing::TestDb db;
    std::vector<O1StateRow> rows;
    std::vector<O1StateRow> stored;
    {
      const char* states[] = {"Zone", "Idle", "Idle", "Routine", "Fatigue"};
      int n = 0;
      // Seven minutes do not divide an hour, so the rows fall on changing minutes and on both
      // sides of a midnight inside an hour.
      for (std::int64_t t = start; t < end; t += 7 * kMinuteMs, ++n) {
        // The indices are multiples of 0.25, 0.5 and 2, which a double holds exactly, so the sums
        // do not depend on the order in which rows or partial sums are added.
        const O1StateRow row{"p", t, states[n % 5], n % 11, n * 0.25, n % 9 * 0.5, n % 4 * 2.0};
        stored.push_back(row);
        if (t >= from && t <= to) rows.push_back(row);
      }
    }
    // Stores the rows outside the range too; the expected groups are built only from those inside
    // it.
    ASSERT_NO_FATAL_FAILURE(store_rows(db, stored));
    for (auto [step, format] : {std::pair{"hour", "%H"}, std::pair{"day", "%Y-%m-%d"},
                                std::pair{"month", "%Y-%m"}, std::pair{"year", "%Y"}}) {
      std::map<std::string, std::vector<O1StateRow>> groups;
      for (const auto& row : rows) {
        groups[local_key(row.timestamp, format)].push_back(row);
      }
      const auto expected = expected_groups("p", groups);
      auto got = timeline_stats(db.pool(), "p", from, to, std::string(step));
      ASSERT_TRUE(got) << got.error();
      ASSERT_EQ(got->size(), expected.size()) << tz << " " << step;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& g = (*got)[i];
        const auto& e = expected[i];
        EXPECT_EQ(g.timestamp, e.timestamp) << tz << " " << step << " " << i;
        EXPECT_EQ(g.o1_state, e.o1_state) << tz << " " << step << " " << i;
        EXPECT_EQ(g.active_minutes, e.active_minutes) << tz << " " << step << " " << i;
        EXPECT_DOUBLE_EQ(g.flow_depth_index, e.flow_depth_index) << tz << " " << step << " " << i;
        EXPECT_DOUBLE_EQ(g.thinking_index, e.thinking_index) << tz << " " << step << " " << i;
        EXPECT_DOUBLE_EQ(g.stress_index, e.stress_index) << tz << " " << step << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace vp::stats
