#pragma once
// statistics.db: the connection pool, the slot the writing-rhythm manager keeps
// it in, the schema, and the project key that every statement binds.
//
// Every connection enforces foreign keys and waits up to 5 s on a locked
// database. A user takes a connection per statement or per transaction and
// gives it back by dropping the PooledConnection.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "base/result.hpp"
#include "logging/log_code.hpp"
#include "logging/log_level.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vp::rhythm {

struct PoolSettings {
  std::size_t max_connections = 10;
  std::chrono::milliseconds acquire_timeout{30'000};
  std::chrono::milliseconds idle_timeout{10 * 60'000};
  std::chrono::milliseconds max_lifetime{30 * 60'000};
  int busy_timeout_ms = 5000;
};

class StatsPool;

// One connection lent by the pool; returned when this object goes.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&& other) noexcept;
  PooledConnection& operator=(PooledConnection&&) = delete;
  PooledConnection(const PooledConnection&) = delete;
  ~PooledConnection();

  SQLite::Database& db() { return *db_; }
  SQLite::Database* operator->() { return db_.get(); }

 private:
  friend class StatsPool;
  PooledConnection(std::shared_ptr<StatsPool> pool, std::unique_ptr<SQLite::Database> db,
                   std::chrono::steady_clock::time_point opened_at);

  std::shared_ptr<StatsPool> pool_;
  std::unique_ptr<SQLite::Database> db_;
  std::chrono::steady_clock::time_point opened_at_;
};

class StatsPool : public std::enable_shared_from_this<StatsPool> {
 public:
  // Opens one connection at once, so that a file that cannot be opened or
  // created fails here with SQLite's message. The file is named, not a URI.
  static Result<std::shared_ptr<StatsPool>> open(const std::filesystem::path& file,
                                                 PoolSettings settings = {});

  // Waiters are served in arrival order; fails after the acquire timeout.
  Result<PooledConnection> acquire();

  const std::filesystem::path& file() const { return file_; }
  // Connections currently open (lent or idle); for diagnostics and tests.
  std::size_t open_connections() const;

  StatsPool(const std::filesystem::path& file, PoolSettings settings);

 private:
  friend class PooledConnection;
  struct Idle {
    std::unique_ptr<SQLite::Database> db;
    std::chrono::steady_clock::time_point opened_at;
    std::chrono::steady_clock::time_point idle_since;
  };

  Result<std::unique_ptr<SQLite::Database>> connect() const;
  void give_back(std::unique_ptr<SQLite::Database> db,
                 std::chrono::steady_clock::time_point opened_at);
  void drop_stale_locked(std::chrono::steady_clock::time_point now);

  std::filesystem::path file_;
  PoolSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Idle> idle_;
  std::deque<std::uint64_t> waiters_;
  std::uint64_t next_ticket_ = 0;
  std::size_t open_ = 0;
};

// The optional pool under a mutex. Users copy the handle and let go of the
// lock at once; nobody holds it across a database call.
class StatisticsDbSlot {
 public:
  std::shared_ptr<StatsPool> get() const;
  // The pool, waiting up to `bound` while an opening announced with
  // expect_opening has not ended: a project opened right after start-up must
  // not lose its statistics to the order of two threads.
  std::shared_ptr<StatsPool> get_within(std::chrono::milliseconds bound) const;
  void set(std::shared_ptr<StatsPool> pool);
  // Said before the opening is handed to another thread, and ended by it
  // whether it put a pool here or not.
  void expect_opening();
  void end_opening();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::shared_ptr<StatsPool> pool_;
  bool opening_ = false;
};

// The schema statements in the order they run: 14 tables with the triggers
// that keep the timeline summary in step, then 6 indexes.
std::span<const std::string_view> statistics_schema();

// How opening reports its one log line (a schema failure).
using DbLogWriter = std::function<void(logging::LogLevel, logging::LogCode, std::string_view)>;

// Opens the pool, sets WAL, synchronous NORMAL and the busy timeout (their
// results are not examined), runs the schema, upgrades a file made by an
// older build (filling the timeline summary from its rows) and on success puts
// the pool in the slot. A failing schema statement stops the run, is logged
// with AppIoError and fails as "Failed to create tables: <message>"; a failing
// upgrade likewise as "Failed to upgrade tables: <message>", rolled back. The
// slot is left as it was.
Status open_statistics_db(StatisticsDbSlot& slot, const std::filesystem::path& file,
                          const DbLogWriter& log);

// The blob a project id is stored under: the 16 bytes of a hyphenated UUID
// (either letter case), else the id's UTF-8 bytes.
std::vector<std::uint8_t> project_uuid_key(std::string_view project_id);

// SQLite's message of the exception being handled, for catch blocks.
std::string database_error_text();

// A read statement stepped through SQLite's C API, for the loops over tens of
// thousands of rows (a year of hours, a month of minutes), where a column
// object per value costs more than the value. Failures throw SQLite::Exception
// with the database's message, as the statements of SQLiteCpp do.
class RowReader {
 public:
  RowReader(SQLite::Database& db, std::string_view sql);
  ~RowReader();
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;

  void bind(int index, std::int64_t value);
  // The next row; false after the last.
  bool step();
  std::int64_t int64(int column) const;
  int int32(int column) const;
  double real(int column) const;
  // Valid until the next step.
  std::string_view text(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace vp::rhythm
