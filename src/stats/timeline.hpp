#pragma once
// The writing-state timeline: the stored rows of writing_o1_states, or per
// local hour of day, day, month or year one summary row of the rows inside it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json_record.hpp"

namespace vp::stats {

// One row of the timeline reply, in the reply's key order.
struct O1StateRow {
  std::string project_id;
  std::int64_t timestamp = 0;
  std::string o1_state;
  std::int32_t active_minutes = 0;
  double flow_depth_index = 0.0;
  double thinking_index = 0.0;
  double stress_index = 0.0;

  friend bool operator==(const O1StateRow&, const O1StateRow&) = default;
};

// The SQLite strftime format that groups the rows for a step: "hour" the local
// hour of the day (whatever the date), "day" the local date, "month" and
// "year". Any other text (compared exactly, case and blanks included), null or
// absent means the stored rows: none. The result is always one of the fixed
// formats, never the step text itself.
std::optional<std::string_view> timeline_group_format(const std::optional<std::string>& step);

// Rows of one group that share one state, summed; a group's rows of one
// state may come in several parts.
struct TimelineStatePart {
  std::string group;  // the grouping format applied to the rows' local time
  std::string o1_state;
  std::int64_t rows = 0;
  std::int64_t first_timestamp = 0;
  std::int64_t active_minutes_sum = 0;
  double flow_depth_sum = 0.0;
  double thinking_sum = 0.0;
  double stress_sum = 0.0;
};

// One row per group, oldest group first (by its earliest timestamp): the
// earliest timestamp; the state held by most of its rows (on a tie, the one
// that came first); the mean active minutes, rounded to the nearest whole
// minute; and the mean of each index over all of its rows.
std::vector<O1StateRow> merge_timeline_groups(std::span<const TimelineStatePart> parts,
                                              std::string_view project_id);

}  // namespace vp::stats

namespace vp::json {

template <>
struct Record<stats::O1StateRow> {
  using T = stats::O1StateRow;
  static constexpr std::string_view name = "O1StateRow";
  static constexpr auto fields = std::tuple{field("project_id", &T::project_id),
                                            field("timestamp", &T::timestamp),
                                            field("o1_state", &T::o1_state),
                                            field("active_minutes", &T::active_minutes),
                                            field("flow_depth_index", &T::flow_depth_index),
                                            field("thinking_index", &T::thinking_index),
                                            field("stress_index", &T::stress_index)};
};

}  // namespace vp::json
