#pragma once
// What the statistics statements share: binding the project key, finding a
// project's row, decoding columns by name with the integer ranges the replies
// promise, and running a body on a pooled connection with every database
// failure turned into SQLite's own message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "base/result.hpp"
#include "rhythm/statistics_db.hpp"

namespace vp::stats {

using ProjectKey = std::vector<std::uint8_t>;

void bind_key(SQLite::Statement& statement, int index, const ProjectKey& key);

// The `projects` row id of the key, or none.
std::optional<std::int64_t> find_project(SQLite::Database& db, const ProjectKey& key);

// The row id of the key, creating the row ("Project", created at
// `created_at_ms`) when there is none. The insert ignores a row that another
// writer created first and the row is selected again, so two first writers
// of one project both succeed.
std::int64_t find_or_create_project(SQLite::Database& db, const ProjectKey& key,
                                    std::int64_t created_at_ms);

// A column read by name: NULL gives 0, 0.0 or the empty text; an integer
// outside 32 bits throws, failing the whole query with a decoding message.
std::int32_t column_i32(const SQLite::Statement& statement, const char* name);
std::int64_t column_i64(const SQLite::Statement& statement, const char* name);
double column_f64(const SQLite::Statement& statement, const char* name);
std::string column_text(const SQLite::Statement& statement, const char* name);

template <class T>
struct ResultValue {
  using type = T;
};
template <class T>
struct ResultValue<Result<T>> {
  using type = T;
};

// Runs `body(db)` on a connection of the pool. A failure to get a connection,
// a database exception or a decoding failure becomes the error text. A body
// may answer a plain value or a Result of its own.
template <class Body>
auto with_connection(rhythm::StatsPool& pool, Body&& body)
    -> Result<typename ResultValue<decltype(body(std::declval<SQLite::Database&>()))>::type> {
  auto connection = pool.acquire();
  if (!connection) return fail(std::move(connection.error()));
  try {
    if constexpr (std::is_void_v<decltype(body(connection->db()))>) {
      body(connection->db());
      return {};
    } else {
      return body(connection->db());
    }
  } catch (...) {
    return fail(rhythm::database_error_text());
  }
}

}  // namespace vp::stats
