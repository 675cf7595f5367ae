#pragma once
// The export history of the export runners, kept in statistics.db. One store
// serves every project: each row and each lookup names its project, so two
// projects whose plans share an id do not hold each other back.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "interchange/export/export_history.hpp"
#include "rhythm/statistics_db.hpp"

namespace vp::stats {

// The statistics pool, or null while statistics.db is not open.
using StatsPoolSource = std::function<std::shared_ptr<rhythm::StatsPool>()>;

class StatsExportHistory final : public interchange::ExportHistory {
 public:
  explicit StatsExportHistory(StatsPoolSource pools);

  // Without a database the success is not recorded and that is not a
  // failure: statistics are optional, the export happened.
  Status record_export_success(const interchange::ExportSuccess& success) override;
  // Without a database no success is known, so no interval holds a plan back.
  Result<std::optional<std::int64_t>> last_export_success_at(std::string_view plan_id,
                                                             std::string_view project_id) override;

 private:
  StatsPoolSource pools_;
};

}  // namespace vp::stats
