/*
 * Tests the statistics database end to end: the schema and connection settings an opening leaves
 * behind, its failures, the pool's limit, the stored project keys, and the tables that triggers
 * derive from other tables. Small readers at namespace scope turn the catalogue, a summary or the
 * chunk history into plain values, and the tests compare those with literals or with the same
 * figures computed afresh from the source rows. The derived-table tests apply one change after
 * another to the same database and compare after each, so a later case starts from what the
 * earlier ones left. The upgrade tests make a current file, strip it back to an earlier schema
 * version, write rows and open it again.
 */
#include "rhythm/statistics_db.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/testing/temp_dir.hpp"
#include "rhythm/chunk_recording.hpp"
#include "rhythm/test_support.hpp"

namespace vp::rhythm {
namespace {

using testing::TestDb;

// Lists the schema objects of one type in catalogue order, which here is the order they were
// created in, so the callers' expected lists check the sequence as well as the names. The filter
// leaves out SQLite's own objects, such as the automatic indexes behind primary keys.
std::vector<std::string> names(StatsPool& pool, const std::string& type) {
  auto conn = pool.acquire();
  SQLite::Statement s(conn->db(),
                      "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' "
                      "ORDER BY rowid");
  s.bind(1, type);
  std::vector<std::string> out;
  while (s.executeStep()) out.push_back(s.getColumn(0).getString());
  return out;
}

TEST(StatisticsDb, FirstOpenCreatesTablesIndexesAndWal) {
  TestDb db;
  // The header counts 14 tables and 6 indexes in the schema statements. The last name in each of
  // these two lists belongs to the chunk history, which the upgrade step adds, so a new file goes
  // through the upgrade too.
  EXPECT_EQ(names(db.pool(), "table"),
            (std::vector<std::string>{
                "projects", "nodes", "paragraphs", "writing_chunks", "writing_chunk_contexts",
                "writing_chunk_states", "daily_activity_stats", "app_sessions", "achievements",
                "writing_o1_states", "project_achievement_stats", "export_history",
                "writing_o1_state_hours", "writing_o1_state_days", "writing_chunk_history"}));
  EXPECT_EQ(names(db.pool(), "index"),
            (std::vector<std::string>{"idx_writing_chunks_start", "idx_daily_activity_date",
                                      "idx_app_sessions_start", "idx_writing_o1_states_ts",
                                      "idx_export_history_project", "idx_export_history_lookup",
                                      "idx_writing_chunk_history_chunk"}));
  auto conn = db.pool().acquire();
  SQLite::Statement mode(conn->db(), "PRAGMA journal_mode");
  ASSERT_TRUE(mode.executeStep());
  EXPECT_EQ(mode.getColumn(0).getString(), "wal");
  SQLite::Statement fk(conn->db(), "PRAGMA foreign_keys");
  ASSERT_TRUE(fk.executeStep());
  EXPECT_EQ(fk.getColumn(0).getInt(), 1);
}

// Settings that hold per connection hold on every connection the pool lends,
// not only on the one the database was opened with: later ones are opened
// while the first is lent.
TEST(StatisticsDb, EveryPooledConnectionHasTheSettings) {
  TestDb db;
  // Holding the connections here keeps them lent, so each acquire finds nothing idle and has to
  // open another. The vector takes them by move because a PooledConnection cannot be copied.
  std::vector<PooledConnection> lent;
  for (int i = 0; i < 3; ++i) {
    auto conn = db.pool().acquire();
    ASSERT_TRUE(conn) << conn.error();
    lent.push_back(std::move(*conn));
  }
  // Three open connections prove that the loop below looks at three different ones and not at one
  // lent three times.
  ASSERT_EQ(db.pool().open_connections(), 3u);
  for (PooledConnection& conn : lent) {
    // SQLite reports synchronous as a number, and 1 is NORMAL. The busy timeout is in milliseconds
    // and equals the default in PoolSettings.
    for (const auto& [pragma, expected] :
         {std::pair{"synchronous", 1}, {"foreign_keys", 1}, {"busy_timeout", 5000}}) {
      SQLite::Statement s(conn.db(), std::string("PRAGMA ") + pragma);
      ASSERT_TRUE(s.executeStep());
      EXPECT_EQ(s.getColumn(0).getInt(), expected) << pragma;
    }
  }
}

// Column: name, declared type, not null, default, primary-key position.
using Column = std::tuple<std::string, std::string, int, std::string, int>;

std::vector<Column> columns(StatsPool& pool, const std::string& table) {
  auto conn = pool.acquire();
  SQLite::Statement s(conn->db(),
                      "SELECT name, type, \"notnull\", dflt_value, pk FROM "
                      "pragma_table_info(?) ORDER BY cid");
  s.bind(1, table);
  std::vector<Column> out;
  while (s.executeStep()) {
    // SQLite gives a default as the text of its SQL expression and NULL when there is none, which
    // becomes an empty string here. A default of an empty SQL string would read as two quote
    // characters, so the two cases stay apart.
    out.emplace_back(
        s.getColumn(0).getString(), s.getColumn(1).getString(), s.getColumn(2).getInt(),
        s.getColumn(3).isNull() ? "" : s.getColumn(3).getString(), s.getColumn(4).getInt());
  }
  return out;
}

TEST(StatisticsDb, ColumnsKeysAndDefaults) {
  TestDb db;
  // Defaults are compared as text, so 0.0 in writing_chunk_states and 0 in daily_activity_stats
  // are different expectations although the numbers are equal. The last figure is the place in the
  // primary key, counted from 1, or 0 outside it: project_id 1 and date 2 make a two-column key.
  // An id that is an INTEGER primary key reports not null as 0 because the declaration does not
  // say NOT NULL.
  const std::vector<std::pair<std::string, std::vector<Column>>> cases = {
      {"projects",
       {{"id", "INTEGER", 0, "", 1},
        {"uuid", "BLOB", 1, "", 0},
        {"name", "TEXT", 1, "", 0},
        {"created_at", "INTEGER", 1, "", 0}}},
      {"writing_chunks",
       {{"id", "INTEGER", 0, "", 1},
        {"chunk_start", "INTEGER", 1, "", 0},
        {"key_count", "INTEGER", 1, "", 0},
        {"writing_sum", "REAL", 0, "", 0},
        {"writing_sum_sq", "REAL", 0, "", 0},
        {"writing_count", "INTEGER", 0, "", 0},
        {"unfocused_sum", "REAL", 0, "", 0},
        {"unfocused_sum_sq", "REAL", 0, "", 0},
        {"unfocused_count", "INTEGER", 0, "", 0},
        {"writing_min", "REAL", 0, "", 0},
        {"writing_max", "REAL", 0, "", 0}}},
      {"writing_chunk_states",
       {{"chunk_id", "INTEGER", 1, "", 1},
        {"model_version", "TEXT", 1, "", 2},
        {"flow_ms", "REAL", 0, "0.0", 0},
        {"stress_ms", "REAL", 0, "0.0", 0},
        {"thinking_ms", "REAL", 0, "0.0", 0},
        {"normal_ms", "REAL", 0, "0.0", 0}}},
      {"daily_activity_stats",
       {{"project_id", "INTEGER", 1, "", 1},
        {"date", "TEXT", 1, "", 2},
        {"total_writing_ms", "INTEGER", 1, "0", 0},
        {"total_uptime_ms", "INTEGER", 1, "0", 0},
        {"max_continuous_ms", "INTEGER", 1, "0", 0},
        {"key_count", "INTEGER", 1, "0", 0},
        {"flow_ms", "REAL", 0, "0", 0},
        {"stress_ms", "REAL", 0, "0", 0},
        {"thinking_ms", "REAL", 0, "0", 0},
        {"normal_ms", "REAL", 0, "0", 0}}},
      {"writing_o1_states",
       {{"project_id", "INTEGER", 1, "", 1},
        {"timestamp", "INTEGER", 1, "", 2},
        {"o1_state", "TEXT", 1, "", 0},
        {"active_minutes", "INTEGER", 1, "", 0},
        {"flow_depth_index", "REAL", 1, "", 0},
        {"thinking_index", "REAL", 1, "", 0},
        {"stress_index", "REAL", 1, "", 0}}},
      {"project_achievement_stats",
       {{"project_id", "INTEGER", 0, "", 1},
        {"current_streak", "INTEGER", 1, "0", 0},
        {"longest_streak", "INTEGER", 1, "0", 0},
        {"last_updated_at", "INTEGER", 1, "", 0}}},
      {"app_sessions",
       {{"id", "INTEGER", 0, "", 1},
        {"project_id", "INTEGER", 1, "", 0},
        {"session_start", "INTEGER", 1, "", 0},
        {"session_end", "INTEGER", 0, "", 0},
        {"focus_seconds", "INTEGER", 1, "0", 0}}},
      {"export_history",
       {{"id", "INTEGER", 0, "", 1},
        {"plan_id", "TEXT", 1, "", 0},
        {"project_id", "INTEGER", 1, "", 0},
        {"trigger_type", "TEXT", 1, "", 0},
        {"success_at", "INTEGER", 1, "", 0}}},
  };
  for (const auto& [table, expected] : cases) {
    EXPECT_EQ(columns(db.pool(), table), expected) << table;
  }
}

TEST(StatisticsDb, ForeignKeysAreEnforced) {
  TestDb db;
  auto conn = db.pool().acquire();
  // The new file has no project 42 and no chunk 7. The first row fills each NOT NULL column with a
  // value, so the missing parent is what has to make it throw.
  EXPECT_THROW(conn->db().exec("INSERT INTO writing_o1_states VALUES (42, 0, 'Idle', 0, 0, 0, 0)"),
               SQLite::Exception);
  EXPECT_THROW(conn->db().exec("INSERT INTO writing_chunk_contexts VALUES (7, 1, NULL, NULL)"),
               SQLite::Exception);
}

TEST(StatisticsDb, SecondOpenKeepsRows) {
  vp::testing::TempDir dir("vp_rhythm");
  StatisticsDbSlot first;
  ASSERT_TRUE(open_statistics_db(first, dir / "statistics.db", {}));
  {
    // The insert commits by itself, and the block gives the connection back before the second
    // opening. The first slot still holds its pool, so for the rest of the test two pools are open
    // on the same file.
    auto conn = first.get()->acquire();
    conn->db().exec("INSERT INTO projects (uuid, name, created_at) VALUES (x'01', 'Project', 5)");
  }
  StatisticsDbSlot second;
  ASSERT_TRUE(open_statistics_db(second, dir / "statistics.db", {}));
  auto conn = second.get()->acquire();
  SQLite::Statement count(conn->db(), "SELECT COUNT(*) FROM projects");
  ASSERT_TRUE(count.executeStep());
  // The schema runs again on the second opening, so one row here means that its statements leave
  // existing tables and their contents alone.
  EXPECT_EQ(count.getColumn(0).getInt(), 1);
}

TEST(StatisticsDb, UnwritableFolderFailsAndLeavesSlotEmpty) {
  vp::testing::TempDir dir("vp_rhythm");
  StatisticsDbSlot slot;
  // SQLite creates a missing file but not a missing folder, so the pool's first connection already
  // fails and no schema statement runs.
  auto opened = open_statistics_db(slot, dir / "missing" / "statistics.db", {});
  ASSERT_FALSE(opened);
  EXPECT_FALSE(opened.error().empty());
  EXPECT_EQ(slot.get(), nullptr);
}

TEST(StatisticsDb, FailingSchemaStatementStopsTheRunAndIsLogged) {
  vp::testing::TempDir dir("vp_rhythm");
  {
    // An index already named like the fourth table makes its creation fail.
    SQLite::Database seed(dir / "statistics.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // SQLite keeps tables and indexes in one namespace, so a table cannot take the name of an
    // existing index. The block closes this connection before the database is opened through the
    // slot.
    seed.exec("CREATE TABLE other (a); CREATE INDEX writing_chunks ON other(a)");
  }
  StatisticsDbSlot slot;
  std::vector<std::pair<logging::LogCode, std::string>> log;
  auto opened =
      open_statistics_db(slot, dir / "statistics.db",
                         [&](logging::LogLevel, logging::LogCode code, std::string_view m) {
                           log.emplace_back(code, std::string(m));
                         });
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("Failed to create tables: ")) << opened.error();
  // Exactly one line is logged, and its text equals the returned error, prefix included.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, logging::LogCode::AppIoError);
  EXPECT_EQ(log[0].second, opened.error());
  EXPECT_EQ(slot.get(), nullptr);

  SQLite::Database check(dir / "statistics.db");
  SQLite::Statement s(
      check,
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
      "('projects', 'nodes', 'paragraphs', 'writing_chunk_contexts') ORDER BY name");
  std::vector<std::string> found;
  while (s.executeStep()) found.push_back(s.getColumn(0).getString());
  // The three tables made before the failing statement stay, so the schema run is not undone as a
  // whole, unlike a failed upgrade. The absence of writing_chunk_contexts shows that the run
  // stopped there. The names are sorted by the query, not listed in creation order.
  EXPECT_EQ(found, (std::vector<std::string>{"nodes", "paragraphs", "projects"}));
}

TEST(StatisticsDb, ProjectKeys) {
  using Bytes = std::vector<std::uint8_t>;
  // The bytes follow the order of the hexadecimal digits in the text, two digits to a byte, with
  // the hyphens dropped. No group is byte-swapped, so the key starts 12 3e 45 67.
  const Bytes uuid = {0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3,
                      0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00};
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"123e4567-e89b-12d3-a456-426614174000", uuid},
      {"123E4567-E89B-12D3-A456-426614174000", uuid},
      {"not-a-uuid-id1",
       Bytes{'n', 'o', 't', '-', 'a', '-', 'u', 'u', 'i', 'd', '-', 'i', 'd', '1'}},
      {"", Bytes{}},
  };
  // Both letter cases of the UUID must give the same key, or one project would be stored as two.
  // An empty id gives an empty key and is not an error.
  for (const auto& [id, key] : cases) EXPECT_EQ(project_uuid_key(id), key) << id;

  // 36 characters with a non-hexadecimal digit, and hyphens in the wrong place.
  for (const std::string id :
       {"123e4567-e89b-12d3-a456-42661417400g", "123e4567e-89b-12d3-a456-426614174000"}) {
    // Length alone does not make a UUID: both ids have 36 characters, and each is stored as its 36
    // text bytes instead of 16.
    EXPECT_EQ(project_uuid_key(id), Bytes(id.begin(), id.end())) << id;
  }
}

TEST(StatisticsDb, PoolLendsAtMostItsLimitAndTimesOut) {
  vp::testing::TempDir dir("vp_rhythm");
  // The short acquire timeout keeps the test quick, since the third acquire below has to wait it
  // out before it fails.
  auto pool = StatsPool::open(
      dir / "statistics.db",
      PoolSettings{.max_connections = 2, .acquire_timeout = std::chrono::milliseconds(50)});
  ASSERT_TRUE(pool);
  auto a = (*pool)->acquire();
  auto b = (*pool)->acquire();
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*pool)->open_connections(), 2u);
  EXPECT_FALSE((*pool)->acquire());
  { auto gone = std::move(*a); }
  auto c = (*pool)->acquire();
  EXPECT_TRUE(c);
  // The count includes idle connections as well as lent ones, so it stays at the limit of 2 after
  // one was returned and lent again.
  EXPECT_EQ((*pool)->open_connections(), 2u);
}

// The timeline summaries, per project, UTC hour or day and state, as
// computed here from the timeline rows themselves.
using SummaryKey = std::tuple<std::int64_t, std::int64_t, std::string>;
using SummarySums = std::tuple<std::int64_t, std::int64_t, std::int64_t, double, double, double>;
using Summary = std::map<SummaryKey, SummarySums>;

// Computes what a summary table should hold, with unit as the bucket length in milliseconds.
// Groups without rows get no entry, so a stored summary row that outlives its last timeline row
// makes the comparison fail.
Summary expected_summary(SQLite::Database& db, std::int64_t unit) {
  Summary out;
  SQLite::Statement rows(db,
                         "SELECT project_id, timestamp, o1_state, active_minutes, "
                         "flow_depth_index, thinking_index, stress_index FROM writing_o1_states");
  while (rows.executeStep()) {
    const std::int64_t t = rows.getColumn(1).getInt64();
    // Integer division in C++ rounds towards zero, which would put times before 1970 in the wrong
    // bucket, so negative times are rounded down by hand. With an hour of 3600000, t = -1 gives
    // -((1 + 3599999) / 3600000) * 3600000 = -3600000, and t = -3600000 also gives -3600000, the
    // start of its own hour.
    const std::int64_t bucket = t >= 0 ? t / unit * unit : -((-t + unit - 1) / unit) * unit;
    // A new group starts with its first time set to t, not 0, because the minimum taken below
    // would otherwise stay at 0 for any time after 1970. For a group already present, try_emplace
    // changes nothing.
    auto [it, fresh] = out.try_emplace(
        {rows.getColumn(0).getInt64(), bucket, rows.getColumn(2).getString()}, 0, t, 0, 0, 0, 0);
    auto& [count, first, active, flow, thinking, stress] = it->second;
    ++count;
    first = std::min(first, t);
    active += rows.getColumn(3).getInt64();
    flow += rows.getColumn(4).getDouble();
    thinking += rows.getColumn(5).getDouble();
    stress += rows.getColumn(6).getDouble();
  }
  return out;
}

Summary stored_summary(SQLite::Database& db, const std::string& table) {
  Summary out;
  // Reads by position, so it depends on the summary tables' column order: project, bucket start,
  // state, row count, first timestamp, active minutes, then the flow, thinking and stress sums.
  SQLite::Statement rows(db, "SELECT * FROM " + table);
  while (rows.executeStep()) {
    out[{rows.getColumn(0).getInt64(), rows.getColumn(1).getInt64(),
         rows.getColumn(2).getString()}] = {
        rows.getColumn(3).getInt64(),  rows.getColumn(4).getInt64(),
        rows.getColumn(5).getInt64(),  rows.getColumn(6).getDouble(),
        rows.getColumn(7).getDouble(), rows.getColumn(8).getDouble()};
  }
  return out;
}

// Compares the hour table and the day table with the rows. The floating-point sums are compared
// exactly, which works because the tests write multiples of 0.25: these add and subtract without
// rounding, whatever the order. Values such as 0.1 could fail here on rounding alone.
void expect_summaries_agree(SQLite::Database& db, const std::string& when) {
  EXPECT_EQ(stored_summary(db, "writing_o1_state_hours"), expected_summary(db, 3'600'000)) << when;
  EXPECT_EQ(stored_summary(db, "writing_o1_state_days"), expected_summary(db, 86'400'000)) << when;
}

constexpr std::int64_t kUtcMidnight = 1'735'689'600'000;  // 2025-01-01

// Every way the timeline rows change keeps both summaries equal to the rows,
// around a UTC midnight and before 1970: a replaced minute whose state
// changes, a row moved across midnight, a deleted row, an ignored duplicate.
TEST(TimelineSummary, FollowsEveryChangeOfTheRows) {
  TestDb db;
  auto conn = db.pool().acquire();
  auto& sql = conn->db();
  sql.exec("INSERT INTO projects (uuid, name, created_at) VALUES (x'01', 'A', 0), (x'02', 'B', 0)");
  const std::string m = std::to_string(kUtcMidnight);
  // The cases build on each other, so their order matters. The two Fatigue rows at -1 and -3600000
  // share one hour bucket. Replacing the minute at midnight turns a Zone row into a Routine row,
  // and SQLite fires delete triggers for rows removed by REPLACE only when recursive triggers are
  // on, so a summary that relied on them alone could keep counting the old Zone minute. The
  // ignored duplicate must add nothing.
  const std::pair<const char*, std::string> changes[] = {
      {"inserts",
       "INSERT INTO writing_o1_states VALUES "
       "(1, " +
           m + " - 60000, 'Zone', 3, 1.5, 2.0, 0.5), (1, " + m +
           ", 'Zone', 4, 2.5, 1.0, 1.0), "
           "(1, " +
           m + " + 3540000, 'Idle', 0, 0.0, 0.0, 0.0), (1, " + m +
           " + 3600000, 'Zone', 2, "
           "1.0, 1.0, 1.0), (2, " +
           m +
           ", 'Routine', 1, 4.0, 4.0, 4.0), "
           "(1, -1, 'Fatigue', 5, 1.0, 2.0, 3.0), (1, -3600000, 'Fatigue', 1, 1.0, 1.0, 1.0)"},
      {"a replaced minute with another state",
       "INSERT OR REPLACE INTO writing_o1_states VALUES (1, " + m +
           ", 'Routine', 7, 3.0, 3.0, 3.0)"},
      {"an ignored duplicate",
       "INSERT OR IGNORE INTO writing_o1_states VALUES (1, " + m + ", 'Idle', 9, 9.0, 9.0, 9.0)"},
      {"a row moved across midnight", "UPDATE writing_o1_states SET timestamp = " + m +
                                          " - 120000 WHERE project_id = 1 AND "
                                          "timestamp = " +
                                          m + " + 3540000"},
      {"a changed state", "UPDATE writing_o1_states SET o1_state = 'Idle' WHERE timestamp = -1"},
      {"a deleted row",
       "DELETE FROM writing_o1_states WHERE project_id = 1 AND timestamp = " + m + " + 3600000"},
      {"the last row of a project", "DELETE FROM writing_o1_states WHERE project_id = 2"}};
  for (const auto& [when, statement] : changes) {
    sql.exec(statement);
    expect_summaries_agree(sql, when);
  }
  // Not empty by accident: project 1 keeps two states on each side of
  // midnight and one after it.
  EXPECT_EQ(stored_summary(sql, "writing_o1_state_days").size(), 5u);
}

// A file made before the summaries existed (no summary tables, no triggers,
// schema version 0) gets them filled from its rows when it is opened, and
// they follow the rows from then on.
TEST(TimelineSummary, UpgradeFillsThemFromAnOlderFile) {
  vp::testing::TempDir dir("vp_rhythm");
  {
    StatisticsDbSlot slot;
    ASSERT_TRUE(open_statistics_db(slot, dir / "statistics.db", {}));
    auto conn = slot.get()->acquire();
    // The triggers go together with the tables they write to, because an insert that fires a
    // trigger on a missing table fails. The project gets id 1 as the first row of an empty table,
    // and the inserts below rely on that id.
    conn->db().exec(
        "DROP TRIGGER writing_o1_states_summary_insert; "
        "DROP TRIGGER writing_o1_states_summary_delete; "
        "DROP TRIGGER writing_o1_states_summary_update; "
        "DROP TABLE writing_o1_state_hours; DROP TABLE writing_o1_state_days; "
        "PRAGMA user_version = 0; "
        "INSERT INTO projects (uuid, name, created_at) VALUES (x'01', 'A', 0)");
    SQLite::Statement insert(conn->db(),
                             "INSERT INTO writing_o1_states VALUES (1, ?, ?, ?, ?, 1.0, 0.5)");
    const char* states[] = {"Zone", "Idle", "Routine"};
    for (int i = 0; i < 200; ++i) {
      // A statement that has run must be reset before SQLite accepts new bindings. The reset keeps
      // the old bindings, but all four are set again on each pass.
      insert.reset();
      // The minutes run from 22:20 on the day before to 01:39, so the filled summaries cover both
      // sides of a UTC midnight.
      insert.bind(1, kUtcMidnight - 100 * 60'000 + i * 60'000);
      insert.bind(2, states[i % 3]);
      insert.bind(3, i % 16);
      insert.bind(4, i * 0.25);
      insert.exec();
    }
  }
  StatisticsDbSlot slot;
  ASSERT_TRUE(open_statistics_db(slot, dir / "statistics.db", {}));
  auto conn = slot.get()->acquire();
  EXPECT_EQ(conn->db().execAndGet("PRAGMA user_version").getInt(), 2);
  // The 200 minutes touch four hours, 22, 23, 0 and 1, and the states alternate by minute, so each
  // hour holds all three: 4 * 3 = 12 groups.
  EXPECT_EQ(stored_summary(conn->db(), "writing_o1_state_hours").size(), 12u);
  expect_summaries_agree(conn->db(), "after the upgrade");
  // The row at midnight exists already: it is number 100 of the loop, with state Idle and 4 active
  // minutes. The recording must therefore take those figures out of the Idle groups as well as add
  // a Fatigue group.
  conn->db().exec("INSERT OR REPLACE INTO writing_o1_states VALUES (1, " +
                  std::to_string(kUtcMidnight) + ", 'Fatigue', 1, 2.0, 2.0, 2.0)");
  expect_summaries_agree(conn->db(), "after a recording");
}

// The chunk history row by row, every value quoted with its type, beside the
// same rows computed from the three tables it is kept from.
std::vector<std::string> quoted_rows(SQLite::Database& db, const std::string& from) {
  SQLite::Statement rows(db, "SELECT " + from);
  std::vector<std::string> out;
  while (rows.executeStep()) out.push_back(rows.getColumn(0).getString());
  return out;
}

// Turns a whole row into one string, so that a mismatch prints readably and types count: quote
// writes NULL, 7 and 7.0 differently. Both sides of the comparison use this expression, so the
// join has to give its columns the same names as the history table.
constexpr const char* kHistoryFields =
    "quote(project_id) || ' ' || quote(chunk_start) || ' ' || quote(chunk_id) || ' ' || "
    "quote(key_count) || ' ' || quote(writing_sum) || ' ' || quote(writing_sum_sq) || ' ' || "
    "quote(writing_count) || ' ' || quote(unfocused_sum) || ' ' || quote(unfocused_sum_sq) || "
    "' ' || quote(unfocused_count) || ' ' || quote(flow_ms) || ' ' || quote(stress_ms) || ' ' || "
    "quote(thinking_ms) || ' ' || quote(normal_ms) || ' ' || quote(writing_min) || ' ' || "
    "quote(writing_max)";

void expect_history_agrees(SQLite::Database& db, const std::string& when) {
  // The rule the triggers keep: one history row per chunk that has a context, with or without a
  // state. The model is tested in the ON clause because in a WHERE clause it would drop chunks
  // that have no o1_v1 state. A missing state or a NULL duration becomes 0.0, while NULL figures
  // of the chunk itself stay NULL.
  const std::string joined =
      "SELECT ctx.project_id AS project_id, c.chunk_start AS chunk_start, c.id AS chunk_id, "
      "c.key_count AS key_count, c.writing_sum AS writing_sum, c.writing_sum_sq AS "
      "writing_sum_sq, c.writing_count AS writing_count, c.unfocused_sum AS unfocused_sum, "
      "c.unfocused_sum_sq AS unfocused_sum_sq, c.unfocused_count AS unfocused_count, "
      "COALESCE(s.flow_ms, 0.0) AS flow_ms, COALESCE(s.stress_ms, 0.0) AS stress_ms, "
      "COALESCE(s.thinking_ms, 0.0) AS thinking_ms, COALESCE(s.normal_ms, 0.0) AS normal_ms, "
      "c.writing_min AS writing_min, c.writing_max AS writing_max FROM writing_chunks c "
      "JOIN writing_chunk_contexts ctx ON ctx.chunk_id = c.id LEFT JOIN writing_chunk_states s "
      "ON s.chunk_id = c.id AND s.model_version = 'o1_v1'";
  // Chunks of one project may share a start time, so chunk_id is needed to give both sides the
  // same order.
  const std::string order = " ORDER BY project_id, chunk_start, chunk_id";
  EXPECT_EQ(quoted_rows(db, std::string(kHistoryFields) + " FROM writing_chunk_history" + order),
            quoted_rows(db, std::string(kHistoryFields) + " FROM (" + joined + ")" + order))
      << when;
}

// Turns a freshly made file back into one of the schema before the history
// (its table and triggers gone, the version before), with foreign keys off
// for the rows the test then writes.
void make_schema_before_history(SQLite::Database& db) {
  db.exec("DROP TABLE writing_chunk_history");
  // Each of the three source tables has one trigger per event, named by this pattern, as in
  // writing_chunks_history_INSERT. SQLite compares such names without regard to letter case.
  for (const char* table : {"writing_chunks", "writing_chunk_contexts", "writing_chunk_states"}) {
    for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
      db.exec(fmt::format("DROP TRIGGER {}_history_{}", table, event));
    }
  }
  // The version is stored in the file and is what the next opening finds. The foreign-key setting
  // belongs to this connection only and ends with it.
  db.exec("PRAGMA user_version = 1; PRAGMA foreign_keys = OFF");
}

// Writes a chunk with its context and an o1_v1 state, with figures that follow from keys so that
// mixed-up rows show. With keys 7, writing_sum is 7.5 and flow_ms is 700.0. The NULL in
// unfocused_sum_sq checks that a missing value passes through, and the integer 2 for thinking_ms
// is stored as 2.0 because the column is REAL.
void add_chunk(SQLite::Database& db, int id, int project, std::int64_t start, int keys) {
  db.exec(fmt::format(
      "INSERT INTO writing_chunks VALUES ({0}, {1}, {2}, {2}.5, 0.25, 3, 1.0, NULL, 2, 0.5, 9.0); "
      "INSERT INTO writing_chunk_contexts VALUES ({0}, {3}, NULL, NULL); "
      "INSERT INTO writing_chunk_states VALUES ({0}, 'o1_v1', {2}00.0, 1.5, 2, 0.0)",
      id, start, keys, project));
}

// Every way a chunk, its context or its state changes keeps the history equal
// to the join of the three: a replaced state, a state of another model, a
// lost state, changed figures, a chunk moved to another project or time, a
// second chunk of the same minute, and deletions.
TEST(ChunkHistory, FollowsEveryChangeOfTheRows) {
  TestDb db;
  auto conn = db.pool().acquire();
  auto& sql = conn->db();
  sql.exec("INSERT INTO projects (uuid, name, created_at) VALUES (x'01', 'A', 0), (x'02', 'B', 0)");
  // These cases are cumulative too. Chunk 50 enters the history only when its context arrives, and
  // chunk 60 only when the chunk itself does, so either order has to work. The renumbering gives
  // chunk 4's state to chunk 50, then moves that chunk's context to 51, which has no chunk, so
  // chunk 50 leaves the history. The o2 state must change nothing, and setting stress_ms to NULL
  // must read as 0.0.
  const std::pair<const char*, std::string> changes[] = {
      {"a chunk without its context",
       "INSERT INTO writing_chunks (id, chunk_start, key_count) "
       "VALUES (50, 120000, 1)"},
      {"its context", "INSERT INTO writing_chunk_contexts VALUES (50, 1, NULL, NULL)"},
      {"a context before its chunk",
       "INSERT INTO writing_chunk_contexts VALUES (60, 2, NULL, "
       "NULL); INSERT INTO writing_chunks (id, chunk_start, "
       "key_count) VALUES (60, 180000, 6)"},
      {"a replaced state",
       "INSERT OR REPLACE INTO writing_chunk_states VALUES (1, 'o1_v1', 7.0, 7.0, 7.0, 7.0)"},
      {"a state of another model",
       "INSERT INTO writing_chunk_states VALUES (2, 'o2', 9.0, 9.0, 9.0, 9.0)"},
      {"a changed state", "UPDATE writing_chunk_states SET stress_ms = NULL WHERE chunk_id = 2"},
      {"a lost state", "DELETE FROM writing_chunk_states WHERE chunk_id = 3"},
      {"changed figures",
       "UPDATE writing_chunks SET key_count = 40, writing_sum = NULL WHERE id = 1"},
      {"a chunk moved in time", "UPDATE writing_chunks SET chunk_start = -60000 WHERE id = 2"},
      {"a chunk moved to another project",
       "UPDATE writing_chunk_contexts SET project_id = 2 WHERE chunk_id = 3"},
      {"a renumbered chunk",
       "UPDATE writing_chunk_states SET chunk_id = 50 WHERE chunk_id = 4; "
       "UPDATE writing_chunk_contexts SET chunk_id = 51 WHERE chunk_id = 50"},
      {"a deleted context", "DELETE FROM writing_chunk_contexts WHERE chunk_id = 1"},
      {"a deleted chunk",
       "DELETE FROM writing_chunk_states WHERE chunk_id = 1; "
       "DELETE FROM writing_chunks WHERE id = 1"}};
  sql.exec("PRAGMA foreign_keys = OFF");
  // Chunks 1 to 4 go to projects 2, 1, 2 and 1 and start at 0, 60000, 60000 and 120000, so one
  // minute is shared by two projects.
  for (int i = 1; i <= 4; ++i) add_chunk(sql, i, i % 2 + 1, 60'000 * (i / 2), i);
  expect_history_agrees(sql, "inserts");
  for (const auto& [when, statement] : changes) {
    sql.exec(statement);
    expect_history_agrees(sql, when);
  }
  // Not empty by accident.
  EXPECT_EQ(quoted_rows(sql, "COUNT(*) FROM writing_chunk_history"), std::vector<std::string>{"4"});
}

// A file of the schema before the history (version 1: no history table, no
// triggers) gets the history made and filled from its rows in the upgrade;
// the ranges read the same minutes as the join they were read from before,
// recordings keep it, and opening again changes nothing.
TEST(ChunkHistory, UpgradeFillsItFromAFileOfTheSchemaBefore) {
  vp::testing::TempDir dir("vp_rhythm");
  // The join that the ranges are checked against, for project 1 and with both ends of the range
  // included. The test runs it before the upgrade and compares the result with what
  // load_chunk_stats_range returns afterwards.
  const std::string old_range =
      "SELECT c.chunk_start, c.key_count, c.writing_sum, c.writing_sum_sq, c.writing_count, "
      "c.unfocused_sum, c.unfocused_sum_sq, c.unfocused_count, COALESCE(s.flow_ms, 0.0), "
      "COALESCE(s.stress_ms, 0.0), COALESCE(s.thinking_ms, 0.0), COALESCE(s.normal_ms, 0.0), "
      "c.writing_min, c.writing_max FROM writing_chunks c JOIN writing_chunk_contexts ctx ON "
      "ctx.chunk_id = c.id LEFT JOIN writing_chunk_states s ON c.id = s.chunk_id AND "
      "s.model_version = 'o1_v1' WHERE ctx.project_id = 1 AND c.chunk_start >= 60000 AND "
      "c.chunk_start <= 600000 ORDER BY c.chunk_start ASC";
  std::vector<ActiveChunk> before;
  {
    StatisticsDbSlot slot;
    ASSERT_TRUE(open_statistics_db(slot, dir / "statistics.db", {}));
    auto conn = slot.get()->acquire();
    auto& sql = conn->db();
    make_schema_before_history(sql);
    sql.exec(
        "INSERT INTO projects (uuid, name, created_at) VALUES (x'01', 'A', 0), (x'02', 'B', 0)");
    // Every third chunk goes to project 2, and chunks 2k and 2k + 1 share the minute k. Minutes 0
    // and 11 to 15 lie outside the range read below, which tests both of its ends.
    for (int i = 1; i <= 30; ++i) add_chunk(sql, i, i % 3 == 0 ? 2 : 1, 60'000 * (i / 2), i);
    // Chunk 7 belongs to project 1 and starts at 180000, inside the range, so the upgrade must
    // also fill a row for a chunk without a state, with zero durations.
    sql.exec("DELETE FROM writing_chunk_states WHERE chunk_id = 7");
    SQLite::Statement rows(sql, old_range);
    while (rows.executeStep()) {
      // A NULL column reads as 0.0 through getDouble. That applies to unfocused_sum_sq in each
      // chunk written here, so the range loaded later must turn NULL into 0.0 as well.
      ActiveChunk c = new_active_chunk(rows.getColumn(0).getInt64());
      c.key_count = rows.getColumn(1).getInt();
      c.writing_sum = rows.getColumn(2).getDouble();
      c.writing_sum_sq = rows.getColumn(3).getDouble();
      c.writing_count = rows.getColumn(4).getInt();
      c.unfocused_sum = rows.getColumn(5).getDouble();
      c.unfocused_sum_sq = rows.getColumn(6).getDouble();
      c.unfocused_count = rows.getColumn(7).getInt();
      c.flow_ms = rows.getColumn(8).getDouble();
      c.stress_ms = rows.getColumn(9).getDouble();
      c.thinking_ms = rows.getColumn(10).getDouble();
      c.normal_ms = rows.getColumn(11).getDouble();
      c.writing_min = rows.getColumn(12).getDouble();
      c.writing_max = rows.getColumn(13).getDouble();
      before.push_back(c);
    }
  }
  // Three of the minutes hold two chunks of the project each.
  ASSERT_EQ(before.size(), 13u);
  // The first pass upgrades the file from version 1; the second finds version 2 and has to leave
  // the same rows, not fill them in twice.
  for (int opening = 0; opening < 2; ++opening) {
    StatisticsDbSlot slot;
    ASSERT_TRUE(open_statistics_db(slot, dir / "statistics.db", {}));
    {
      auto conn = slot.get()->acquire();
      EXPECT_EQ(conn->db().execAndGet("PRAGMA user_version").getInt(), 2);
      expect_history_agrees(conn->db(), "after opening " + std::to_string(opening));
    }
    // The id is a single character and no UUID, so its key is the one byte 01, which matches the
    // uuid x'01' of project A.
    auto range = load_chunk_stats_range(*slot.get(), std::string("\x01"), 60'000, 600'000);
    ASSERT_TRUE(range) << range.error();
    // The comparison is by position, so chunks that share a minute must also come back in the same
    // order as before.
    EXPECT_EQ(*range, before);
  }
  StatisticsDbSlot slot;
  ASSERT_TRUE(open_statistics_db(slot, dir / "statistics.db", {}));
  auto conn = slot.get()->acquire();
  // Chunk 7 has no state at this point, so the recording has to replace the zero durations in its
  // existing history row and not add a second row.
  conn->db().exec("INSERT OR REPLACE INTO writing_chunk_states VALUES (7, 'o1_v1', 1, 2, 3, 4)");
  expect_history_agrees(conn->db(), "after a recording");
}

// An upgrade that fails part of the way (here on a table of the history's
// name that an unknown build left) is undone whole: no trigger or index of
// it stays, the version and every row are as they were, and opening fails
// with the database's message.
TEST(ChunkHistory, FailedUpgradeLeavesTheFileAsItWas) {
  vp::testing::TempDir dir("vp_rhythm");
  {
    StatisticsDbSlot slot;
    ASSERT_TRUE(open_statistics_db(slot, dir / "statistics.db", {}));
    auto conn = slot.get()->acquire();
    auto& sql = conn->db();
    make_schema_before_history(sql);
    // The table left behind has one column and one row. The 99 in it makes it possible to tell
    // afterwards whether the failed upgrade replaced or emptied it.
    sql.exec(
        "INSERT INTO projects (uuid, name, created_at) VALUES (x'01', 'A', 0); "
        "CREATE TABLE writing_chunk_history (chunk_id); "
        "INSERT INTO writing_chunk_history VALUES (99)");
    for (int i = 1; i <= 3; ++i) add_chunk(sql, i, 1, 60'000 * i, i);
  }
  // Lists type and name of each schema object through a connection of its own, so it sees what is
  // committed in the file and takes nothing from a pool.
  const auto schema = [&] {
    SQLite::Database db(dir / "statistics.db");
    return quoted_rows(db, "type || ' ' || name FROM sqlite_master ORDER BY name");
  };
  const auto before = schema();
  StatisticsDbSlot slot;
  std::vector<std::string> log;
  auto opened = open_statistics_db(
      slot, dir / "statistics.db",
      [&](logging::LogLevel, logging::LogCode, std::string_view m) { log.emplace_back(m); });
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("Failed to upgrade tables: ")) << opened.error();
  // As with a failed schema statement, there is one log line, equal to the returned error, and the
  // slot stays empty.
  EXPECT_EQ(log, std::vector<std::string>{opened.error()});
  EXPECT_EQ(slot.get(), nullptr);
  EXPECT_EQ(schema(), before);
  SQLite::Database db(dir / "statistics.db");
  // The version must still be 1, since a higher one would make the next opening take the file for
  // upgraded and leave the history unfilled.
  EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), 1);
  EXPECT_EQ(quoted_rows(db, "group_concat(chunk_id) FROM writing_chunk_history"),
            std::vector<std::string>{"99"});
  EXPECT_EQ(quoted_rows(db, "COUNT(*) FROM writing_chunk_states"), std::vector<std::string>{"3"});
}

}  // namespace
}  // namespace vp::rhythm
