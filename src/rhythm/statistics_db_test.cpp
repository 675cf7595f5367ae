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

#include "base/testing/temp_dir.hpp"
#include "rhythm/test_support.hpp"

namespace vp::rhythm {
namespace {

using testing::TestDb;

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
  EXPECT_EQ(names(db.pool(), "table"),
            (std::vector<std::string>{
                "projects", "nodes", "paragraphs", "writing_chunks", "writing_chunk_contexts",
                "writing_chunk_states", "daily_activity_stats", "app_sessions", "achievements",
                "writing_o1_states", "project_achievement_stats", "export_history",
                "writing_o1_state_hours", "writing_o1_state_days"}));
  EXPECT_EQ(names(db.pool(), "index"),
            (std::vector<std::string>{"idx_writing_chunks_start", "idx_daily_activity_date",
                                      "idx_app_sessions_start", "idx_writing_o1_states_ts",
                                      "idx_export_history_project", "idx_export_history_lookup"}));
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
  std::vector<PooledConnection> lent;
  for (int i = 0; i < 3; ++i) {
    auto conn = db.pool().acquire();
    ASSERT_TRUE(conn) << conn.error();
    lent.push_back(std::move(*conn));
  }
  ASSERT_EQ(db.pool().open_connections(), 3u);
  for (PooledConnection& conn : lent) {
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
    out.emplace_back(
        s.getColumn(0).getString(), s.getColumn(1).getString(), s.getColumn(2).getInt(),
        s.getColumn(3).isNull() ? "" : s.getColumn(3).getString(), s.getColumn(4).getInt());
  }
  return out;
}

TEST(StatisticsDb, ColumnsKeysAndDefaults) {
  TestDb db;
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
    auto conn = first.get()->acquire();
    conn->db().exec("INSERT INTO projects (uuid, name, created_at) VALUES (x'01', 'Project', 5)");
  }
  StatisticsDbSlot second;
  ASSERT_TRUE(open_statistics_db(second, dir / "statistics.db", {}));
  auto conn = second.get()->acquire();
  SQLite::Statement count(conn->db(), "SELECT COUNT(*) FROM projects");
  ASSERT_TRUE(count.executeStep());
  EXPECT_EQ(count.getColumn(0).getInt(), 1);
}

TEST(StatisticsDb, UnwritableFolderFailsAndLeavesSlotEmpty) {
  vp::testing::TempDir dir("vp_rhythm");
  StatisticsDbSlot slot;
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
  EXPECT_EQ(found, (std::vector<std::string>{"nodes", "paragraphs", "projects"}));
}

TEST(StatisticsDb, ProjectKeys) {
  using Bytes = std::vector<std::uint8_t>;
  const Bytes uuid = {0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3,
                      0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00};
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"123e4567-e89b-12d3-a456-426614174000", uuid},
      {"123E4567-E89B-12D3-A456-426614174000", uuid},
      {"not-a-uuid-id1",
       Bytes{'n', 'o', 't', '-', 'a', '-', 'u', 'u', 'i', 'd', '-', 'i', 'd', '1'}},
      {"", Bytes{}},
  };
  for (const auto& [id, key] : cases) EXPECT_EQ(project_uuid_key(id), key) << id;

  // 36 characters with a non-hexadecimal digit, and hyphens in the wrong place.
  for (const std::string id :
       {"123e4567-e89b-12d3-a456-42661417400g", "123e4567e-89b-12d3-a456-426614174000"}) {
    EXPECT_EQ(project_uuid_key(id), Bytes(id.begin(), id.end())) << id;
  }
}

TEST(StatisticsDb, PoolLendsAtMostItsLimitAndTimesOut) {
  vp::testing::TempDir dir("vp_rhythm");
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
  EXPECT_EQ((*pool)->open_connections(), 2u);
}

// The timeline summaries, per project, UTC hour or day and state, as
// computed here from the timeline rows themselves.
using SummaryKey = std::tuple<std::int64_t, std::int64_t, std::string>;
using SummarySums = std::tuple<std::int64_t, std::int64_t, std::int64_t, double, double, double>;
using Summary = std::map<SummaryKey, SummarySums>;

Summary expected_summary(SQLite::Database& db, std::int64_t unit) {
  Summary out;
  SQLite::Statement rows(db,
                         "SELECT project_id, timestamp, o1_state, active_minutes, "
                         "flow_depth_index, thinking_index, stress_index FROM writing_o1_states");
  while (rows.executeStep()) {
    const std::int64_t t = rows.getColumn(1).getInt64();
    const std::int64_t bucket = t >= 0 ? t / unit * unit : -((-t + unit - 1) / unit) * unit;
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
      insert.reset();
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
  EXPECT_EQ(conn->db().execAndGet("PRAGMA user_version").getInt(), 1);
  EXPECT_EQ(stored_summary(conn->db(), "writing_o1_state_hours").size(), 12u);
  expect_summaries_agree(conn->db(), "after the upgrade");
  conn->db().exec("INSERT OR REPLACE INTO writing_o1_states VALUES (1, " +
                  std::to_string(kUtcMidnight) + ", 'Fatigue', 1, 2.0, 2.0, 2.0)");
  expect_summaries_agree(conn->db(), "after a recording");
}

}  // namespace
}  // namespace vp::rhythm
