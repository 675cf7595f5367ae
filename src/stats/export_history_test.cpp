/*
 * Checks the export history functions against a test database, writing rows through
 * record_export_success and reading them back through the two queries or plain SQL. Each test has
 * its own TestDb, so counts start from nothing.
 */
#include "stats/export_history.hpp"

#include <string>

#include <gtest/gtest.h>

#include "rhythm/test_support.hpp"
#include "stats/stats_test_data.hpp"

namespace vp::stats {
namespace {

using rhythm::testing::TestDb;
using testing::kProjectA;
using testing::kProjectB;
using testing::lower_case_uuid;

TEST(ExportHistory, FirstExportCreatesTheProjectRow) {
  TestDb db;
  ASSERT_TRUE(record_export_success(db.pool(), "plan-1", kProjectA, "manual", 42'000));
  EXPECT_EQ(
      db.integer("SELECT COUNT(*) FROM projects WHERE name = 'Project' AND created_at = 42000"), 1);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM export_history WHERE plan_id = 'plan-1' AND "
                       "trigger_type = 'manual' AND success_at = 42000"),
            1);
}

TEST(ExportHistory, CountsPerProjectByTriggerWithinTheClosedRange) {
  TestDb db;
  struct Row {
    const char* plan;
    // A reference, so the strings named in the table have to live as long as the rows.
    const std::string& project;
    const char* trigger;
    std::int64_t at;
  };
  const Row rows[] = {
      {"p1", kProjectA, "manual", 1'000},  // at fromMs: counted
      {"p1", kProjectA, "on_save", 2'000},
      {"p2", kProjectA, "on_save", 3'000},   // at toMs: counted
      {"p3", kProjectA, "on_exit", 3'001},   // after the range
      {"p1", kProjectA, "on_exit", 999},     // before the range
      {"p9", kProjectA, "scripted", 1'500},  // another trigger: counted in the totals only
      {"p1", kProjectB, "on_exit", 2'000},   // another project
  };
  for (const auto& r : rows) {
    ASSERT_TRUE(record_export_success(db.pool(), r.plan, r.project, r.trigger, r.at));
  }
  // The rows were written under kProjectA, so this also shows that the lower-case spelling of the
  // id reaches the same project.
  auto a = export_stats(db.pool(), lower_case_uuid(kProjectA), 1'000, 3'000);
  ASSERT_TRUE(a) << a.error();
  // Four rows of project A lie in 1000 to 3000: 1000, 1500, 2000 and 3000. They name the plans p1,
  // p2 and p9, with one manual and two on_save triggers; "scripted" counts in the total and as a
  // plan but has no column of its own.
  EXPECT_EQ(*a, (ExportStats{4, 3, 1, 2, 0}));
  auto b = export_stats(db.pool(), kProjectB, 0, 10'000);
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(*b, (ExportStats{1, 1, 0, 0, 1}));
  auto none = export_stats(db.pool(), "nobody", 0, 10'000);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, ExportStats{});
  // No time is both at least 3000 and at most 1000, so swapped bounds give zeros and no error.
  auto reversed = export_stats(db.pool(), kProjectA, 3'000, 1'000);
  ASSERT_TRUE(reversed);
  EXPECT_EQ(*reversed, ExportStats{});
}

TEST(ExportHistory, LastSuccessIsPerProjectAndPlan) {
  TestDb db;
  ASSERT_TRUE(record_export_success(db.pool(), "shared-plan", kProjectA, "on_save", 5'000));
  ASSERT_TRUE(record_export_success(db.pool(), "shared-plan", kProjectA, "on_save", 7'000));
  // 9000 is the newest time for the shared plan id but belongs to project B, and the 8000 below
  // belongs to another plan. Dropping either condition from the query would change the 7000
  // expected for project A.
  ASSERT_TRUE(record_export_success(db.pool(), "shared-plan", kProjectB, "on_save", 9'000));
  ASSERT_TRUE(record_export_success(db.pool(), "other-plan", kProjectA, "on_exit", 8'000));
  struct Case {
    const char* plan;
    const std::string& project;
    std::optional<std::int64_t> latest;
  };
  // The temporary string made from "nobody" lives as long as the array, because brace
  // initialization binds it directly to the reference member.
  const Case cases[] = {{"shared-plan", kProjectA, 7'000},
                        {"shared-plan", kProjectB, 9'000},
                        {"other-plan", kProjectB, std::nullopt},
                        {"other-plan", kProjectA, 8'000},
                        {"shared-plan", "nobody", std::nullopt}};
  for (const auto& c : cases) {
    auto got = last_export_success_at(db.pool(), c.plan, c.project);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.latest) << c.plan << " " << c.project;
  }
}

}  // namespace
}  // namespace vp::stats
