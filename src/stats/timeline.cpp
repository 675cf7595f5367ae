/*
 * Picks the grouping format of a step and folds summed parts into one row per group.
 * merge_timeline_groups adds the parts up by group and, inside it, by state, then chooses the
 * leading state and divides the sums by the row count. Since means are taken only at the end, a
 * group may arrive split in any way.
 */
#include "stats/timeline.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace vp::stats {

std::optional<std::string_view> timeline_group_format(const std::optional<std::string>& step) {
  static constexpr std::pair<std::string_view, std::string_view> kFormats[] = {
      {"hour", "%H"}, {"day", "%Y-%m-%d"}, {"month", "%Y-%m"}, {"year", "%Y"}};
  if (!step) return std::nullopt;
  for (const auto& [name, format] : kFormats) {
    if (*step == name) return format;
  }
  return std::nullopt;
}

std::vector<O1StateRow> merge_timeline_groups(std::span<const TimelineStatePart> parts,
                                              std::string_view project_id) {
  struct StateRows {
    std::int64_t rows = 0;
    std::int64_t first = 0;
  };
  struct Group {
    std::int64_t rows = 0;
    std::int64_t first = 0;
    std::int64_t active = 0;
    double flow = 0.0;
    double thinking = 0.0;
    double stress = 0.0;
    // A state's rows may come in several parts (whole hours and the minutes
    // around them).
    std::map<std::string_view, StateRows> states;
  };
  // The keys are views into the strings of `parts`, which must stay alive until the names are
  // copied into `out`.
  std::map<std::string_view, Group> groups;
  for (const auto& part : parts) {
    // Keeps each group's row count above zero, so nothing below divides by zero and `leading` is
    // always set.
    if (part.rows <= 0) continue;
    auto [it, fresh] = groups.try_emplace(part.group);
    Group& g = it->second;
    g.first = fresh ? part.first_timestamp : std::min(g.first, part.first_timestamp);
    g.rows += part.rows;
    g.active += part.active_minutes_sum;
    g.flow += part.flow_depth_sum;
    g.thinking += part.thinking_sum;
    g.stress += part.stress_sum;
    auto [state, new_state] = g.states.try_emplace(part.o1_state);
    state->second.first =
        new_state ? part.first_timestamp : std::min(state->second.first, part.first_timestamp);
    state->second.rows += part.rows;
  }
  std::vector<O1StateRow> out;
  out.reserve(groups.size());
  for (const auto& [key, g] : groups) {
    const std::pair<const std::string_view, StateRows>* leading = nullptr;
    for (const auto& state : g.states) {
      // With Idle at 3 rows from 500 and Zone at 3 rows from 200, Idle is met first and Zone
      // replaces it.
      if (!leading || state.second.rows > leading->second.rows ||
          (state.second.rows == leading->second.rows &&
           state.second.first < leading->second.first)) {
        leading = &state;
      }
    }
    const double n = static_cast<double>(g.rows);
    // llround takes halves away from zero: 5 minutes over 2 rows are 2.5 and give 3.
    out.push_back({std::string(project_id), g.first, std::string(leading->first),
                   static_cast<std::int32_t>(std::llround(static_cast<double>(g.active) / n)),
                   g.flow / n, g.thinking / n, g.stress / n});
  }
  // The map is in key order, where hour "00" precedes "13" even if the range began at 13.
  std::stable_sort(out.begin(), out.end(), [](const O1StateRow& a, const O1StateRow& b) {
    return a.timestamp < b.timestamp;
  });
  return out;
}

}  // namespace vp::stats
