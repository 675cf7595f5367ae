/*
 * Turns the statistics records into JSON objects, with one to_json overload for each record type,
 * picked by the argument. Every overload starts from an empty object and copies the members one by
 * one, unchanged and in declaration order. The key texts are the same as in the Record
 * specializations of replies.hpp, so a renamed key or a new member has to be changed in both
 * places.
 */
#include "stats/replies.hpp"

namespace vp::stats {

Json to_json(const AggregateStats& value) {
  Json out = Json::object();
  out["today_writing_ms"] = value.today_writing_ms;
  out["total_uptime_ms"] = value.total_uptime_ms;
  out["longest_continuous_writing_ms"] = value.longest_continuous_writing_ms;
  return out;
}

Json to_json(const DailyStatsRow& value) {
  Json out = Json::object();
  out["date"] = value.date;
  out["key_count"] = value.key_count;
  out["work_minutes"] = value.work_minutes;
  out["flow_seconds"] = value.flow_seconds;
  out["stress_seconds"] = value.stress_seconds;
  out["thinking_seconds"] = value.thinking_seconds;
  out["normal_seconds"] = value.normal_seconds;
  return out;
}

Json to_json(const HourlyStatsRow& value) {
  Json out = Json::object();
  out["hour"] = value.hour;
  out["key_count"] = value.key_count;
  out["work_minutes"] = value.work_minutes;
  out["flow_seconds"] = value.flow_seconds;
  out["stress_seconds"] = value.stress_seconds;
  out["thinking_seconds"] = value.thinking_seconds;
  out["normal_seconds"] = value.normal_seconds;
  return out;
}

// Minute rows have no work_minutes member, so this object lacks the key that daily and hourly rows
// carry.
Json to_json(const MinuteStatsRow& value) {
  Json out = Json::object();
  out["minute"] = value.minute;
  out["key_count"] = value.key_count;
  out["flow_seconds"] = value.flow_seconds;
  out["stress_seconds"] = value.stress_seconds;
  out["thinking_seconds"] = value.thinking_seconds;
  out["normal_seconds"] = value.normal_seconds;
  return out;
}

Json to_json(const AchievementsSummary& value) {
  Json out = Json::object();
  out["current_streak"] = value.current_streak;
  out["longest_streak"] = value.longest_streak;
  out["last_updated_at"] = value.last_updated_at;
  return out;
}

// The three trigger counts need not add up to total_count, since an export with another trigger is
// counted in the total alone.
Json to_json(const ExportStats& value) {
  Json out = Json::object();
  out["total_count"] = value.total_count;
  out["plan_count"] = value.plan_count;
  out["trigger_manual_count"] = value.trigger_manual_count;
  out["trigger_on_save_count"] = value.trigger_on_save_count;
  out["trigger_on_exit_count"] = value.trigger_on_exit_count;
  return out;
}

}  // namespace vp::stats
