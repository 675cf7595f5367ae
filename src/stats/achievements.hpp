#pragma once
// A project's stored writing streaks: recomputed from every active day on
// request, or read as they stand.

#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "rhythm/statistics_db.hpp"
#include "stats/replies.hpp"

namespace vp::stats {

// Recomputes both streaks over all of the project's active days (today and
// yesterday are the local dates of `now_ms`), stores them stamped `now_ms` and
// answers them. "Project not found" when the project has no row; nothing is
// created then.
Result<AchievementsSummary> recalculate_achievements(rhythm::StatsPool& pool,
                                                     std::string_view project_id,
                                                     std::int64_t now_ms);

// The stored streaks; all zeros when the project or its row is missing.
Result<AchievementsSummary> achievements_summary(rhythm::StatsPool& pool,
                                                 std::string_view project_id);

}  // namespace vp::stats
