/*
 * Checks recording and read-back through the public functions: database tests store chunks, then
 * compare what SQL or the loaders return, while the streak, run and midnight rules are driven
 * directly from tables of cases. The fixture runs in a zone without an offset, so a UTC instant
 * and its local day text agree; the tests about clock changes set a zone of their own. Expected
 * row ids rest on the order of recordings, so inserting one earlier in a test can shift the ids
 * its queries name.
 */
#include "rhythm/chunk_recording.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_writer.hpp"
#include "base/testing/scoped_tz.hpp"
#include "base/time.hpp"
#include "rhythm/test_support.hpp"

namespace vp::rhythm {
namespace {

using namespace std::chrono;
using testing::TestDb;

constexpr std::int64_t kMinute = 60'000;

std::int64_t utc_ms(year_month_day day, minutes at = minutes{0}) {
  return unix_millis(SysTime{sys_days{day}} + at);
}

// The figures agree with one another: keys of 10 ms each give a sum of 10 and a sum of squares of
// 100 per key. Flow and normal time together make 100 ms per key, so 5 keys with a flow of 200
// leave 300 of normal time.
ActiveChunk chunk_at(std::int64_t start, std::int32_t keys, double flow = 0.0) {
  ActiveChunk c = new_active_chunk(start);
  c.key_count = keys;
  c.writing_sum = 10.0 * keys;
  c.writing_sum_sq = 100.0 * keys;
  c.writing_count = keys;
  c.writing_min = 10.0;
  c.writing_max = 10.0;
  c.flow_ms = flow;
  c.normal_ms = 100.0 * keys - flow;
  return c;
}

class ChunkRecording : public ::testing::Test {
 protected:
  // Declared before the database, so the zone is set first and outlives it. SQLite's 'localtime'
  // and the midnight search both depend on it, and the literal dates below hold only under this
  // zone.
  vp::testing::ScopedTz tz{"UTC0"};
  TestDb db;
  const std::int64_t today = utc_ms(2026y / March / 10, 10h);

  // A failed assertion here returns from this helper alone; the test that called it goes on.
  void record(const ActiveChunk& c, std::int64_t now, const std::string& id = "p") {
    auto done = record_writing_chunk(db.pool(), id, c, now);
    ASSERT_TRUE(done) << done.error();
  }
  // The query names no project, so it suits dates on which a single project has a row; the test
  // with a second project on the same date reads that one by its id.
  std::int64_t day_value(const std::string& column, const std::string& date = "2026-03-10") {
    return db.integer("SELECT " + column + " FROM daily_activity_stats WHERE date = '" + date +
                      "'");
  }
};

TEST_F(ChunkRecording, FirstChunkCreatesProjectMinuteDayAndStreak) {
  record(chunk_at(today, 5, 200.0), today);
  // The key of project "p" is its single byte, 0x70.
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM projects WHERE name = 'Project' AND created_at = " +
                       std::to_string(today) + " AND uuid = x'70'"),
            1);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM writing_chunks WHERE chunk_start = " +
                       std::to_string(today) + " AND key_count = 5"),
            1);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM writing_chunk_contexts WHERE node_id IS NULL AND "
                       "paragraph_id IS NULL AND project_id = 1"),
            1);
  EXPECT_EQ(db.real("SELECT flow_ms FROM writing_chunk_states WHERE model_version = 'o1_v1'"),
            200.0);
  EXPECT_EQ(day_value("total_writing_ms"), 60'000);
  EXPECT_EQ(day_value("max_continuous_ms"), 60'000);
  EXPECT_EQ(day_value("key_count"), 5);
  // Recording does not write this column, so the value is the one the table gives a new row.
  EXPECT_EQ(day_value("total_uptime_ms"), 0);
  // Both streaks are packed into one number, 1 * 10 + 1 = 11, which stays unambiguous while the
  // longest is below ten.
  EXPECT_EQ(db.integer("SELECT current_streak * 10 + longest_streak FROM "
                       "project_achievement_stats WHERE last_updated_at = " +
                       std::to_string(today)),
            11);
}

// A later count may be lower: 8 then 3 adds 8 and then 3 - 8 = -5, leaving 3 for the day. The
// 60,000 ms are credited when the minute is created and not again, even if it holds no keys.
TEST_F(ChunkRecording, RecordingAMinuteAgainReplacesItAndAddsTheDifference) {
  // Table: key counts of successive recordings of one minute -> the day's keys.
  const std::vector<std::pair<std::vector<std::int32_t>, std::int64_t>> cases = {
      {{3, 8}, 8}, {{8, 3}, 3}, {{0}, 0}, {{4, 4, 9}, 9}};
  std::int64_t minute = today;
  for (const auto& [counts, keys] : cases) {
    // Ten minutes from start to start leave a pause of 540,000 ms, above the 300,000 that a run
    // bridges.
    minute += 10 * kMinute;  // far apart: every case is a run of its own
    // The first case finds no row for the day yet, and a negative answer is taken as zero.
    const std::int64_t before = day_value("key_count") < 0 ? 0 : day_value("key_count");
    const std::int64_t ms_before =
        day_value("total_writing_ms") < 0 ? 0 : day_value("total_writing_ms");
    for (std::int32_t n : counts) record(chunk_at(minute, n, 100.0 * n), today);
    EXPECT_EQ(day_value("key_count") - before, keys);
    EXPECT_EQ(day_value("total_writing_ms") - ms_before, 60'000);
    EXPECT_EQ(db.integer("SELECT key_count FROM writing_chunks WHERE chunk_start = " +
                         std::to_string(minute)),
              keys);
  }
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM writing_chunks"), 4);
  EXPECT_EQ(db.real("SELECT flow_ms FROM daily_activity_stats"), 100.0 * (8 + 3 + 0 + 9));
  EXPECT_EQ(day_value("max_continuous_ms"), 60'000);
  // A day made of a zero-key minute still counts as active.
  EXPECT_EQ(db.integer("SELECT current_streak FROM project_achievement_stats"), 1);
}

// The pause counts from the end of a minute: the one starting at 0 ends at 60,000, so a start at
// 360,000 still continues the run and 420,000 does not. Bridged pauses add nothing, hence 120,000
// for two minutes. In the last case the longest run is also the final one, which is compared after
// the loop has ended.
TEST(LongestRun, PausesUpToFiveMinutesContinueARun) {
  const std::vector<std::pair<std::vector<std::int64_t>, std::int64_t>> cases = {
      {{}, 0},
      {{0}, 60'000},
      {{0, 360'000}, 120'000},
      {{0, 420'000}, 60'000},
      {{0, 60'000, 120'000, 600'000, 660'000}, 180'000},
      {{0, 1'000'000, 1'060'000, 1'120'000}, 180'000},
  };
  for (const auto& [starts, run] : cases) EXPECT_EQ(longest_run_ms(starts), run);
}

TEST_F(ChunkRecording, DayRunIsReadFromTheDaysStoredMinutes) {
  const std::int64_t midnight = utc_ms(2026y / March / 10);
  record(chunk_at(midnight, 1), today);
  // Starts exactly 300,000 ms after the first minute ends, the longest pause that still joins.
  record(chunk_at(midnight + 360'000, 1), today);
  EXPECT_EQ(day_value("max_continuous_ms"), 120'000);
  record(chunk_at(midnight + 780'000, 1), today);  // 360 s after the end of the last: a new run
  EXPECT_EQ(day_value("max_continuous_ms"), 120'000);
  // The next day's first minute does not join the window of this day.
  record(chunk_at(midnight + kDayMs, 1), today);
  EXPECT_EQ(day_value("max_continuous_ms", "2026-03-11"), 60'000);
  EXPECT_EQ(day_value("max_continuous_ms"), 120'000);
  // Another project's minutes are not part of this project's run.
  record(chunk_at(midnight + 60'000, 1), today, "q");
  // Minute 00:01 would fall inside the first project's run, yet the new project, row 2, counts
  // just its own minute.
  EXPECT_EQ(db.integer("SELECT max_continuous_ms FROM daily_activity_stats WHERE project_id = 2"),
            60'000);
}

TEST(LocalMidnight, ClockChangesAtMidnight) {
  // std offset dst, start/time, end/time: the first zone skips midnight on the
  // third Sunday of October (2026-10-18) and repeats it on the third Sunday of
  // February (2026-02-15, clocks go back at 01:00).
  const char* zone = "AAA3BBB,M10.3.0/0,M2.3.0/1";
  vp::testing::ScopedTz tz(zone);
  // The zone is UTC-3 in standard time and UTC-2 in summer time. On 2026-10-18 the candidates
  // 03:00 and 02:00 UTC each fall where the other offset is in force, so neither survives; on
  // 2026-02-15 both hold, which is ambiguous. On 2026-10-19 only 02:00 UTC fits. Month 13 has the
  // right shape but is no date.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"2026-10-18", std::nullopt},
      {"2026-02-15", std::nullopt},
      {"2026-06-01", utc_ms(2026y / June / 1, 3h)},
      {"2026-10-19", utc_ms(2026y / October / 19, 2h)},
      {"2026-13-01", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const auto& [day, midnight] : cases)
    EXPECT_EQ(unique_local_midnight_ms(day), midnight) << day;
}

TEST(LocalMidnightDay, StoredRunIsKeptWhenMidnightIsSkipped) {
  vp::testing::ScopedTz tz("AAA3BBB,M10.3.0/0,M2.3.0/1");
  TestDb db;
  // 2026-10-18 01:00 local (BBB, UTC-2) is 03:00 UTC.
  const std::int64_t start = utc_ms(2026y / October / 18, 3h);
  auto first = record_writing_chunk(db.pool(), "p", chunk_at(start, 2), start);
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(db.integer("SELECT COUNT(*) FROM daily_activity_stats WHERE date = '2026-10-18'"), 1);
  {
    auto conn = db.pool().acquire();
    // The first recording stored a run of 0, since none could be computed. This value is a marker
    // that no calculation from these minutes would give, so finding it afterwards proves that the
    // second recording left the column alone.
    conn->db().exec("UPDATE daily_activity_stats SET max_continuous_ms = 240000");
  }
  auto again = record_writing_chunk(db.pool(), "p", chunk_at(start + kMinute, 2), start);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(db.integer("SELECT max_continuous_ms FROM daily_activity_stats"), 240'000);
  // The day's total still grows by both minutes; just the run is held back.
  EXPECT_EQ(db.integer("SELECT total_writing_ms FROM daily_activity_stats"), 120'000);
}

TEST_F(ChunkRecording, LoadRangeIncludesBothEndsAndFillsUnstoredFields) {
  for (int i = 0; i < 4; ++i) record(chunk_at(today + i * kMinute, i + 1, 100.0), today);
  record(chunk_at(today + kMinute, 7), today, "other");
  {
    auto conn = db.pool().acquire();
    // Ids follow the order of recording, so chunk 3 starts at today plus two minutes and is the
    // second of the loaded range.
    conn->db().exec("DELETE FROM writing_chunk_states WHERE chunk_id = 3");
  }
  auto loaded = load_chunk_stats_range(db.pool(), "p", today + kMinute, today + 3 * kMinute);
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->size(), 3u);
  EXPECT_EQ((*loaded)[0], chunk_at(today + kMinute, 2, 100.0));
  EXPECT_EQ((*loaded)[1].flow_ms, 0.0);  // the state row is gone
  EXPECT_EQ((*loaded)[1].normal_ms, 0.0);
  EXPECT_EQ((*loaded)[2].chunk_start, today + 3 * kMinute);
  // The last activity is not among the columns read; the reader sets it to the minute's start.
  EXPECT_EQ((*loaded)[2].last_active_at, today + 3 * kMinute);

  // An end before the start is an empty answer, not an error, and so is a project without a row.
  auto reversed = load_chunk_stats_range(db.pool(), "p", today + kMinute, today);
  ASSERT_TRUE(reversed);
  EXPECT_TRUE(reversed->empty());
  auto unknown = load_chunk_stats_range(db.pool(), "nobody", 0, today * 2);
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->empty());
}

// The columns read straight from the rows are the columns of the chunks the
// range loads, for a range with minutes, one without and an unknown project.
TEST_F(ChunkRecording, LoadColumnsAnswersAsTheLoadedChunks) {
  for (int i = 0; i < 4; ++i) record(chunk_at(today + i * kMinute, i + 1, 25.5 * i), today);
  record(chunk_at(today + kMinute, 7), today, "other");
  // The second range ends before it starts, which gives no time slices and takes the path that
  // writes an empty list. The third is far longer than a day, so it may be split although it finds
  // nothing.
  for (const auto& [id, start, end] : {std::tuple{"p", today + kMinute, today + 3 * kMinute},
                                       {"p", today, today - 1},
                                       {"nobody", std::int64_t{0}, today * 2}}) {
    auto chunks = load_chunk_stats_range(db.pool(), id, start, end);
    auto columns = load_chunk_columns(db.pool(), id, start, end);
    ASSERT_TRUE(chunks && columns);
    EXPECT_EQ(*columns, serialize_chunk_columns(*chunks)) << id << " " << start;
    auto text = write_chunk_columns_of(db.pool(), id, start, end);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, json::to_compact(*columns)) << id << " " << start;
  }
  // The loop compares the readers with one another; this ties them to known key counts.
  auto columns = load_chunk_columns(db.pool(), "p", today, today + 3 * kMinute);
  ASSERT_TRUE(columns);
  EXPECT_EQ((*columns)["key_count"], Json::parse("[1,2,3,4]"));
}

// A range of days is read in slices of time at once; the written text is
// still every minute of the range once, in order, for ranges whose slices
// meet between minutes, at a minute, and at the range's own ends.
TEST_F(ChunkRecording, ALongRangeIsWrittenWholeAndInOrder) {
  constexpr std::int64_t kHour = 60 * kMinute;
  // Flow differs in each minute, so a lost, repeated or swapped row changes the text. With four
  // slices the first range is cut every 12 hours, exactly on a stored minute; slice ends are
  // inclusive and the next slice starts 1 ms later, so that minute is read once. The slice count
  // follows the usable cores, and with a single core the range is read whole.
  for (int i = 0; i < 96; ++i) {
    record(chunk_at(today + i * 30 * kMinute, i % 9 + 1, 1.5 * i), today);
  }
  for (const auto& [start, end] : {std::pair{today, today + 48 * kHour},
                                   {today + 1, today + 48 * kHour - 1},
                                   {today - kHour, today + 47 * kHour + 30 * kMinute},
                                   {today + kMinute, today + 25 * kHour}}) {
    auto columns = load_chunk_columns(db.pool(), "p", start, end);
    auto text = write_chunk_columns_of(db.pool(), "p", start, end);
    ASSERT_TRUE(columns && text);
    EXPECT_EQ(*text, json::to_compact(*columns)) << start - today << " " << end - today;
  }
}

// A range is one run of the history's key, in the order it answers, with no
// sort of its own and no other table visited.
TEST_F(ChunkRecording, RangeIsReadAlongTheHistoryKey) {
  auto conn = db.pool().acquire();
  SQLite::Statement plan(conn->db(), "EXPLAIN QUERY PLAN " + std::string(kChunkRangeQuery));
  std::vector<std::string> steps;
  while (plan.executeStep()) steps.push_back(plan.getColumn("detail").getString());
  // The comparison is exact: a separate sort or a second table would add a step to the plan.
  // SQLite prints >= and <= as > and < here.
  EXPECT_EQ(steps, std::vector<std::string>{"SEARCH h USING PRIMARY KEY (project_id=? AND "
                                            "chunk_start>? AND chunk_start<?)"});
}

TEST(Streaks, Table) {
  struct Case {
    std::vector<std::string> dates;
    Streaks expected;
  };
  // A current streak may begin today or yesterday; a newest date before or after those two gives 0
  // but still counts towards the longest. An unreadable date ends the current streak, yet the
  // longest skips it, so the row with "bad" gives 1 and 2.
  const std::vector<Case> cases = {
      {{}, {0, 0}},
      {{"2026-03-10", "2026-03-09", "2026-03-07"}, {2, 2}},
      {{"2026-03-09", "2026-03-08"}, {2, 2}},
      {{"2026-03-08", "2026-03-07", "2026-03-06"}, {0, 3}},
      {{"2026-03-12", "2026-03-10", "2026-03-09"}, {0, 2}},
      {{"2026-03-10", "bad", "2026-03-09"}, {1, 2}},
      {{"2026-03-10", "2026-03-09", "2026-02-01", "2026-01-31", "2026-01-30"}, {2, 3}},
      {{"2026-03-01", "2026-02-28", "2026-02-27"}, {0, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compute_streaks(c.dates, "2026-03-10", "2026-03-09"), c.expected)
        << ::testing::PrintToString(c.dates);
  }
}

TEST_F(ChunkRecording, StreaksCoverTheWholeHistory) {
  // 149 days back plus today make 150 dates, recorded oldest first, so the current streak is
  // complete only after the last recording.
  const std::int64_t first = today - 149 * kDayMs;
  for (int d = 0; d < 150; ++d) record(chunk_at(first + d * kDayMs, 1), today);
  EXPECT_EQ(db.integer("SELECT current_streak FROM project_achievement_stats"), 150);
  EXPECT_EQ(db.integer("SELECT longest_streak FROM project_achievement_stats"), 150);
}

TEST_F(ChunkRecording, FailedRecordingLeavesNothingBehind) {
  {
    auto conn = db.pool().acquire();
    // The streaks are written last, so the failure comes after the other tables have been changed,
    // and the empty counts below show the rollback, including that of the new project row.
    conn->db().exec("DROP TABLE project_achievement_stats");
  }
  auto done = record_writing_chunk(db.pool(), "p", chunk_at(today, 3), today);
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("project_achievement_stats"), std::string::npos) << done.error();
  for (const char* table : {"projects", "writing_chunks", "writing_chunk_contexts",
                            "writing_chunk_states", "daily_activity_stats"}) {
    EXPECT_EQ(db.integer(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
}

}  // namespace
}  // namespace vp::rhythm
