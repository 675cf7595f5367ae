#pragma once
// The read side of the writing statistics, each for one project: today's
// totals with the project's session uptime, per-day, per-hour and per-minute
// figures, and the writing-state timeline. A project id without a row in
// statistics.db has no figures: zeros or empty lists. Days, hours and minutes
// are local, converted by SQLite ('unixepoch', 'localtime').

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "rhythm/statistics_db.hpp"
#include "stats/replies.hpp"
#include "stats/timeline.hpp"

namespace vp::stats {

// Today is the local date of `now_ms`; an open session counts up to `now_ms`.
// A session whose end lies before its start adds nothing to the uptime and is
// reported to `log` (Warn, AppIoError).
Result<AggregateStats> aggregate_stats(rhythm::StatsPool& pool, std::string_view project_id,
                                       std::int64_t now_ms, const rhythm::DbLogWriter& log);

// One row per local date from the date of `from_ms` to the date of `to_ms`,
// both included, oldest first.
Result<std::vector<DailyStatsRow>> daily_stats(rhythm::StatsPool& pool, std::string_view project_id,
                                               std::int64_t from_ms, std::int64_t to_ms);

// The chunks starting in [day_start_ms, day_start_ms + 86,400,000), one row
// per local hour number, ascending by hour number.
Result<std::vector<HourlyStatsRow>> hourly_stats(rhythm::StatsPool& pool,
                                                 std::string_view project_id,
                                                 std::int64_t day_start_ms);

// The chunks starting in [hour_start_ms, hour_start_ms + 3,600,000), one row
// per local minute number, ascending.
Result<std::vector<MinuteStatsRow>> minute_stats(rhythm::StatsPool& pool,
                                                 std::string_view project_id,
                                                 std::int64_t hour_start_ms);

// The timeline rows with from_ms <= timestamp <= to_ms, oldest first: the
// stored rows, or for the steps "hour", "day", "month" and "year" one row per
// group (timeline.hpp). Every row carries the project id as given.
Result<std::vector<O1StateRow>> timeline_stats(rhythm::StatsPool& pool, std::string_view project_id,
                                               std::int64_t from_ms, std::int64_t to_ms,
                                               const std::optional<std::string>& step);

}  // namespace vp::stats
