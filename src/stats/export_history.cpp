/*
 * Writes and reads the export rows of statistics.db. Each function turns the project id text into
 * a key first, then does its SQL in the callback that with_connection hands a connection to. The
 * writer creates a missing project row, while the two readers only look the project up and answer
 * a missing one with an empty result, so asking never adds a row.
 */
#include "stats/export_history.hpp"

#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "stats/statements.hpp"
#include "stats/stats_db.hpp"

namespace vp::stats {

Status record_export_success(rhythm::StatsPool& pool, std::string_view plan_id,
                             std::string_view project_id, std::string_view trigger_type,
                             std::int64_t success_at_ms) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) {
    // The write lock is held before the project lookup, so no other connection can add the same
    // project between lookup and insert. An exception before commit rolls both rows back.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    const std::int64_t project = find_or_create_project(db, key, success_at_ms);
    SQLite::Statement insert(db,
                             "INSERT INTO export_history (plan_id, project_id, trigger_type, "
                             "success_at) VALUES (?, ?, ?, ?)");
    insert.bind(1, std::string(plan_id));
    insert.bind(2, project);
    insert.bind(3, std::string(trigger_type));
    insert.bind(4, success_at_ms);
    insert.exec();
    transaction.commit();
  });
}

Result<std::optional<std::int64_t>> last_export_success_at(rhythm::StatsPool& pool,
                                                           std::string_view plan_id,
                                                           std::string_view project_id) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) -> std::optional<std::int64_t> {
    auto project = find_project(db, key);
    if (!project) return std::nullopt;
    SQLite::Statement latest(db, std::string(sql::kLastExport));
    latest.bind(1, std::string(plan_id));
    latest.bind(2, *project);
    // A known project may still have no export of this plan; that is an empty answer, not an
    // error.
    if (!latest.executeStep()) return std::nullopt;
    return column_i64(latest, "success_at");
  });
}

Result<ExportStats> export_stats(rhythm::StatsPool& pool, std::string_view project_id,
                                 std::int64_t from_ms, std::int64_t to_ms) {
  const auto key = rhythm::project_uuid_key(project_id);
  return with_connection(pool, [&](SQLite::Database& db) {
    ExportStats out;
    auto project = find_project(db, key);
    if (!project) return out;
    SQLite::Statement counts(db, std::string(sql::kExportCounts));
    counts.bind(1, *project);
    counts.bind(2, from_ms);
    counts.bind(3, to_ms);
    if (counts.executeStep()) {
      // Filled by position, so the order here must follow the member order of ExportStats. All
      // five values have the same type, and a swapped pair would still compile.
      out = {column_i64(counts, "total_count"), column_i64(counts, "plan_count"),
             column_i64(counts, "trigger_manual_count"),
             column_i64(counts, "trigger_on_save_count"),
             column_i64(counts, "trigger_on_exit_count")};
    }
    return out;
  });
}

}  // namespace vp::stats
