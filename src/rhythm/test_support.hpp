#pragma once
// For the rhythm module's tests: a statistics database in a temporary folder,
// and small readers of single values.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"
#include "rhythm/statistics_db.hpp"

namespace vp::rhythm::testing {

struct TestDb {
  vp::testing::TempDir dir{"vp_rhythm"};
  StatisticsDbSlot slot;
  std::vector<std::string> log;

  TestDb() {
    auto opened = open_statistics_db(
        slot, dir / "statistics.db",
        [this](logging::LogLevel, logging::LogCode, std::string_view m) { log.emplace_back(m); });
    EXPECT_TRUE(opened) << opened.error();
  }
  StatsPool& pool() { return *slot.get(); }

  // The first column of the first row, as a 64-bit integer (-1 without a row).
  std::int64_t integer(const std::string& sql) {
    auto conn = pool().acquire();
    SQLite::Statement s(conn->db(), sql);
    return s.executeStep() ? s.getColumn(0).getInt64() : -1;
  }
  double real(const std::string& sql) {
    auto conn = pool().acquire();
    SQLite::Statement s(conn->db(), sql);
    return s.executeStep() ? s.getColumn(0).getDouble() : -1.0;
  }
};

}  // namespace vp::rhythm::testing
