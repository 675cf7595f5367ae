#include "stats/activity_queries.hpp"

#include <fmt/format.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "logging/log_code.hpp"
#include "logging/log_level.hpp"
#include "stats/statements.hpp"
#include "stats/stats_db.hpp"

namespace vp::stats {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kHourMs = 3'600'000;

std::string local_date(SQLite::Database& db, std::int64_t ms) {
  SQLite::Statement statement(db, std::string(sql::kLocalDate));
  statement.bind(1, ms);
  statement.executeStep();
  return column_text(statement, "day");
}

}  // namespace

Result<AggregateStats> aggregate_stats(rhythm::StatsPool& pool, std::string_view project_id,
                                       std::int64_t now_ms, const rhythm::DbLogWriter& log) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) {
    AggregateStats out;
    auto project = find_project(db, key);
    if (!project) return out;

    SQLite::Statement today(db, std::string(sql::kTodayTotals));
    today.bind(1, *project);
    today.bind(2, now_ms);
    if (today.executeStep()) {
      out.today_writing_ms = column_i64(today, "today_writing_ms");
      out.longest_continuous_writing_ms = column_i64(today, "longest_continuous_writing_ms");
    }

    SQLite::Statement uptime(db, std::string(sql::kUptime));
    uptime.bind(1, now_ms);
    uptime.bind(2, *project);
    if (uptime.executeStep()) {
      out.total_uptime_ms = column_i64(uptime, "total_uptime_ms");
      if (const auto negative = column_i64(uptime, "negative_sessions"); negative > 0) {
        if (log)
          log(logging::LogLevel::Warn, logging::LogCode::AppIoError,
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
    SQLite::Statement rows(db, std::string(sql::kDaily));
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
    SQLite::Statement rows(db, std::string(sql::kHourly));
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
    SQLite::Statement rows(db, std::string(sql::kMinute));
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
      SQLite::Statement rows(db, std::string(sql::kTimelineRows));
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
    SQLite::Statement rows(db, std::string(sql::kTimelineGroups));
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
