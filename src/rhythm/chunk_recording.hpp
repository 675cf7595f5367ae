#pragma once
// The write side of the activity statistics: one one-minute chunk into
// statistics.db together with the day's totals, the day's longest continuous
// run and the project's streaks, all in one transaction; and the read-back of
// a project's stored minutes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "rhythm/active_chunk.hpp"
#include "rhythm/statistics_db.hpp"

namespace vp::rhythm {

inline constexpr std::int64_t kRunPauseMs = 300'000;
inline constexpr std::int64_t kDayMs = 86'400'000;
inline constexpr std::string_view kStateModelVersion = "o1_v1";
inline constexpr std::string_view kRecordedProjectName = "Project";

struct Streaks {
  std::int32_t current_streak = 0;
  std::int32_t longest_streak = 0;

  friend bool operator==(const Streaks&, const Streaks&) = default;
};

// Stores the chunk for the project. The first arrival of a minute creates it
// and credits the day 60,000 ms; later arrivals replace the minute's figures
// and add only the differences to the day. `now_ms` stamps new project rows
// and the streak row and decides which day is today.
Status record_writing_chunk(StatsPool& pool, std::string_view project_id, const ActiveChunk& chunk,
                            std::int64_t now_ms);

// The stored minutes of the project row ?1 with ?2 <= chunk_start <= ?3,
// oldest first, in the column order load_chunk_stats_range reads.
inline constexpr std::string_view kChunkRangeQuery =
    "SELECT c.chunk_start, c.key_count, c.writing_sum, c.writing_sum_sq, c.writing_count, "
    "c.unfocused_sum, c.unfocused_sum_sq, c.unfocused_count, "
    "COALESCE(s.flow_ms, 0.0), COALESCE(s.stress_ms, 0.0), "
    "COALESCE(s.thinking_ms, 0.0), COALESCE(s.normal_ms, 0.0), "
    "c.writing_min, c.writing_max "
    "FROM writing_chunks c "
    "JOIN writing_chunk_contexts ctx ON ctx.chunk_id = c.id "
    "LEFT JOIN writing_chunk_states s ON c.id = s.chunk_id AND s.model_version = 'o1_v1' "
    "WHERE ctx.project_id = ? AND c.chunk_start >= ? AND c.chunk_start <= ? "
    "ORDER BY c.chunk_start ASC";

// The project's stored minutes with start_ms <= chunk_start <= end_ms, oldest
// first. Unstored fields come back as in a fresh chunk.
Result<std::vector<ActiveChunk>> load_chunk_stats_range(StatsPool& pool,
                                                        std::string_view project_id,
                                                        std::int64_t start_ms, std::int64_t end_ms);

// Streaks over active day texts ("%Y-%m-%d"), newest first.
Streaks compute_streaks(std::span<const std::string> dates_newest_first, std::string_view today,
                        std::string_view yesterday);

// The longest run of minute starts (ascending) in which no pause from the end
// of one minute to the start of the next exceeds 300,000 ms.
std::int64_t longest_run_ms(std::span<const std::int64_t> starts_ascending);

// Local midnight of a "%Y-%m-%d" day in ms; none when the text does not parse
// or local midnight of that date is skipped or repeated by a clock change.
std::optional<std::int64_t> unique_local_midnight_ms(std::string_view day);

}  // namespace vp::rhythm
