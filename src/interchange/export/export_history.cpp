/*
 * Keeps export successes in a vector in the order they were recorded, one mutex guarding every
 * access, and finds the latest by scanning the rows.
 */
#include "interchange/export/export_history.hpp"

#include <algorithm>

namespace vp::interchange {

Status InMemoryExportHistory::record_export_success(const ExportSuccess& success) {
  std::lock_guard lock(mutex_);
  rows_.push_back(success);
  return {};
}

Result<std::optional<std::int64_t>> InMemoryExportHistory::last_export_success_at(
    std::string_view plan_id, std::string_view project_id) {
  std::lock_guard lock(mutex_);
  std::optional<std::int64_t> latest;
  for (const auto& row : rows_) {
    if (row.plan_id != plan_id || row.project_id != project_id) continue;
    // Rows follow call order, not time: successes at 500 and then 300 still give 500.
    latest = latest ? std::max(*latest, row.success_at_ms) : row.success_at_ms;
  }
  return latest;
}

std::vector<ExportSuccess> InMemoryExportHistory::rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

}  // namespace vp::interchange
