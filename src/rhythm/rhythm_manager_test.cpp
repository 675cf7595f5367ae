/*
 * Drives the rhythm manager through the fixture f with keys at fixed millisecond times and checks
 * its chunks, counters, emitted events, stored rows and log lines. A key joins the open chunk of
 * its minute; a key of another minute or project finishes that chunk and queues its save on a
 * pool, so tests settle before they read rows or count retained chunks. The database is absent
 * until a test calls open_db, which lets the same calls exercise failing saves, the keeping of
 * their chunks and later retries. One test works on a bare StatisticsDbSlot, without a manager.
 */
#include "rhythm/rhythm_manager.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_writer.hpp"
#include "base/testing/scoped_tz.hpp"
#include "rhythm/chunk_recording.hpp"
#include "rhythm/test_support.hpp"

namespace vp::rhythm {
namespace {

using testing::ManagerFixture;

// Lies 32'345 ms into its minute, so the chunk of this key starts at 1'699'999'980'000 and the
// next minute begins 27'655 ms later. Tests that add a second or two therefore stay in the same
// chunk.
constexpr std::int64_t kManagerStart = 1'700'000'012'345;  // 2023-11-14 22:13:32.345 UTC
constexpr std::int64_t kManagerMinute = 60'000;

class Manager : public ::testing::Test {
 protected:
  // Declared before f, so the zone is set before the manager is built and restored after it is
  // gone. With UTC0 the local day equals the UTC day, which the fixed daily counts below rely on.
  vp::testing::ScopedTz tz{"UTC0"};
  ManagerFixture f{kManagerStart};
};

TEST_F(Manager, FirstKeyOpensTheChunkOfItsMinute) {
  f.key("p", kManagerStart);
  auto chunk = f.manager->active_chunk();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->chunk_start, 1'699'999'980'000);
  EXPECT_EQ(chunk->key_count, 1);
  EXPECT_EQ(chunk->last_active_at, kManagerStart);
  // Both scores are 0 before calibration: the key only counts, plus 100 ms.
  EXPECT_EQ(chunk->writing_count, 0);
  EXPECT_EQ(chunk->normal_ms, 100.0);
  const std::string json = json::to_compact(serialize_active_chunk(*chunk));
  const Json parsed = serialize_active_chunk(*chunk);
  // With writing_count still 0 no score has gone into the range, so the minimum is the largest
  // finite double and the maximum 0. A reader has to look at the count before it uses either.
  EXPECT_EQ(parsed["writing_min"].get<double>(), 1.7976931348623157e308) << json;
  EXPECT_EQ(parsed["writing_max"].get<double>(), 0.0);
  EXPECT_EQ(parsed.begin().key(), "chunk_start");
  EXPECT_EQ(parsed.size(), 17u);
  EXPECT_EQ(f.manager->current_project_id(), "p");
  EXPECT_EQ(f.emitter->named("wr-status-update").size(), 1u);
}

TEST_F(Manager, MinuteRollOver) {
  const std::int64_t minute = 1'699'999'980'000;
  f.key("p", kManagerStart);
  // The last millisecond of the minute still belongs to the open chunk, so nothing is queued for
  // saving yet.
  f.key("p", minute + 59'999);
  EXPECT_EQ(f.manager->active_chunk()->key_count, 2);
  EXPECT_EQ(f.manager->pending_saves(), 0u);
  f.key("p", minute + kManagerMinute);  // the next minute finishes the chunk
  EXPECT_EQ(f.manager->active_chunk()->chunk_start, minute + kManagerMinute);
  EXPECT_EQ(f.manager->active_chunk()->key_count, 1);
  f.key("p", minute);  // an earlier minute finishes it too
  EXPECT_EQ(f.manager->active_chunk()->chunk_start, minute);
  f.settle();
  // No database: both finished chunks wait for another try.
  EXPECT_EQ(f.manager->retained_chunks(), 2u);
}

TEST_F(Manager, EmptyProjectIdIsDropped) {
  // Calls the manager directly with an empty project id. The key must leave no trace at all: no
  // chunk, no count, no event and no current project.
  f.manager->push_key_event("", 1, kManagerStart);
  EXPECT_FALSE(f.manager->active_chunk());
  EXPECT_EQ(f.manager->build_rhythm_status().session_key_count, 0);
  EXPECT_TRUE(f.emitter->events().empty());
  EXPECT_FALSE(f.manager->current_project_id());
}

TEST_F(Manager, BatchWithOneTimeCountsEveryKey) {
  // Five keys with the very same time must not be merged into one: the counters go by calls, not
  // by distinct times, and each call emits its own status event.
  for (int i = 0; i < 5; ++i) f.manager->push_key_event("p", kManagerStart, kManagerStart);
  const RhythmStatus status = f.manager->build_rhythm_status();
  EXPECT_EQ(status.session_key_count, 5);
  EXPECT_EQ(status.daily_key_count, 5);
  EXPECT_EQ(status.event_count, 5);
  EXPECT_EQ(f.manager->active_chunk()->key_count, 5);
  EXPECT_EQ(f.emitter->named("wr-status-update").size(), 5u);
}

TEST_F(Manager, ChunksAreSavedUnderTheirOwnProjectAcrossSwitches) {
  f.open_db();
  const std::int64_t minute = 1'699'999'980'000;
  // A, B and A again within one minute, then the next minute for A.
  f.key("A", minute + 1'000);
  f.key("A", minute + 2'000);
  f.key("B", minute + 3'000);
  f.key("A", minute + 4'000);
  // Finishes A's chunk of the first minute. This fifth key sits in the chunk that is still open,
  // so it appears in none of the sums below.
  f.key("A", minute + kManagerMinute);
  f.settle();
  auto a = load_chunk_stats_range(f.db(), "A", minute, minute);
  auto b = load_chunk_stats_range(f.db(), "B", minute, minute);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->size(), 1u);
  ASSERT_EQ(b->size(), 1u);
  // A's count resumes at 2 after the switch back and ends at 3, and the later save replaces the
  // earlier row. The daily sum is then 3 + 1 = 4; adding both saves of A would give 2 + 3 + 1 = 6.
  EXPECT_EQ((*a)[0].key_count, 3);
  EXPECT_EQ((*b)[0].key_count, 1);
  EXPECT_EQ(f.integer("SELECT SUM(key_count) FROM daily_activity_stats"), 4);
}

TEST_F(Manager, SwitchesBackAndForthNeverStoreAnEarlierCopyOverALaterOne) {
  f.open_db();
  const std::int64_t first = 1'699'999'980'000;
  // Each minute closes A twice: with two keys at the switch to B, with three at
  // the next minute. Both saves are queued at once on a two-thread pool.
  constexpr int kMinutes = 40;
  for (int m = 0; m < kMinutes; ++m) {
    const std::int64_t minute = first + m * kManagerMinute;
    f.key("A", minute + 1'000);
    f.key("A", minute + 2'000);
    f.key("B", minute + 3'000);
    f.key("A", minute + 4'000);
  }
  // Closes A's chunk of the last minute, which no further pass of the loop would do. This key
  // stays in an open chunk and is not part of the 160 expected below.
  f.key("A", first + kMinutes * kManagerMinute);
  f.settle();
  auto a = load_chunk_stats_range(f.db(), "A", first, first + (kMinutes - 1) * kManagerMinute);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->size(), static_cast<std::size_t>(kMinutes));
  // A 2 here would mean that the save queued at the switch to B ran last and overwrote the fuller
  // one.
  for (const auto& chunk : *a) EXPECT_EQ(chunk.key_count, 3) << chunk.chunk_start;
  EXPECT_EQ(f.integer("SELECT SUM(key_count) FROM daily_activity_stats"), 4 * kMinutes);
}

TEST_F(Manager, InitProjectForAnotherProjectClosesTheOpenChunk) {
  f.open_db();
  f.key("A", kManagerStart);
  // Switching the project queues the save of A's open chunk, hence the settle before the row is
  // counted.
  ASSERT_TRUE(f.manager->init_project("B"));
  f.settle();
  EXPECT_FALSE(f.manager->active_chunk());
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM writing_chunks"), 1);
  // The same project keeps its chunk open.
  f.key("B", kManagerStart + 1'000);
  ASSERT_TRUE(f.manager->init_project("B"));
  EXPECT_EQ(f.manager->active_chunk()->key_count, 1);
}

TEST_F(Manager, InitProjectLoadsTodaysKeys) {
  f.open_db();
  const std::int64_t today = 1'699'999'980'000;
  // Two chunks of the same day, at 22:03 and 21:53, and one exactly 24 hours before the current
  // minute. The daily count must be 120 + 80 = 200, without the 50 keys of the day before.
  for (auto [at, keys] : {std::pair{today - 10 * kManagerMinute, 120},
                          {today - 20 * kManagerMinute, 80},
                          {today - 86'400'000, 50}}) {
    ActiveChunk c = new_active_chunk(at);
    c.key_count = keys;
    ASSERT_TRUE(record_writing_chunk(f.db(), "p", c, f.now()));
  }
  // This key is in an open chunk and not yet stored. Initialising p again restarts the session
  // count at 0 and takes the daily count from the stored rows, so the result is 200 and not 201.
  f.key("p", kManagerStart);
  ASSERT_TRUE(f.manager->init_project("p"));
  RhythmStatus status = f.manager->build_rhythm_status();
  EXPECT_EQ(status.daily_key_count, 200);
  EXPECT_EQ(status.session_key_count, 0);
  EXPECT_TRUE(f.manager->ticker_running());
  // A project without any rows is no error: it becomes the current one with a daily count of 0.
  ASSERT_TRUE(f.manager->init_project("nobody"));
  EXPECT_EQ(f.manager->build_rhythm_status().daily_key_count, 0);
  EXPECT_EQ(f.manager->current_project_id(), "nobody");
}

TEST_F(Manager, InitProjectWithoutDatabaseChangesNothing) {
  f.key("p", kManagerStart);
  auto done = f.manager->init_project("q");
  // The failure has to come before any state is touched: project, session count and ticker stay as
  // they were.
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Database not initialized");
  EXPECT_EQ(f.manager->current_project_id(), "p");
  EXPECT_EQ(f.manager->build_rhythm_status().session_key_count, 1);
  EXPECT_FALSE(f.manager->ticker_running());
}

TEST_F(Manager, InitProjectWaitsForTheOpeningUnderWay) {
  // Must precede init_project: while no opening is announced, the slot's get_within returns its
  // null pool at once instead of waiting for the thread below.
  f.manager->db_pool.expect_opening();
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f.open_db();
  });
  auto done = f.manager->init_project("p");
  // Joined before the assertions, because a failing ASSERT returns from the test and destroying a
  // joinable std::thread ends the program.
  opener.join();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(f.manager->current_project_id(), "p");
}

TEST(StatisticsDbSlotWait, AnOpeningThatEndsWithoutAPoolEndsTheWait) {
  StatisticsDbSlot slot;
  slot.expect_opening();
  // Still opening: the bound ends the wait.
  EXPECT_EQ(slot.get_within(std::chrono::milliseconds(1)), nullptr);
  // Whether the thread runs before or during the wait, the slot's condition holds once opening_ is
  // false, so the answer is the null pool in both cases.
  std::thread opener([&] { slot.end_opening(); });
  // A failed opening answers at once rather than after the bound.
  EXPECT_EQ(slot.get_within(std::chrono::seconds(30)), nullptr);
  opener.join();
}

TEST_F(Manager, DailyCountStartsAgainAtLocalMidnight) {
  const std::int64_t midnight = 1'700'006'400'000;  // 2023-11-15 00:00 UTC
  f.key("p", midnight - 2'000);
  f.key("p", midnight - 1'000);
  EXPECT_EQ(f.manager->build_rhythm_status().daily_key_count, 2);
  // The first key at 00:00 starts the daily count at 1, while the session count runs on across
  // midnight to 3.
  f.key("p", midnight);
  RhythmStatus status = f.manager->build_rhythm_status();
  EXPECT_EQ(status.daily_key_count, 1);
  EXPECT_EQ(status.session_key_count, 3);
}

TEST_F(Manager, ResetSavesTheOpenChunkFirst) {
  f.open_db();
  f.key("p", kManagerStart);
  f.key("p", kManagerStart + 1'000);
  f.manager->start_status_ticker();
  // The engine, the session count and the ticker start afresh, but the two keys of the open chunk
  // are stored, the daily count keeps them and the project stays current.
  f.manager->reset_rhythm_engine();
  f.settle();
  EXPECT_FALSE(f.manager->active_chunk());
  EXPECT_FALSE(f.manager->ticker_running());
  const RhythmStatus status = f.manager->build_rhythm_status();
  EXPECT_EQ(status.session_key_count, 0);
  EXPECT_EQ(status.daily_key_count, 2);
  EXPECT_EQ(status.event_count, 0);
  EXPECT_EQ(f.integer("SELECT key_count FROM writing_chunks"), 2);
  EXPECT_EQ(f.manager->current_project_id(), "p");
}

TEST_F(Manager, FailedSavesAreKeptReportedAndRetried) {
  f.key("p", kManagerStart);
  // A flush leaves the chunk open, so the next key finishes the same minute and its save fails a
  // second time. The retained chunk is replaced, not doubled.
  auto first = f.manager->flush_active_chunk("p");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "Database pool is None during save_chunk_internal");
  f.key("p", kManagerStart + kManagerMinute);  // the first minute rolls over and fails again
  f.settle();
  EXPECT_EQ(f.manager->retained_chunks(), 1u);  // one minute, kept once

  f.open_db();
  // One flush stores the retained first minute as well as the open second one, which gives two
  // rows and a daily count of 1 + 1.
  ASSERT_TRUE(f.manager->flush_active_chunk("p"));
  EXPECT_EQ(f.manager->retained_chunks(), 0u);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM writing_chunks"), 2);
  EXPECT_EQ(f.integer("SELECT key_count FROM daily_activity_stats"), 2);

  // A locked-out table: the store fails, the failure reaches the caller.
  {
    // The inner scope gives the connection back to the pool before the manager needs one.
    auto conn = f.db().acquire();
    conn->db().exec("DROP TABLE project_achievement_stats");
  }
  f.key("p", kManagerStart + 2 * kManagerMinute);
  auto failed = f.manager->flush_active_chunk("p");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("project_achievement_stats"), std::string::npos);
  f.settle();
  // The rolled-over second minute and the flushed third one both wait.
  EXPECT_EQ(f.manager->retained_chunks(), 2u);
  bool logged = false;
  for (const auto& line : f.log.lines()) {
    logged = logged || line.message.starts_with("Database save failed: ");
  }
  EXPECT_TRUE(logged);
}

TEST_F(Manager, RetriesAreBounded) {
  f.open_db();
  {
    auto conn = f.db().acquire();
    conn->db().exec("DROP TABLE project_achievement_stats");
  }
  // Every save fails; each one tries the oldest waiting chunk once more first. Each
  // minute's save is awaited before the next key, as minutes apart they would be: two
  // saves queued at once may start in either order on the pool.
  for (int i = 0; i <= kSaveRetries + 1; ++i) {
    f.key("p", kManagerStart + i * kManagerMinute);
    f.settle();
  }
  const std::string gave_up =
      "WritingRhythm: Gave up saving the chunk starting at " + std::to_string(1'699'999'980'000);
  int given_up = 0;
  for (const auto& line : f.log.lines()) given_up += line.message.starts_with(gave_up) ? 1 : 0;
  EXPECT_EQ(given_up, 1);
  EXPECT_EQ(f.manager->retained_chunks(), static_cast<std::size_t>(kSaveRetries));
}

TEST_F(Manager, FlushTwiceKeepsTheSecondFiguresAndWritesTheTimeline) {
  f.open_db();
  f.key("p", kManagerStart);
  ASSERT_TRUE(f.manager->flush_active_chunk("p"));
  f.key("p", kManagerStart + 1'000);
  ASSERT_TRUE(f.manager->flush_active_chunk("p"));
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM writing_chunks"), 1);
  EXPECT_EQ(f.integer("SELECT key_count FROM writing_chunks"), 2);
  // The two flushes cover the same minute, so it counts once: 60'000 ms, not 120'000.
  EXPECT_EQ(f.integer("SELECT total_writing_ms FROM daily_activity_stats"), 60'000);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM writing_o1_states WHERE o1_state = 'Idle' AND "
                      "active_minutes = 1 AND timestamp = 1699999980000"),
            1);
  // An empty project id counts as success and leaves the open chunk alone.
  EXPECT_TRUE(f.manager->flush_active_chunk(""));
  EXPECT_TRUE(f.manager->active_chunk());
}

TEST_F(Manager, ShutdownAwaitsSavesThenFlushes) {
  f.open_db();
  // Ten keys in ten minutes close nine chunks, whose saves may still be queued, and leave the
  // tenth open. Shutdown itself has to await the nine and flush the last, so no settle is called
  // here.
  for (int i = 0; i < 10; ++i) f.key("p", kManagerStart + i * kManagerMinute);
  ASSERT_TRUE(f.manager->shutdown());
  EXPECT_EQ(f.manager->pending_saves(), 0u);
  EXPECT_EQ(f.integer("SELECT COUNT(*) FROM writing_chunks"), 10);
  const auto lines = f.log.lines();
  EXPECT_EQ(lines.back().message, "WritingRhythmManager: Shutdown complete.");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
    return line.message == "WritingRhythmManager: Shutting down and performing final flush...";
  }));
}

TEST_F(Manager, ShutdownWithoutProjectTouchesNothing) {
  ASSERT_TRUE(f.manager->shutdown());
  const auto lines = f.log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].code, logging::LogCode::AppSystemStatus);
}

TEST_F(Manager, StatusTickEmitsOnlyChanges) {
  // Carries the last sent status from tick to tick: a tick compares with it and refills it when it
  // emits. While it is empty, the first tick with a project emits.
  std::optional<RhythmStatus> last;
  EXPECT_FALSE(f.manager->status_tick(last));  // no project yet
  f.key("p", kManagerStart);
  // The key has emitted a status event of its own, which would otherwise be counted with those of
  // the ticks.
  f.emitter->clear();
  EXPECT_TRUE(f.manager->status_tick(last));
  EXPECT_FALSE(f.manager->status_tick(last));
  EXPECT_EQ(f.emitter->named("wr-status-update").size(), 1u);
  // A calibrated engine decays while idle: ten seconds later the scores moved.
  for (int i = 1; i <= 101; ++i) f.key("p", kManagerStart + i * 300);
  EXPECT_TRUE(f.manager->build_rhythm_status().is_calibrated);
  EXPECT_TRUE(f.manager->status_tick(last));
  // Moves the clock without any key, so the change the next tick sees comes from idle time alone.
  f.clock->advance(std::chrono::seconds(10));
  EXPECT_TRUE(f.manager->status_tick(last));
  EXPECT_GT(last->unfocused_score, 0.0);
}

TEST_F(Manager, TriggerAutoSaveNeedsAHandle) {
  EXPECT_TRUE(f.manager->emit_trigger_auto_save());
  EXPECT_EQ(f.emitter->named("trigger-auto-save").size(), 1u);
  // A null handle detaches the emitter; the request then reports an error instead of being dropped
  // silently.
  f.manager->attach_app_handle(nullptr);
  EXPECT_EQ(f.manager->emit_trigger_auto_save().error(), "AppHandle is missing");
}

}  // namespace
}  // namespace vp::rhythm
