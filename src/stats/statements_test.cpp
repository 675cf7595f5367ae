#include "stats/statements.hpp"

#include <iostream>
#include <string>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "rhythm/test_support.hpp"

namespace vp::stats {
namespace {

// Every read statement is served by an index: its plan names no full scan of
// a table (a temporary tree for grouping or ordering is fine). The schema's
// own indexes are all there is, as in the application, which never runs
// ANALYZE, so the plan does not depend on how many rows the tables hold.
TEST(ReadStatements, NoneScansATable) {
  rhythm::testing::TestDb db;
  auto connection = db.pool().acquire();
  ASSERT_TRUE(connection) << connection.error();
  for (const auto& statement : sql::kReadStatements) {
    SQLite::Statement plan(connection->db(), "EXPLAIN QUERY PLAN " + std::string(statement.text));
    std::vector<std::string> details;
    while (plan.executeStep()) details.push_back(plan.getColumn("detail").getString());
    std::cout << statement.name << ":\n";
    for (const auto& detail : details) std::cout << "  " << detail << "\n";
    for (const auto& detail : details) {
      EXPECT_NE(detail.rfind("SCAN ", 0), 0u)
          << statement.name << " scans a whole table: " << detail;
    }
  }
}

}  // namespace
}  // namespace vp::stats
