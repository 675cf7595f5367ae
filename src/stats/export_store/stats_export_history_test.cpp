/*
 * Tests the store through its interface, once over a real test database and once with a source
 * that yields no pool.
 */
#include "stats/export_store/stats_export_history.hpp"

#include <gtest/gtest.h>

#include "rhythm/test_support.hpp"
#include "stats/export_history.hpp"

namespace vp::stats {
namespace {

TEST(StatsExportHistory, EachProjectSeesOnlyItsOwnPlans) {
  rhythm::testing::TestDb db;
  // The lambda holds db by reference; db is declared first and so outlives the store.
  StatsExportHistory history([&db] { return db.slot.get(); });
  ASSERT_TRUE(history.record_export_success({"plan-1", "project-one", "on_save", 60'000}));
  ASSERT_TRUE(history.record_export_success({"plan-1", "project-one", "on_exit", 90'000}));

  auto own = history.last_export_success_at("plan-1", "project-one");
  ASSERT_TRUE(own) << own.error();
  EXPECT_EQ(*own, 90'000);
  auto other = history.last_export_success_at("plan-1", "project-two");
  ASSERT_TRUE(other) << other.error();
  // Both projects use the id "plan-1", yet the second has no export and must not see 90000.
  EXPECT_EQ(*other, std::nullopt);

  auto counts = export_stats(db.pool(), "project-one", 0, 100'000);
  ASSERT_TRUE(counts) << counts.error();
  // Two exports of one plan: total 2, plans 1, then no manual, one on_save and one on_exit.
  EXPECT_EQ(*counts, (ExportStats{2, 1, 0, 1, 1}));
}

TEST(StatsExportHistory, WithoutTheDatabaseNothingIsKnownAndNothingFails) {
  // The source can be called here but returns null, which is a different case from an empty
  // function.
  StatsExportHistory history([] { return std::shared_ptr<rhythm::StatsPool>(); });
  EXPECT_TRUE(history.record_export_success({"plan", "p", "manual", 1}));
  auto last = history.last_export_success_at("plan", "p");
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, std::nullopt);
}

}  // namespace
}  // namespace vp::stats
