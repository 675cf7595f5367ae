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
  struct Group {
    std::int64_t rows = 0;
    std::int64_t first = 0;
    std::int64_t active = 0;
    double flow = 0.0;
    double thinking = 0.0;
    double stress = 0.0;
    const TimelineStatePart* leading = nullptr;
  };
  std::map<std::string_view, Group> groups;
  for (const auto& part : parts) {
    if (part.rows <= 0) continue;
    auto [it, fresh] = groups.try_emplace(part.group);
    Group& g = it->second;
    g.first = fresh ? part.first_timestamp : std::min(g.first, part.first_timestamp);
    g.rows += part.rows;
    g.active += part.active_minutes_sum;
    g.flow += part.flow_depth_sum;
    g.thinking += part.thinking_sum;
    g.stress += part.stress_sum;
    if (!g.leading || part.rows > g.leading->rows ||
        (part.rows == g.leading->rows && part.first_timestamp < g.leading->first_timestamp)) {
      g.leading = &part;
    }
  }
  std::vector<O1StateRow> out;
  out.reserve(groups.size());
  for (const auto& [key, g] : groups) {
    const double n = static_cast<double>(g.rows);
    out.push_back({std::string(project_id), g.first, g.leading->o1_state,
                   static_cast<std::int32_t>(std::llround(static_cast<double>(g.active) / n)),
                   g.flow / n, g.thinking / n, g.stress / n});
  }
  std::stable_sort(out.begin(), out.end(), [](const O1StateRow& a, const O1StateRow& b) {
    return a.timestamp < b.timestamp;
  });
  return out;
}

}  // namespace vp::stats
