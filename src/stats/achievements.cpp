#include "stats/achievements.hpp"

#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "rhythm/chunk_recording.hpp"
#include "stats/stats_db.hpp"

namespace vp::stats {

Result<AchievementsSummary> recalculate_achievements(rhythm::StatsPool& pool,
                                                     std::string_view project_id,
                                                     std::int64_t now_ms) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) -> Result<AchievementsSummary> {
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    auto project = find_project(db, key);
    if (!project) return fail("Project not found");

    SQLite::Statement days(db,
                           "SELECT d.date AS date FROM daily_activity_stats d "
                           "WHERE d.project_id = ? AND (d.total_writing_ms > 0 OR d.key_count > 0) "
                           "ORDER BY d.date DESC");
    days.bind(1, *project);
    std::vector<std::string> active;
    while (days.executeStep()) active.push_back(column_text(days, "date"));

    SQLite::Statement clock(db,
                            "SELECT date(?1 / 1000, 'unixepoch', 'localtime') AS today, "
                            "date(?1 / 1000, 'unixepoch', 'localtime', '-1 day') AS yesterday");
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
    SQLite::Statement row(db,
                          "SELECT a.current_streak, a.longest_streak, a.last_updated_at "
                          "FROM project_achievement_stats a "
                          "JOIN projects p ON p.id = a.project_id WHERE p.uuid = ?");
    bind_key(row, 1, key);
    AchievementsSummary out;
    if (row.executeStep()) {
      out = {column_i32(row, "current_streak"), column_i32(row, "longest_streak"),
             column_i64(row, "last_updated_at")};
    }
    return out;
  });
}

}  // namespace vp::stats
