/*
 * Turns a project's active days into its current and longest streak and keeps both in
 * project_achievement_stats. recalculate_achievements does the whole round in one transaction,
 * from finding the project and reading its days to storing the streaks. achievements_summary only
 * reads what the last such round stored, so its answer can be older than the newest writing.
 */
#include "stats/achievements.hpp"

#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "rhythm/chunk_recording.hpp"
#include "stats/statements.hpp"
#include "stats/stats_db.hpp"

namespace vp::stats {

Result<AchievementsSummary> recalculate_achievements(rhythm::StatsPool& pool,
                                                     std::string_view project_id,
                                                     std::int64_t now_ms) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) -> Result<AchievementsSummary> {
    // IMMEDIATE takes the write lock before the first read, so no other connection can commit a
    // new active day between reading the days and storing the streaks worked out from them. Any
    // return before commit() rolls back.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    auto project = find_project(db, key);
    if (!project) return fail("Project not found");

    SQLite::Statement days(db, std::string(sql::kActiveDays));
    days.bind(1, *project);
    std::vector<std::string> active;
    while (days.executeStep()) active.push_back(column_text(days, "date"));

    // Yesterday is needed beside today because a streak whose last day was yesterday still counts
    // as current.
    SQLite::Statement clock(db, std::string(sql::kTodayAndYesterday));
    clock.bind(1, now_ms);
    clock.executeStep();
    const auto streaks = rhythm::compute_streaks(active, column_text(clock, "today"),
                                                 column_text(clock, "yesterday"));

    SQLite::Statement store(db,
                            "INSERT OR REPLACE INTO project_achievement_stats "
                            "(project_id, current_streak, longest_streak, last_updated_at) "
                            "VALUES (?, ?, ?, ?)");
    store.bind(1, *project);
    store.bind(2, streaks.current_streak);
    store.bind(3, streaks.longest_streak);
    store.bind(4, now_ms);
    store.exec();
    transaction.commit();
    return AchievementsSummary{streaks.current_streak, streaks.longest_streak, now_ms};
  });
}

Result<AchievementsSummary> achievements_summary(rhythm::StatsPool& pool,
                                                 std::string_view project_id) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) {
    SQLite::Statement row(db, std::string(sql::kAchievements));
    bind_key(row, 1, key);
    AchievementsSummary out;
    // Without a row `out` keeps its zeros, and the call still succeeds.
    if (row.executeStep()) {
      out = {column_i32(row, "current_streak"), column_i32(row, "longest_streak"),
             column_i64(row, "last_updated_at")};
    }
    return out;
  });
}

}  // namespace vp::stats
