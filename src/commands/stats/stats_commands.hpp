#pragma once
// The interface's statistics commands: the writing statistics and timeline,
// writing sessions, streaks and the export counts, over statistics.db.

#include <cstdint>
#include <functional>
#include <memory>

#include "base/result.hpp"
#include "commands/dispatcher/dispatcher.hpp"
#include "rhythm/statistics_db.hpp"

namespace vp::commands {

// The statistics pool a command works on, found through the command's shared
// states; null while statistics.db is not open, which the commands answer
// "Database not initialized".
using StatsPoolFor = std::function<std::shared_ptr<rhythm::StatsPool>(CommandContext&)>;
// Milliseconds since 1970: "now" for today's figures, open sessions and the
// time stamp of a recalculation.
using StatsClock = std::function<std::int64_t()>;

inline constexpr std::string_view kDatabaseNotInitialized = "Database not initialized";

// Attaches get_wr_aggregate_stats, get_wr_daily_stats, get_wr_hourly_stats,
// get_wr_minute_stats, get_wr_o1_stats, open_wr_session, close_wr_session,
// recalculate_achievements, get_wr_achievements_summary and
// get_wr_export_stats. Without a clock the system clock is used; without a
// log writer warnings go to the process's log.
Status register_stats_commands(Dispatcher& dispatcher, StatsPoolFor pool_for, StatsClock clock = {},
                               rhythm::DbLogWriter log = {});

}  // namespace vp::commands
