// The statistics queries over a year of typing: one project wrote in every
// minute of a year (525,600 chunks, each with its state row and timeline row,
// the year's daily rows and a session a day), a second project in every tenth
// minute of the same year, so every chunk time range holds rows of both. Each
// benchmark runs one query the interface sends, with the range it sends it
// for; the plans of the statements are printed first (the unit tests fail on
// a full table scan). Every statistics command has a goal of 20 ms, checked at
// the median of the repetitions (run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "base/json_reply.hpp"
#include "base/json_writer.hpp"
#include "base/testing/temp_dir.hpp"
#include "ratio_report.hpp"
#include "rhythm/active_chunk.hpp"
#include "rhythm/chunk_recording.hpp"
#include "rhythm/statistics_db.hpp"
#include "stats/achievements.hpp"
#include "stats/activity_queries.hpp"
#include "stats/export_history.hpp"
#include "stats/sessions.hpp"
#include "stats/statements.hpp"

namespace {

using vp::rhythm::StatsPool;

// Times the statistics queries against one database file that is built once per process and shared
// by every benchmark here. The first call of pool() creates the file, strips it of its summaries
// and history, fills it, and opens it again; later calls return the same pool. Each benchmark
// hands a query to run, which repeats it and turns an error into a skipped benchmark. What a
// benchmark writes therefore stays in the file for those that follow. main then sets the medians
// against fixed bounds or against each other.
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kYearStart = 1'735'689'600'000;  // 2025-01-01 00:00 UTC
constexpr std::int64_t kMinutes = 525'600;
// The first millisecond after the year, 1,767,225,600,000. Queries over the whole year pass
// kYearEnd - 1, its last millisecond.
constexpr std::int64_t kYearEnd = kYearStart + kMinutes * kMinute;
const std::string kBusy = "0C4F2E5A-1B2C-4D3E-8F90-ABCDEF012345";
const std::string kSparse = "book-two";

// Writes all rows in one transaction, which spares a disk sync per row. The daily rows are summed
// from the chunks, so they must come after the minute loop: a full day gives the busy project
// 1,440 * 60,000 = 86,400,000 ms and the sparse one 8,640,000 ms. They are grouped by the
// machine's local date, so in a time zone away from UTC the year touches 366 dates, the first and
// last of them partial.
void fill(StatsPool& pool) {
  auto connection = pool.acquire();
  auto& db = connection->db();
  SQLite::Transaction transaction(db);
  SQLite::Statement project(
      db, "INSERT INTO projects (uuid, name, created_at) VALUES (?, 'Project', 0)");
  // The order matters: everything below takes the busy project to be row 1 and the sparse one to
  // be row 2, which holds because the table starts empty.
  for (const auto& id : {kBusy, kSparse}) {
    const auto key = vp::rhythm::project_uuid_key(id);
    project.reset();
    project.bind(1, key.data(), static_cast<int>(key.size()));
    project.exec();
  }
  SQLite::Statement chunk(db,
                          "INSERT INTO writing_chunks (chunk_start, key_count, writing_sum, "
                          "writing_sum_sq, writing_count, unfocused_sum, unfocused_sum_sq, "
                          "unfocused_count, writing_min, writing_max) "
                          "VALUES (?, ?, 0, 0, 0, 0, 0, 0, 0, 0)");
  SQLite::Statement context(db, "INSERT INTO writing_chunk_contexts VALUES (?, ?, NULL, NULL)");
  SQLite::Statement state(db, "INSERT INTO writing_chunk_states VALUES (?, 'o1_v1', ?, ?, ?, ?)");
  SQLite::Statement timeline(db, "INSERT INTO writing_o1_states VALUES (?, ?, ?, ?, ?, ?, ?)");
  const char* states[] = {"Zone", "Routine", "Idle", "Fatigue", "DeliberateThinking"};
  // Writes one minute of one project into four tables. All values follow from i, so every run gets
  // the same data. For i = 100 the chunk starts at 01:40 UTC with 100 % 97 = 3 keys, its state row
  // gets 300, 0, 20 and 10, and its timeline row gets "Zone", 4, 0, 0 and 10.
  auto add = [&](std::int64_t project_row, std::int64_t i) {
    const std::int64_t start = kYearStart + i * kMinute;
    // From 0 to 96, so some chunks have no keys. As 97 shares no factor with 60, neighbouring
    // hours do not repeat the same counts.
    const int keys = static_cast<int>(i % 97);
    chunk.reset();
    chunk.bind(1, start);
    chunk.bind(2, keys);
    chunk.exec();
    // Must be read before the next insert on this connection, which may replace it. The context
    // and state rows both refer to the chunk by this id.
    const std::int64_t id = db.getLastInsertRowid();
    context.reset();
    context.bind(1, id);
    context.bind(2, project_row);
    context.exec();
    state.reset();
    state.bind(1, id);
    state.bind(2, 100.0 * keys);
    state.bind(3, 10.0 * (i % 5));
    state.bind(4, 20.0 * (i % 3));
    state.bind(5, 5.0 * (i % 7));
    state.exec();
    timeline.reset();
    timeline.bind(1, project_row);
    timeline.bind(2, start);
    timeline.bind(3, states[i % 5]);
    timeline.bind(4, static_cast<int>(i % 16));
    timeline.bind(5, static_cast<double>(i % 100));
    timeline.bind(6, static_cast<double>(i % 50));
    timeline.bind(7, static_cast<double>(i % 30));
    timeline.exec();
  };
  for (std::int64_t i = 0; i < kMinutes; ++i) {
    add(1, i);
    // At every tenth minute both projects get a chunk with the same start but a row of its own, so
    // the rows of the two lie interleaved: 525,600 and 52,560, or 578,160 in all.
    if (i % 10 == 0) add(2, i);
  }
  // The day rows and one session a day, as the recording and the sessions
  // leave them; a few exports.
  db.exec(
      "INSERT INTO daily_activity_stats (project_id, date, total_writing_ms, max_continuous_ms, "
      "key_count, flow_ms, stress_ms, thinking_ms, normal_ms) "
      "SELECT ctx.project_id, date(c.chunk_start / 1000, 'unixepoch', 'localtime'), "
      "COUNT(*) * 60000, 3600000, SUM(c.key_count), SUM(s.flow_ms), SUM(s.stress_ms), "
      "SUM(s.thinking_ms), SUM(s.normal_ms) FROM writing_chunks c "
      "JOIN writing_chunk_contexts ctx ON ctx.chunk_id = c.id "
      "JOIN writing_chunk_states s ON s.chunk_id = c.id GROUP BY 1, 2");
  SQLite::Statement session(db,
                            "INSERT INTO app_sessions (project_id, session_start, session_end, "
                            "focus_seconds) VALUES (?, ?, ?, 60)");
  SQLite::Statement exported(db,
                             "INSERT INTO export_history (plan_id, project_id, trigger_type, "
                             "success_at) VALUES (?, ?, ?, ?)");
  const char* triggers[] = {"manual", "on_save", "on_exit"};
  // Gives 730 sessions, each from 08:00 to 18:00 UTC, and 7,300 exports.
  for (std::int64_t d = 0; d < 365; ++d) {
    for (std::int64_t project_row : {1, 2}) {
      session.reset();
      session.bind(1, project_row);
      session.bind(2, kYearStart + d * kDay + 8 * kHour);
      session.bind(3, kYearStart + d * kDay + 18 * kHour);
      session.exec();
      // Exports fall on the hours from 00:00 to 09:00 UTC. Plan and trigger use the same
      // remainder, so a plan keeps one trigger: plan-1 is exported at 01:00, 04:00 and 07:00, with
      // "on_save".
      for (int e = 0; e < 10; ++e) {
        exported.reset();
        exported.bind(1, "plan-" + std::to_string(e % 3));
        exported.bind(2, project_row);
        exported.bind(3, triggers[e % 3]);
        exported.bind(4, kYearStart + d * kDay + e * kHour);
        exported.exec();
      }
    }
  }
  // An exception before this point rolls the whole fill back.
  transaction.commit();
}

void print_plans(StatsPool& pool) {
  auto connection = pool.acquire();
  for (const auto& statement : vp::stats::sql::kReadStatements) {
    // EXPLAIN QUERY PLAN describes the statement without running it, so its parameters can stay
    // unbound.
    SQLite::Statement plan(connection->db(), "EXPLAIN QUERY PLAN " + std::string(statement.text));
    std::printf("%s:\n", std::string(statement.name).c_str());
    while (plan.executeStep()) std::printf("  %s\n", plan.getColumn("detail").getText());
  }
  // The history range query is printed separately because its text comes from the rhythm code and
  // not from the list above.
  SQLite::Statement plan(connection->db(),
                         "EXPLAIN QUERY PLAN " + std::string(vp::rhythm::kChunkRangeQuery));
  std::printf("history range:\n");
  while (plan.executeStep()) std::printf("  %s\n", plan.getColumn("detail").getText());
}

// Members are destroyed in reverse order: the pool reference goes first, then the slot, and the
// folder that holds their file last.
struct Database {
  vp::testing::TempDir dir{"vp_bench_stats"};
  vp::rhythm::StatisticsDbSlot slot;
  std::shared_ptr<StatsPool> pool;

  // The year is written as a file of the build before the timeline
  // summaries and the chunk history (a year of recordings through their
  // triggers takes minutes), then opened again, which upgrades it and fills
  // them.
  Database() {
    open();
    {
      // The block gives this connection back before fill acquires its own.
      auto connection = pool->acquire();
      // The triggers have to go along with the tables: one left behind would still fire during
      // fill and fail on a missing table. Setting user_version to 0 marks the file as an old one
      // for the next opening.
      connection->db().exec(
          "DROP TRIGGER writing_o1_states_summary_insert; "
          "DROP TRIGGER writing_o1_states_summary_delete; "
          "DROP TRIGGER writing_o1_states_summary_update; "
          "DROP TABLE writing_o1_state_hours; DROP TABLE writing_o1_state_days; "
          "DROP TABLE writing_chunk_history; "
          "DROP TRIGGER writing_chunks_history_INSERT; DROP TRIGGER writing_chunks_history_UPDATE; "
          "DROP TRIGGER writing_chunks_history_DELETE; "
          "DROP TRIGGER writing_chunk_contexts_history_INSERT; "
          "DROP TRIGGER writing_chunk_contexts_history_UPDATE; "
          "DROP TRIGGER writing_chunk_contexts_history_DELETE; "
          "DROP TRIGGER writing_chunk_states_history_INSERT; "
          "DROP TRIGGER writing_chunk_states_history_UPDATE; "
          "DROP TRIGGER writing_chunk_states_history_DELETE; "
          "PRAGMA user_version = 0");
    }
    fill(*pool);
    // The slot and this member both hold the pool, so both must let go of it before the file can
    // be closed and opened afresh.
    pool.reset();
    slot.set(nullptr);
    const auto started = std::chrono::steady_clock::now();
    open();
    std::printf("upgrade of the year: %.0f ms\n", std::chrono::duration<double, std::milli>(
                                                      std::chrono::steady_clock::now() - started)
                                                      .count());
    // Printed after the second opening, so that the plans are those of the upgraded schema, which
    // the benchmarks use.
    print_plans(*pool);
  }

  // Called twice by the constructor; each call replaces the pool member with the one the slot now
  // holds. A failure ends the process, since no benchmark can run without the database.
  void open() {
    auto opened = vp::rhythm::open_statistics_db(slot, dir / "statistics.db", {});
    if (!opened) {
      std::fprintf(stderr, "%s\n", opened.error().c_str());
      std::abort();
    }
    pool = slot.get();
  }
};

// The static local is built on the first call, so a run whose filter selects no benchmark does not
// pay for the year. The reference stays valid until the process exits.
StatsPool& pool() {
  static Database database;
  return *database.pool;
}

// Takes any callable whose result can be tested as a bool and has an error() text, so both Result
// and Status fit. The result is destroyed at the end of each round, which puts the freeing of it
// into the time.
template <class Query>
void run(benchmark::State& state, Query query) {
  // Fetched before the loop, because the timer starts with the loop: building the database does
  // not count towards the benchmark that happens to come first.
  auto& p = pool();
  for (auto _ : state) {
    auto result = query(p);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(result);
  }
}

// Midnight UTC on 30 June 2025, with rows on both sides of it, so a query has to find its range in
// the middle of the data.
const std::int64_t kMidYear = kYearStart + 180 * kDay;
// Noon of that day. About half of the year's rows are later than this now.
const std::int64_t kNow = kMidYear + 12 * kHour;

void BM_Aggregate(benchmark::State& state) {
  run(state, [](StatsPool& p) { return vp::stats::aggregate_stats(p, kBusy, kNow, {}); });
}
void BM_DailyYear(benchmark::State& state) {
  run(state,
      [](StatsPool& p) { return vp::stats::daily_stats(p, kBusy, kYearStart, kYearEnd - 1); });
}
// Thirty days hold 43,200 chunks of the busy project, with 4,320 of the sparse one among them.
void BM_DailyMonth(benchmark::State& state) {
  run(state, [](StatsPool& p) {
    return vp::stats::daily_stats(p, kBusy, kMidYear, kMidYear + 30 * kDay);
  });
}
void BM_HourlyDay(benchmark::State& state) {
  run(state, [](StatsPool& p) { return vp::stats::hourly_stats(p, kBusy, kMidYear); });
}
// The hour from 10:00 UTC, which holds 60 chunks of the busy project.
void BM_MinuteHour(benchmark::State& state) {
  run(state, [](StatsPool& p) { return vp::stats::minute_stats(p, kBusy, kMidYear + 10 * kHour); });
}
// Ends on the last millisecond of the hour, so the 60 timeline rows from 00:00 to 00:59 are in
// range and the one at 01:00 is not.
void BM_TimelineRowsHour(benchmark::State& state) {
  run(state, [](StatsPool& p) {
    return vp::stats::timeline_stats(p, kBusy, kMidYear, kMidYear + kHour - 1,
                                     std::string("minute"));
  });
}
void BM_TimelineByHourOfDay(benchmark::State& state) {
  run(state, [](StatsPool& p) {
    return vp::stats::timeline_stats(p, kBusy, kMidYear, kMidYear + kDay - 1, std::string("hour"));
  });
}
void BM_TimelineByDayOfMonth(benchmark::State& state) {
  run(state, [](StatsPool& p) {
    return vp::stats::timeline_stats(p, kBusy, kMidYear, kMidYear + 30 * kDay, std::string("day"));
  });
}
// This and the next two benchmarks read the same full year and differ only in the grouping, so
// their times show what the grouping costs.
void BM_TimelineByMonthOfYear(benchmark::State& state) {
  run(state, [](StatsPool& p) {
    return vp::stats::timeline_stats(p, kBusy, kYearStart, kYearEnd - 1, std::string("month"));
  });
}
void BM_TimelineByDayOfYear(benchmark::State& state) {
  run(state, [](StatsPool& p) {
    return vp::stats::timeline_stats(p, kBusy, kYearStart, kYearEnd - 1, std::string("day"));
  });
}
void BM_TimelineByHourOfDayOverYear(benchmark::State& state) {
  run(state, [](StatsPool& p) {
    return vp::stats::timeline_stats(p, kBusy, kYearStart, kYearEnd - 1, std::string("hour"));
  });
}
// The same day as BM_HourlyDay, seen from the other side: 144 chunks belong to this project and
// 1,440 in the same time range do not. A query that reads the range and then discards by project
// would show it here.
void BM_SparseProjectHourlyDay(benchmark::State& state) {
  run(state, [](StatsPool& p) { return vp::stats::hourly_stats(p, kSparse, kMidYear); });
}
void BM_AchievementsSummary(benchmark::State& state) {
  run(state, [](StatsPool& p) { return vp::stats::achievements_summary(p, kBusy); });
}
void BM_RecalculateAchievements(benchmark::State& state) {
  run(state, [](StatsPool& p) { return vp::stats::recalculate_achievements(p, kBusy, kNow); });
}
void BM_ExportStatsMonth(benchmark::State& state) {
  run(state, [](StatsPool& p) {
    return vp::stats::export_stats(p, kBusy, kMidYear, kMidYear + 30 * kDay);
  });
}
// The busy project has 3 * 365 = 1,095 exports of plan-1, the newest at 07:00 UTC on the last day.
void BM_LastExport(benchmark::State& state) {
  run(state, [](StatsPool& p) { return vp::stats::last_export_success_at(p, "plan-1", kBusy); });
}
// wr_get_history over a month of minutes (43,200 chunks), as the writer
// waits for it: from the command's read to the reply's text as the backend
// sends it, and its freeing. The command writes its columns as text and the
// backend takes that text as it is.
void BM_HistoryMonth(benchmark::State& state) {
  run(state, [](StatsPool& p) -> vp::Result<std::string> {
    auto text = vp::rhythm::write_chunk_columns_of(p, kBusy, kMidYear, kMidYear + 30 * kDay);
    if (!text) return vp::fail(text.error());
    // The text is moved into the reply and not copied, so a copy of the whole month does not enter
    // the figure.
    return vp::json::Reply::written(std::move(*text)).take_text();
  });
}
// The same month by column through a tree, as the command answered before:
// built, written by the backend, freed.
void BM_HistoryMonthTree(benchmark::State& state) {
  run(state, [](StatsPool& p) -> vp::Result<std::string> {
    auto columns = vp::rhythm::load_chunk_columns(p, kBusy, kMidYear, kMidYear + 30 * kDay);
    if (!columns) return vp::fail(columns.error());
    return vp::json::Reply(std::move(*columns)).take_text();
  });
}
// The same month as an array of one object per chunk, the form the command
// answered before (15 MB of text), for comparison.
void BM_HistoryMonthObjects(benchmark::State& state) {
  run(state, [](StatsPool& p) -> vp::Result<std::string> {
    auto chunks = vp::rhythm::load_chunk_stats_range(p, kBusy, kMidYear, kMidYear + 30 * kDay);
    if (!chunks) return vp::fail(chunks.error());
    vp::Json out = vp::Json::array();
    // Builds a separate object with its own keys for each of the 43,200 chunks, where the column
    // forms name each column once.
    for (const auto& chunk : *chunks) out.push_back(vp::rhythm::serialize_active_chunk(chunk));
    return vp::json::to_compact(out);
  });
}
// The same month's rows alone, read in one statement, without the reply.
void BM_HistoryMonthRows(benchmark::State& state) {
  run(state, [](StatsPool& p) {
    return vp::rhythm::load_chunk_stats_range(p, kBusy, kMidYear, kMidYear + 30 * kDay);
  });
}
// A session opened and closed, as the project's opening and closing do.
void BM_SessionOpenClose(benchmark::State& state) {
  // Each round closes the session it has just opened, one hour later and with 60 seconds of focus,
  // so successful rounds do not pile up open sessions.
  run(state, [](StatsPool& p) -> vp::Status {
    auto id = vp::stats::open_session(p, kBusy, kNow);
    if (!id) return vp::fail(id.error());
    return vp::stats::close_session(p, *id, kNow + kHour, 60);
  });
}

}  // namespace

// No iteration count is fixed here, so the library picks one to fill the minimum time, 0.1 s per
// repetition unless the command line says otherwise.
BENCHMARK(BM_Aggregate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DailyYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DailyMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HourlyDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinuteHour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineRowsHour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineByHourOfDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineByDayOfMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineByMonthOfYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineByDayOfYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimelineByHourOfDayOverYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseProjectHourlyDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AchievementsSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecalculateAchievements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportStatsMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryMonthTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryMonthObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryMonthRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionOpenClose)->Unit(benchmark::kMillisecond);

// Lists what to print after the table: 18 benchmarks against a time bound and three as plain
// ratios. The strings must match the registered function names exactly, because the report
// silently passes over a name it has no figure for, as it also does when a filter leaves a
// benchmark out.
int main(int argc, char** argv) {
  std::vector<vp::bench::Ratio> goals;
  for (const char* name :
       {"BM_Aggregate", "BM_DailyYear", "BM_DailyMonth", "BM_HourlyDay", "BM_MinuteHour",
        "BM_TimelineRowsHour", "BM_TimelineByHourOfDay", "BM_TimelineByDayOfMonth",
        "BM_TimelineByMonthOfYear", "BM_TimelineByDayOfYear", "BM_TimelineByHourOfDayOverYear",
        "BM_SparseProjectHourlyDay", "BM_AchievementsSummary", "BM_RecalculateAchievements",
        "BM_ExportStatsMonth", "BM_LastExport", "BM_HistoryMonth", "BM_SessionOpenClose"}) {
    // With an empty baseline the goal is read as milliseconds: a median of 12.5 ms is met, and so
    // is exactly 20 ms.
    goals.push_back({name, "", 20.0});
  }
  // A goal of 0 prints the ratio without a verdict, so these three cannot affect the outcome. If
  // the tree took 30 ms and BM_HistoryMonth 10 ms, the line would show 3.00x.
  goals.push_back({"BM_HistoryMonthTree", "BM_HistoryMonth", 0});
  goals.push_back({"BM_HistoryMonthObjects", "BM_HistoryMonth", 0});
  goals.push_back({"BM_HistoryMonthRows", "BM_HistoryMonth", 0});
  // The result becomes the exit code of the process, so a script can act on it.
  return vp::bench::run_with_ratios(argc, argv, goals);
}
