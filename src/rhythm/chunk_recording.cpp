#include "rhythm/chunk_recording.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "base/cpu_count.hpp"
#include "base/time.hpp"

namespace vp::rhythm {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr std::int32_t kMinuteCreditMs = 60'000;

void bind_key(SQLite::Statement& statement, int index, const std::vector<std::uint8_t>& key) {
  statement.bind(index, key.data(), static_cast<int>(key.size()));
}

// "%Y-%m-%d": digits, '-', one or two digits, '-', one or two digits.
std::optional<sys_days> parse_day(std::string_view text) {
  auto number = [&](std::size_t& pos, std::size_t max_digits, int& out) {
    const std::size_t start = pos;
    while (pos < text.size() && pos - start < max_digits && text[pos] >= '0' && text[pos] <= '9') {
      ++pos;
    }
    if (pos == start) return false;
    return std::from_chars(text.data() + start, text.data() + pos, out).ec == std::errc{};
  };
  std::size_t pos = 0;
  int y = 0, m = 0, d = 0;
  if (!number(pos, 4, y) || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  if (!number(pos, 2, m) || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  if (!number(pos, 2, d) || pos != text.size()) return std::nullopt;
  const year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                           std::chrono::day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

struct StoredMinute {
  std::int64_t id = 0;
  std::int32_t key_count = 0;
  double flow_ms = 0, stress_ms = 0, thinking_ms = 0, normal_ms = 0;
};

struct DayDelta {
  std::int32_t writing_ms = 0;
  std::int32_t keys = 0;
  double flow_ms = 0, stress_ms = 0, thinking_ms = 0, normal_ms = 0;
};

std::int64_t find_or_create_project(SQLite::Database& db, const std::vector<std::uint8_t>& key,
                                    std::int64_t now_ms) {
  SQLite::Statement find(db, "SELECT id FROM projects WHERE uuid = ?");
  bind_key(find, 1, key);
  if (find.executeStep()) return find.getColumn(0).getInt64();
  SQLite::Statement insert(db, "INSERT INTO projects (uuid, name, created_at) VALUES (?, ?, ?)");
  bind_key(insert, 1, key);
  insert.bind(2, std::string(kRecordedProjectName));
  insert.bind(3, now_ms);
  insert.exec();
  return db.getLastInsertRowid();
}

std::optional<StoredMinute> find_minute(SQLite::Database& db, std::int64_t project_row,
                                        std::int64_t chunk_start) {
  // From the history, which holds the join of the chunk, its context and its
  // state under the project's key: the first chunk made for the minute.
  SQLite::Statement find(db,
                         "SELECT h.chunk_id, h.key_count, h.flow_ms, h.stress_ms, h.thinking_ms, "
                         "h.normal_ms FROM writing_chunk_history h "
                         "WHERE h.project_id = ? AND h.chunk_start = ? "
                         "ORDER BY h.chunk_id LIMIT 1");
  find.bind(1, project_row);
  find.bind(2, chunk_start);
  if (!find.executeStep()) return std::nullopt;
  return StoredMinute{find.getColumn(0).getInt64(),  find.getColumn(1).getInt(),
                      find.getColumn(2).getDouble(), find.getColumn(3).getDouble(),
                      find.getColumn(4).getDouble(), find.getColumn(5).getDouble()};
}

void bind_figures(SQLite::Statement& s, int first, const ActiveChunk& c) {
  s.bind(first + 0, c.key_count);
  s.bind(first + 1, c.writing_sum);
  s.bind(first + 2, c.writing_sum_sq);
  s.bind(first + 3, c.writing_count);
  s.bind(first + 4, c.unfocused_sum);
  s.bind(first + 5, c.unfocused_sum_sq);
  s.bind(first + 6, c.unfocused_count);
  s.bind(first + 7, c.writing_min);
  s.bind(first + 8, c.writing_max);
}

DayDelta write_minute(SQLite::Database& db, std::int64_t project_row, const ActiveChunk& c) {
  DayDelta delta;
  std::int64_t chunk_id = 0;
  if (auto stored = find_minute(db, project_row, c.chunk_start)) {
    SQLite::Statement update(db,
                             "UPDATE writing_chunks SET key_count = ?, writing_sum = ?, "
                             "writing_sum_sq = ?, writing_count = ?, unfocused_sum = ?, "
                             "unfocused_sum_sq = ?, unfocused_count = ?, writing_min = ?, "
                             "writing_max = ? WHERE id = ?");
    bind_figures(update, 1, c);
    update.bind(10, stored->id);
    update.exec();
    chunk_id = stored->id;
    delta = {0,
             c.key_count - stored->key_count,
             c.flow_ms - stored->flow_ms,
             c.stress_ms - stored->stress_ms,
             c.thinking_ms - stored->thinking_ms,
             c.normal_ms - stored->normal_ms};
  } else {
    SQLite::Statement insert(db,
                             "INSERT INTO writing_chunks (chunk_start, key_count, writing_sum, "
                             "writing_sum_sq, writing_count, unfocused_sum, unfocused_sum_sq, "
                             "unfocused_count, writing_min, writing_max) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, c.chunk_start);
    bind_figures(insert, 2, c);
    insert.exec();
    chunk_id = db.getLastInsertRowid();
    SQLite::Statement context(db,
                              "INSERT INTO writing_chunk_contexts (chunk_id, project_id, node_id, "
                              "paragraph_id) VALUES (?, ?, NULL, NULL)");
    context.bind(1, chunk_id);
    context.bind(2, project_row);
    context.exec();
    delta = {kMinuteCreditMs, c.key_count, c.flow_ms, c.stress_ms, c.thinking_ms, c.normal_ms};
  }
  SQLite::Statement state(db,
                          "INSERT OR REPLACE INTO writing_chunk_states (chunk_id, model_version, "
                          "flow_ms, stress_ms, thinking_ms, normal_ms) "
                          "VALUES (?, 'o1_v1', ?, ?, ?, ?)");
  state.bind(1, chunk_id);
  state.bind(2, c.flow_ms);
  state.bind(3, c.stress_ms);
  state.bind(4, c.thinking_ms);
  state.bind(5, c.normal_ms);
  state.exec();
  return delta;
}

std::string local_day_of(SQLite::Database& db, std::int64_t ms) {
  SQLite::Statement day(db, "SELECT date(? / 1000, 'unixepoch', 'localtime')");
  day.bind(1, ms);
  day.executeStep();
  return day.getColumn(0).getString();
}

// The day's longest run, or none when the day has no single local midnight.
std::optional<std::int32_t> day_run(SQLite::Database& db, std::int64_t project_row,
                                    const std::string& day) {
  const auto midnight = unique_local_midnight_ms(day);
  if (!midnight) return std::nullopt;
  // One run of the history's key, without a visit to each minute's context.
  SQLite::Statement starts(db,
                           "SELECT h.chunk_start FROM writing_chunk_history h "
                           "WHERE h.project_id = ? AND h.chunk_start >= ? AND h.chunk_start < ? "
                           "ORDER BY h.chunk_start ASC");
  starts.bind(1, project_row);
  starts.bind(2, *midnight);
  starts.bind(3, *midnight + kDayMs);
  std::vector<std::int64_t> list;
  while (starts.executeStep()) list.push_back(starts.getColumn(0).getInt64());
  return static_cast<std::int32_t>(longest_run_ms(list));
}

void add_to_day(SQLite::Database& db, std::int64_t project_row, const std::string& day,
                const DayDelta& delta, std::optional<std::int32_t> run) {
  // Without a computable run (a clock change at midnight) the stored run stays.
  SQLite::Statement upsert(
      db,
      "INSERT INTO daily_activity_stats (project_id, date, total_writing_ms, key_count, flow_ms, "
      "stress_ms, thinking_ms, normal_ms, max_continuous_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT(project_id, date) DO UPDATE SET "
      "total_writing_ms = total_writing_ms + excluded.total_writing_ms, "
      "key_count = key_count + excluded.key_count, "
      "flow_ms = flow_ms + excluded.flow_ms, "
      "stress_ms = stress_ms + excluded.stress_ms, "
      "thinking_ms = thinking_ms + excluded.thinking_ms, "
      "normal_ms = normal_ms + excluded.normal_ms, "
      "max_continuous_ms = CASE WHEN ?10 THEN excluded.max_continuous_ms "
      "ELSE max_continuous_ms END");
  upsert.bind(1, project_row);
  upsert.bind(2, day);
  upsert.bind(3, delta.writing_ms);
  upsert.bind(4, delta.keys);
  upsert.bind(5, delta.flow_ms);
  upsert.bind(6, delta.stress_ms);
  upsert.bind(7, delta.thinking_ms);
  upsert.bind(8, delta.normal_ms);
  upsert.bind(9, run.value_or(0));
  upsert.bind(10, run ? 1 : 0);
  upsert.exec();
}

void refresh_streaks(SQLite::Database& db, std::int64_t project_row, std::int64_t now_ms) {
  // Over the whole history: a window of recent dates would cut a longer
  // streak down at every recording.
  SQLite::Statement active(db,
                           "SELECT d.date FROM daily_activity_stats d WHERE d.project_id = ? "
                           "AND (d.total_writing_ms > 0 OR d.key_count > 0) "
                           "ORDER BY d.date DESC");
  active.bind(1, project_row);
  std::vector<std::string> dates;
  while (active.executeStep()) dates.push_back(active.getColumn(0).getString());
  SQLite::Statement today(db,
                          "SELECT date(? / 1000, 'unixepoch', 'localtime'), "
                          "date(? / 1000, 'unixepoch', 'localtime', '-1 day')");
  today.bind(1, now_ms);
  today.bind(2, now_ms);
  today.executeStep();
  const Streaks streaks =
      compute_streaks(dates, today.getColumn(0).getString(), today.getColumn(1).getString());
  SQLite::Statement store(db,
                          "INSERT OR REPLACE INTO project_achievement_stats (project_id, "
                          "current_streak, longest_streak, last_updated_at) VALUES (?, ?, ?, ?)");
  store.bind(1, project_row);
  store.bind(2, streaks.current_streak);
  store.bind(3, streaks.longest_streak);
  store.bind(4, now_ms);
  store.exec();
}

}  // namespace

std::int64_t longest_run_ms(std::span<const std::int64_t> starts) {
  std::int64_t run = 0;
  std::int64_t best = 0;
  std::optional<std::int64_t> previous_end;
  for (std::int64_t s : starts) {
    if (previous_end && s > *previous_end + kRunPauseMs) {
      best = std::max(best, run);
      run = 0;
    }
    run += kChunkMs;
    previous_end = s + kChunkMs;
  }
  return std::max(best, run);
}

std::optional<std::int64_t> unique_local_midnight_ms(std::string_view day) {
  const auto date = parse_day(day);
  if (!date) return std::nullopt;
  const SysTime utc_midnight{*date};
  // Local midnight is utc_midnight - offset for an offset in force at that
  // instant; the offsets a day apart on either side cover one clock change.
  std::set<SysTime> instants;
  for (auto probe :
       {utc_midnight - std::chrono::hours(26), utc_midnight + std::chrono::hours(26)}) {
    const auto offset = local_utc_offset(probe);
    const SysTime candidate = utc_midnight - offset;
    if (local_utc_offset(candidate) == offset) instants.insert(candidate);
  }
  if (instants.size() != 1) return std::nullopt;
  return unix_millis(*instants.begin());
}

Streaks compute_streaks(std::span<const std::string> dates, std::string_view today,
                        std::string_view yesterday) {
  Streaks out;
  if (!dates.empty() && (dates.front() == today || dates.front() == yesterday)) {
    out.current_streak = 1;
    for (std::size_t i = 0; i + 1 < dates.size(); ++i) {
      const auto newer = parse_day(dates[i]);
      const auto older = parse_day(dates[i + 1]);
      if (!newer || !older || *older != *newer - days{1}) break;
      ++out.current_streak;
    }
  }
  std::int32_t run = 0;
  std::int32_t best = 0;
  std::optional<sys_days> previous;
  for (auto it = dates.rbegin(); it != dates.rend(); ++it) {
    const auto date = parse_day(*it);
    if (!date) continue;
    if (!previous) {
      run = 1;
    } else if (*date == *previous + days{1}) {
      ++run;
    } else if (*date != *previous) {
      best = std::max(best, run);
      run = 1;
    }
    previous = date;
  }
  out.longest_streak = std::max(best, run);
  return out;
}

Status record_writing_chunk(StatsPool& pool, std::string_view project_id, const ActiveChunk& chunk,
                            std::int64_t now_ms) {
  auto conn = pool.acquire();
  if (!conn) return fail(conn.error());
  try {
    SQLite::Database& db = conn->db();
    // Immediate: the recording writes, and a deferred start could fail on
    // the upgrade without waiting out the busy timeout.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    const auto key = project_uuid_key(project_id);
    const std::int64_t project_row = find_or_create_project(db, key, now_ms);
    const DayDelta delta = write_minute(db, project_row, chunk);
    const std::string day = local_day_of(db, chunk.chunk_start);
    add_to_day(db, project_row, day, delta, day_run(db, project_row, day));
    refresh_streaks(db, project_row, now_ms);
    transaction.commit();
    return {};
  } catch (...) {
    return fail(database_error_text());
  }
}

namespace {

// The number of minutes in [start_ms, end_ms], at most kMostReserved: room for
// a chunk per minute of the range (a month is 43,200) at once, since growing a
// list by doubling copies it again and again into fresh memory, which costs
// more than reading the rows. Room a range does not fill is never touched and
// costs nothing; a longer range grows from there.
std::size_t minutes_in(std::int64_t start_ms, std::int64_t end_ms) {
  constexpr std::int64_t kMostReserved = 1 << 16;
  if (end_ms < start_ms) return 0;
  return static_cast<std::size_t>(std::min((end_ms - start_ms) / kChunkMs + 1, kMostReserved));
}

// Hands `each` the project's stored minutes of the range, oldest first; a
// project without a row has none.
template <class Each>
Status read_chunk_range(StatsPool& pool, std::string_view project_id, std::int64_t start_ms,
                        std::int64_t end_ms, Each&& each) {
  auto conn = pool.acquire();
  if (!conn) return fail(conn.error());
  try {
    SQLite::Database& db = conn->db();
    SQLite::Statement project(db, "SELECT id FROM projects WHERE uuid = ?");
    bind_key(project, 1, project_uuid_key(project_id));
    if (!project.executeStep()) return {};
    // The project's row is found once, so that the minutes are one run of
    // the history's key; the columns are read by position straight from the
    // statement into one chunk that is handed on and reused.
    RowReader query(db, kChunkRangeQuery);
    query.bind(1, project.getColumn(0).getInt64());
    query.bind(2, start_ms);
    query.bind(3, end_ms);
    ActiveChunk c;
    while (query.step()) {
      c.chunk_start = query.int64(0);
      c.key_count = query.int32(1);
      c.last_active_at = c.chunk_start;
      c.writing_sum = query.real(2);
      c.writing_sum_sq = query.real(3);
      c.writing_count = query.int32(4);
      c.unfocused_sum = query.real(5);
      c.unfocused_sum_sq = query.real(6);
      c.unfocused_count = query.int32(7);
      c.flow_ms = query.real(8);
      c.stress_ms = query.real(9);
      c.thinking_ms = query.real(10);
      c.normal_ms = query.real(11);
      c.writing_min = query.real(12);
      c.writing_max = query.real(13);
      each(c);
    }
    return {};
  } catch (...) {
    return fail(database_error_text());
  }
}

}  // namespace

Result<std::vector<ActiveChunk>> load_chunk_stats_range(StatsPool& pool,
                                                        std::string_view project_id,
                                                        std::int64_t start_ms,
                                                        std::int64_t end_ms) {
  std::vector<ActiveChunk> out;
  out.reserve(minutes_in(start_ms, end_ms));
  auto read = read_chunk_range(pool, project_id, start_ms, end_ms,
                               [&](const ActiveChunk& c) { out.push_back(c); });
  if (!read) return fail(std::move(read.error()));
  return out;
}

Result<Json> load_chunk_columns(StatsPool& pool, std::string_view project_id, std::int64_t start_ms,
                                std::int64_t end_ms) {
  ChunkColumns columns(minutes_in(start_ms, end_ms));
  auto read = read_chunk_range(pool, project_id, start_ms, end_ms,
                               [&](const ActiveChunk& c) { columns.add(c); });
  if (!read) return fail(std::move(read.error()));
  return columns.take();
}

namespace {

std::vector<std::pair<std::int64_t, std::int64_t>> time_slices(std::int64_t start_ms,
                                                               std::int64_t end_ms) {
  // Reading the rows is most of a long range's answer, and one statement is
  // read on one thread: a range of more than a day is read in slices of time
  // at once, each on a connection of its own. Each minute lies in one slice,
  // and the slices follow one another, so their rows in turn are the range's
  // in order.
  constexpr std::uint64_t kShortestSliced = 86'400'000;
  constexpr std::uint64_t kMostSlices = 4;
  std::vector<std::pair<std::int64_t, std::int64_t>> slices;
  if (end_ms < start_ms) return slices;
  const std::uint64_t length =
      static_cast<std::uint64_t>(end_ms) - static_cast<std::uint64_t>(start_ms);
  const std::uint64_t count =
      length < kShortestSliced ? 1 : std::clamp<std::uint64_t>(usable_cores(), 1, kMostSlices);
  std::int64_t from = start_ms;
  for (std::uint64_t i = 1; i < count; ++i) {
    const auto to =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(start_ms) + length / count * i);
    slices.emplace_back(from, to);
    from = to + 1;
  }
  slices.emplace_back(from, end_ms);
  return slices;
}

}  // namespace

Result<std::string> write_chunk_columns_of(StatsPool& pool, std::string_view project_id,
                                           std::int64_t start_ms, std::int64_t end_ms) {
  const auto slices = time_slices(start_ms, end_ms);
  if (slices.empty()) return write_chunk_columns(std::span<const ActiveChunk>{});
  // A slice is a read of its own: a minute saved while they run is in the
  // answer or not, as with any read a moment earlier or later.
  std::vector<Result<std::vector<ActiveChunk>>> parts(slices.size());
  {
    std::vector<std::jthread> readers;
    for (std::size_t i = 1; i < slices.size(); ++i) {
      readers.emplace_back([&, i] {
        parts[i] = load_chunk_stats_range(pool, project_id, slices[i].first, slices[i].second);
      });
    }
    parts[0] = load_chunk_stats_range(pool, project_id, slices[0].first, slices[0].second);
  }
  std::vector<ChunkRun> runs;
  for (auto& part : parts) {
    if (!part) return fail(std::move(part.error()));
    runs.emplace_back(*part);
  }
  return write_chunk_columns(runs);
}

}  // namespace vp::rhythm
