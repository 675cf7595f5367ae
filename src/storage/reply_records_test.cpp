/*
 * Pins the exact compact text of the reply JSON, so a renamed key, another key order or a dropped
 * empty field fails a test.
 */
#include "storage/reply_records.hpp"

#include <gtest/gtest.h>

#include "base/json_writer.hpp"

namespace vp::storage {
namespace {

TEST(ReplyRecords, EmptyConsistencyReportIsFiveEmptyArraysInOrder) {
  EXPECT_EQ(json::to_compact(consistency_report_to_json({})),
            R"({"ghosts":[],"orphans":[],"broken_assets":[],"unimported_files":[],"unlisted":[]})");
  // Braces fill the members in declaration order, so "resources/x.png" lands in unimported_files.
  // The fifth list, unlisted, is left out and must still be written as [].
  ConsistencyReport report{{"g"}, {"o1", "o2"}, {}, {"resources/x.png"}};
  EXPECT_EQ(
      json::to_compact(consistency_report_to_json(report)),
      R"({"ghosts":["g"],"orphans":["o1","o2"],"broken_assets":[],"unimported_files":["resources/x.png"],"unlisted":[]})");
}

TEST(ReplyRecords, RepairReportWritesAbsentDetailsAsNull) {
  // The numbers fill total_files, issues_found and fixed_files, and agree with the entries: two
  // files, one of them "ERROR", none repaired.
  RepairReport report{
      2, 1, 0, {{"nodes/a.json", "OK", std::nullopt}, {"nodes/b.json", "ERROR", "bad"}}};
  EXPECT_EQ(repair_report_to_json(report),
            R"({"total_files":2,"issues_found":1,"fixed_files":0,"results":[)"
            R"({"file":"nodes/a.json","status":"OK","details":null},)"
            R"({"file":"nodes/b.json","status":"ERROR","details":"bad"}]})");
  EXPECT_EQ(repair_report_to_json({}),
            R"({"total_files":0,"issues_found":0,"fixed_files":0,"results":[]})");
}

TEST(ReplyRecords, BindSummaryKeepsIdThenName) {
  EXPECT_EQ(json::to_compact(bind_summary_to_value({"trush", "Trash"})),
            R"({"id":"trush","name":"Trash"})");
}

}  // namespace
}  // namespace vp::storage
