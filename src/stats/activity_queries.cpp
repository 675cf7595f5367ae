#include "stats/activity_queries.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "logging/log_code.hpp"
#include "logging/log_level.hpp"
#include "rhythm/chunk_recording.hpp"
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

enum class Period { day, month, year };

std::optional<Period> calendar_period(std::string_view format) {
  if (format == "%Y-%m-%d") return Period::day;
  if (format == "%Y-%m") return Period::month;
  if (format == "%Y") return Period::year;
  return std::nullopt;
}

// SQLite's "YYYY-MM-DD".
std::optional<std::chrono::year_month_day> sqlite_day(const std::string& text) {
  int y = 0;
  unsigned m = 0, d = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d-%u-%u%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  const std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(m),
                                        std::chrono::day(d)};
  if (!day.ok()) return std::nullopt;
  return day;
}

std::string day_text(const std::chrono::year_month_day& day) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
                     static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
}

// The local day, month or year of the period that follows `start`.
std::chrono::year_month_day next_period(const std::chrono::year_month_day& start, Period period) {
  switch (period) {
    case Period::day:
      return std::chrono::sys_days(start) + std::chrono::days(1);
    case Period::month:
      return start + std::chrono::months(1);
    case Period::year:
      break;
  }
  return start + std::chrono::years(1);
}

// Groups of local days, months or years are spans of time one after the
// other, so each is summed over its own index range instead of formatting and
// sorting every row. None when a period boundary is not one instant (a clock
// change at midnight) or a row holds a state outside the five: the caller then
// groups by formatted local time.
std::optional<std::vector<TimelineStatePart>> timeline_period_parts(SQLite::Database& db,
                                                                    std::int64_t project,
                                                                    std::int64_t from_ms,
                                                                    std::int64_t to_ms,
                                                                    Period period) {
  std::vector<TimelineStatePart> parts;
  SQLite::Statement span(db, std::string(sql::kTimelineSpan));
  span.bind(1, project);
  span.bind(2, from_ms);
  span.bind(3, to_ms);
  if (!span.executeStep() || span.getColumn("first_timestamp").isNull()) return parts;
  const std::int64_t last = column_i64(span, "last_timestamp");
  auto first_day = sqlite_day(column_text(span, "first_day"));
  if (!first_day) return std::nullopt;
  std::chrono::year_month_day start = *first_day;
  if (period != Period::day) start = start.year() / start.month() / 1;
  if (period == Period::year) start = start.year() / 1 / 1;

  static constexpr std::string_view kStates[] = {"Zone", "DeliberateThinking", "Fatigue", "Routine",
                                                 "Idle"};
  static constexpr std::pair<const char*, const char*> kStateColumns[] = {
      {"zone_rows", "zone_first"},
      {"deliberate_thinking_rows", "deliberate_thinking_first"},
      {"fatigue_rows", "fatigue_first"},
      {"routine_rows", "routine_first"},
      {"idle_rows", "idle_first"}};
  SQLite::Statement sums(db, std::string(sql::kTimelinePeriod));
  auto lower = rhythm::unique_local_midnight_ms(day_text(start));
  while (lower && *lower <= last) {
    const auto next = next_period(start, period);
    const auto upper = rhythm::unique_local_midnight_ms(day_text(next));
    if (!upper) return std::nullopt;
    sums.reset();
    sums.bind(1, project);
    sums.bind(2, std::max(*lower, from_ms));
    const std::int64_t end = to_ms == std::numeric_limits<std::int64_t>::max() ? to_ms : to_ms + 1;
    sums.bind(3, std::min(*upper, end));
    if (sums.executeStep() && column_i64(sums, "rows") > 0) {
      const std::int64_t rows = column_i64(sums, "rows");
      std::int64_t named = 0;
      const std::string group = day_text(start);
      for (std::size_t i = 0; i < std::size(kStates); ++i) {
        const std::int64_t state_rows = column_i64(sums, kStateColumns[i].first);
        if (state_rows == 0) continue;
        named += state_rows;
        // The sums go with one state of the group; merging adds them up.
        const bool carrier = named == state_rows;
        parts.push_back({group, std::string(kStates[i]), state_rows,
                         column_i64(sums, kStateColumns[i].second),
                         carrier ? column_i64(sums, "active_minutes_sum") : 0,
                         carrier ? column_f64(sums, "flow_depth_sum") : 0.0,
                         carrier ? column_f64(sums, "thinking_sum") : 0.0,
                         carrier ? column_f64(sums, "stress_sum") : 0.0});
      }
      if (named != rows) return std::nullopt;
    }
    start = next;
    lower = upper;
  }
  if (!lower) return std::nullopt;
  return parts;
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
    if (auto period = calendar_period(*format)) {
      if (auto parts = timeline_period_parts(db, *project, from_ms, to_ms, *period)) {
        return merge_timeline_groups(*parts, project_id);
      }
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
