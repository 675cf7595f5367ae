#include "stats/sessions.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rhythm/test_support.hpp"
#include "stats/stats_test_data.hpp"

namespace vp::stats {
namespace {

using rhythm::testing::TestDb;
using testing::kProjectA;
using testing::lower_case_uuid;

TEST(Sessions, FirstOpenCreatesTheProjectLaterOpensReuseIt) {
  TestDb db;
  auto first = open_session(db.pool(), kProjectA, 5'000);
  ASSERT_TRUE(first) << first.error();
  auto second = open_session(db.pool(), lower_case_uuid(kProjectA), 9'000);
  ASSERT_TRUE(second) << second.error();
  EXPECT_GT(*second, *first);
  EXPECT_EQ(
      db.integer("SELECT COUNT(*) FROM projects WHERE name = 'Project' AND created_at = 5000"), 1);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM projects"), 1);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM app_sessions WHERE session_end IS NULL AND "
                       "focus_seconds = 0"),
            2);
}

TEST(Sessions, ClosingTwiceAddsFocusAndKeepsTheLaterEnd) {
  TestDb db;
  auto id = open_session(db.pool(), "p", 1'000);
  ASSERT_TRUE(id) << id.error();
  ASSERT_TRUE(close_session(db.pool(), *id, 4'000, 30));
  ASSERT_TRUE(close_session(db.pool(), *id, 7'000, 45));
  const std::string row = " FROM app_sessions WHERE id = " + std::to_string(*id);
  EXPECT_EQ(db.integer("SELECT focus_seconds" + row), 75);
  EXPECT_EQ(db.integer("SELECT session_end" + row), 7'000);
}

TEST(Sessions, ClosingAnUnknownSessionIsAnErrorAndChangesNothing) {
  TestDb db;
  auto id = open_session(db.pool(), "p", 1'000);
  ASSERT_TRUE(id) << id.error();
  auto closed = close_session(db.pool(), *id + 1, 4'000, 30);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), fmt::format("Writing session {} not found", *id + 1));
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM app_sessions WHERE session_end IS NULL"), 1);
}

// Many first opens of one new project at once: none fails, and they share
// one project row.
TEST(Sessions, RacingFirstOpensAllSucceed) {
  TestDb db;
  constexpr int kOpeners = 8;
  std::vector<std::string> errors(kOpeners);
  {
    std::vector<std::jthread> openers;
    for (int i = 0; i < kOpeners; ++i) {
      openers.emplace_back([&, i] {
        auto id = open_session(db.pool(), "new-project", 1'000 + i);
        if (!id) errors[i] = id.error();
      });
    }
  }
  for (const auto& error : errors) EXPECT_EQ(error, "");
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM projects"), 1);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM app_sessions"), kOpeners);
}

}  // namespace
}  // namespace vp::stats
