/*
 * Opens, closes and repairs the rows of app_sessions. A NULL session_end marks a session as open:
 * open_session writes it, close_session replaces it by session id, and close_unclosed_sessions
 * does so for all open sessions of one project. Opening may write two rows and therefore needs a
 * transaction; the other two write with a single UPDATE, which SQLite applies as a whole or not at
 * all.
 */
#include "stats/sessions.hpp"

#include <fmt/format.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "stats/stats_db.hpp"

namespace vp::stats {

Result<std::int64_t> open_session(rhythm::StatsPool& pool, std::string_view project_id,
                                  std::int64_t start_ts) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) {
    // Immediate: the write lock is taken (waiting out the busy timeout) before
    // the project is looked up, so a concurrent first open cannot slip in
    // between the lookup and the insert.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    const std::int64_t project = find_or_create_project(db, key, start_ts);
    SQLite::Statement insert(db,
                             "INSERT INTO app_sessions (project_id, session_start, session_end, "
                             "focus_seconds) VALUES (?, ?, NULL, 0)");
    insert.bind(1, project);
    insert.bind(2, start_ts);
    insert.exec();
    // Read right after the session insert, because creating the project may have set this value
    // too. It belongs to the connection, so inserts on other connections do not disturb it.
    const std::int64_t session = db.getLastInsertRowid();
    transaction.commit();
    return session;
  });
}

Status close_session(rhythm::StatsPool& pool, std::int64_t session_id, std::int64_t end_ts,
                     std::int32_t focus_secs) {
  auto changed = with_connection(pool, [&](SQLite::Database& db) {
    SQLite::Statement update(db,
                             "UPDATE app_sessions SET session_end = ?, "
                             "focus_seconds = focus_seconds + ? WHERE id = ?");
    update.bind(1, end_ts);
    update.bind(2, focus_secs);
    update.bind(3, session_id);
    return update.exec();
  });
  // A database error is passed on as it is; an update that ran but matched no row means the id is
  // unknown.
  if (!changed) return fail(std::move(changed.error()));
  if (*changed == 0) return fail(fmt::format("Writing session {} not found", session_id));
  return {};
}

// The inner query takes the newest chunk from the session's start up to, but not including, the
// project's next later start; the largest 64-bit integer stands in when there is none. With
// sessions at 1000 and 3000 and chunks at 1500 and 2500, the first ends at 2500. COALESCE supplies
// the start when no chunk matches, since MAX with a NULL argument would give NULL and leave the
// session open.
Result<std::int64_t> close_unclosed_sessions(rhythm::StatsPool& pool, std::string_view project_id) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) -> std::int64_t {
    const auto project = find_project(db, key);
    if (!project) return 0;
    // A later session of the project bounds the activity that belongs to an
    // earlier one.
    SQLite::Statement update(
        db,
        "UPDATE app_sessions SET session_end = MAX(session_start, COALESCE(("
        "SELECT MAX(c.chunk_start) FROM writing_chunks c "
        "JOIN writing_chunk_contexts x ON x.chunk_id = c.id "
        "WHERE x.project_id = app_sessions.project_id "
        "AND c.chunk_start >= app_sessions.session_start "
        "AND c.chunk_start < COALESCE((SELECT MIN(later.session_start) FROM app_sessions later "
        "WHERE later.project_id = app_sessions.project_id "
        "AND later.session_start > app_sessions.session_start), 9223372036854775807)"
        "), session_start)) "
        "WHERE session_end IS NULL AND project_id = ?");
    update.bind(1, *project);
    // The number of changed rows is the number of sessions closed.
    return update.exec();
  });
}

}  // namespace vp::stats
