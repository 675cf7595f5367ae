#include "rhythm/statistics_db.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <exception>
#include <span>
#include <utility>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <fmt/format.h>

namespace vp::rhythm {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The UTC hour or day that a millisecond time falls in, rounded down also
// before 1970.
#define VP_FLOOR_TO(t, unit) "(" t " - ((" t " % " unit ") + " unit ") % " unit ")"
#define VP_HOUR_OF(t) VP_FLOOR_TO(t, "3600000")
#define VP_DAY_OF(t) VP_FLOOR_TO(t, "86400000")

// The timeline summed per state: the hourly rows from the timeline rows, the
// daily rows from the hourly ones.
#define VP_O1_HOUR_SUMS \
  "SELECT s.project_id, " VP_HOUR_OF("s.timestamp") " AS hour_start, s.o1_state, COUNT(*), "  \
  "MIN(s.timestamp), SUM(s.active_minutes), SUM(s.flow_depth_index), SUM(s.thinking_index), " \
  "SUM(s.stress_index) FROM writing_o1_states s "
#define VP_O1_DAY_SUMS \
  "SELECT h.project_id, " VP_DAY_OF("h.hour_start") " AS day_start, h.o1_state, "               \
  "SUM(h.row_count), MIN(h.first_timestamp), SUM(h.active_minutes_sum), SUM(h.flow_depth_sum), " \
  "SUM(h.thinking_sum), SUM(h.stress_sum) FROM writing_o1_state_hours h "

// Replaces the summary rows of the hour and the day of one timeline row by
// fresh sums; `row` is NEW or OLD.
#define VP_O1_SUMMARY_REFRESH(row) \
  "DELETE FROM writing_o1_state_hours WHERE project_id = " row ".project_id AND hour_start = "   \
  VP_HOUR_OF(row ".timestamp") "; INSERT INTO writing_o1_state_hours " VP_O1_HOUR_SUMS          \
  "WHERE s.project_id = " row ".project_id AND s.timestamp >= " VP_HOUR_OF(row ".timestamp")    \
  " AND s.timestamp < " VP_HOUR_OF(row ".timestamp") " + 3600000 GROUP BY s.o1_state; "         \
  "DELETE FROM writing_o1_state_days WHERE project_id = " row ".project_id AND day_start = "     \
  VP_DAY_OF(row ".timestamp") "; INSERT INTO writing_o1_state_days " VP_O1_DAY_SUMS             \
  "WHERE h.project_id = " row ".project_id AND h.hour_start >= " VP_DAY_OF(row ".timestamp")    \
  " AND h.hour_start < " VP_DAY_OF(row ".timestamp") " + 86400000 GROUP BY h.o1_state;"

#define VP_O1_SUMMARY_TABLE(name, start)                                \
  "CREATE TABLE IF NOT EXISTS " name                                    \
  " ("                                                                  \
  "project_id INTEGER NOT NULL, " start                                 \
  " INTEGER NOT NULL, o1_state TEXT NOT NULL, "                         \
  "row_count INTEGER NOT NULL, first_timestamp INTEGER NOT NULL, "      \
  "active_minutes_sum INTEGER NOT NULL, flow_depth_sum REAL NOT NULL, " \
  "thinking_sum REAL NOT NULL, stress_sum REAL NOT NULL, "              \
  "PRIMARY KEY (project_id, " start                                     \
  ", o1_state), "                                                       \
  "FOREIGN KEY (project_id) REFERENCES projects(id)) WITHOUT ROWID"

// A project's minutes with their "o1_v1" durations, as the history reads them
// back, from the chunk, its context and its state row; `where` picks the
// chunks.
#define VP_CHUNK_HISTORY_ROWS(where)                                                       \
  "SELECT ctx.project_id, c.chunk_start, c.id, c.key_count, c.writing_sum, "               \
  "c.writing_sum_sq, c.writing_count, c.unfocused_sum, c.unfocused_sum_sq, "               \
  "c.unfocused_count, COALESCE(s.flow_ms, 0.0), COALESCE(s.stress_ms, 0.0), "              \
  "COALESCE(s.thinking_ms, 0.0), COALESCE(s.normal_ms, 0.0), c.writing_min, "              \
  "c.writing_max FROM writing_chunks c JOIN writing_chunk_contexts ctx ON ctx.chunk_id = " \
  "c.id LEFT JOIN writing_chunk_states s ON s.chunk_id = c.id AND s.model_version = "      \
  "'o1_v1' " where

// Replaces the history row of the chunk `id` by a fresh one from its rows.
#define VP_CHUNK_HISTORY_REFRESH(id)                       \
  "DELETE FROM writing_chunk_history WHERE chunk_id = " id \
  "; INSERT INTO writing_chunk_history " VP_CHUNK_HISTORY_ROWS("WHERE c.id = " id) ";"

#define VP_CHUNK_HISTORY_TRIGGER(table, event, body) \
  VP_CHUNK_HISTORY_TRIGGER_WHEN(table, event, "", body)
#define VP_CHUNK_HISTORY_TRIGGER_WHEN(table, event, when, body)                             \
  "CREATE TRIGGER IF NOT EXISTS " table "_history_" event " AFTER " event " ON " table when \
  " BEGIN " body " END"

// Schema version 1 added the timeline summaries, version 2 the chunk history;
// an older file gets what it lacks made and filled from its rows once.
constexpr int kSchemaVersion = 2;

struct Migration {
  int version;  // the schema version the statements bring a file to
  std::span<const std::string_view> statements;
};

constexpr std::array<std::string_view, 4> kFillO1Summaries = {
    "DELETE FROM writing_o1_state_hours",
    "INSERT INTO writing_o1_state_hours " VP_O1_HOUR_SUMS
    "GROUP BY s.project_id, hour_start, s.o1_state",
    "DELETE FROM writing_o1_state_days",
    "INSERT INTO writing_o1_state_days " VP_O1_DAY_SUMS
    "GROUP BY h.project_id, day_start, h.o1_state"};

// The minutes of every project kept once more, clustered by project and time,
// so that a month of history is one run of neighbouring rows instead of four
// lookups a minute over three tables. The triggers rebuild a chunk's row
// from its three tables whenever any of them changes (INSERT OR REPLACE of a
// state fires the insert trigger, and its implicit delete none), so every
// writer, an older build included, keeps it equal to the join. The figures
// have no declared type, so each is kept exactly as its table holds it.
constexpr std::array<std::string_view, 13> kChunkHistory = {
    "CREATE TABLE IF NOT EXISTS writing_chunk_history ("
    "project_id INTEGER NOT NULL, chunk_start INTEGER NOT NULL, chunk_id INTEGER NOT NULL, "
    "key_count, writing_sum, writing_sum_sq, writing_count, unfocused_sum, unfocused_sum_sq, "
    "unfocused_count, flow_ms, stress_ms, thinking_ms, normal_ms, writing_min, writing_max, "
    "PRIMARY KEY (project_id, chunk_start, chunk_id)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS idx_writing_chunk_history_chunk ON "
    "writing_chunk_history(chunk_id)",
    // A new chunk has no context yet, unless a writer without foreign keys
    // made the context first.
    VP_CHUNK_HISTORY_TRIGGER_WHEN(
        "writing_chunks", "INSERT",
        " WHEN EXISTS (SELECT 1 FROM writing_chunk_contexts WHERE chunk_id = NEW.id)",
        VP_CHUNK_HISTORY_REFRESH("NEW.id")),
    VP_CHUNK_HISTORY_TRIGGER(
        "writing_chunks", "UPDATE",
        VP_CHUNK_HISTORY_REFRESH("OLD.id") " " VP_CHUNK_HISTORY_REFRESH("NEW.id")),
    VP_CHUNK_HISTORY_TRIGGER("writing_chunks", "DELETE", VP_CHUNK_HISTORY_REFRESH("OLD.id")),
    VP_CHUNK_HISTORY_TRIGGER("writing_chunk_contexts", "INSERT",
                             VP_CHUNK_HISTORY_REFRESH("NEW.chunk_id")),
    VP_CHUNK_HISTORY_TRIGGER(
        "writing_chunk_contexts", "UPDATE",
        VP_CHUNK_HISTORY_REFRESH("OLD.chunk_id") " " VP_CHUNK_HISTORY_REFRESH("NEW.chunk_id")),
    VP_CHUNK_HISTORY_TRIGGER("writing_chunk_contexts", "DELETE",
                             VP_CHUNK_HISTORY_REFRESH("OLD.chunk_id")),
    VP_CHUNK_HISTORY_TRIGGER("writing_chunk_states", "INSERT",
                             VP_CHUNK_HISTORY_REFRESH("NEW.chunk_id")),
    VP_CHUNK_HISTORY_TRIGGER(
        "writing_chunk_states", "UPDATE",
        VP_CHUNK_HISTORY_REFRESH("OLD.chunk_id") " " VP_CHUNK_HISTORY_REFRESH("NEW.chunk_id")),
    VP_CHUNK_HISTORY_TRIGGER("writing_chunk_states", "DELETE",
                             VP_CHUNK_HISTORY_REFRESH("OLD.chunk_id")),
    "DELETE FROM writing_chunk_history",
    "INSERT INTO writing_chunk_history " VP_CHUNK_HISTORY_ROWS(""),
};

constexpr std::array<Migration, 2> kMigrations = {Migration{1, kFillO1Summaries},
                                                  Migration{2, kChunkHistory}};

constexpr std::array<std::string_view, 23> kSchema = {
    "CREATE TABLE IF NOT EXISTS projects ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "uuid BLOB NOT NULL UNIQUE, "
    "name TEXT NOT NULL, "
    "created_at INTEGER NOT NULL)",

    "CREATE TABLE IF NOT EXISTS nodes ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "uuid BLOB NOT NULL UNIQUE, "
    "project_id INTEGER NOT NULL, "
    "name TEXT NOT NULL, "
    "last_visited_at INTEGER, "
    "FOREIGN KEY (project_id) REFERENCES projects(id))",

    "CREATE TABLE IF NOT EXISTS paragraphs ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "uuid BLOB NOT NULL UNIQUE, "
    "node_id INTEGER NOT NULL, "
    "FOREIGN KEY (node_id) REFERENCES nodes(id))",

    "CREATE TABLE IF NOT EXISTS writing_chunks ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "chunk_start INTEGER NOT NULL, "
    "key_count INTEGER NOT NULL, "
    "writing_sum REAL, "
    "writing_sum_sq REAL, "
    "writing_count INTEGER, "
    "unfocused_sum REAL, "
    "unfocused_sum_sq REAL, "
    "unfocused_count INTEGER, "
    "writing_min REAL, "
    "writing_max REAL)",

    "CREATE TABLE IF NOT EXISTS writing_chunk_contexts ("
    "chunk_id INTEGER PRIMARY KEY, "
    "project_id INTEGER NOT NULL, "
    "node_id INTEGER, "
    "paragraph_id INTEGER, "
    "FOREIGN KEY (chunk_id) REFERENCES writing_chunks(id), "
    "FOREIGN KEY (project_id) REFERENCES projects(id), "
    "FOREIGN KEY (node_id) REFERENCES nodes(id), "
    "FOREIGN KEY (paragraph_id) REFERENCES paragraphs(id))",

    "CREATE TABLE IF NOT EXISTS writing_chunk_states ("
    "chunk_id INTEGER NOT NULL, "
    "model_version TEXT NOT NULL, "
    "flow_ms REAL DEFAULT 0.0, "
    "stress_ms REAL DEFAULT 0.0, "
    "thinking_ms REAL DEFAULT 0.0, "
    "normal_ms REAL DEFAULT 0.0, "
    "PRIMARY KEY (chunk_id, model_version), "
    "FOREIGN KEY (chunk_id) REFERENCES writing_chunks(id))",

    "CREATE TABLE IF NOT EXISTS daily_activity_stats ("
    "project_id INTEGER NOT NULL, "
    "date TEXT NOT NULL, "
    "total_writing_ms INTEGER NOT NULL DEFAULT 0, "
    "total_uptime_ms INTEGER NOT NULL DEFAULT 0, "
    "max_continuous_ms INTEGER NOT NULL DEFAULT 0, "
    "key_count INTEGER NOT NULL DEFAULT 0, "
    "flow_ms REAL DEFAULT 0, "
    "stress_ms REAL DEFAULT 0, "
    "thinking_ms REAL DEFAULT 0, "
    "normal_ms REAL DEFAULT 0, "
    "PRIMARY KEY (project_id, date), "
    "FOREIGN KEY (project_id) REFERENCES projects(id))",

    "CREATE TABLE IF NOT EXISTS app_sessions ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "project_id INTEGER NOT NULL, "
    "session_start INTEGER NOT NULL, "
    "session_end INTEGER, "
    "focus_seconds INTEGER NOT NULL DEFAULT 0, "
    "FOREIGN KEY (project_id) REFERENCES projects(id))",

    "CREATE TABLE IF NOT EXISTS achievements ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "achievement_id TEXT NOT NULL UNIQUE, "
    "unlocked_at INTEGER NOT NULL, "
    "viewed_at INTEGER)",

    "CREATE TABLE IF NOT EXISTS writing_o1_states ("
    "project_id INTEGER NOT NULL, "
    "timestamp INTEGER NOT NULL, "
    "o1_state TEXT NOT NULL, "
    "active_minutes INTEGER NOT NULL, "
    "flow_depth_index REAL NOT NULL, "
    "thinking_index REAL NOT NULL, "
    "stress_index REAL NOT NULL, "
    "PRIMARY KEY (project_id, timestamp), "
    "FOREIGN KEY (project_id) REFERENCES projects(id))",

    "CREATE TABLE IF NOT EXISTS project_achievement_stats ("
    "project_id INTEGER PRIMARY KEY, "
    "current_streak INTEGER NOT NULL DEFAULT 0, "
    "longest_streak INTEGER NOT NULL DEFAULT 0, "
    "last_updated_at INTEGER NOT NULL, "
    "FOREIGN KEY (project_id) REFERENCES projects(id))",

    "CREATE TABLE IF NOT EXISTS export_history ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "plan_id TEXT NOT NULL, "
    "project_id INTEGER NOT NULL, "
    "trigger_type TEXT NOT NULL, "
    "success_at INTEGER NOT NULL, "
    "FOREIGN KEY (project_id) REFERENCES projects(id))",

    // The timeline summed per project, UTC hour or day and state, so that a
    // month or a year of minutes is read as days and hours. The triggers
    // recompute the hour and the day of every row that changes from the rows
    // themselves, which also covers INSERT OR REPLACE (its implicit delete
    // fires no trigger) and a replaced row whose state changed; a file made
    // before the summaries existed is filled by the upgrade below.
    VP_O1_SUMMARY_TABLE("writing_o1_state_hours", "hour_start"),
    VP_O1_SUMMARY_TABLE("writing_o1_state_days", "day_start"),

    "CREATE TRIGGER IF NOT EXISTS writing_o1_states_summary_insert AFTER INSERT ON "
    "writing_o1_states BEGIN " VP_O1_SUMMARY_REFRESH("NEW") " END",

    "CREATE TRIGGER IF NOT EXISTS writing_o1_states_summary_delete AFTER DELETE ON "
    "writing_o1_states BEGIN " VP_O1_SUMMARY_REFRESH("OLD") " END",

    "CREATE TRIGGER IF NOT EXISTS writing_o1_states_summary_update AFTER UPDATE ON "
    "writing_o1_states BEGIN " VP_O1_SUMMARY_REFRESH("OLD") " " VP_O1_SUMMARY_REFRESH("NEW") " END",

    "CREATE INDEX IF NOT EXISTS idx_writing_chunks_start ON writing_chunks(chunk_start)",
    "CREATE INDEX IF NOT EXISTS idx_daily_activity_date ON daily_activity_stats(project_id, date)",
    "CREATE INDEX IF NOT EXISTS idx_app_sessions_start ON app_sessions(project_id, session_start)",
    "CREATE INDEX IF NOT EXISTS idx_writing_o1_states_ts ON writing_o1_states(project_id, "
    "timestamp)",
    "CREATE INDEX IF NOT EXISTS idx_export_history_project ON export_history(project_id)",
    "CREATE INDEX IF NOT EXISTS idx_export_history_lookup ON export_history(plan_id, success_at "
    "DESC)",
};

#undef VP_CHUNK_HISTORY_TRIGGER_WHEN
#undef VP_CHUNK_HISTORY_TRIGGER
#undef VP_CHUNK_HISTORY_REFRESH
#undef VP_CHUNK_HISTORY_ROWS
#undef VP_O1_SUMMARY_TABLE
#undef VP_O1_SUMMARY_REFRESH
#undef VP_O1_DAY_SUMS
#undef VP_O1_HOUR_SUMS
#undef VP_DAY_OF
#undef VP_HOUR_OF
#undef VP_FLOOR_TO

// Settings of the file, run once on opening. Those of a connection (the busy
// timeout, synchronous) are set where the pool opens each one.
constexpr std::array<std::string_view, 1> kPragmas = {"PRAGMA journal_mode = WAL"};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Brings a file made by an older build up to kSchemaVersion, once and in one
// transaction: a failure leaves the file as it was, and the version is read
// again under the write lock, so two programs opening the same file do not
// both fill the summary.
void upgrade_schema(SQLite::Database& db) {
  SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
  const int version = db.execAndGet("PRAGMA user_version").getInt();
  if (version >= kSchemaVersion) return;
  for (const Migration& migration : kMigrations) {
    if (migration.version <= version) continue;
    for (std::string_view statement : migration.statements) db.exec(std::string(statement));
  }
  db.exec(fmt::format("PRAGMA user_version = {}", kSchemaVersion));
  transaction.commit();
}

}  // namespace

std::string database_error_text() {
  try {
    throw;
  } catch (const SQLite::Exception& e) {
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown database error";
  }
}

RowReader::RowReader(SQLite::Database& db, std::string_view sql) : db_(db.getHandle()) {
  const int rc =
      sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
  if (rc != SQLITE_OK) throw SQLite::Exception(db_, rc);
}

RowReader::~RowReader() { sqlite3_finalize(statement_); }

void RowReader::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(statement_, index, value);
  if (rc != SQLITE_OK) throw SQLite::Exception(db_, rc);
}

bool RowReader::step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw SQLite::Exception(db_, rc);
}

std::int64_t RowReader::int64(int column) const { return sqlite3_column_int64(statement_, column); }

int RowReader::int32(int column) const { return sqlite3_column_int(statement_, column); }

double RowReader::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string_view RowReader::text(int column) const {
  const auto* chars = sqlite3_column_text(statement_, column);
  if (chars == nullptr) return {};
  return {reinterpret_cast<const char*>(chars),
          static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::span<const std::string_view> statistics_schema() { return kSchema; }

std::vector<std::uint8_t> project_uuid_key(std::string_view id) {
  if (id.size() == 36) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(16);
    bool ok = true;
    int high = -1;
    for (std::size_t i = 0; i < id.size() && ok; ++i) {
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        ok = id[i] == '-';
        continue;
      }
      const int v = hex_value(id[i]);
      if (v < 0) {
        ok = false;
      } else if (high < 0) {
        high = v;
      } else {
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
        high = -1;
      }
    }
    if (ok) return bytes;
  }
  return {id.begin(), id.end()};
}

// --- PooledConnection ---

PooledConnection::PooledConnection(std::shared_ptr<StatsPool> pool,
                                   std::unique_ptr<SQLite::Database> db,
                                   std::chrono::steady_clock::time_point opened_at)
    : pool_(std::move(pool)), db_(std::move(db)), opened_at_(opened_at) {}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::move(other.pool_)), db_(std::move(other.db_)), opened_at_(other.opened_at_) {}

PooledConnection::~PooledConnection() {
  if (pool_ && db_) pool_->give_back(std::move(db_), opened_at_);
}

// --- StatsPool ---

StatsPool::StatsPool(const std::filesystem::path& file, PoolSettings settings)
    : file_(file), settings_(settings) {}

Result<std::unique_ptr<SQLite::Database>> StatsPool::connect() const {
  try {
    // A pooled connection is only ever used by the one holder it is lent to,
    // so SQLite's own lock around every call (eight a row of a timeline
    // read) guards nothing and is left out.
    auto db = std::make_unique<SQLite::Database>(
        file_, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
        settings_.busy_timeout_ms);
    db->exec("PRAGMA foreign_keys = ON");
    // In WAL mode a commit then waits for no sync of its own (the checkpoint
    // syncs); set per connection, it holds on every one the pool opens.
    db->exec("PRAGMA synchronous = NORMAL");
    // A year's hourly timeline summary or a month of minutes is a few
    // megabytes; with the default 2 MB cache each such read fetched every
    // page again.
    db->exec("PRAGMA cache_size = -8192");
    return db;
  } catch (...) {
    return fail(database_error_text());
  }
}

Result<std::shared_ptr<StatsPool>> StatsPool::open(const std::filesystem::path& file,
                                                   PoolSettings settings) {
  auto pool = std::make_shared<StatsPool>(file, settings);
  auto first = pool->connect();
  if (!first) return fail(first.error());
  const auto now = SteadyClock::now();
  pool->idle_.push_back({std::move(*first), now, now});
  pool->open_ = 1;
  return pool;
}

std::size_t StatsPool::open_connections() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void StatsPool::drop_stale_locked(SteadyClock::time_point now) {
  const auto before = idle_.size();
  std::erase_if(idle_, [&](const Idle& c) {
    return now - c.idle_since >= settings_.idle_timeout ||
           now - c.opened_at >= settings_.max_lifetime;
  });
  open_ -= before - idle_.size();
}

Result<PooledConnection> StatsPool::acquire() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  waiters_.push_back(ticket);
  const auto deadline = SteadyClock::now() + settings_.acquire_timeout;
  auto my_turn = [&] {
    return waiters_.front() == ticket && (!idle_.empty() || open_ < settings_.max_connections);
  };
  while (true) {
    drop_stale_locked(SteadyClock::now());
    if (my_turn()) break;
    if (wake_.wait_until(lock, deadline) == std::cv_status::timeout) {
      drop_stale_locked(SteadyClock::now());
      if (my_turn()) break;
      std::erase(waiters_, ticket);
      wake_.notify_all();
      return fail("Timed out waiting for a statistics database connection");
    }
  }
  waiters_.pop_front();
  // A connection that was given back inside a transaction is not trusted again.
  while (!idle_.empty()) {
    Idle c = std::move(idle_.back());
    idle_.pop_back();
    if (sqlite3_get_autocommit(c.db->getHandle()) != 0) {
      wake_.notify_all();
      return PooledConnection(shared_from_this(), std::move(c.db), c.opened_at);
    }
    --open_;
  }
  ++open_;
  lock.unlock();
  auto db = connect();
  lock.lock();
  wake_.notify_all();
  if (!db) {
    --open_;
    return fail(db.error());
  }
  return PooledConnection(shared_from_this(), std::move(*db), SteadyClock::now());
}

void StatsPool::give_back(std::unique_ptr<SQLite::Database> db, SteadyClock::time_point opened_at) {
  std::lock_guard lock(mutex_);
  const auto now = SteadyClock::now();
  if (now - opened_at >= settings_.max_lifetime) {
    --open_;
  } else {
    idle_.push_back({std::move(db), opened_at, now});
  }
  wake_.notify_all();
}

// --- StatisticsDbSlot ---

std::shared_ptr<StatsPool> StatisticsDbSlot::get() const {
  std::lock_guard lock(mutex_);
  return pool_;
}

std::shared_ptr<StatsPool> StatisticsDbSlot::get_within(std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, bound, [this] { return pool_ != nullptr || !opening_; });
  return pool_;
}

void StatisticsDbSlot::set(std::shared_ptr<StatsPool> pool) {
  std::shared_ptr<StatsPool> old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(pool_, std::move(pool));
  }
  changed_.notify_all();
}

void StatisticsDbSlot::expect_opening() {
  std::lock_guard lock(mutex_);
  opening_ = true;
}

void StatisticsDbSlot::end_opening() {
  {
    std::lock_guard lock(mutex_);
    opening_ = false;
  }
  changed_.notify_all();
}

// --- opening ---

Status open_statistics_db(StatisticsDbSlot& slot, const std::filesystem::path& file,
                          const DbLogWriter& log) {
  auto pool = StatsPool::open(file);
  if (!pool) return fail(pool.error());
  for (std::string_view pragma : kPragmas) {
    auto conn = (*pool)->acquire();
    if (!conn) continue;
    try {
      SQLite::Statement statement(conn->db(), std::string(pragma));
      while (statement.executeStep()) {
      }
    } catch (...) {
      // A setting the file refuses leaves the defaults; statistics still work.
    }
  }
  // The error text of running `work` on one of the pool's connections, empty
  // when it succeeded.
  const auto run = [&](const auto& work) -> std::string {
    auto conn = (*pool)->acquire();
    if (!conn) return conn.error();
    try {
      work(conn->db());
    } catch (...) {
      return database_error_text();
    }
    return {};
  };
  const auto failed = [&](std::string text) -> Status {
    if (log) log(logging::LogLevel::Error, logging::LogCode::AppIoError, text);
    return fail(std::move(text));
  };
  for (std::string_view statement : kSchema) {
    std::string error = run([&](SQLite::Database& db) { db.exec(std::string(statement)); });
    if (!error.empty()) return failed(fmt::format("Failed to create tables: {}", error));
  }
  if (std::string error = run([](SQLite::Database& db) { upgrade_schema(db); }); !error.empty()) {
    return failed(fmt::format("Failed to upgrade tables: {}", error));
  }
  slot.set(std::move(*pool));
  return {};
}

}  // namespace vp::rhythm
