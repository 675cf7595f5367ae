/*
 * Answers the read-only statistics queries of one project. The day, hour and minute queries and
 * the aggregate find the project, bind a time window and copy the rows out. timeline_stats can
 * also group by local time: it first tries to build the groups from stored day and hour summaries
 * plus the raw rows at the edges, through RangeSums or LocalHours. Those helpers answer nullopt
 * when local time does not line up with the summaries, and the query then lets SQL format and
 * group each row. Either way the per-state parts end in merge_timeline_groups.
 */
#include "stats/activity_queries.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "base/time.hpp"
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

// Only these three formats name consecutive spans of time. "%H" collects the same hour of many
// days, so it gets nullopt here and timeline_stats handles it separately.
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
  // `tail` catches trailing text: "2025-01-02" fills three fields and passes, "2025-01-02x" fills
  // four and is refused. Empty text fills none.
  if (std::sscanf(text.c_str(), "%d-%u-%u%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  const std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(m),
                                        std::chrono::day(d)};
  // The scan accepts numbers that form no date, such as 2025-02-30; ok() rejects them.
  if (!day.ok()) return std::nullopt;
  return day;
}

// The zero-padded inverse of sqlite_day: 2 January 2025 becomes "2025-01-02".
std::string day_text(const std::chrono::year_month_day& day) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
                     static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
}

// The local day, month or year of the period that follows `start`.
std::chrono::year_month_day next_period(const std::chrono::year_month_day& start, Period period) {
  // For months and years `start` must be the first day of its period. January 1 plus one month is
  // February 1, but January 31 plus one month would be February 31, which is no date. Days go
  // through sys_days, which carries December 31 over to January 1.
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

// Rounds down for times before 1970 too, where % alone gives a negative remainder. For ms = -1 and
// an hour, the remainder -1 becomes 3,599,999 and the result is -3,600,000, not 0. The argument
// must be roundable.
std::int64_t floor_to(std::int64_t ms, std::int64_t unit) {
  return ms - ((ms % unit) + unit) % unit;
}
// A multiple of `unit` stays as it is; with an hour, 3,600,000 stays and 3,600,001 becomes
// 7,200,000.
std::int64_t ceil_to(std::int64_t ms, std::int64_t unit) {
  const std::int64_t floor = floor_to(ms, unit);
  return floor == ms ? ms : floor + unit;
}

// Whole days and hours can be rounded to without leaving the 64-bit range.
bool roundable(std::int64_t ms) {
  return ms > std::numeric_limits<std::int64_t>::min() + kDayMs &&
         ms < std::numeric_limits<std::int64_t>::max() - kDayMs;
}

// One result row of per-state sums; its group is `group`, or the
// statement's own `grp` column when `group` is empty.
TimelineStatePart state_part(SQLite::Statement& statement, std::string_view group) {
  // The values are matched to the members by position, so a new or moved member of
  // TimelineStatePart must be followed here; two swapped sums would still compile. The `grp`
  // column is asked for only when `group` is empty, so statements read with a given group need not
  // return it.
  return {group.empty() ? column_text(statement, "grp") : std::string(group),
          column_text(statement, "o1_state"),
          column_i64(statement, "rows"),
          column_i64(statement, "first_timestamp"),
          column_i64(statement, "active_minutes_sum"),
          column_f64(statement, "flow_depth_sum"),
          column_f64(statement, "thinking_sum"),
          column_f64(statement, "stress_sum")};
}

// Appends without merging, so one group and state can appear in several parts, for example once
// from the days and once from the hours. merge_timeline_groups joins them.
void read_state_sums(SQLite::Statement& statement, std::string_view group,
                     std::vector<TimelineStatePart>& parts) {
  while (statement.executeStep()) parts.push_back(state_part(statement, group));
}

// The timeline of one project over [from, end), summed per state: the whole
// UTC days from the daily summary, the whole hours around them from the
// hourly one, the minutes at either end from the rows.
class RangeSums {
 public:
  // The three statements are prepared once here and reused for each period added, which matters
  // when a timeline has hundreds of days.
  RangeSums(SQLite::Database& db, std::int64_t project)
      : project_(project),
        rows_(db, std::string(sql::kTimelineStateSums)),
        hours_(db, std::string(sql::kTimelineHourSums)),
        days_(db, std::string(sql::kTimelineDaySums)) {}

  void add(std::int64_t from, std::int64_t end, std::string_view group,
           std::vector<TimelineStatePart>& parts) {
    // Near the ends of the 64-bit range, rounding up or down to a day could overflow, so such a
    // range is read from the rows alone.
    if (!roundable(from) || !roundable(end)) {
      read(rows_, from, end, group, parts);
      return;
    }
    add_in_units(from, end, 0, group, parts);
  }

 private:
  // The summaries from the coarsest: days, then hours.
  static constexpr std::int64_t kUnits[] = {kDayMs, kHourMs};
  // The order must match kUnits: level 0 is days, level 1 hours. Level 2 does not come here, since
  // add_in_units reads the rows for it.
  SQLite::Statement& summary(std::size_t level) { return level == 0 ? days_ : hours_; }

  // Takes the largest run of whole units out of the middle and passes both ends to the next finer
  // level. From 22:30 UTC on the 1st to 01:15 on the 3rd, the 2nd comes from the days; 23:00 to
  // 24:00 and 00:00 to 01:00 come from the hours; 22:30 to 23:00 and 01:00 to 01:15 come from the
  // rows. The pieces touch without overlapping, so each moment is counted once.
  void add_in_units(std::int64_t from, std::int64_t end, std::size_t level, std::string_view group,
                    std::vector<TimelineStatePart>& parts) {
    if (from >= end) return;
    if (level == std::size(kUnits)) {
      read(rows_, from, end, group, parts);
      return;
    }
    const std::int64_t first = ceil_to(from, kUnits[level]);
    const std::int64_t past = floor_to(end, kUnits[level]);
    // No whole unit fits. From 10:20 to 15:40, `first` is the next midnight and `past` the one
    // before, so splitting there would give overlapping ends; the whole range goes to the finer
    // level instead.
    if (first >= past) {
      add_in_units(from, end, level + 1, group, parts);
      return;
    }
    add_in_units(from, first, level + 1, group, parts);
    read(summary(level), first, past, group, parts);
    add_in_units(past, end, level + 1, group, parts);
  }

  // All three statements take project, start and exclusive end in this order.
  void read(SQLite::Statement& statement, std::int64_t from, std::int64_t end,
            std::string_view group, std::vector<TimelineStatePart>& parts) {
    // add_in_units has already dropped empty ranges; this guards the direct call from add.
    if (from >= end) return;
    // The statement may have been stepped to its end for an earlier range and must be reset before
    // it is bound again.
    statement.reset();
    statement.bind(1, project_);
    statement.bind(2, from);
    statement.bind(3, end);
    read_state_sums(statement, group, parts);
  }

  std::int64_t project_;
  SQLite::Statement rows_;
  SQLite::Statement hours_;
  SQLite::Statement days_;
};

// Both timestamps are inclusive. `first_day` is the date text SQLite gives for the first row,
// which sqlite_day parses.
struct TimelineSpan {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::string first_day;
};

// The first and last timeline row of a project in [from_ms, to_ms]; none
// without rows.
std::optional<TimelineSpan> timeline_span(SQLite::Database& db, std::int64_t project,
                                          std::int64_t from_ms, std::int64_t to_ms) {
  SQLite::Statement first(db, std::string(sql::kTimelineFirst));
  SQLite::Statement last(db, std::string(sql::kTimelineLast));
  // Each statement is stepped once and left on its row, so its columns can still be read after the
  // loop.
  for (auto* statement : {&first, &last}) {
    statement->bind(1, project);
    statement->bind(2, from_ms);
    statement->bind(3, to_ms);
    if (!statement->executeStep()) return std::nullopt;
  }
  return TimelineSpan{column_i64(first, "first_timestamp"), column_i64(last, "last_timestamp"),
                      column_text(first, "first_day")};
}

// Groups of local days, months or years are spans of time one after the
// other, so each is summed over its own range instead of formatting and
// sorting every row. None when a period boundary is not one instant (a clock
// change at midnight): the caller then groups by formatted local time.
std::optional<std::vector<TimelineStatePart>> timeline_period_parts(SQLite::Database& db,
                                                                    std::int64_t project,
                                                                    std::int64_t from_ms,
                                                                    std::int64_t to_ms,
                                                                    Period period) {
  std::vector<TimelineStatePart> parts;
  const auto span = timeline_span(db, project, from_ms, to_ms);
  // An empty list, unlike nullopt, is a final answer: the caller does not run the fallback query
  // for a range without rows.
  if (!span) return parts;
  auto first_day = sqlite_day(span->first_day);
  if (!first_day) return std::nullopt;
  std::chrono::year_month_day start = *first_day;
  // Moves back to the first day of the period that holds the first row: 2025-03-17 becomes
  // 2025-03-01 for months and then 2025-01-01 for years. next_period relies on this.
  if (period != Period::day) start = start.year() / start.month() / 1;
  if (period == Period::year) start = start.year() / 1 / 1;

  // The exclusive end below is last + 1, which would overflow here.
  if (span->last == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  RangeSums sums(db, project);
  const std::int64_t end = span->last + 1;
  auto lower = rhythm::unique_local_midnight_ms(day_text(start));
  // Walks the periods from the one holding the first row to the one holding the last. Clamping to
  // the span keeps rows outside the requested range out of the first and last period.
  while (lower && *lower < end) {
    const auto next = next_period(start, period);
    const auto upper = rhythm::unique_local_midnight_ms(day_text(next));
    // Parts already collected are dropped with this return; the caller starts over with the
    // formatted query, so nothing is counted twice.
    if (!upper) return std::nullopt;
    // A month or year is named by its first day, 2025-03-01 and not the 2025-03 that SQL
    // formatting gives. Parts from the two ways must therefore not be mixed in one list.
    sums.add(std::max(*lower, span->first), std::min(*upper, end), day_text(start), parts);
    start = next;
    // The end of one period is the start of the next, so no row falls between them.
    lower = upper;
  }
  // Reached without a value only when the very first boundary was not unique, since later ones are
  // checked in the loop.
  if (!lower) return std::nullopt;
  return parts;
}

// The machine's local hour of the day of whole UTC hours. An hour that does
// not lie in one local hour (an offset that is not whole hours, or a change
// inside the hour) has none.
class LocalHours {
 public:
  // Keeps the offset of the last UTC day asked for. Hours in ascending order cost two lookups a
  // day; another order gives the same results with more lookups.
  std::optional<int> hour_of(std::int64_t hour_start) {
    const std::int64_t day = floor_to(hour_start, kDayMs);
    if (day != day_) {
      day_ = day;
      const std::int64_t at_start = offset_at(day);
      // Compares the first and last second of the UTC day, and takes the offset as constant when
      // they agree. The last second is used, not the next midnight, because a change exactly at
      // midnight belongs to the following day.
      day_offset_ =
          at_start == offset_at(day + kDayMs - 1000) ? std::optional(at_start) : std::nullopt;
    }
    std::int64_t offset = 0;
    if (day_offset_) {
      offset = *day_offset_;
    } else {
      offset = offset_at(hour_start);
      // On a day with a change each hour gets the same test, so only an hour that contains the
      // change is refused.
      if (offset != offset_at(hour_start + kHourMs - 1000)) return std::nullopt;
    }
    // An offset of 5:30 is 19,800,000 ms and leaves 1,800,000, so each UTC hour would straddle two
    // local hours.
    if (offset % kHourMs != 0) return std::nullopt;
    // The result is 0 to 23, before 1970 as well. With an offset of one hour, 23:00 UTC becomes
    // 24:00, which is its own local midnight and gives hour 0.
    const std::int64_t local = floor_to(hour_start + offset, kDayMs);
    return static_cast<int>((hour_start + offset - local) / kHourMs);
  }

 private:
  static std::int64_t offset_at(std::int64_t ms) {
    return std::chrono::milliseconds(local_utc_offset(from_unix_millis(ms))).count();
  }

  // The smallest value is not a multiple of a day, so the first call always looks the offset up.
  std::int64_t day_ = std::numeric_limits<std::int64_t>::min();
  std::optional<std::int64_t> day_offset_;
};

// Groups by local hour of the day: the whole UTC hours from the summary, each
// in the local hour it starts in, the minutes at either end from the rows.
// None when an hour of the range does not lie in one local hour.
std::optional<std::vector<TimelineStatePart>> timeline_hour_of_day_parts(SQLite::Database& db,
                                                                         std::int64_t project,
                                                                         std::int64_t from_ms,
                                                                         std::int64_t to_ms) {
  std::vector<TimelineStatePart> parts;
  const auto span = timeline_span(db, project, from_ms, to_ms);
  if (!span) return parts;
  if (!roundable(span->first) || !roundable(span->last)) return std::nullopt;
  const std::int64_t first_hour = ceil_to(span->first, kHourMs);
  const std::int64_t past_hours = floor_to(span->last + 1, kHourMs);
  // With no whole hour inside, the summary has nothing to give. Rows from 10:20 to 10:40 would
  // have first_hour 11:00 and past_hours 10:00, and the two edge ranges below would overlap and
  // count rows twice.
  if (first_hour >= past_hours) return std::nullopt;

  // Formatting every hour's local time in SQL costs more than the rest of
  // the query over a year; the machine's offset is looked up once a day and
  // hour by hour only on a day whose offset changes.
  LocalHours local;
  // A handful of states: found by a short search, without a text per row.
  std::vector<std::string> states;
  std::vector<std::array<TimelineStatePart, 24>> by_state;
  rhythm::RowReader hours(db, sql::kTimelineHourRows);
  hours.bind(1, project);
  hours.bind(2, first_hour);
  hours.bind(3, past_hours);
  while (hours.step()) {
    const auto hour = local.hour_of(hours.int64(0));
    if (!hour) return std::nullopt;
    // Only a view of the current row's text; a state seen for the first time is copied into
    // `states`.
    const std::string_view state_text = hours.text(1);
    auto found = std::find(states.begin(), states.end(), state_text);
    // `states` and `by_state` grow together and share their index. `found` is set again because
    // emplace_back can invalidate it.
    if (found == states.end()) {
      states.emplace_back(state_text);
      by_state.emplace_back();
      found = std::prev(states.end());
    }
    TimelineStatePart& part =
        by_state[static_cast<std::size_t>(found - states.begin())][static_cast<std::size_t>(*hour)];
    const std::int64_t first = hours.int64(3);
    // `rows` is still 0 for a part not yet used, whose first_timestamp must not enter the minimum.
    // This line has to run before `rows` is increased.
    part.first_timestamp = part.rows == 0 ? first : std::min(part.first_timestamp, first);
    part.rows += hours.int64(2);
    part.active_minutes_sum += hours.int64(4);
    part.flow_depth_sum += hours.real(5);
    part.thinking_sum += hours.real(6);
    part.stress_sum += hours.real(7);
  }
  for (std::size_t i = 0; i < states.size(); ++i) {
    for (std::size_t hour = 0; hour < 24; ++hour) {
      TimelineStatePart& part = by_state[i][hour];
      if (part.rows == 0) continue;
      // Two digits, as SQL's %H writes them, so "07" from the summary and "07" from the edge rows
      // merge into one group.
      part.group = fmt::format("{:02}", hour);
      part.o1_state = states[i];
      parts.push_back(std::move(part));
    }
  }
  SQLite::Statement rows(db, std::string(sql::kTimelineGroups));
  // Both ends are inclusive in this statement, unlike in RangeSums. With rows from 10:20 to 14:40
  // the summary covers 11:00 to 14:00, and the edges are 10:20 to 10:59:59.999 and 14:00 to 14:40.
  // A first row exactly on the hour makes its edge empty, with `from` one past `to`.
  for (auto [from, to] :
       {std::pair{span->first, first_hour - 1}, std::pair{past_hours, span->last}}) {
    if (from > to) continue;
    rows.reset();
    rows.bind(1, "%H");
    rows.bind(2, project);
    rows.bind(3, from);
    rows.bind(4, to);
    read_state_sums(rows, {}, parts);
  }
  return parts;
}

}  // namespace

Result<AggregateStats> aggregate_stats(rhythm::StatsPool& pool, std::string_view project_id,
                                       std::int64_t now_ms, const rhythm::DbLogWriter& log) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) {
    AggregateStats out;
    auto project = find_project(db, key);
    // An unknown project is answered with the default figures, not an error.
    if (!project) return out;

    SQLite::Statement today(db, std::string(sql::kTodayTotals));
    today.bind(1, *project);
    today.bind(2, now_ms);
    if (today.executeStep()) {
      out.today_writing_ms = column_i64(today, "today_writing_ms");
      out.longest_continuous_writing_ms = column_i64(today, "longest_continuous_writing_ms");
    }

    SQLite::Statement uptime(db, std::string(sql::kUptime));
    // This statement takes the time first and the project second, the reverse of the one above.
    uptime.bind(1, now_ms);
    uptime.bind(2, *project);
    if (uptime.executeStep()) {
      out.total_uptime_ms = column_i64(uptime, "total_uptime_ms");
      if (const auto negative = column_i64(uptime, "negative_sessions"); negative > 0) {
        // The writer may be empty; the figures are the same without it.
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
    // Both times are reduced to local dates, so any moment within a day selects that whole day.
    const std::string from_day = local_date(db, from_ms);
    const std::string to_day = local_date(db, to_ms);
    SQLite::Statement rows(db, std::string(sql::kDaily));
    rows.bind(1, *project);
    rows.bind(2, from_day);
    rows.bind(3, to_day);
    while (rows.executeStep()) {
      // A count that does not fit 32 bits makes the whole query fail instead of being cut down.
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
    // Exclusive end, 24 hours after a start that need not be midnight.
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
  // Without a format the stored rows are returned one by one, not grouped.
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
    // The summaries and the rows around them are read in one snapshot, so a
    // recording committed meanwhile is counted wholly or not at all.
    SQLite::Transaction snapshot(db);
    // The snapshot is never committed: it only reads, and its destructor ends it. It must stay
    // open until the last part is read.
    if (auto period = calendar_period(*format)) {
      if (auto parts = timeline_period_parts(db, *project, from_ms, to_ms, *period)) {
        return merge_timeline_groups(*parts, project_id);
      }
    } else if (*format == "%H") {
      if (auto parts = timeline_hour_of_day_parts(db, *project, from_ms, to_ms)) {
        return merge_timeline_groups(*parts, project_id);
      }
    }
    // Groups each row by its formatted local time. It serves as the fallback when a helper above
    // gives nullopt, and always reads the full range, since no parts from the failed attempt are
    // kept.
    SQLite::Statement rows(db, std::string(sql::kTimelineGroups));
    rows.bind(1, std::string(*format));
    rows.bind(2, *project);
    rows.bind(3, from_ms);
    rows.bind(4, to_ms);
    std::vector<TimelineStatePart> parts;
    read_state_sums(rows, {}, parts);
    return merge_timeline_groups(parts, project_id);
  });
}

}  // namespace vp::stats
