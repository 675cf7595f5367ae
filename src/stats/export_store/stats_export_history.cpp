/*
 * Forwards the export history interface to the free functions of the same names, asking the pool
 * source again on each call so that a database opened or closed in between is noticed.
 */
#include "stats/export_store/stats_export_history.hpp"

#include <utility>

#include "stats/export_history.hpp"

namespace vp::stats {

StatsExportHistory::StatsExportHistory(StatsPoolSource pools) : pools_(std::move(pools)) {}

Status StatsExportHistory::record_export_success(const interchange::ExportSuccess& success) {
  // Calling an empty std::function throws, hence the test first. The local shared pointer keeps
  // the pool alive until the call returns.
  auto pool = pools_ ? pools_() : nullptr;
  if (!pool) return {};
  return stats::record_export_success(*pool, success.plan_id, success.project_id,
                                      success.trigger_type, success.success_at_ms);
}

Result<std::optional<std::int64_t>> StatsExportHistory::last_export_success_at(
    std::string_view plan_id, std::string_view project_id) {
  auto pool = pools_ ? pools_() : nullptr;
  if (!pool) return std::optional<std::int64_t>{};
  // The stats:: qualifier is needed, as the bare name would find this member function instead.
  return stats::last_export_success_at(*pool, plan_id, project_id);
}

}  // namespace vp::stats
