#pragma once
// The export history: when each export plan last succeeded. Manual runs of a
// plan and automatic runs both add to it, and the automatic export reads it to
// keep a plan's least interval. The application binds the statistics
// database's store; tests and a program without that database use the store
// kept in memory below.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vp::interchange {

struct ExportSuccess {
  std::string plan_id;
  std::string project_id;
  std::string trigger_type;  // "manual", "on_save" or "on_exit"
  std::int64_t success_at_ms = 0;

  friend bool operator==(const ExportSuccess&, const ExportSuccess&) = default;
};

class ExportHistory {
 public:
  virtual ~ExportHistory() = default;

  virtual Status record_export_success(const ExportSuccess& success) = 0;

  // The latest success time of the plan recorded for that project, none
  // without a row. Another project's plan of the same id does not count: plan
  // ids are only unique within their project.
  virtual Result<std::optional<std::int64_t>> last_export_success_at(
      std::string_view plan_id, std::string_view project_id) = 0;
};

class InMemoryExportHistory final : public ExportHistory {
 public:
  Status record_export_success(const ExportSuccess& success) override;
  Result<std::optional<std::int64_t>> last_export_success_at(std::string_view plan_id,
                                                             std::string_view project_id) override;

  std::vector<ExportSuccess> rows() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ExportSuccess> rows_;
};

}  // namespace vp::interchange
