/*
 * Turns key presses into scores, one-minute chunks and status events, and stores finished minutes.
 * A key goes through take_key: the L1 engine scores it, D1 is updated from those scores, and both
 * feed the open chunk. When the minute or project changes, the chunk moves to save_queue_ and a
 * pool task stores it under save_lock_, then derives an O1 state from recent stored chunks.
 * flush_active_chunk sends a copy of the still open chunk down the same path. init_project loads
 * the day's count and starts the ticker, which advances a calibrated engine between keys and emits
 * changed statuses.
 */
#include "rhythm/rhythm_manager.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <fmt/format.h>

#include "base/time.hpp"
#include "logging/log_manager.hpp"
#include "rhythm/chunk_recording.hpp"
#include "rhythm/o1_state.hpp"
#include "runtime/timer.hpp"

namespace vp::rhythm {

namespace {

using logging::LogCode;
using logging::LogLevel;

// Looks for the global log manager on each line, not once here, so a manager built before logging
// is set up starts logging as soon as it is. Lines before that are dropped.
RhythmLogWriter process_log() {
  return [](LogLevel level, LogCode code, std::string_view message) {
    if (logging::global_log_manager_if_set() != nullptr) logging::log_core(level, code, message);
  };
}

// Keeps running sums, so mean and variance need no stored samples: scores 40 and 60 give count 2,
// sum 100 and sum_sq 5200, hence mean 50 and variance 5200 / 2 - 50 * 50 = 100.
void add_score(double score, double& sum, double& sum_sq, double& min, double& max,
               std::int32_t& count) {
  // Written as a negation so that NaN is skipped too; score <= 0.0 would let it through and spoil
  // both sums.
  if (!(score > 0.0)) return;
  sum += score;
  sum_sq += score * score;
  min = std::min(min, score);
  max = std::max(max, score);
  ++count;
}

// D1's third input is derived, not read from the engine: in status "Thinking" it is what the
// stronger of the two scores leaves of 100. Writing 30 and unfocused 45 give 100 - 45 = 55; in
// another status it is 0.
D1Inputs key_inputs(const L1Engine& engine) {
  const double w = engine.writing_score;
  const double u = engine.unfocused_score;
  const double t = engine.l1_status() == "Thinking" ? 100.0 - std::max(w, u) : 0.0;
  return {w, u, t};
}

}  // namespace

// The constructor and reset_rhythm_engine both build their state here, so a reset engine gets the
// same stages as a new one. The rhythm library goes to the persona matcher, the willpower library
// to D1.
EngineState new_engine_state(const RhythmLogWriter& log) {
  ArchetypeLibraries libraries = load_archetype_libraries(log);
  EngineState state{L1Engine(kDefaultWindowSize), new_d1_state()};
  state.engine.add_stage(std::make_unique<MinIntervalFilter>(50));
  state.engine.add_stage(std::make_unique<WeightSmoother>());
  state.engine.add_stage(std::make_unique<ScoreSmoother>(0.15));
  state.engine.add_stage(std::make_unique<PersonaMatcher>(libraries.rhythm));
  state.d1.archetypes = libraries.willpower;
  return state;
}

// Expects the engine and D1 to have taken in this key already, as take_key does; called earlier it
// would credit the key with the previous key's scores and status.
void accumulate_key_into_chunk(ActiveChunk& c, std::int64_t chunk_ms, const L1Engine& engine,
                               const D1State& d1) {
  // Counts keys whose scores are 0 as well, so it can exceed writing_count and unfocused_count; an
  // average score must be divided by its own count.
  ++c.key_count;
  c.last_active_at = chunk_ms;
  add_score(engine.writing_score, c.writing_sum, c.writing_sum_sq, c.writing_min, c.writing_max,
            c.writing_count);
  add_score(engine.unfocused_score, c.unfocused_sum, c.unfocused_sum_sq, c.unfocused_min,
            c.unfocused_max, c.unfocused_count);
  const std::string_view status = d1_status(d1);
  // Time is credited per key, not measured: 30 keys in "Flow" add 3000 ms, however long they took.
  // A status not named here counts as normal.
  if (status == "Flow") {
    c.flow_ms += 100.0;
  } else if (status == "Stress") {
    c.stress_ms += 100.0;
  } else if (status == "Thinking") {
    c.thinking_ms += 100.0;
  } else {
    c.normal_ms += 100.0;
  }
}

// A ticket lock: each caller draws a number and sleeps until it is served. With ticket 0 inside
// and 1 and 2 waiting, unlock moves serving_ to 1 and lets in exactly that waiter. It is not
// recursive: a holder that locks again waits for its own unlock.
void FairMutex::lock() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_++;
  turn_.wait(lock, [&] { return serving_ == ticket; });
}

void FairMutex::unlock() {
  {
    std::lock_guard lock(mutex_);
    ++serving_;
  }
  // Waiters share one condition variable but wait for different tickets, so all are woken;
  // notify_one could wake a thread whose turn has not come and leave the right one asleep.
  turn_.notify_all();
}

// ---- Construction.

std::shared_ptr<WritingRhythmManager> WritingRhythmManager::create(RhythmServices services) {
  return std::make_shared<WritingRhythmManager>(std::move(services));
}

// state_ is built with log_, so log_ must stay declared before it in the class: members are
// initialised in declaration order, not in the order of this list.
WritingRhythmManager::WritingRhythmManager(RhythmServices services)
    : pool_(services.pool),
      clock_(services.clock ? std::move(services.clock) : platform::default_clock()),
      log_(services.log ? std::move(services.log) : process_log()),
      tick_period_(services.tick_period),
      state_(new_engine_state(log_)) {}

// The ticker holds only a weak pointer and so does not keep the manager alive. Save tasks hold a
// shared one, so the destructor cannot run while a save is using the manager.
WritingRhythmManager::~WritingRhythmManager() { stop_status_ticker(); }

void WritingRhythmManager::log_line(LogLevel level, LogCode code, std::string_view message) const {
  if (log_) log_(level, code, message);
}

std::int64_t WritingRhythmManager::now_ms() const { return unix_millis(clock_->now()); }

// The offset is asked for the instant t, not for the present moment, so a key's day follows the
// local time in force when it was typed.
std::string WritingRhythmManager::local_date(std::int64_t ms) const {
  const SysTime t = from_unix_millis(ms);
  return format_date({t, clock_->local_offset(t)});
}

void WritingRhythmManager::attach_app_handle(workflow::AppHandle app) {
  std::lock_guard lock(app_mutex_);
  app_ = std::move(app);
}

Status WritingRhythmManager::open_statistics_db(const std::filesystem::path& file) {
  Status opened = rhythm::open_statistics_db(db_pool, file, log_);
  // Called after a failed opening too: a failed attempt is also over, and init_project may be
  // waiting in get_within for it to end.
  db_pool.end_opening();
  return opened;
}

// ---- Key intake.

void WritingRhythmManager::spawn_save_locked(OpenChunk finished) {
  // Leaves at most one entry per project, all of the minute just closed. If A and B both close in
  // 10:05 both stay; the first chunk of 10:06 to close drops them.
  std::erase_if(closed_this_minute_, [&](const OpenChunk& c) {
    return c.project_id == finished.project_id || c.chunk.chunk_start != finished.chunk.chunk_start;
  });
  closed_this_minute_.push_back(finished);
  {
    // Queued before the task is spawned. The other way round, the task could run first, find the
    // queue empty and leave this chunk waiting for a later save.
    std::lock_guard queue(queue_mutex_);
    save_queue_.push_back(std::move(finished));
  }
  // The task owns a share of the manager, which therefore lives until the save is done. This needs
  // a manager held by a shared_ptr, as create returns; otherwise shared_from_this throws.
  auto self = shared_from_this();
  auto handle = pool_->spawn([self]() -> Status {
    std::lock_guard save(self->save_lock_);
    return self->save_next_queued_locked().value_or(Status{});  // empty: a flush saved it
  });
  std::lock_guard lock(pending_mutex_);
  // Finished saves have nothing left to wait for; only running ones are kept.
  std::erase_if(pending_saves_, [](const auto& h) { return h.is_finished(); });
  pending_saves_.push_back(std::move(handle));
}

// The two times have separate uses: event_ms drives the engine's intervals, chunk_ms picks the
// minute and the local day.
void WritingRhythmManager::push_key_event(std::string_view project_id, std::uint64_t event_ms,
                                          std::int64_t chunk_ms) {
  if (project_id.empty()) return;
  take_key(project_id, event_ms, chunk_ms);
  emit_rhythm_status();
}

void WritingRhythmManager::push_key_events(std::string_view project_id,
                                           std::span<const std::int64_t> times_ms) {
  if (project_id.empty() || times_ms.empty()) return;
  std::int64_t previous = 0;
  {
    std::lock_guard engine_lock(engine_mutex_);
    // The floor for the batch is the last key the engine saw, or 0 if there was none, in which
    // case a negative time is fed as 0 and does not wrap in the unsigned cast.
    previous = static_cast<std::int64_t>(state_.engine.last_key_time.value_or(0));
  }
  for (const std::int64_t time : times_ms) {
    // With a last key at 1000, the times 990, 1010, 1005 are fed as 1000, 1010, 1010.
    previous = std::max(previous, time);
    take_key(project_id, static_cast<std::uint64_t>(previous), previous);
  }
}

// The steps depend on each other: D1 reads the scores the engine has just made, and the chunk
// reads both. The engine lock is held to the end, so build_rhythm_status cannot see a key that is
// in the engine but not yet in the counters.
void WritingRhythmManager::take_key(std::string_view project_id, std::uint64_t event_ms,
                                    std::int64_t chunk_ms) {
  {
    std::lock_guard lock(project_mutex_);
    project_id_ = std::string(project_id);
  }
  const std::string today = local_date(chunk_ms);
  {
    std::lock_guard engine_lock(engine_mutex_);
    L1Engine& engine = state_.engine;
    engine.process_key_interval(event_ms);
    std::lock_guard session_lock(session_mutex_);
    std::lock_guard daily_lock(daily_mutex_);
    ++session_key_count_;
    if (daily_date_ != today) {
      // A new local day counts from zero; the first key of the process
      // only notes the day it belongs to.
      if (!daily_date_.empty()) daily_key_count_ = 0;
      daily_date_ = today;
    }
    ++daily_key_count_;
    std::lock_guard d1_lock(d1_mutex_);
    update_d1_state(state_.d1, key_inputs(engine));
    std::lock_guard chunk_lock(active_chunk_mutex_);
    const std::int64_t minute = minute_start(chunk_ms);
    // Tests for a different minute, not a later one, so a key from an earlier minute also closes
    // the open chunk and never lands in it.
    if (active_chunk_ &&
        (active_chunk_->chunk.chunk_start != minute || active_chunk_->project_id != project_id)) {
      spawn_save_locked(std::move(*active_chunk_));
      // Moving the value out leaves the optional engaged, so without the reset the emptied chunk
      // would be taken for an open one below.
      active_chunk_.reset();
    }
    if (!active_chunk_) {
      OpenChunk open{std::string(project_id), new_active_chunk(chunk_ms)};
      // Picks up the figures if this project already had a chunk in this minute. After 20 keys for
      // A and 5 for B, the next key for A continues from 20 and makes 21. The entry remains until
      // A's chunk closes again and spawn_save_locked replaces it.
      for (const OpenChunk& closed : closed_this_minute_) {
        if (closed.project_id == project_id && closed.chunk.chunk_start == minute) {
          open.chunk = closed.chunk;
        }
      }
      active_chunk_ = std::move(open);
    }
    accumulate_key_into_chunk(active_chunk_->chunk, chunk_ms, engine, state_.d1);
  }
}

// A chunk of the same project stays open, so starting the current project again does not split its
// minute.
void WritingRhythmManager::close_chunk_of_other_project(std::string_view project_id) {
  std::lock_guard lock(active_chunk_mutex_);
  if (active_chunk_ && active_chunk_->project_id != project_id) {
    spawn_save_locked(std::move(*active_chunk_));
    active_chunk_.reset();
  }
}

Status WritingRhythmManager::init_project(std::string_view project_id) {
  // Comes before any change, so when the database is not there the call fails with the old
  // project, counters and open chunk untouched.
  std::shared_ptr<StatsPool> pool = db_pool.get_within(kDatabaseOpeningWait);
  if (!pool) return fail("Database not initialized");
  close_chunk_of_other_project(project_id);

  const std::int64_t now = now_ms();
  std::int32_t daily = 0;
  std::string error;
  // From here a database failure no longer fails the call: it is logged and the day's count starts
  // at 0.
  if (auto conn = pool->acquire(); !conn) {
    error = conn.error();
  } else {
    try {
      // SUM over no rows is NULL, which COALESCE turns into 0 for a project with nothing stored
      // today. chunk_start is in milliseconds, hence the division by 1000 before date(), and both
      // sides are turned into local days before they are compared.
      SQLite::Statement count(conn->db(),
                              "SELECT COALESCE(SUM(c.key_count), 0)\n"
                              "FROM writing_chunks c\n"
                              "JOIN writing_chunk_contexts ctx ON c.id = ctx.chunk_id\n"
                              "JOIN projects p ON ctx.project_id = p.id\n"
                              "WHERE p.uuid = ?\n"
                              "AND date(c.chunk_start / 1000, 'unixepoch', 'localtime') = "
                              "date(? / 1000, 'unixepoch', 'localtime')");
      const auto key = project_uuid_key(project_id);
      // Bound as a blob with its length. SQLite never finds a blob equal to a text value, so the
      // type matters as much as the bytes.
      count.bind(1, key.data(), static_cast<int>(key.size()));
      count.bind(2, now);
      count.executeStep();
      const std::int64_t sum = count.getColumn(0).getInt64();
      // The counter has 32 bits. A sum of 3,000,000,000 is above 2,147,483,647 and is treated as
      // an error, not cut down to a wrong number.
      if (sum < std::numeric_limits<std::int32_t>::min() ||
          sum > std::numeric_limits<std::int32_t>::max()) {
        error = fmt::format("the stored key count {} does not fit a 32-bit integer", sum);
      } else {
        daily = static_cast<std::int32_t>(sum);
      }
    } catch (...) {
      error = database_error_text();
    }
  }
  if (!error.empty()) {
    log_line(LogLevel::Error, LogCode::AppIoError,
             fmt::format("Failed to load daily keys for project {}: {}", project_id, error));
    daily = 0;
  }
  {
    std::lock_guard session_lock(session_mutex_);
    std::lock_guard daily_lock(daily_mutex_);
    daily_key_count_ = daily;
    // Noting the day lets the next key add to the loaded count: 1200 stored keys become 1201.
    // Without it, a date left from an earlier day would make take_key start again from zero.
    daily_date_ = local_date(now);
    session_key_count_ = 0;
  }
  {
    std::lock_guard lock(project_mutex_);
    project_id_ = std::string(project_id);
  }
  emit_rhythm_status();
  pool.reset();
  start_status_ticker();
  return {};
}

// Leaves the daily count and the current project as they are. The ticker stays stopped until
// init_project or another caller starts it.
void WritingRhythmManager::reset_rhythm_engine() {
  stop_status_ticker();
  // Built before any lock is taken, so loading the libraries does not hold up key intake.
  EngineState fresh = new_engine_state(log_);
  {
    // Held for the whole exchange, so no key or status sees the new engine beside the old D1
    // state.
    std::lock_guard engine_lock(engine_mutex_);
    state_.engine = std::move(fresh.engine);
    std::lock_guard session_lock(session_mutex_);
    session_key_count_ = 0;
    std::lock_guard d1_lock(d1_mutex_);
    state_.d1 = std::move(fresh.d1);
    std::lock_guard chunk_lock(active_chunk_mutex_);
    if (active_chunk_) {
      spawn_save_locked(std::move(*active_chunk_));
      active_chunk_.reset();
    }
    // Must follow spawn_save_locked, which has just put the closed chunk in this list. Left there,
    // it would bring the old figures back with the next key of the same minute.
    closed_this_minute_.clear();
  }
  emit_rhythm_status();
}

// ---- Chunks.

std::optional<ActiveChunk> WritingRhythmManager::active_chunk() const {
  std::lock_guard lock(active_chunk_mutex_);
  if (!active_chunk_) return std::nullopt;
  return active_chunk_->chunk;
}

// May include saves that are already done: finished handles are dropped when the next save is
// spawned or when await_pending_saves takes them.
std::size_t WritingRhythmManager::pending_saves() const {
  std::lock_guard lock(pending_mutex_);
  return pending_saves_.size();
}

// Reads a separate count because retained_ is guarded by save_lock_, which is held during database
// writes; a caller here does not have to wait for one.
std::size_t WritingRhythmManager::retained_chunks() const {
  std::lock_guard lock(retained_count_mutex_);
  return retained_count_;
}

void WritingRhythmManager::await_pending_saves() {
  std::vector<runtime::TaskHandle<void>> saves;
  {
    std::lock_guard lock(pending_mutex_);
    // Taken out under the lock and awaited without it, since spawn_save_locked needs the same lock
    // during key intake. Saves spawned after the swap are not waited for.
    saves.swap(pending_saves_);
  }
  for (auto& save : saves) (void)save.get();
}

// The id only has to be non-empty; it does not choose what is saved. The loop over the queue tests
// whether a chunk was found, not whether its save succeeded, so one failure does not stop the
// rest.
Status WritingRhythmManager::flush_active_chunk(std::string_view project_id) {
  if (project_id.empty()) return {};
  // The copy is taken with the save lock held and after the queue is saved, so
  // no chunk that finished before it is stored after it.
  std::lock_guard save(save_lock_);
  // Failures of queued chunks are logged and kept for another try.
  while (save_next_queued_locked()) {
  }
  std::optional<OpenChunk> copy;
  {
    std::lock_guard lock(active_chunk_mutex_);
    copy = active_chunk_;
  }
  if (!copy) {
    // With no open chunk the flush still gives waiting chunks another try, and reports success at
    // once when there are none.
    if (retained_chunks() == 0) return {};
    std::shared_ptr<StatsPool> pool = db_pool.get();
    return retry_retained_locked(pool.get());
  }
  log_line(
      LogLevel::Info, LogCode::WrFlushSuccess,
      fmt::format("WritingRhythm: Flushing active chunk starting at: {}", copy->chunk.chunk_start));
  // The chunk is credited to the project it was typed for.
  return save_chunk_internal(copy->project_id, copy->chunk);
}

// The queue lock is released before the save, so a key that closes a chunk meanwhile can queue it
// without waiting for the database. A chunk taken off here is not lost on failure:
// save_chunk_internal retains it.
std::optional<Status> WritingRhythmManager::save_next_queued_locked() {
  std::optional<OpenChunk> next;
  {
    std::lock_guard queue(queue_mutex_);
    if (save_queue_.empty()) return std::nullopt;
    next = std::move(save_queue_.front());
    save_queue_.pop_front();
  }
  return save_chunk_internal(next->project_id, next->chunk);
}

// Holds one copy per project and minute, the latest, which starts with the full number of retries.
void WritingRhythmManager::retain_locked(const std::string& project_id, const ActiveChunk& chunk) {
  std::erase_if(retained_, [&](const RetainedChunk& r) {
    return r.project_id == project_id && r.chunk.chunk_start == chunk.chunk_start;
  });
  retained_.push_back({project_id, chunk, kSaveRetries});
  // Entry 1441 pushes out the one at the front, which has waited longest. It is logged before
  // pop_front because the reference dies with the entry.
  while (retained_.size() > kMaxRetainedChunks) {
    const RetainedChunk& oldest = retained_.front();
    log_line(LogLevel::Error, LogCode::AppIoError,
             fmt::format("WritingRhythm: Gave up saving the chunk starting at {} for project={}: "
                         "too many chunks wait for another try",
                         oldest.chunk.chunk_start, oldest.project_id));
    retained_.pop_front();
  }
  std::lock_guard lock(retained_count_mutex_);
  retained_count_ = retained_.size();
}

// Goes from the front and stops at the first failure, so only that chunk loses a try: if A and B
// both have 10 left and A fails, A has 9 and B still 10. Without a pool no try is used up.
Status WritingRhythmManager::retry_retained_locked(StatsPool* pool) {
  Status outcome;
  if (!retained_.empty() && !pool) {
    outcome = fail("Database pool is None during save_chunk_internal");
  }
  while (outcome && !retained_.empty()) {
    RetainedChunk& next = retained_.front();
    const std::int64_t now = now_ms();
    if (auto done = record_writing_chunk(*pool, next.project_id, next.chunk, now); done) {
      log_line(LogLevel::Info, LogCode::WrFlushSuccess,
               fmt::format("WritingRhythm: Saved the earlier chunk starting at {} for project={}",
                           next.chunk.chunk_start, next.project_id));
      retained_.pop_front();
      continue;
    } else {
      outcome = done;
    }
    // The first failed save is not counted, so a chunk is given up after kSaveRetries further
    // failures. The outcome stays a failure even when the chunk is dropped.
    if (--next.retries_left <= 0) {
      log_line(LogLevel::Error, LogCode::AppIoError,
               fmt::format("WritingRhythm: Gave up saving the chunk starting at {} for "
                           "project={}: {}",
                           next.chunk.chunk_start, next.project_id, outcome.error()));
      retained_.pop_front();
    }
  }
  std::lock_guard lock(retained_count_mutex_);
  retained_count_ = retained_.size();
  return outcome;
}

// A failure before or during the write puts the chunk in retained_, so the caller has nothing to
// keep. Waiting chunks go first, but if they fail this one is still tried.
Status WritingRhythmManager::save_chunk_internal(const std::string& project_id,
                                                 const ActiveChunk& chunk) {
  std::shared_ptr<StatsPool> pool = db_pool.get();
  if (!pool) {
    constexpr std::string_view kNoPool = "Database pool is None during save_chunk_internal";
    log_line(LogLevel::Warn, LogCode::AppIoError, kNoPool);
    retain_locked(project_id, chunk);
    return fail(std::string(kNoPool));
  }
  // This chunk is newer than a waiting copy of the same minute.
  std::erase_if(retained_, [&](const RetainedChunk& r) {
    return r.project_id == project_id && r.chunk.chunk_start == chunk.chunk_start;
  });
  const Status earlier = retry_retained_locked(pool.get());

  log_line(LogLevel::Info, LogCode::WrFlushSuccess,
           fmt::format("WritingRhythm: Executing DB save for project={}, chunk_start={}",
                       project_id, chunk.chunk_start));
  if (auto stored = record_writing_chunk(*pool, project_id, chunk, now_ms()); !stored) {
    log_line(LogLevel::Error, LogCode::AppIoError, "Database save failed: " + stored.error());
    retain_locked(project_id, chunk);
    return stored;
  }
  log_line(LogLevel::Info, LogCode::WrFlushSuccess, "WritingRhythm: DB save successful");
  // Reads its window back from the database, so the chunk has to be stored first. It returns
  // nothing: a failed O1 calculation is logged and does not turn a stored chunk into a failed
  // save.
  store_o1_state(*pool, project_id, chunk);
  // This chunk is stored by now, but the caller still learns that an older one is not.
  if (!earlier) return fail("An earlier chunk could not be saved: " + earlier.error());
  return {};
}

void WritingRhythmManager::store_o1_state(StatsPool& pool, const std::string& project_id,
                                          const ActiveChunk& chunk) {
  auto window =
      load_chunk_stats_range(pool, project_id, chunk.chunk_start - kO1WindowMs, chunk.chunk_start);
  if (!window) {
    log_line(LogLevel::Error, LogCode::AppIoError,
             "WritingRhythm: Failed to load recent chunks for O1 calculation: " + window.error());
    return;
  }
  const O1Result o1 = classify_o1_state(*window);
  log_line(LogLevel::Info, LogCode::WrFlushSuccess,
           fmt::format("WritingRhythm: O1 calculation completed: state={}, active_minutes={}, "
                       "flow_depth={}, thinking={}, stress={}",
                       o1.o1_state, o1.active_minutes, o1.flow_depth_index, o1.thinking_index,
                       o1.stress_index));
  // Taken only once the window is loaded, so this method holds no connection while
  // load_chunk_stats_range uses the pool.
  auto conn = pool.acquire();
  if (!conn) {
    log_line(LogLevel::Error, LogCode::AppIoError,
             "WritingRhythm: Failed to save O1 state to DB: " + conn.error());
    return;
  }
  try {
    // IMMEDIATE takes the write lock at the start; a deferred transaction would begin with the
    // SELECT and could be refused when the insert needs to write. If anything throws before
    // commit, the transaction's destructor rolls it back.
    SQLite::Transaction transaction(conn->db(), SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement find(conn->db(), "SELECT id FROM projects WHERE uuid = ?");
    const auto key = project_uuid_key(project_id);
    find.bind(1, key.data(), static_cast<int>(key.size()));
    // A project without a row gets no O1 state; the empty transaction is committed and no error is
    // logged.
    if (find.executeStep()) {
      const std::int64_t project_row = find.getColumn(0).getInt64();
      SQLite::Statement insert(conn->db(),
                               "INSERT OR REPLACE INTO writing_o1_states (project_id, timestamp, "
                               "o1_state, active_minutes, flow_depth_index, thinking_index, "
                               "stress_index) VALUES (?, ?, ?, ?, ?, ?, ?)");
      insert.bind(1, project_row);
      // The minute's start, not the time of saving, so flushing the same open chunk again writes
      // the same project_id and timestamp pair.
      insert.bind(2, chunk.chunk_start);
      insert.bind(3, o1.o1_state);
      insert.bind(4, o1.active_minutes);
      insert.bind(5, o1.flow_depth_index);
      insert.bind(6, o1.thinking_index);
      insert.bind(7, o1.stress_index);
      insert.exec();
    }
    transaction.commit();
  } catch (...) {
    log_line(LogLevel::Error, LogCode::AppIoError,
             "WritingRhythm: Failed to save O1 state to DB: " + database_error_text());
  }
}

// ---- Status.

std::optional<std::string> WritingRhythmManager::current_project_id() const {
  std::lock_guard lock(project_mutex_);
  return project_id_;
}

// Holds the four locks together, so the counters and the scores belong to the same key. They are
// taken in the same order as in take_key; a different order could deadlock with a key coming in.
RhythmStatus WritingRhythmManager::build_rhythm_status() const {
  std::lock_guard engine_lock(engine_mutex_);
  std::lock_guard session_lock(session_mutex_);
  std::lock_guard daily_lock(daily_mutex_);
  std::lock_guard d1_lock(d1_mutex_);
  RhythmStatus status = status_of(state_.engine, state_.d1);
  status.session_key_count = session_key_count_;
  status.daily_key_count = daily_key_count_;
  return status;
}

// Does nothing when no app is attached, whereas the two typed emitters below return a failure. The
// lock covers the call, so attach_app_handle cannot replace the handle in the middle of it.
void WritingRhythmManager::emit(std::string_view event, const Json& payload) {
  std::lock_guard lock(app_mutex_);
  if (app_) (void)app_->emit(event, payload);
}

Status WritingRhythmManager::emit_wr_status_update(const RhythmStatus& status) {
  std::lock_guard lock(app_mutex_);
  if (!app_) return fail("AppHandle is missing");
  return app_->emit("wr-status-update", serialize_rhythm_status(status));
}

// The engine locks are released before app_mutex_ is taken, so a slow emit does not block key
// intake on them. The result is dropped: keys count even when no app is attached.
void WritingRhythmManager::emit_rhythm_status() {
  const RhythmStatus status = build_rhythm_status();
  (void)emit_wr_status_update(status);
}

Status WritingRhythmManager::emit_trigger_auto_save() {
  std::lock_guard lock(app_mutex_);
  if (!app_) return fail("AppHandle is missing");
  return app_->emit("trigger-auto-save", Json(nullptr));
}

bool WritingRhythmManager::status_tick(std::optional<RhythmStatus>& last_emitted) {
  if (!current_project_id()) return false;
  const std::int64_t now = now_ms();
  {
    std::lock_guard engine_lock(engine_mutex_);
    L1Engine& engine = state_.engine;
    if (engine.calibrated) {
      // Clamped because a negative time cast to unsigned would become a huge one and throw the
      // engine far ahead.
      engine.advance_engine_time(static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0)), false);
      std::lock_guard d1_lock(d1_mutex_);
      // A tick is not a key press, so the third input is a plain 0.0, not the value key_inputs
      // derives.
      update_d1_state(state_.d1, {engine.writing_score, engine.unfocused_score, 0.0});
    }
  }
  const RhythmStatus status = build_rhythm_status();
  // Compares with the last status sent, not with the previous pass, because last_emitted changes
  // only when a pass emits.
  if (last_emitted && status_unchanged(*last_emitted, status)) return false;
  (void)emit_wr_status_update(status);
  last_emitted = status;
  return true;
}

// Any running ticker is stopped first. The task locks its weak pointer for one pass at a time and
// holds no share while it sleeps, so it ends by itself at the first pass after the manager is
// gone.
void WritingRhythmManager::start_status_ticker() {
  stop_status_ticker();
  std::weak_ptr<WritingRhythmManager> weak = weak_from_this();
  const auto period = tick_period_;
  auto handle = pool_->spawn_dedicated([weak, period](std::stop_token stop) {
    // Starts empty on each run, so the first pass after a restart emits even if nothing changed,
    // provided a project is set.
    std::optional<RhythmStatus> last;
    // Sleeps before the first pass, so that comes one period after the start. A stop request makes
    // the sleep return false and ends the loop.
    while (runtime::sleep_for(period, stop)) {
      auto self = weak.lock();
      if (!self) return;
      self->status_tick(last);
    }
  });
  std::lock_guard lock(ticker_mutex_);
  ticker_ = std::move(handle);
}

// Swapping the handle out means that of two calls at once only one cancels, and cancel runs
// without the lock. With no ticker the call does nothing.
void WritingRhythmManager::stop_status_ticker() {
  std::optional<runtime::TaskHandle<void>> handle;
  {
    std::lock_guard lock(ticker_mutex_);
    handle.swap(ticker_);
  }
  if (handle) handle->cancel();
}

bool WritingRhythmManager::ticker_running() const {
  std::lock_guard lock(ticker_mutex_);
  return ticker_ && !ticker_->is_finished();
}

// ---- Shutdown.

Status WritingRhythmManager::shutdown() {
  stop_status_ticker();
  log_line(LogLevel::Info, LogCode::AppSystemStatus,
           "WritingRhythmManager: Shutting down and performing final flush...");
  // Runs without save_lock_, which the save tasks need to finish; waiting for them while holding
  // it would never end.
  await_pending_saves();
  if (auto project = current_project_id()) {
    // A failed flush returns here, so "Shutdown complete" is logged only when nothing was reported
    // unsaved or no project was ever set.
    if (auto flushed = flush_active_chunk(*project); !flushed) return flushed;
  }
  log_line(LogLevel::Info, LogCode::AppSystemStatus, "WritingRhythmManager: Shutdown complete.");
  return {};
}

}  // namespace vp::rhythm
