#pragma once
// The records the statistics commands answer with, each written as a JSON
// object with its keys in the order the interface reads them.

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace vp::stats {

struct AggregateStats {
  std::int64_t today_writing_ms = 0;
  std::int64_t total_uptime_ms = 0;
  std::int64_t longest_continuous_writing_ms = 0;

  friend bool operator==(const AggregateStats&, const AggregateStats&) = default;
};

struct DailyStatsRow {
  std::string date;
  std::int32_t key_count = 0;
  std::int32_t work_minutes = 0;
  double flow_seconds = 0.0;
  double stress_seconds = 0.0;
  double thinking_seconds = 0.0;
  double normal_seconds = 0.0;

  friend bool operator==(const DailyStatsRow&, const DailyStatsRow&) = default;
};

struct HourlyStatsRow {
  std::int32_t hour = 0;
  std::int32_t key_count = 0;
  std::int32_t work_minutes = 0;
  double flow_seconds = 0.0;
  double stress_seconds = 0.0;
  double thinking_seconds = 0.0;
  double normal_seconds = 0.0;

  friend bool operator==(const HourlyStatsRow&, const HourlyStatsRow&) = default;
};

struct MinuteStatsRow {
  std::int32_t minute = 0;
  std::int32_t key_count = 0;
  double flow_seconds = 0.0;
  double stress_seconds = 0.0;
  double thinking_seconds = 0.0;
  double normal_seconds = 0.0;

  friend bool operator==(const MinuteStatsRow&, const MinuteStatsRow&) = default;
};

struct AchievementsSummary {
  std::int32_t current_streak = 0;
  std::int32_t longest_streak = 0;
  std::int64_t last_updated_at = 0;

  friend bool operator==(const AchievementsSummary&, const AchievementsSummary&) = default;
};

struct ExportStats {
  std::int64_t total_count = 0;
  std::int64_t plan_count = 0;
  std::int64_t trigger_manual_count = 0;
  std::int64_t trigger_on_save_count = 0;
  std::int64_t trigger_on_exit_count = 0;

  friend bool operator==(const ExportStats&, const ExportStats&) = default;
};

Json to_json(const AggregateStats& value);
Json to_json(const DailyStatsRow& value);
Json to_json(const HourlyStatsRow& value);
Json to_json(const MinuteStatsRow& value);
Json to_json(const AchievementsSummary& value);
Json to_json(const ExportStats& value);

// A list of records as a JSON array, in order.
template <class Row>
Json to_json_list(const std::vector<Row>& rows) {
  Json out = Json::array();
  for (const auto& row : rows) out.push_back(to_json(row));
  return out;
}

}  // namespace vp::stats
