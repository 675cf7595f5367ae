#pragma once
// The export history in statistics.db: one row per successful export, counted
// per project by trigger for the statistics screen, and asked by the automatic
// export when a plan of a project last succeeded.

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "rhythm/statistics_db.hpp"
#include "stats/replies.hpp"

namespace vp::stats {

// Records one success; the project's row is created when it has none (created
// at `success_at_ms`). Either both rows are written or neither.
Status record_export_success(rhythm::StatsPool& pool, std::string_view plan_id,
                             std::string_view project_id, std::string_view trigger_type,
                             std::int64_t success_at_ms);

// The latest success of this plan for this project; none without a row. Plans
// of other projects that share the plan id do not count.
Result<std::optional<std::int64_t>> last_export_success_at(rhythm::StatsPool& pool,
                                                           std::string_view plan_id,
                                                           std::string_view project_id);

// The project's exports with from_ms <= success_at <= to_ms.
Result<ExportStats> export_stats(rhythm::StatsPool& pool, std::string_view project_id,
                                 std::int64_t from_ms, std::int64_t to_ms);

}  // namespace vp::stats
