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
// oldest first, in the column order load_chunk_stats_range reads: the join of
// a chunk with its context and its "o1_v1" state, as the history table keeps
// it (minutes of the same start in the order they were made).
inline constexpr std::string_view kChunkRangeQuery =
    "SELECT h.chunk_start, h.key_count, h.writing_sum, h.writing_sum_sq, h.writing_count, "
    "h.unfocused_sum, h.unfocused_sum_sq, h.unfocused_count, h.flow_ms, h.stress_ms, "
    "h.thinking_ms, h.normal_ms, h.writing_min, h.writing_max "
    "FROM writing_chunk_history h "
    "WHERE h.project_id = ? AND h.chunk_start >= ? AND h.chunk_start <= ? "
    "ORDER BY h.chunk_start ASC, h.chunk_id ASC";

// The project's stored minutes with start_ms <= chunk_start <= end_ms, oldest
// first. Unstored fields come back as in a fresh chunk.
Result<std::vector<ActiveChunk>> load_chunk_stats_range(StatsPool& pool,
                                                        std::string_view project_id,
                                                        std::int64_t start_ms, std::int64_t end_ms);

// The same minutes as serialize_chunk_columns writes them, read straight into
// the columns without a list of chunks in between.
Result<Json> load_chunk_columns(StatsPool& pool, std::string_view project_id, std::int64_t start_ms,
                                std::int64_t end_ms);
// The same minutes as write_chunk_columns writes them: the compact text of
// load_chunk_columns's object.
Result<std::string> write_chunk_columns_of(StatsPool& pool, std::string_view project_id,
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
