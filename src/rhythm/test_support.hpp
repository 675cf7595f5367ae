/*
 * Gives tests two set-ups, one around a bare statistics pool and one around a whole manager, plus
 * an emitter that records events. ManagerFixture ties the manager to a manual clock, so a test
 * moves time through key(), waits in settle() for pending saves and then queries rows. Its
 * open_db() has to come before db() or integer().
 */
#pragma once
// For the rhythm module's tests: a statistics database in a temporary folder,
// and small readers of single values.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"
#include "base/time.hpp"
#include "platform/clock.hpp"
#include "rhythm/rhythm_manager.hpp"
#include "rhythm/statistics_db.hpp"
#include "runtime/task_pool.hpp"
#include "workflow/event_emitter.hpp"
#include "workflow/testing_support.hpp"

namespace vp::rhythm::testing {

// The log callback captures this, so an instance must stay where it was constructed. Members are
// destroyed in reverse order, so slot goes before the folder that holds its file.
struct TestDb {
  vp::testing::TempDir dir{"vp_rhythm"};
  StatisticsDbSlot slot;
  std::vector<std::string> log;

  TestDb() {
    auto opened = open_statistics_db(
        slot, dir / "statistics.db",
        [this](logging::LogLevel, logging::LogCode, std::string_view m) { log.emplace_back(m); });
    // EXPECT, because ASSERT expands to a return statement that a constructor does not accept;
    // after a failed open, construction still finishes.
    EXPECT_TRUE(opened) << opened.error();
  }
  StatsPool& pool() { return *slot.get(); }

  // The first column of the first row, as a 64-bit integer (-1 without a row).
  std::int64_t integer(const std::string& sql) {
    auto conn = pool().acquire();
    SQLite::Statement s(conn->db(), sql);
    return s.executeStep() ? s.getColumn(0).getInt64() : -1;
  }
  // Gives -1.0 without a row, but SQLite reads a NULL column as 0.0, so a SUM over no rows gives
  // 0.0.
  double real(const std::string& sql) {
    auto conn = pool().acquire();
    SQLite::Statement s(conn->db(), sql);
    return s.executeStep() ? s.getColumn(0).getDouble() : -1.0;
  }
};

// Keeps every event it is given.
class RecordingEmitter final : public workflow::EventEmitter {
 public:
  Status emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
    return {};
  }
  std::vector<std::pair<std::string, Json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Filters the copy made by events(); holding mutex_ here too would deadlock, as std::mutex is
  // not recursive.
  std::vector<std::pair<std::string, Json>> named(std::string_view name) const {
    std::vector<std::pair<std::string, Json>> out;
    for (auto& e : events()) {
      if (e.first == name) out.push_back(e);
    }
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

// A manager on a manual clock (local time is UTC) with its own pool, log and
// emitter. The statistics database is opened only when asked.
struct ManagerFixture {
  // Members are initialised in declaration order, so pool, clock and log must stay declared above
  // manager, which is built from them.
  explicit ManagerFixture(std::int64_t start_ms)
      : clock(std::make_shared<platform::ManualClock>(from_unix_millis(start_ms))),
        manager(WritingRhythmManager::create({.pool = &pool,
                                              .clock = clock,
                                              .log = log.writer(),
                                              .tick_period = std::chrono::hours(1)})),
        emitter(std::make_shared<RecordingEmitter>()) {
    manager->attach_app_handle(emitter);
  }
  ~ManagerFixture() {
    manager->stop_status_ticker();
    pool.shutdown(runtime::ShutdownMode::cancel);
  }
  void open_db() {
    auto opened = manager->open_statistics_db(dir / "statistics.db");
    // A failure here leaves only open_db(); the calling test runs on.
    ASSERT_TRUE(opened) << opened.error();
  }
  StatsPool& db() { return *manager->db_pool.get(); }
  std::int64_t integer(const std::string& sql) {
    auto conn = db().acquire();
    SQLite::Statement s(conn->db(), sql);
    return s.executeStep() ? s.getColumn(0).getInt64() : -1;
  }
  void settle() { manager->await_pending_saves(); }
  std::int64_t now() const { return unix_millis(clock->now()); }
  // Sets the clock to the event's own time first, so both agree when the manager handles it. The
  // time is absolute Unix milliseconds, not a step from now().
  void key(const std::string& project, std::int64_t at) {
    clock->set(from_unix_millis(at));
    manager->push_key_event(project, static_cast<std::uint64_t>(at), at);
  }

  vp::testing::TempDir dir{"vp_rhythm"};
  runtime::TaskPool pool{2};
  std::shared_ptr<platform::ManualClock> clock;
  workflow::testing::LogRecorder log;
  std::shared_ptr<WritingRhythmManager> manager;
  std::shared_ptr<RecordingEmitter> emitter;
};

}  // namespace vp::rhythm::testing
