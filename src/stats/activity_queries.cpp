#include "stats/activity_queries.hpp"

#include <fmt/format.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "logging/log_manager.hpp"
#include "stats/stats_db.hpp"

namespace vp::stats {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kHourMs = 3'600'000;

std::string local_date(SQLite::Database& db, std::int64_t ms) {
  SQLite::Statement statement(db, "SELECT date(? / 1000, 'unixepoch', 'localtime') AS day");
  statement.bind(1, ms);
  statement.executeStep();
  return column_text(statement, "day");
}

// The chunks of one project in a half-open window, grouped by a local time
// field; the state durations come from the "o1_v1" row when there is one.
constexpr const char* kHourlySql =
    "SELECT CAST(strftime('%H', c.chunk_start / 1000, 'unixepoch', 'localtime') AS INTEGER) AS "
    "hour, SUM(c.key_count) AS key_count, COUNT(*) AS work_minutes, "
    "COALESCE(SUM(s.flow_ms) / 1000.0, 0.0) AS flow_seconds, "
    "COALESCE(SUM(s.stress_ms) / 1000.0, 0.0) AS stress_seconds, "
    "COALESCE(SUM(s.thinking_ms) / 1000.0, 0.0) AS thinking_seconds, "
    "COALESCE(SUM(s.normal_ms) / 1000.0, 0.0) AS normal_seconds "
    "FROM writing_chunks c "
    "JOIN writing_chunk_contexts ctx ON ctx.chunk_id = c.id "
    "LEFT JOIN writing_chunk_states s ON c.id = s.chunk_id AND s.model_version = 'o1_v1' "
    "WHERE ctx.project_id = ? AND c.chunk_start >= ? AND c.chunk_start < ? "
    "GROUP BY hour ORDER BY hour ASC";

constexpr const char* kMinuteSql =
    "SELECT CAST(strftime('%M', c.chunk_start / 1000, 'unixepoch', 'localtime') AS INTEGER) AS "
    "minute, SUM(c.key_count) AS key_count, "
    "COALESCE(SUM(s.flow_ms) / 1000.0, 0.0) AS flow_seconds, "
    "COALESCE(SUM(s.stress_ms) / 1000.0, 0.0) AS stress_seconds, "
    "COALESCE(SUM(s.thinking_ms) / 1000.0, 0.0) AS thinking_seconds, "
    "COALESCE(SUM(s.normal_ms) / 1000.0, 0.0) AS normal_seconds "
    "FROM writing_chunks c "
    "JOIN writing_chunk_contexts ctx ON ctx.chunk_id = c.id "
    "LEFT JOIN writing_chunk_states s ON c.id = s.chunk_id AND s.model_version = 'o1_v1' "
    "WHERE ctx.project_id = ? AND c.chunk_start >= ? AND c.chunk_start < ? "
    "GROUP BY minute ORDER BY minute ASC";

constexpr const char* kTimelineRowsSql =
    "SELECT s.timestamp, s.o1_state, s.active_minutes, s.flow_depth_index, s.thinking_index, "
    "s.stress_index FROM writing_o1_states s "
    "WHERE s.project_id = ? AND s.timestamp >= ? AND s.timestamp <= ? "
    "ORDER BY s.timestamp ASC";

// The grouping format is bound like any value; it is one of the fixed formats
// of timeline_group_format.
constexpr const char* kTimelineGroupSql =
    "SELECT strftime(?, datetime(s.timestamp / 1000, 'unixepoch', 'localtime')) AS grp, "
    "s.o1_state AS o1_state, COUNT(*) AS rows, MIN(s.timestamp) AS first_timestamp, "
    "SUM(s.active_minutes) AS active_minutes_sum, SUM(s.flow_depth_index) AS flow_depth_sum, "
    "SUM(s.thinking_index) AS thinking_sum, SUM(s.stress_index) AS stress_sum "
    "FROM writing_o1_states s "
    "WHERE s.project_id = ? AND s.timestamp >= ? AND s.timestamp <= ? "
    "GROUP BY grp, s.o1_state";

}  // namespace

Result<AggregateStats> aggregate_stats(rhythm::StatsPool& pool, std::string_view project_id,
                                       std::int64_t now_ms) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) {
    AggregateStats out;
    auto project = find_project(db, key);
    if (!project) return out;

    SQLite::Statement today(db,
                            "SELECT SUM(d.total_writing_ms) AS today_writing_ms, "
                            "MAX(d.max_continuous_ms) AS longest_continuous_writing_ms "
                            "FROM daily_activity_stats d WHERE d.project_id = ? AND "
                            "d.date = date(? / 1000, 'unixepoch', 'localtime')");
    today.bind(1, *project);
    today.bind(2, now_ms);
    if (today.executeStep()) {
      out.today_writing_ms = column_i64(today, "today_writing_ms");
      out.longest_continuous_writing_ms = column_i64(today, "longest_continuous_writing_ms");
    }

    SQLite::Statement uptime(
        db,
        "SELECT SUM(MAX(COALESCE(s.session_end, ?1) - s.session_start, 0)) AS total_uptime_ms, "
        "SUM(COALESCE(s.session_end, ?1) < s.session_start) AS negative_sessions "
        "FROM app_sessions s WHERE s.project_id = ?2");
    uptime.bind(1, now_ms);
    uptime.bind(2, *project);
    if (uptime.executeStep()) {
      out.total_uptime_ms = column_i64(uptime, "total_uptime_ms");
      if (const auto negative = column_i64(uptime, "negative_sessions"); negative > 0) {
        logging::log_core(logging::LogLevel::Warn, logging::LogCode::AppIoError,
                          fmt::format("Statistics: {} writing session(s) of project {} end before "
                                      "they start; counted as 0 ms of uptime",
                                      negative, project_id));
      }
    }
    return out;
  });
}

Result<std::vector<DailyStatsRow>> daily_stats(rhythm::StatsPool& pool, std::string_view project_id,
                                               std::int64_t from_ms, std::int64_t to_ms) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) {
    std::vector<DailyStatsRow> out;
    auto project = find_project(db, key);
    if (!project) return out;
    const std::string from_day = local_date(db, from_ms);
    const std::string to_day = local_date(db, to_ms);
    SQLite::Statement rows(db,
                           "SELECT d.date AS date, SUM(d.key_count) AS key_count, "
                           "SUM(d.total_writing_ms / 60000) AS work_minutes, "
                           "SUM(d.flow_ms / 1000.0) AS flow_seconds, "
                           "SUM(d.stress_ms / 1000.0) AS stress_seconds, "
                           "SUM(d.thinking_ms / 1000.0) AS thinking_seconds, "
                           "SUM(d.normal_ms / 1000.0) AS normal_seconds "
                           "FROM daily_activity_stats d "
                           "WHERE d.project_id = ? AND d.date >= ? AND d.date <= ? "
                           "GROUP BY d.date ORDER BY d.date ASC");
    rows.bind(1, *project);
    rows.bind(2, from_day);
    rows.bind(3, to_day);
    while (rows.executeStep()) {
      out.push_back({column_text(rows, "date"), column_i32(rows, "key_count"),
                     column_i32(rows, "work_minutes"), column_f64(rows, "flow_seconds"),
                     column_f64(rows, "stress_seconds"), column_f64(rows, "thinking_seconds"),
                     column_f64(rows, "normal_seconds")});
    }
    return out;
  });
}

Result<std::vector<HourlyStatsRow>> hourly_stats(rhythm::StatsPool& pool,
                                                 std::string_view project_id,
                                                 std::int64_t day_start_ms) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) {
    std::vector<HourlyStatsRow> out;
    auto project = find_project(db, key);
    if (!project) return out;
    SQLite::Statement rows(db, kHourlySql);
    rows.bind(1, *project);
    rows.bind(2, day_start_ms);
    rows.bind(3, day_start_ms + kDayMs);
    while (rows.executeStep()) {
      out.push_back({column_i32(rows, "hour"), column_i32(rows, "key_count"),
                     column_i32(rows, "work_minutes"), column_f64(rows, "flow_seconds"),
                     column_f64(rows, "stress_seconds"), column_f64(rows, "thinking_seconds"),
                     column_f64(rows, "normal_seconds")});
    }
    return out;
  });
}

Result<std::vector<MinuteStatsRow>> minute_stats(rhythm::StatsPool& pool,
                                                 std::string_view project_id,
                                                 std::int64_t hour_start_ms) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) {
    std::vector<MinuteStatsRow> out;
    auto project = find_project(db, key);
    if (!project) return out;
    SQLite::Statement rows(db, kMinuteSql);
    rows.bind(1, *project);
    rows.bind(2, hour_start_ms);
    rows.bind(3, hour_start_ms + kHourMs);
    while (rows.executeStep()) {
      out.push_back({column_i32(rows, "minute"), column_i32(rows, "key_count"),
                     column_f64(rows, "flow_seconds"), column_f64(rows, "stress_seconds"),
                     column_f64(rows, "thinking_seconds"), column_f64(rows, "normal_seconds")});
    }
    return out;
  });
}

Result<std::vector<O1StateRow>> timeline_stats(rhythm::StatsPool& pool, std::string_view project_id,
                                               std::int64_t from_ms, std::int64_t to_ms,
                                               const std::optional<std::string>& step) {
  const auto key = rhythm::project_uuid_key(project_id);
  const auto format = timeline_group_format(step);
  return with_connection(pool, [&](SQLite::Database& db) {
    std::vector<O1StateRow> out;
    auto project = find_project(db, key);
    if (!project) return out;
    if (!format) {
      SQLite::Statement rows(db, kTimelineRowsSql);
      rows.bind(1, *project);
      rows.bind(2, from_ms);
      rows.bind(3, to_ms);
      while (rows.executeStep()) {
        out.push_back({std::string(project_id), column_i64(rows, "timestamp"),
                       column_text(rows, "o1_state"), column_i32(rows, "active_minutes"),
                       column_f64(rows, "flow_depth_index"), column_f64(rows, "thinking_index"),
                       column_f64(rows, "stress_index")});
      }
      return out;
    }
    SQLite::Statement rows(db, kTimelineGroupSql);
    rows.bind(1, std::string(*format));
    rows.bind(2, *project);
    rows.bind(3, from_ms);
    rows.bind(4, to_ms);
    std::vector<TimelineStatePart> parts;
    while (rows.executeStep()) {
      parts.push_back({column_text(rows, "grp"), column_text(rows, "o1_state"),
                       column_i64(rows, "rows"), column_i64(rows, "first_timestamp"),
                       column_i64(rows, "active_minutes_sum"), column_f64(rows, "flow_depth_sum"),
                       column_f64(rows, "thinking_sum"), column_f64(rows, "stress_sum")});
    }
    return merge_timeline_groups(parts, project_id);
  });
}

}  // namespace vp::stats
