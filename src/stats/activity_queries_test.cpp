/*
 * Compares each query with figures worked out in the test from data.minutes, the typed minutes
 * behind the StatsDb fixture. The `of` helper picks one project's minutes in a window, and the
 * tests sum them by local day, hour or minute in ordered maps, which also gives the expected row
 * order. Running the same checks for two projects shows that neither sees the other's rows.
 * Further tests fix the window edges, unknown projects, letter case in ids, session uptime and a
 * count too large to decode.
 */
#include "stats/activity_queries.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "stats/sessions.hpp"
#include "stats/stats_test_data.hpp"

namespace vp::stats {
namespace {

using namespace testing;

class ActivityQueries : public ::testing::Test {
 protected:
  StatsDb data;

  // Half-open like the hourly and minute windows: a minute starting exactly at `to` is left out.
  std::vector<TypedMinute> of(const std::string& project, std::int64_t from, std::int64_t to) {
    std::vector<TypedMinute> out;
    for (const auto& m : data.minutes) {
      if (m.project == project && m.start >= from && m.start < to) out.push_back(m);
    }
    return out;
  }
};

TEST_F(ActivityQueries, DailyRowsAreEachProjectsOwnDays) {
  const std::int64_t from = local_ms(2024y / December / 1);
  const std::int64_t to = local_ms(2025y / January / 31);
  for (const auto& project : {kProjectA, kProjectB}) {
    std::map<std::string, DailyStatsRow> expected;
    // `to` is the midnight that begins January 31, and the query includes that whole day, so the
    // expected minutes run one day further.
    for (const auto& m : of(project, from, to + kDayMs)) {
      auto& row = expected[local_day(m.start)];
      row.date = local_day(m.start);
      row.key_count += m.keys;
      row.work_minutes += 1;
      row.flow_seconds += m.flow_ms / 1000.0;
      row.stress_seconds += m.stress_ms / 1000.0;
      row.thinking_seconds += m.thinking_ms / 1000.0;
      row.normal_seconds += m.normal_ms / 1000.0;
    }
    auto got = daily_stats(data.pool(), project, from, to);
    ASSERT_TRUE(got) << got.error();
    // Must stop the test on a mismatch, because the loop below indexes `got` by the expected rows.
    ASSERT_EQ(got->size(), expected.size()) << project;
    std::size_t i = 0;
    for (const auto& [day, row] : expected) {
      EXPECT_EQ((*got)[i].date, row.date);
      EXPECT_EQ((*got)[i].key_count, row.key_count) << day;
      EXPECT_EQ((*got)[i].work_minutes, row.work_minutes) << day;
      // The expected seconds are added up minute by minute as fractions, so the last bits may
      // differ from the query's; the whole-number fields are compared exactly.
      EXPECT_DOUBLE_EQ((*got)[i].flow_seconds, row.flow_seconds) << day;
      EXPECT_DOUBLE_EQ((*got)[i].stress_seconds, row.stress_seconds) << day;
      EXPECT_DOUBLE_EQ((*got)[i].thinking_seconds, row.thinking_seconds) << day;
      EXPECT_DOUBLE_EQ((*got)[i].normal_seconds, row.normal_seconds) << day;
      ++i;
    }
  }
}

TEST_F(ActivityQueries, DailyRangeIncludesBothEndDaysWhole) {
  // toMs at the local midnight that begins 2025-01-01 includes all of that day.
  auto got = daily_stats(data.pool(), kProjectA, local_ms(2024y / December / 31, 23, 59),
                         local_ms(2025y / January / 1));
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].date, "2024-12-31");
  EXPECT_EQ((*got)[1].date, "2025-01-01");
  // All 15 minutes of January 1 count, though the range ends at its very first moment.
  EXPECT_EQ((*got)[1].work_minutes, 15);
  // A range that ends before it starts is a valid question with an empty answer.
  auto reversed = daily_stats(data.pool(), kProjectA, local_ms(2025y / January / 3),
                              local_ms(2024y / December / 30));
  ASSERT_TRUE(reversed);
  EXPECT_TRUE(reversed->empty());
}

TEST_F(ActivityQueries, HourlyAndMinuteRowsOfEachProject) {
  const std::int64_t day = local_ms(2024y / December / 31);
  for (const auto& project : {kProjectA, kProjectB}) {
    struct Sums {
      std::int32_t keys = 0, chunks = 0;
      double flow = 0, stress = 0, thinking = 0, normal = 0;  // ms
    };
    // Kept in milliseconds and divided once at the end, which lets the rows be compared with exact
    // equality below.
    std::map<int, Sums> hours;
    for (const auto& m : of(project, day, day + kDayMs)) {
      auto& sums = hours[local_hour(m.start)];
      sums.keys += m.keys;
      sums.chunks += 1;
      sums.flow += m.flow_ms;
      sums.stress += m.stress_ms;
      sums.thinking += m.thinking_ms;
      sums.normal += m.normal_ms;
    }
    std::vector<HourlyStatsRow> expected;
    for (const auto& [hour, t] : hours) {
      expected.push_back({hour, t.keys, t.chunks, t.flow / 1000.0, t.stress / 1000.0,
                          t.thinking / 1000.0, t.normal / 1000.0});
    }
    auto got = hourly_stats(data.pool(), project, day);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, expected) << project;

    const std::int64_t hour = day + 9 * kHourMs;
    std::vector<MinuteStatsRow> minutes;
    // No summing here: each typed minute is expected as its own row, in the order of the data.
    for (const auto& m : of(project, hour, hour + kHourMs)) {
      minutes.push_back({local_minute(m.start), m.keys, m.flow_ms / 1000.0, m.stress_ms / 1000.0,
                         m.thinking_ms / 1000.0, m.normal_ms / 1000.0});
    }
    // Makes sure that the hour has data, since two empty lists would also compare equal.
    ASSERT_FALSE(minutes.empty());
    auto got_minutes = minute_stats(data.pool(), project, hour);
    ASSERT_TRUE(got_minutes) << got_minutes.error();
    EXPECT_EQ(*got_minutes, minutes) << project;
  }
}

TEST_F(ActivityQueries, WindowsAreHalfOpen) {
  // Project A types at 00:00 of 2025-01-01: counted for that day's window,
  // not for the window that ends there.
  const std::int64_t day = local_ms(2025y / January / 1);
  auto before = hourly_stats(data.pool(), kProjectA, day - kDayMs);
  ASSERT_TRUE(before);
  ASSERT_FALSE(before->empty());
  // The minute typed at 00:00 of January 1 sits exactly on the end of this window. Had it been
  // included, hour 0 would be listed too.
  EXPECT_EQ(before->back().hour, 23);
  auto same = hourly_stats(data.pool(), kProjectA, day);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->front().hour, 0);
  EXPECT_EQ(same->front().work_minutes, 5);
  // A window starting mid-day still lists hours by number: 14:00 of one day
  // to 14:00 of the next gives hour 0 (the next day's) first.
  auto shifted = hourly_stats(data.pool(), kProjectA, local_ms(2024y / December / 31, 14));
  ASSERT_TRUE(shifted);
  ASSERT_EQ(shifted->size(), 3u);
  // Rows are ordered by hour number, not by time: hours 0 and 9 belong to January 1, while hour
  // 23, listed last, is from the evening before.
  EXPECT_EQ((*shifted)[0].hour, 0);
  EXPECT_EQ((*shifted)[1].hour, 9);
  EXPECT_EQ((*shifted)[2].hour, 23);
}

TEST_F(ActivityQueries, UnknownProjectHasNoFigures) {
  const std::int64_t day = local_ms(2024y / December / 31);
  auto daily = daily_stats(data.pool(), "nobody", day, day + 10 * kDayMs);
  auto hourly = hourly_stats(data.pool(), "nobody", day);
  auto minutes = minute_stats(data.pool(), "nobody", day + 9 * kHourMs);
  // The empty log writer is accepted by aggregate_stats.
  auto aggregate = aggregate_stats(data.pool(), "nobody", now_ms(), {});
  ASSERT_TRUE(daily && hourly && minutes && aggregate);
  EXPECT_TRUE(daily->empty());
  EXPECT_TRUE(hourly->empty());
  EXPECT_TRUE(minutes->empty());
  EXPECT_EQ(*aggregate, AggregateStats{});
}

TEST_F(ActivityQueries, ProjectKeyIgnoresUuidLetterCase) {
  const std::int64_t day = local_ms(2024y / December / 31);
  auto upper = hourly_stats(data.pool(), kProjectA, day);
  auto small = hourly_stats(data.pool(), lower_case_uuid(kProjectA), day);
  ASSERT_TRUE(upper && small);
  // Without this, two empty answers would pass the comparison below.
  EXPECT_FALSE(small->empty());
  EXPECT_EQ(*upper, *small);
}

TEST_F(ActivityQueries, AggregateIsTodayOfTheProjectAndItsSessions) {
  // Today (2025-01-03) project A typed at 00:00-00:02, 00:08, 00:59, 09:00-09:02,
  // ...: its longest run is the four minutes 00:00-00:02 and 00:08 (a pause
  // of five minutes still continues a run).
  const std::int64_t now = now_ms();
  struct Session {
    std::string project;
    std::int64_t start;
    std::optional<std::int64_t> end;
  };
  // Uptime covers sessions of any day, not only today's. Project A gets 60 minutes from the closed
  // session, 30 from the open one and 0 from the reversed one, 90 in all; project B gets the 60
  // minutes of its session ten days ago.
  const Session sessions[] = {
      {kProjectA, now - 5 * kHourMs, now - 4 * kHourMs},
      {kProjectA, now - 30 * kMinuteMs, std::nullopt},               // open: counts up to now
      {kProjectA, now - 2 * kHourMs, now - 3 * kHourMs},             // ends before it starts
      {kProjectB, now - 10 * kDayMs, now - 10 * kDayMs + kHourMs}};  // another project
  for (const auto& s : sessions) {
    auto id = open_session(data.pool(), s.project, s.start);
    ASSERT_TRUE(id) << id.error();
    if (s.end) ASSERT_TRUE(close_session(data.pool(), *id, *s.end, 0));
  }
  std::map<std::string, AggregateStats> expected;
  for (const auto& p : {kProjectA, kProjectB}) {
    std::vector<std::int64_t> starts;
    for (const auto& m : data.minutes) {
      if (m.project == p && local_day(m.start) == local_day(now)) starts.push_back(m.start);
    }
    std::sort(starts.begin(), starts.end());
    std::int64_t best = 0, run = 0, last_end = 0;
    for (auto s : starts) {
      // The pause is measured from the end of one minute to the start of the next. The minute
      // 00:02 ends at 00:03, and 00:08 starts exactly 300,000 ms later, so the run grows to four
      // minutes. From 00:09 to 00:59 is longer, and a new run starts at one minute.
      run = (run > 0 && s - last_end <= 300'000) ? run + kMinuteMs : kMinuteMs;
      last_end = s + kMinuteMs;
      best = std::max(best, run);
    }
    expected[p].today_writing_ms = kMinuteMs * static_cast<std::int64_t>(starts.size());
    expected[p].longest_continuous_writing_ms = best;
  }
  for (const auto& s : sessions) {
    // A session without an end is measured up to `now`, and a negative length is raised to 0, as
    // the query is expected to do.
    expected[s.project].total_uptime_ms += std::max<std::int64_t>(0, s.end.value_or(now) - s.start);
  }
  // Pins the value computed above to a figure known by hand, so an error in this test's own run
  // counting would show.
  EXPECT_EQ(expected[kProjectA].longest_continuous_writing_ms, 4 * kMinuteMs);
  for (const auto& p : {kProjectA, kProjectB}) {
    std::vector<std::string> log;
    auto got = aggregate_stats(
        data.pool(), p, now,
        [&](logging::LogLevel level, logging::LogCode code, std::string_view message) {
          EXPECT_EQ(level, logging::LogLevel::Warn);
          EXPECT_EQ(code, logging::LogCode::AppIoError);
          log.emplace_back(message);
        });
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, expected[p]) << p;
    // Only project A has a session that ends before it starts.
    EXPECT_EQ(log.size(), p == kProjectA ? 1u : 0u) << p;
  }
}

TEST_F(ActivityQueries, DecodingAnOversizedCountFailsTheQuery) {
  {
    // The inner block gives the connection back before daily_stats needs one from the same pool.
    auto c = data.pool().acquire();
    ASSERT_TRUE(c);
    // 3,000,000,000 is above 2,147,483,647, the largest 32-bit count, though SQLite stores it
    // without complaint.
    c->db().exec(
        "UPDATE daily_activity_stats SET key_count = 3000000000 WHERE date = '2025-01-02'");
  }
  auto got = daily_stats(data.pool(), kProjectB, local_ms(2025y / January / 2),
                         local_ms(2025y / January / 2));
  ASSERT_FALSE(got);
  // The error has to name the column that could not be decoded.
  EXPECT_NE(got.error().find("key_count"), std::string::npos) << got.error();
}

}  // namespace
}  // namespace vp::stats
