#pragma once
// The one shared component of the writing-rhythm extension: the engine state
// (L1 engine and D1 state), the open one-minute chunk, the key counters, the
// current project, the statistics database slot, the status ticker and the
// chunk saves still running.
//
// A chunk belongs to one project. A key for another project, or the start of
// another project, first closes the open chunk and saves it under its own
// project, so no stored minute mixes two projects. Saves run one at a time; a
// chunk whose save fails is kept and tried again with the next save or flush
// (a bounded number of times), and the failure is reported, never passed off
// as success.
//
// Lock order: engine, then the counters (session before daily), then d1, then
// the open chunk; the status builder takes engine, d1, then the counters.
// Every other lock is taken alone, and none is held across a wait.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "lifecycle/lifecycle_manager.hpp"
#include "platform/clock.hpp"
#include "rhythm/active_chunk.hpp"
#include "rhythm/archetypes.hpp"
#include "rhythm/d1_model.hpp"
#include "rhythm/l1_engine.hpp"
#include "rhythm/resource_locks.hpp"
#include "rhythm/rhythm_status.hpp"
#include "rhythm/statistics_db.hpp"
#include "runtime/task_handle.hpp"
#include "runtime/task_pool.hpp"
#include "workflow/event_emitter.hpp"

namespace vp::rhythm {

struct EngineState {
  L1Engine engine;
  D1State d1;
};

// The engine with its default pipeline (window 15, calibration 100) and a
// D1 state holding the willpower library.
EngineState new_engine_state(const RhythmLogWriter& log);

// Adds one key to the chunk: its scores where they are above 0, and 100 ms
// in the bucket of the D1 status.
void accumulate_key_into_chunk(ActiveChunk& chunk, std::int64_t chunk_ms, const L1Engine& engine,
                               const D1State& d1);

// A mutex that serves its waiters in arrival order.
class FairMutex {
 public:
  void lock();
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ = 0;
  std::uint64_t serving_ = 0;
};

inline constexpr std::int32_t kMaxKeysPerCall = 10'000;
// A chunk whose save failed is tried again at most this many times more.
inline constexpr int kSaveRetries = 10;
// At most a day of minutes waits for another try; older ones are given up.
inline constexpr std::size_t kMaxRetainedChunks = 1440;
// How long a project's set-up waits for the statistics database still being
// opened at start-up (opening takes milliseconds unless the disk stalls).
inline constexpr std::chrono::milliseconds kDatabaseOpeningWait{5000};

struct RhythmServices {
  // The runtime the chunk saves and the ticker run on; it outlives the manager.
  runtime::TaskPool* pool = nullptr;
  std::shared_ptr<const platform::Clock> clock = platform::default_clock();
  RhythmLogWriter log;  // the process log when empty
  std::chrono::milliseconds tick_period{1000};
};

class WritingRhythmManager final : public lifecycle::ShutdownParticipant,
                                   public std::enable_shared_from_this<WritingRhythmManager> {
 public:
  static std::shared_ptr<WritingRhythmManager> create(RhythmServices services);
  explicit WritingRhythmManager(RhythmServices services);
  ~WritingRhythmManager() override;

  // ---- Set-up.
  void attach_app_handle(workflow::AppHandle app);
  // Opens statistics.db into db_pool.
  Status open_statistics_db(const std::filesystem::path& file);

  // ---- Key intake. An empty project id is dropped.
  void push_key_event(std::string_view project_id, std::uint64_t event_ms, std::int64_t chunk_ms);
  // Presses sent together, each at its own time in milliseconds, oldest
  // first; no event: the caller reports them all at once. A time before the press fed
  // last is taken as that press's time: the engine's intervals never run
  // backwards, however the batches' clocks disagree.
  void push_key_events(std::string_view project_id, std::span<const std::int64_t> times_ms);
  // The body of wr_init_project: today's stored keys, the counters, the
  // current project, the ticker. Waits up to kDatabaseOpeningWait for an
  // opening still under way, then fails with "Database not initialized".
  Status init_project(std::string_view project_id);
  // The body of wr_reset; the open chunk is saved first, not thrown away.
  void reset_rhythm_engine();

  // ---- Chunks.
  std::optional<ActiveChunk> active_chunk() const;
  // Saves a copy of the open chunk (which stays open) under its own project,
  // with any chunk still waiting for another try. Nothing to do for an empty
  // project id.
  Status flush_active_chunk(std::string_view project_id);
  // Chunks whose save failed and that wait for another try.
  std::size_t retained_chunks() const;
  // Spawned saves whose handles are still kept.
  std::size_t pending_saves() const;
  // Takes the kept handles and waits for each save, in the order they were spawned.
  void await_pending_saves();

  // ---- Status.
  std::optional<std::string> current_project_id() const;
  RhythmStatus build_rhythm_status() const;
  void emit_rhythm_status();
  Status emit_wr_status_update(const RhythmStatus& status);
  Status emit_trigger_auto_save();
  void emit(std::string_view event, const Json& payload);
  void start_status_ticker();
  void stop_status_ticker();
  bool ticker_running() const;
  // One pass of the ticker body; true when it emitted. The ticker task calls
  // it once per period; tests call it directly.
  bool status_tick(std::optional<RhythmStatus>& last_emitted);

  // ---- Shutdown participant: the pending saves, then the final flush.
  Status shutdown() override;

  // Milliseconds since 1970 on the manager's clock.
  std::int64_t now_ms() const;
  const RhythmLogWriter& log() const { return log_; }
  runtime::TaskPool& pool() const { return *pool_; }

  StatisticsDbSlot db_pool;
  ResourceLockManager resource_locks;

 private:
  struct OpenChunk {
    std::string project_id;
    ActiveChunk chunk;
  };
  struct RetainedChunk {
    std::string project_id;
    ActiveChunk chunk;
    int retries_left = kSaveRetries;
  };

  // With active_chunk_mutex_ held: queues the chunk and starts a save task for it.
  void spawn_save_locked(OpenChunk finished);
  // With save_lock_ held: saves the first chunk of the queue; nothing when the
  // queue is empty.
  std::optional<Status> save_next_queued_locked();
  // With save_lock_ held. One save: the chunk after the ones waiting for
  // another try.
  Status save_chunk_internal(const std::string& project_id, const ActiveChunk& chunk);
  void close_chunk_of_other_project(std::string_view project_id);
  // One press into the engine, the counters and the open chunk; no event.
  void take_key(std::string_view project_id, std::uint64_t event_ms, std::int64_t chunk_ms);
  Status retry_retained_locked(StatsPool* pool);
  void retain_locked(const std::string& project_id, const ActiveChunk& chunk);
  void store_o1_state(StatsPool& pool, const std::string& project_id, const ActiveChunk& chunk);
  void log_line(logging::LogLevel level, logging::LogCode code, std::string_view message) const;
  std::string local_date(std::int64_t ms) const;

  runtime::TaskPool* pool_;
  std::shared_ptr<const platform::Clock> clock_;
  RhythmLogWriter log_;
  std::chrono::milliseconds tick_period_;

  // Where several are held they are taken in this order: the save lock, engine,
  // session, daily, d1, active chunk, the save queue.
  mutable std::mutex engine_mutex_;
  EngineState state_;  // engine under engine_mutex_, d1 under d1_mutex_
  mutable std::mutex d1_mutex_;
  mutable std::mutex session_mutex_;
  std::int32_t session_key_count_ = 0;
  mutable std::mutex daily_mutex_;
  std::int32_t daily_key_count_ = 0;
  std::string daily_date_;
  mutable std::mutex active_chunk_mutex_;
  std::optional<OpenChunk> active_chunk_;
  // The last closed chunk of each project, so that typing for a project again
  // within the same minute continues its figures instead of replacing them.
  std::vector<OpenChunk> closed_this_minute_;
  mutable std::mutex project_mutex_;
  std::optional<std::string> project_id_;
  mutable std::mutex app_mutex_;
  workflow::AppHandle app_;
  mutable std::mutex ticker_mutex_;
  std::optional<runtime::TaskHandle<void>> ticker_;
  mutable std::mutex pending_mutex_;
  std::vector<runtime::TaskHandle<void>> pending_saves_;

  // Finished chunks in the order they finished. Save tasks may start in any
  // order on the pool, so each takes the first chunk here rather than its own:
  // an earlier copy of a minute must never be stored over a later one.
  std::mutex queue_mutex_;
  std::deque<OpenChunk> save_queue_;

  FairMutex save_lock_;
  // Guarded by save_lock_.
  std::deque<RetainedChunk> retained_;
  mutable std::mutex retained_count_mutex_;
  std::size_t retained_count_ = 0;
};

}  // namespace vp::rhythm
