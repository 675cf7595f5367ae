/*
 * Turns a project key into its `projects` row id and reads result columns by name. Both lookups
 * work on the caller's connection and begin no transaction of their own. Failures leave as
 * exceptions, which with_connection turns into the error text when the code runs in its body.
 */
#include "stats/stats_db.hpp"

#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "stats/statements.hpp"

namespace vp::stats {

// Binds the key as a blob. SQLite never holds a blob equal to text, so a uuid stored as text would
// not be found.
void bind_key(SQLite::Statement& statement, int index, const ProjectKey& key) {
  statement.bind(index, key.data(), static_cast<int>(key.size()));
}

std::optional<std::int64_t> find_project(SQLite::Database& db, const ProjectKey& key) {
  SQLite::Statement find(db, std::string(sql::kProjectRow));
  bind_key(find, 1, key);
  if (!find.executeStep()) return std::nullopt;
  return find.getColumn("id").getInt64();
}

std::int64_t find_or_create_project(SQLite::Database& db, const ProjectKey& key,
                                    std::int64_t created_at_ms) {
  if (auto id = find_project(db, key)) return *id;
  SQLite::Statement insert(
      db, "INSERT OR IGNORE INTO projects (uuid, name, created_at) VALUES (?, 'Project', ?)");
  bind_key(insert, 1, key);
  insert.bind(2, created_at_ms);
  insert.exec();
  // The last insert id would not do here: an ignored insert leaves it at the value of an earlier
  // one.
  if (auto id = find_project(db, key)) return *id;
  throw std::runtime_error("the project row could neither be found nor created");
}

std::int32_t column_i32(const SQLite::Statement& statement, const char* name) {
  const std::int64_t value = statement.getColumn(name).getInt64();
  // A plain cast would wrap: 2147483648 would come out as -2147483648.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw std::out_of_range(
        fmt::format("error occurred while decoding column \"{}\": {} does not fit a 32-bit integer",
                    name, value));
  }
  return static_cast<std::int32_t>(value);
}

std::int64_t column_i64(const SQLite::Statement& statement, const char* name) {
  return statement.getColumn(name).getInt64();
}

double column_f64(const SQLite::Statement& statement, const char* name) {
  return statement.getColumn(name).getDouble();
}

std::string column_text(const SQLite::Statement& statement, const char* name) {
  return statement.getColumn(name).getString();
}

}  // namespace vp::stats
