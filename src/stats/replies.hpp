/*
 * Pairs plain value structs with the descriptions that the JSON layer reads them by. The structs
 * in vp::stats start at zero or empty and compare member by member; the Record specializations in
 * vp::json tie each key text to a member pointer at compile time. Nothing derives a description
 * from its struct, so a new member also needs an entry in the matching tuple.
 */
#pragma once
// The records the statistics commands answer with, each written as a JSON
// object with its keys in the order the interface reads them
// (json::to_json).

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json_record.hpp"

namespace vp::stats {

// The lengths are in milliseconds and need 64 bits: a signed 32-bit count of milliseconds runs out
// after about 24.8 days, which a total can pass.
struct AggregateStats {
  std::int64_t today_writing_ms = 0;
  std::int64_t total_uptime_ms = 0;
  std::int64_t longest_continuous_writing_ms = 0;

  // The defaulted comparison covers every member, so one added later is compared without a change
  // here.
  friend bool operator==(const AggregateStats&, const AggregateStats&) = default;
};

// One day's figures, with the day kept as text whose format is not checked here. The seconds are
// doubles and can hold fractions; equality on them is exact, so sums that differ only by rounding
// compare unequal.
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

// The same measures as a daily row, keyed by a number instead of a date. The hour defaults to 0
// and its range is not checked here.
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

// The finest of the three row types; it carries no work_minutes, unlike the other two.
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

// The member order is part of the contract: export_stats and the tests fill this struct by
// position, as in ExportStats{4, 3, 1, 2, 0}. Reordering the members would compile and silently
// mix up the counts. The default, all zeros, is also the answer for a project without a row.
struct ExportStats {
  std::int64_t total_count = 0;
  std::int64_t plan_count = 0;
  std::int64_t trigger_manual_count = 0;
  std::int64_t trigger_on_save_count = 0;
  std::int64_t trigger_on_exit_count = 0;

  friend bool operator==(const ExportStats&, const ExportStats&) = default;
};

}  // namespace vp::stats

namespace vp::json {

// A specialization has to be visible before the first use that would instantiate Record for its
// type, which is why it stands in the same header as the struct.
template <>
struct Record<stats::AggregateStats> {
  using T = stats::AggregateStats;
  static constexpr std::string_view name = "AggregateStats";
  // Static constexpr members are implicitly inline, so several source files can include this
  // header without duplicate definitions.
  static constexpr auto fields =
      std::tuple{field("today_writing_ms", &T::today_writing_ms),
                 field("total_uptime_ms", &T::total_uptime_ms),
                 field("longest_continuous_writing_ms", &T::longest_continuous_writing_ms)};
};

template <>
struct Record<stats::DailyStatsRow> {
  using T = stats::DailyStatsRow;
  static constexpr std::string_view name = "DailyStatsRow";
  // A tuple and not an array, because the pointers differ in type: here they point to a string,
  // 32-bit integers and doubles.
  static constexpr auto fields = std::tuple{field("date", &T::date),
                                            field("key_count", &T::key_count),
                                            field("work_minutes", &T::work_minutes),
                                            field("flow_seconds", &T::flow_seconds),
                                            field("stress_seconds", &T::stress_seconds),
                                            field("thinking_seconds", &T::thinking_seconds),
                                            field("normal_seconds", &T::normal_seconds)};
};

template <>
struct Record<stats::HourlyStatsRow> {
  using T = stats::HourlyStatsRow;
  static constexpr std::string_view name = "HourlyStatsRow";
  // Differs from the daily description in the first entry only.
  static constexpr auto fields = std::tuple{field("hour", &T::hour),
                                            field("key_count", &T::key_count),
                                            field("work_minutes", &T::work_minutes),
                                            field("flow_seconds", &T::flow_seconds),
                                            field("stress_seconds", &T::stress_seconds),
                                            field("thinking_seconds", &T::thinking_seconds),
                                            field("normal_seconds", &T::normal_seconds)};
};

template <>
struct Record<stats::MinuteStatsRow> {
  using T = stats::MinuteStatsRow;
  static constexpr std::string_view name = "MinuteStatsRow";
  // Must stay without a work_minutes entry, as T has no such member to point to.
  static constexpr auto fields = std::tuple{field("minute", &T::minute),
                                            field("key_count", &T::key_count),
                                            field("flow_seconds", &T::flow_seconds),
                                            field("stress_seconds", &T::stress_seconds),
                                            field("thinking_seconds", &T::thinking_seconds),
                                            field("normal_seconds", &T::normal_seconds)};
};

template <>
struct Record<stats::AchievementsSummary> {
  using T = stats::AchievementsSummary;
  static constexpr std::string_view name = "AchievementsSummary";
  static constexpr auto fields = std::tuple{field("current_streak", &T::current_streak),
                                            field("longest_streak", &T::longest_streak),
                                            field("last_updated_at", &T::last_updated_at)};
};

template <>
struct Record<stats::ExportStats> {
  using T = stats::ExportStats;
  static constexpr std::string_view name = "ExportStats";
  // The keys are bound by member pointer, so the order of this tuple, unlike the positional
  // initializers of ExportStats, cannot attach a count to the wrong key.
  static constexpr auto fields =
      std::tuple{field("total_count", &T::total_count), field("plan_count", &T::plan_count),
                 field("trigger_manual_count", &T::trigger_manual_count),
                 field("trigger_on_save_count", &T::trigger_on_save_count),
                 field("trigger_on_exit_count", &T::trigger_on_exit_count)};
};

}  // namespace vp::json
