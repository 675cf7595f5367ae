// A year of minute chunks (525,600) into statistics.db: through
// record_writing_chunk (one transaction per minute, with the day's roll-up and
// the streaks), and, in the same run, the same rows through one plain prepared
// INSERT inside one transaction, the floor of what SQLite can do.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "base/testing/temp_dir.hpp"
#include "rhythm/chunk_recording.hpp"
#include "rhythm/statistics_db.hpp"

namespace {

// Two benchmarks write the same generated rows to a fresh database, so their items per second can
// be compared directly. Each takes its row count from the benchmark argument and builds row i with
// minute(i). The temporary folder and the opened database belong to the loop body, so an iteration
// starts with no rows from an earlier one, and opening and closing count in the time. A failed
// opening or recording marks the benchmark as skipped and leaves it at once.
constexpr std::int64_t kYearOfMinutes = 525'600;
constexpr std::int64_t kFirstMinute = 1'767'225'600'000;  // 2026-01-01 00:00 UTC

// Keys run from 40 to 99 and repeat each hour. Every interval counts as exactly 55 ms, so sum and
// sum of squares agree: i = 0 gives 40 keys, a sum of 2,200, squares of 121,000 and 4,000 ms of
// normal time.
vp::rhythm::ActiveChunk minute(std::int64_t i) {
  vp::rhythm::ActiveChunk c = vp::rhythm::new_active_chunk(kFirstMinute + i * 60'000);
  c.key_count = static_cast<std::int32_t>(40 + i % 60);
  c.writing_sum = 55.0 * c.key_count;
  c.writing_sum_sq = 55.0 * 55.0 * c.key_count;
  c.writing_count = c.key_count;
  c.writing_min = 20.0;
  c.writing_max = 90.0;
  c.normal_ms = 100.0 * c.key_count;
  return c;
}

void BM_RecordWritingChunk(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  for (auto _ : state) {
    vp::testing::TempDir dir("vp_bench_rhythm");
    vp::rhythm::StatisticsDbSlot slot;
    if (!vp::rhythm::open_statistics_db(slot, dir / "statistics.db", {})) {
      state.SkipWithError("could not open statistics.db");
      return;
    }
    auto pool = slot.get();
    // The end of the last minute, so that no chunk starts later than now.
    const std::int64_t now = kFirstMinute + count * 60'000;
    for (std::int64_t i = 0; i < count; ++i) {
      if (!vp::rhythm::record_writing_chunk(*pool, "benchmark-project", minute(i), now)) {
        state.SkipWithError("a recording failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_PlainInsertOneTransaction(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  for (auto _ : state) {
    vp::testing::TempDir dir("vp_bench_rhythm");
    vp::rhythm::StatisticsDbSlot slot;
    if (!vp::rhythm::open_statistics_db(slot, dir / "statistics.db", {})) {
      state.SkipWithError("could not open statistics.db");
      return;
    }
    auto conn = slot.get()->acquire();
    // Declared after the connection and before the statement: the statement is finalized first,
    // and the connection outlives both.
    SQLite::Transaction transaction(conn->db());
    SQLite::Statement insert(conn->db(),
                             "INSERT INTO writing_chunks (chunk_start, key_count, writing_sum, "
                             "writing_sum_sq, writing_count, unfocused_sum, unfocused_sum_sq, "
                             "unfocused_count, writing_min, writing_max) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (std::int64_t i = 0; i < count; ++i) {
      const auto c = minute(i);
      insert.bind(1, c.chunk_start);
      insert.bind(2, c.key_count);
      insert.bind(3, c.writing_sum);
      insert.bind(4, c.writing_sum_sq);
      insert.bind(5, c.writing_count);
      insert.bind(6, c.unfocused_sum);
      insert.bind(7, c.unfocused_sum_sq);
      insert.bind(8, c.unfocused_count);
      insert.bind(9, c.writing_min);
      insert.bind(10, c.writing_max);
      insert.exec();
      // A statement that has been stepped must be reset before it is bound again; the loop then
      // rewrites all ten values.
      insert.reset();
    }
    // Inside the timed loop, so the cost of the commit counts. Without it the transaction's
    // destructor would roll everything back.
    transaction.commit();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(BM_RecordWritingChunk)->Arg(kYearOfMinutes)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PlainInsertOneTransaction)
    ->Arg(kYearOfMinutes)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
