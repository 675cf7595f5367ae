#pragma once
// The read statements of the statistics queries. Every figure narrows by the
// project's row id first, so each statement is served by an index (the plan
// test holds them to that); the writers' statements live with their
// operations.

#include <span>
#include <string_view>

namespace vp::stats::sql {

inline constexpr std::string_view kTodayTotals =
    "SELECT SUM(d.total_writing_ms) AS today_writing_ms, "
    "MAX(d.max_continuous_ms) AS longest_continuous_writing_ms "
    "FROM daily_activity_stats d WHERE d.project_id = ? AND "
    "d.date = date(? / 1000, 'unixepoch', 'localtime')";

// ?1 now, ?2 the project. A session ending before it starts adds nothing.
inline constexpr std::string_view kUptime =
    "SELECT SUM(MAX(COALESCE(s.session_end, ?1) - s.session_start, 0)) AS total_uptime_ms, "
    "SUM(COALESCE(s.session_end, ?1) < s.session_start) AS negative_sessions "
    "FROM app_sessions s WHERE s.project_id = ?2";

inline constexpr std::string_view kLocalDate =
    "SELECT date(? / 1000, 'unixepoch', 'localtime') AS day";

inline constexpr std::string_view kDaily =
    "SELECT d.date AS date, SUM(d.key_count) AS key_count, "
    "SUM(d.total_writing_ms / 60000) AS work_minutes, "
    "SUM(d.flow_ms / 1000.0) AS flow_seconds, "
    "SUM(d.stress_ms / 1000.0) AS stress_seconds, "
    "SUM(d.thinking_ms / 1000.0) AS thinking_seconds, "
    "SUM(d.normal_ms / 1000.0) AS normal_seconds "
    "FROM daily_activity_stats d "
    "WHERE d.project_id = ? AND d.date >= ? AND d.date <= ? "
    "GROUP BY d.date ORDER BY d.date ASC";

// The chunks of one project in a half-open window, by local hour or minute
// number; the state durations come from the "o1_v1" row when there is one.
inline constexpr std::string_view kHourly =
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

inline constexpr std::string_view kMinute =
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

inline constexpr std::string_view kTimelineRows =
    "SELECT s.timestamp, s.o1_state, s.active_minutes, s.flow_depth_index, s.thinking_index, "
    "s.stress_index FROM writing_o1_states s "
    "WHERE s.project_id = ? AND s.timestamp >= ? AND s.timestamp <= ? "
    "ORDER BY s.timestamp ASC";

// The grouping format is bound like any value; it is one of the fixed formats
// of timeline_group_format, never text from a caller.
inline constexpr std::string_view kTimelineGroups =
    "SELECT strftime(?, datetime(s.timestamp / 1000, 'unixepoch', 'localtime')) AS grp, "
    "s.o1_state AS o1_state, COUNT(*) AS rows, MIN(s.timestamp) AS first_timestamp, "
    "SUM(s.active_minutes) AS active_minutes_sum, SUM(s.flow_depth_index) AS flow_depth_sum, "
    "SUM(s.thinking_index) AS thinking_sum, SUM(s.stress_index) AS stress_sum "
    "FROM writing_o1_states s "
    "WHERE s.project_id = ? AND s.timestamp >= ? AND s.timestamp <= ? "
    "GROUP BY grp, s.o1_state";

// The first and the last of a project's timeline rows in a range, the first
// with its local day; each reads one end of the index.
inline constexpr std::string_view kTimelineFirst =
    "SELECT s.timestamp AS first_timestamp, "
    "date(s.timestamp / 1000, 'unixepoch', 'localtime') AS first_day "
    "FROM writing_o1_states s "
    "WHERE s.project_id = ? AND s.timestamp >= ? AND s.timestamp <= ? "
    "ORDER BY s.timestamp ASC LIMIT 1";

inline constexpr std::string_view kTimelineLast =
    "SELECT s.timestamp AS last_timestamp FROM writing_o1_states s "
    "WHERE s.project_id = ? AND s.timestamp >= ? AND s.timestamp <= ? "
    "ORDER BY s.timestamp DESC LIMIT 1";

// The timeline rows of a project in [?2, ?3), summed per state: the parts of
// a period that do not cover whole UTC hours.
inline constexpr std::string_view kTimelineStateSums =
    "SELECT s.o1_state AS o1_state, COUNT(*) AS rows, MIN(s.timestamp) AS first_timestamp, "
    "SUM(s.active_minutes) AS active_minutes_sum, SUM(s.flow_depth_index) AS flow_depth_sum, "
    "SUM(s.thinking_index) AS thinking_sum, SUM(s.stress_index) AS stress_sum "
    "FROM writing_o1_states s "
    "WHERE s.project_id = ? AND s.timestamp >= ? AND s.timestamp < ? "
    "GROUP BY s.o1_state";

// The same sums from the hourly summary, for the whole UTC hours starting in
// [?2, ?3).
inline constexpr std::string_view kTimelineHourSums =
    "SELECT h.o1_state AS o1_state, SUM(h.row_count) AS rows, "
    "MIN(h.first_timestamp) AS first_timestamp, SUM(h.active_minutes_sum) AS active_minutes_sum, "
    "SUM(h.flow_depth_sum) AS flow_depth_sum, SUM(h.thinking_sum) AS thinking_sum, "
    "SUM(h.stress_sum) AS stress_sum "
    "FROM writing_o1_state_hours h "
    "WHERE h.project_id = ? AND h.hour_start >= ? AND h.hour_start < ? "
    "GROUP BY h.o1_state";

// The same from the daily summary, for the whole UTC days starting in
// [?2, ?3).
inline constexpr std::string_view kTimelineDaySums =
    "SELECT d.o1_state AS o1_state, SUM(d.row_count) AS rows, "
    "MIN(d.first_timestamp) AS first_timestamp, SUM(d.active_minutes_sum) AS active_minutes_sum, "
    "SUM(d.flow_depth_sum) AS flow_depth_sum, SUM(d.thinking_sum) AS thinking_sum, "
    "SUM(d.stress_sum) AS stress_sum "
    "FROM writing_o1_state_days d "
    "WHERE d.project_id = ? AND d.day_start >= ? AND d.day_start < ? "
    "GROUP BY d.o1_state";

// The hourly summary's rows of whole UTC hours starting in [?2, ?3), in
// index order; the caller puts each into the local hour it lies in.
inline constexpr std::string_view kTimelineHourRows =
    "SELECT h.hour_start, h.o1_state, h.row_count, h.first_timestamp, h.active_minutes_sum, "
    "h.flow_depth_sum, h.thinking_sum, h.stress_sum "
    "FROM writing_o1_state_hours h "
    "WHERE h.project_id = ? AND h.hour_start >= ? AND h.hour_start < ?";

inline constexpr std::string_view kActiveDays =
    "SELECT d.date AS date FROM daily_activity_stats d "
    "WHERE d.project_id = ? AND (d.total_writing_ms > 0 OR d.key_count > 0) "
    "ORDER BY d.date DESC";

inline constexpr std::string_view kTodayAndYesterday =
    "SELECT date(?1 / 1000, 'unixepoch', 'localtime') AS today, "
    "date(?1 / 1000, 'unixepoch', 'localtime', '-1 day') AS yesterday";

inline constexpr std::string_view kAchievements =
    "SELECT a.current_streak, a.longest_streak, a.last_updated_at "
    "FROM project_achievement_stats a "
    "JOIN projects p ON p.id = a.project_id WHERE p.uuid = ?";

inline constexpr std::string_view kExportCounts =
    "SELECT COUNT(*) AS total_count, COUNT(DISTINCT h.plan_id) AS plan_count, "
    "COALESCE(SUM(h.trigger_type = 'manual'), 0) AS trigger_manual_count, "
    "COALESCE(SUM(h.trigger_type = 'on_save'), 0) AS trigger_on_save_count, "
    "COALESCE(SUM(h.trigger_type = 'on_exit'), 0) AS trigger_on_exit_count "
    "FROM export_history h "
    "WHERE h.project_id = ? AND h.success_at >= ? AND h.success_at <= ?";

inline constexpr std::string_view kLastExport =
    "SELECT h.success_at AS success_at FROM export_history h "
    "WHERE h.plan_id = ? AND h.project_id = ? "
    "ORDER BY h.success_at DESC LIMIT 1";

inline constexpr std::string_view kProjectRow = "SELECT id FROM projects WHERE uuid = ?";

struct NamedStatement {
  std::string_view name;
  std::string_view text;
};

// Every statement above, for the plan test and the benchmark.
inline constexpr NamedStatement kReadStatements[] = {{"today totals", kTodayTotals},
                                                     {"uptime", kUptime},
                                                     {"daily", kDaily},
                                                     {"hourly", kHourly},
                                                     {"minute", kMinute},
                                                     {"timeline rows", kTimelineRows},
                                                     {"timeline groups", kTimelineGroups},
                                                     {"timeline first", kTimelineFirst},
                                                     {"timeline last", kTimelineLast},
                                                     {"timeline state sums", kTimelineStateSums},
                                                     {"timeline hour sums", kTimelineHourSums},
                                                     {"timeline day sums", kTimelineDaySums},
                                                     {"timeline hour rows", kTimelineHourRows},
                                                     {"active days", kActiveDays},
                                                     {"achievements", kAchievements},
                                                     {"export counts", kExportCounts},
                                                     {"last export", kLastExport},
                                                     {"project row", kProjectRow}};

}  // namespace vp::stats::sql
