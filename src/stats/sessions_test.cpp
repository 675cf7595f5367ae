/*
 * Exercises the session functions against a test database and checks the stored rows with plain
 * SQL. The tests cover reuse of the project row, repeated and failed closing, simultaneous first
 * opens, and the ends given to sessions left open. Sessions are made through open_session, while
 * add_chunk inserts writing chunks directly.
 */
#include "stats/sessions.hpp"

#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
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
  // The other spelling of the same id must not create a second project.
  auto second = open_session(db.pool(), lower_case_uuid(kProjectA), 9'000);
  ASSERT_TRUE(second) << second.error();
  EXPECT_GT(*second, *first);
  // The creation time stays that of the first open, 5000, and is not moved to 9000.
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
  // Closing does not require an open session: focus adds up to 30 + 45 = 75, and the end is
  // overwritten by the last call.
  ASSERT_TRUE(close_session(db.pool(), *id, 7'000, 45));
  const std::string row = " FROM app_sessions WHERE id = " + std::to_string(*id);
  EXPECT_EQ(db.integer("SELECT focus_seconds" + row), 75);
  EXPECT_EQ(db.integer("SELECT session_end" + row), 7'000);
}

TEST(Sessions, ClosingAnUnknownSessionIsAnErrorAndChangesNothing) {
  TestDb db;
  auto id = open_session(db.pool(), "p", 1'000);
  ASSERT_TRUE(id) << id.error();
  // The only session has the id *id, so the next number names no row.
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
  // One slot per thread, allocated up front; each thread writes its own element, so no lock is
  // needed.
  std::vector<std::string> errors(kOpeners);
  {
    // A jthread joins when destroyed, so the end of this block waits for all openers before the
    // results are read.
    std::vector<std::jthread> openers;
    for (int i = 0; i < kOpeners; ++i) {
      // The index is captured by value because the loop changes it while the threads run.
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

// A writing chunk of the project at `start` (milliseconds), as the rhythm
// engine records one.
void add_chunk(TestDb& db, const std::string& project, std::int64_t start) {
  // Both inserts use this one connection, which getLastInsertRowid below depends on.
  auto conn = db.pool().acquire();
  SQLite::Statement chunk(conn->db(),
                          "INSERT INTO writing_chunks (chunk_start, key_count) VALUES (?, 1)");
  chunk.bind(1, start);
  chunk.exec();
  SQLite::Statement context(conn->db(),
                            "INSERT INTO writing_chunk_contexts (chunk_id, project_id) VALUES "
                            "(?, (SELECT id FROM projects WHERE uuid = ?))");
  // Read before the context insert runs, so it is still the id of the chunk.
  context.bind(1, conn->db().getLastInsertRowid());
  const auto key = rhythm::project_uuid_key(project);
  // Bound as a blob of explicit length. The project needs a row already, or the subquery yields
  // NULL; the test therefore opens a session before adding chunks.
  context.bind(2, key.data(), static_cast<int>(key.size()));
  context.exec();
}

// Sessions left open end at the project's last chunk inside each of them
// (bounded by the next session), or at their start without one; closed
// sessions and other projects' sessions stay as they are.
TEST(Sessions, UnclosedSessionsEndAtTheirLastRecordedActivity) {
  TestDb db;
  auto first = open_session(db.pool(), kProjectA, 1'000);
  ASSERT_TRUE(first) << first.error();
  add_chunk(db, kProjectA, 1'500);
  add_chunk(db, kProjectA, 2'500);
  auto second = open_session(db.pool(), kProjectA, 3'000);
  ASSERT_TRUE(second) << second.error();
  add_chunk(db, kProjectA, 3'700);
  auto quiet = open_session(db.pool(), kProjectA, 5'000);
  ASSERT_TRUE(quiet) << quiet.error();
  auto closed = open_session(db.pool(), kProjectA, 6'000);
  ASSERT_TRUE(closed) << closed.error();
  // Ends at 6500 and must keep that end, but its start at 6000 still bounds the quiet session
  // before it.
  ASSERT_TRUE(close_session(db.pool(), *closed, 6'500, 0));
  auto other = open_session(db.pool(), "other-project", 1'000);
  ASSERT_TRUE(other) << other.error();

  auto count = close_unclosed_sessions(db.pool(), lower_case_uuid(kProjectA));
  ASSERT_TRUE(count) << count.error();
  // The three are first, second and quiet; the closed session and the one of the other project are
  // not counted.
  EXPECT_EQ(*count, 3);
  const auto end = [&](std::int64_t id) {
    // A session still open reads as -2, a value that no time in this test has.
    return db.integer("SELECT IFNULL(session_end, -2) FROM app_sessions WHERE id = " +
                      std::to_string(id));
  };
  // The first session covers 1000 up to 3000, so 2500 wins over 1500 and the chunk at 3700 is left
  // to the second. Between 5000 and 6000 there is no chunk, so the quiet session ends where it
  // started.
  EXPECT_EQ(end(*first), 2'500);
  EXPECT_EQ(end(*second), 3'700);
  EXPECT_EQ(end(*quiet), 5'000);
  EXPECT_EQ(end(*closed), 6'500);
  EXPECT_EQ(end(*other), -2);
  auto unknown = close_unclosed_sessions(db.pool(), "no-such-project");
  ASSERT_TRUE(unknown) << unknown.error();
  EXPECT_EQ(*unknown, 0);
}

}  // namespace
}  // namespace vp::stats
