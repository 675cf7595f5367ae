/*
 * Drives the rhythm commands by name through a real dispatcher and compares replies, emitted
 * events, log lines and stored rows with expected values. A Rig joins a manual clock, the
 * application's state machines, an event recorder and a WritingRhythmManager; a test sets the
 * clock and the editor state, sends a command, waits for its reply and then inspects the recorder
 * or the manager. The editor must be in Text before pushed keys count, and the database must be
 * opened before a project can be started. Two longer tests replay seeded random typing, one
 * against a second rig and one against totals computed in the test.
 */
#include "commands/rhythm/rhythm_commands.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "base/json_writer.hpp"
#include "base/testing/scoped_tz.hpp"
#include "base/testing/temp_dir.hpp"
#include "base/time.hpp"
#include "platform/clock.hpp"
#include "rhythm/chunk_recording.hpp"
#include "rhythm/rhythm_manager.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task_pool.hpp"
#include "workflow/app_machines/app_machines.hpp"
#include "workflow/fsm_manager.hpp"
#include "workflow/testing_support.hpp"

namespace vp::commands {
namespace {

using rhythm::WritingRhythmManager;

// Stands in for the windows. The mutex lets a pool thread emit while the test thread takes the
// events.
class Recorder final : public workflow::EventEmitter {
 public:
  Status emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(std::string(event), payload);
    return {};
  }
  // Returns the events and leaves the list empty, so each check sees only what was sent since the
  // previous take.
  std::vector<std::pair<std::string, Json>> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events;
};

// Everything a command needs, built afresh for each rig. Time moves only when a test sets the
// clock.
struct Rig {
  explicit Rig(std::int64_t start_ms)
      : clock(std::make_shared<platform::ManualClock>(from_unix_millis(start_ms))) {
    auto created = workflow::create_fsm_manager();
    machines = created.manager;
    // No test reads this queue; the receiver is kept so that it lives alongside the machines.
    queue.emplace(std::move(created.commands));
    machines->write_machines([](workflow::MachineMap& map) {
      for (auto& named : workflow::build_application_machines()) {
        map.emplace(std::move(named.id), std::move(named.machine));
      }
    });
    // The one-hour tick period keeps the status ticker from adding events to the exact counts the
    // tests expect.
    manager = WritingRhythmManager::create(
        {.pool = &pool, .clock = clock, .log = log.writer(), .tick_period = std::chrono::hours(1)});
    // The manager's own events, such as the status after each single key, reach the same recorder
    // as those the commands send through the app handle.
    manager->attach_app_handle(events);
    EXPECT_TRUE(states->put(manager, "WritingRhythmManager"));
    EXPECT_TRUE(states->put(machines, "FsmManager"));
    dispatcher.bind_state<WritingRhythmManager>(StateKind::WritingRhythmManager);
    dispatcher.bind_state<workflow::FsmManager>(StateKind::FsmManager);
    EXPECT_TRUE(register_rhythm_commands(dispatcher));
  }
  // The ticker is stopped before the pool it was given is shut down; the members are destroyed
  // only after this body.
  ~Rig() {
    manager->stop_status_ticker();
    pool.shutdown(runtime::ShutdownMode::cancel);
  }

  // Starts the editor machine on first use. A rig that never calls this stays in the `unstarted`
  // state, which the refusal tests rely on.
  void editor(std::string_view event) {
    machines->write_machines([&](workflow::MachineMap& map) {
      auto& editor = *map.at("editor");
      // A failed ASSERT leaves only this lambda, which is possible because the lambda returns
      // nothing; the test itself goes on with the failure recorded.
      if (!editor.is_running()) ASSERT_TRUE(editor.start());
      ASSERT_TRUE(editor.handle_event("test", event));
    });
  }
  // Kept out of the constructor so that tests can also see the commands without a database.
  void open_db() { ASSERT_TRUE(manager->open_statistics_db(dir / "statistics.db")); }

  // Makes the asynchronous dispatch look like a plain call: the callback sends the reply into a
  // one-shot channel and the test blocks on its receiver. A channel that ends without a value
  // becomes the error "no reply".
  CommandReply call(std::string name, Json args = Json::object()) {
    auto channel = runtime::OneShot<CommandReply>::make();
    // The shared pointer lets the callback be copied while the sender itself is only moved.
    auto sender = std::make_shared<runtime::OneShotSender<CommandReply>>(std::move(channel.sender));
    // With `events` set, emit_to_windows takes the app handle's emitter instead of the manager's.
    AppHandle app{.window_label = "main", .events = events, .dialogs = nullptr};
    EXPECT_TRUE(dispatcher.handle({std::move(name), std::move(args)}, app,
                                  [sender](CommandReply r) { sender->send(std::move(r)); }));
    auto got = channel.receiver.recv();
    return got ? *got : CommandReply(std::unexpected(std::string("no reply")));
  }
  // Folds success and refusal into one string, so a test can compare either with a single
  // EXPECT_EQ.
  std::string compact(std::string name, Json args = Json::object()) {
    auto reply = call(std::move(name), std::move(args));
    return reply ? json::to_compact(*reply) : "rejected: " + reply.error();
  }
  // What the page receives, and whether the command wrote it as text itself.
  std::string page(std::string name, Json args) {
    auto channel = runtime::OneShot<PageReply>::make();
    auto sender = std::make_shared<runtime::OneShotSender<PageReply>>(std::move(channel.sender));
    EXPECT_TRUE(dispatcher.handle_for_page({std::move(name), std::move(args)}, {},
                                           [sender](PageReply r) { sender->send(std::move(r)); }));
    auto got = channel.receiver.recv();
    if (!got) return "no reply";
    if (!*got) return "rejected: " + got->error();
    // Read before take_text, which takes the text out of the reply.
    const bool written = (*got)->is_written();
    return (written ? "written: " : "value: ") + std::move(**got).take_text();
  }
  // The handler does not read `debugTempId`, yet the call needs it: ArgumentsAreChecked expects
  // wr_push_key without it to be refused.
  Json push(const std::string& project, std::int64_t count) {
    return Json{{"projectId", project}, {"count", count}, {"debugTempId", "t"}};
  }

  // Members are destroyed in reverse order, so the dispatcher, the states and the manager go
  // before the pool they use, and the directory with the database file goes last. Keep the order
  // when adding a member.
  vp::testing::TempDir dir{"vp_wr_commands"};
  runtime::TaskPool pool{2};
  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<workflow::FsmManager> machines;
  std::optional<runtime::Receiver<workflow::FsmCommand>> queue;
  workflow::testing::LogRecorder log;
  std::shared_ptr<Recorder> events = std::make_shared<Recorder>();
  std::shared_ptr<WritingRhythmManager> manager;
  std::shared_ptr<StateRegistry> states = std::make_shared<StateRegistry>();
  Dispatcher dispatcher{states, pool};
};

// Lies 32,345 ms into its minute, which starts at 1,699,999,980,000. That is the chunk start the
// tests expect for keys pushed now.
constexpr std::int64_t kStart = 1'700'000'012'345;

// The time zone is declared ahead of the rig, so it is in force before the manager is created.
class RhythmCommands : public ::testing::Test {
 protected:
  vp::testing::ScopedTz tz{"UTC0"};
  Rig rig{kStart};
};

TEST_F(RhythmCommands, PushKeyFeedsTheBatchAndSendsThreeEvents) {
  rig.editor("SELECT_TEXT");
  EXPECT_EQ(rig.compact("wr_push_key", rig.push("p", 3)), "null");
  const auto events = rig.events->take();
  ASSERT_EQ(events.size(), 3u + 3u);  // one status per key, then the three of the batch
  EXPECT_EQ(events[3].first, "wr-key-event");
  EXPECT_EQ(events[3].second, Json(3));
  EXPECT_EQ(events[4].first, "wr-status-update");
  // Both the status and the chunk already include the three keys, because the events are built
  // after the last push.
  EXPECT_EQ(events[4].second["session_key_count"], 3);
  EXPECT_EQ(events[5].first, "wr-chunk-update");
  EXPECT_EQ(events[5].second["key_count"], 3);
  EXPECT_EQ(events[5].second["chunk_start"], 1'699'999'980'000);

  // Nothing to feed: the events are still sent, the chunk one only when open.
  for (int count : {0, -2}) {
    // The push loop does not run for 0 or -2, but the key event still carries the number as sent.
    // The chunk of the first call is still open, so all three events appear.
    EXPECT_EQ(rig.compact("wr_push_key", rig.push("p", count)), "null");
    const auto sent = rig.events->take();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].second, Json(count));
  }
  // Keys for an empty project id are dropped by the manager: there is no status per key, only the
  // three events of the command, and the session count stays at 3.
  EXPECT_EQ(rig.compact("wr_push_key", rig.push("", 2)), "null");
  EXPECT_EQ(rig.events->take().size(), 3u);
  EXPECT_EQ(rig.manager->build_rhythm_status().session_key_count, 3);
}

// The reply is null and not an error in this case, so the log line is the only trace of the
// refusal.
TEST_F(RhythmCommands, PushKeyOutsideTheTextViewIsIgnored) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "wr_push_key ignored: Current editor state is editor:unstarted (expected: Text)"},
      {"SELECT_TOC", "wr_push_key ignored: Current editor state is editor:Toc (expected: Text)"},
  };
  for (const auto& [event, message] : cases) {
    // The empty event leaves the editor unstarted, which must be the first case: once started, the
    // rig does not go back.
    if (!event.empty()) rig.editor(event);
    EXPECT_EQ(rig.compact("wr_push_key", rig.push("p", 3)), "null");
    EXPECT_TRUE(rig.events->take().empty());
    EXPECT_EQ(rig.log.lines().back().message, message);
    EXPECT_EQ(rig.log.lines().back().code, logging::LogCode::AppSystemStatus);
  }
  EXPECT_FALSE(rig.manager->active_chunk());
}

TEST_F(RhythmCommands, PushKeyCountHasAnUpperBound) {
  rig.editor("SELECT_TEXT");
  // One above the limit refuses the whole call before any key is pushed, hence no chunk; the limit
  // itself is accepted in full.
  EXPECT_EQ(rig.compact("wr_push_key", rig.push("p", rhythm::kMaxKeysPerCall + 1)),
            "rejected: wr_push_key refused: 10001 key presses in one call are more than the "
            "limit of 10000");
  EXPECT_FALSE(rig.manager->active_chunk());
  EXPECT_EQ(rig.compact("wr_push_key", rig.push("p", rhythm::kMaxKeysPerCall)), "null");
  EXPECT_EQ(rig.manager->active_chunk()->key_count, rhythm::kMaxKeysPerCall);
}

// Builds the arguments of wr_push_keys. Each age is the number of milliseconds between the press
// and the call.
Json keys(const std::string& project, const std::vector<std::uint32_t>& ages) {
  return Json{{"projectId", project}, {"agesMs", ages}, {"debugTempId", "t"}};
}

// The status without the counters, which differ by design between the rigs.
Json engine_part(Json status) {
  // The status was passed by value, so the caller's copy still has the counters and can be checked
  // for them afterwards.
  status.erase("session_key_count");
  status.erase("daily_key_count");
  return status;
}

// The single rig receives each press with its exact time through wr_push_event; the batched rig
// receives only ages and must arrive at the same times and the same engine state.
TEST(RhythmBatch, PressesSentTogetherFeedTheEngineAsIfSentOneByOne) {
  vp::testing::ScopedTz tz{"UTC0"};
  // 150 presses over the calibration, 40 to 400 ms apart, across a minute.
  std::mt19937 draw(5);
  // The fixed seed and plain modulo give the same gaps on every platform, from 40 to 399 ms, which
  // a standard distribution would not promise.
  std::vector<std::int64_t> times{kStart - 20'000};
  while (times.size() < 150) times.push_back(times.back() + 40 + draw() % 360);
  Rig batched{times.back()}, single{times.front()};
  batched.editor("SELECT_TEXT");
  single.editor("SELECT_TEXT");
  for (const std::int64_t t : times) {
    ASSERT_EQ(
        single.compact("wr_push_event", Json{{"projectId", "p"}, {"ms", t}, {"timestamp", t}}),
        "null");
  }
  // Sent in three calls, the ages read against the core's clock at each.
  for (std::size_t from = 0; from < times.size(); from += 50) {
    // The call leaves at the time of its last press, whose age is therefore 0. A press 399 ms
    // earlier gets the age 399, and the command's now minus 399 gives its time back. The 49 gaps
    // of a call add up to at most 19,551 ms, so the one-minute cap on ages changes none of them.
    const std::int64_t sent = times[from + 49];
    // Must be set before the call, since the command reads the clock when it runs.
    batched.clock->set(from_unix_millis(sent));
    std::vector<std::uint32_t> ages;
    for (std::size_t i = from; i < from + 50; ++i) ages.push_back(sent - times[i]);
    ASSERT_EQ(batched.compact("wr_push_keys", keys("p", ages)), "null");
    const auto events = batched.events->take();
    ASSERT_EQ(events.size(), 3u);  // the batch's three, with no status per press
    EXPECT_EQ(events[0].first, "wr-key-event");
    EXPECT_EQ(events[0].second, Json(50));
  }
  const Json status = rhythm::serialize_rhythm_status(batched.manager->build_rhythm_status());
  EXPECT_EQ(engine_part(status),
            engine_part(rhythm::serialize_rhythm_status(single.manager->build_rhythm_status())));
  // Shows that the compared engines had finished calibrating, so the equality above covers more
  // than two untouched states.
  EXPECT_EQ(status["is_calibrated"], true);
  EXPECT_EQ(status["session_key_count"], 150);
  EXPECT_EQ(rhythm::serialize_active_chunk(*batched.manager->active_chunk()),
            rhythm::serialize_active_chunk(*single.manager->active_chunk()));
}

TEST_F(RhythmCommands, BatchedPressesAreBoundedAndKeptInOrder) {
  EXPECT_EQ(rig.compact("wr_push_keys", keys("p", {5, 0})), "null");
  EXPECT_EQ(rig.log.lines().back().message,
            "wr_push_keys ignored: Current editor state is editor:unstarted (expected: Text)");
  EXPECT_FALSE(rig.manager->active_chunk());

  rig.editor("SELECT_TEXT");
  // For a batch the number of presses is the length of the list, so the same limit applies to its
  // size.
  const std::vector<std::uint32_t> over(rhythm::kMaxKeysPerCall + 1, 0);
  EXPECT_EQ(rig.compact("wr_push_keys", keys("p", over)),
            "rejected: wr_push_keys refused: 10001 key presses in one call are more than the "
            "limit of 10000");
  // The braces build the one-element arrays [-1] and [1.5], while the last value is a plain
  // string. None can be read as a list of unsigned integers, so the call is refused before any
  // press counts.
  for (const Json& bad : {Json{-1}, Json{1.5}, Json("3")}) {
    EXPECT_FALSE(
        rig.call("wr_push_keys", Json{{"projectId", "p"}, {"agesMs", bad}, {"debugTempId", "t"}}));
  }
  EXPECT_FALSE(rig.manager->active_chunk());
  // An empty batch is accepted, but it opens no chunk.
  EXPECT_EQ(rig.compact("wr_push_keys", keys("p", {})), "null");
  EXPECT_FALSE(rig.manager->active_chunk());

  // A stalled page's ages count from a minute ago at most, and a press
  // listed out of order takes the time of the one before it: the chunk of
  // the minute before holds the first, this minute's the three others.
  EXPECT_EQ(rig.compact("wr_push_keys", keys("p", {4'000'000'000u, 100, 900, 0})), "null");
  // The first age is cut to 60,000, which puts its press at 1,699,999,952,345, in the minute that
  // starts at 1,699,999,920,000. The press aged 900 is raised to the time of the one aged 100. The
  // active chunk is the later minute alone and holds three keys, while the session counts all
  // four.
  const auto chunk = rig.manager->active_chunk();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->chunk_start, 1'699'999'980'000);
  EXPECT_EQ(chunk->key_count, 3);
  EXPECT_EQ(rig.manager->build_rhythm_status().session_key_count, 4);
}

TEST_F(RhythmCommands, ArgumentsAreChecked) {
  // A negative and a fractional `ms`, a missing `debugTempId` and a number sent as a string: each
  // must be refused, not converted.
  const std::vector<std::pair<std::string, Json>> refused = {
      {"wr_push_event", Json{{"projectId", "p"}, {"ms", -1}, {"timestamp", 0}}},
      {"wr_push_event", Json{{"projectId", "p"}, {"ms", 1.5}, {"timestamp", 0}}},
      {"wr_push_key", Json{{"projectId", "p"}, {"count", 3}}},
      {"wr_get_history", Json{{"projectId", "p"}, {"startTs", "0"}, {"endTs", 1}}},
  };
  for (const auto& [name, args] : refused) EXPECT_FALSE(rig.call(name, args)) << args.dump();
  // The chunk follows `timestamp` and not `ms`: with `ms` at 5 the chunk still starts at the
  // minute of the timestamp.
  EXPECT_EQ(rig.compact("wr_push_event",
                        Json{{"projectId", "p"}, {"ms", 5}, {"timestamp", 1'700'000'012'345}}),
            "null");
  EXPECT_EQ(rig.manager->active_chunk()->chunk_start, 1'699'999'980'000);
}

// A failed start must leave nothing half done, so neither a current project nor a running ticker
// may remain.
TEST_F(RhythmCommands, WithoutDatabase) {
  EXPECT_EQ(rig.compact("wr_init_project", Json{{"projectId", "p"}}),
            "rejected: Database not initialized");
  EXPECT_EQ(rig.compact("wr_get_history", Json{{"projectId", "p"}, {"startTs", 0}, {"endTs", 1}}),
            "rejected: Database not initialized");
  EXPECT_FALSE(rig.manager->current_project_id());
  EXPECT_FALSE(rig.manager->ticker_running());
}

TEST_F(RhythmCommands, HistoryFlushResetAndStatus) {
  rig.open_db();
  rig.editor("SELECT_TEXT");
  EXPECT_EQ(rig.compact("wr_init_project", Json{{"projectId", "p"}}), "null");
  EXPECT_TRUE(rig.manager->ticker_running());
  EXPECT_EQ(rig.compact("wr_push_key", rig.push("p", 4)), "null");
  // History is read from the database alone, so the minute still open has to be flushed before it
  // can show up there.
  EXPECT_EQ(rig.compact("wr_flush", Json{{"projectId", "p"}, {"debugTempId", "x"}}), "null");
  // Both ends are the start of the same chunk, and that chunk is expected back, so the range
  // includes both bounds.
  const Json range{
      {"projectId", "p"}, {"startTs", 1'699'999'980'000}, {"endTs", 1'699'999'980'000}};
  auto history = rig.call("wr_get_history", range);
  ASSERT_TRUE(history);
  // The history comes by column: each field is an array with one entry per minute, here a single
  // one.
  ASSERT_EQ((*history)["chunk_start"], Json::array({1'699'999'980'000}));
  EXPECT_EQ((*history)["key_count"], Json::array({4}));
  // The page gets the history as the text the command wrote, the very text
  // of the value the program's callers read; a refusal stays one.
  EXPECT_EQ(rig.page("wr_get_history", range), "written: " + json::to_compact(*history));
  // Only the first 44 characters are compared, which is the length of the expected prefix; the
  // rest of the message is left open.
  EXPECT_EQ(rig.page("wr_get_history", Json{{"projectId", "p"}, {"startTs", "0"}, {"endTs", 1}})
                .substr(0, 44),
            "rejected: invalid args `startTs` for command");
  // A range that ends before it starts is not an error: all 17 columns are there, each expected to
  // be empty like `key_count`.
  auto none = rig.call("wr_get_history", Json{{"projectId", "p"}, {"startTs", 2}, {"endTs", 1}});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->size(), 17u);
  EXPECT_EQ((*none)["key_count"], Json::array());
  EXPECT_EQ(rig.compact("wr_flush", Json{{"projectId", ""}, {"debugTempId", "x"}}), "null");

  // The reset stops the ticker and clears the session count, but the four keys of the day remain.
  EXPECT_EQ(rig.compact("wr_reset"), "null");
  EXPECT_FALSE(rig.manager->ticker_running());
  auto status = rig.call("wr_get_status");
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["session_key_count"], 0);
  EXPECT_EQ((*status)["daily_key_count"], 4);
  EXPECT_EQ(status->size(), 13u);
}

// ---- A day of typing through the commands, checked against a computation of its own.

struct Expected {
  std::map<std::pair<std::string, std::int64_t>, std::int64_t> minutes;  // (project, start) -> keys
};

// Gives the same dates as the stored days, because the tests run with the time zone set to UTC.
std::string utc_date(std::int64_t ms) { return format_date(to_utc(from_unix_millis(ms))); }

// Expects the starts in ascending order. Only minutes with keys add to a run, and a gap of up to
// 300,000 ms between the end of one and the start of the next does not break it. For 0, 360,000
// and 780,000 the first gap is exactly 300,000, so the run grows to 120,000; the second is 360,000
// and restarts it, leaving 120,000 as the result.
std::int64_t longest_run(const std::vector<std::int64_t>& starts) {
  std::int64_t best = 0, run = 0, end = 0;
  bool first = true;
  for (std::int64_t s : starts) {
    if (!first && s - end > 300'000) run = 0;
    run += 60'000;
    best = std::max(best, run);
    end = s + 60'000;
    first = false;
  }
  return best;
}

// Types through a simulated day with the real commands while keeping a separate tally of keys per
// project and minute. The stored minutes, days and streaks are then derived again from that tally
// and compared with the database.
TEST(RhythmDay, StoredMinutesDaysAndStreaksMatchTheTyping) {
  vp::testing::ScopedTz tz("UTC0");
  // From 20:00 on 2026-03-09 to 20:00 the next day, across midnight.
  const std::int64_t begin = unix_millis(
      SysTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 9}} + std::chrono::hours(20));
  Rig rig(begin);
  rig.open_db();
  rig.editor("SELECT_TEXT");
  const std::vector<std::string> projects = {"123e4567-e89b-12d3-a456-426614174000", "novel-b",
                                             "short-c"};
  std::mt19937 draw(17);
  Expected expected;
  std::string current = projects[0];
  ASSERT_EQ(rig.compact("wr_init_project", Json{{"projectId", current}}), "null");
  std::int64_t now = begin;
  int batches = 0;
  // The time is advanced after this test, so the last batch can fall up to about an hour past the
  // 24 hours, which is still the second date.
  while (now < begin + 24 * 3'600'000LL) {
    // One roll picks the kind of gap: 3 in 1000 are long pauses, 37 in 1000 short ones, and the
    // rest are 200 to 8,199 ms.
    const std::uint32_t roll = draw() % 1000;
    if (roll < 3) {
      now += 600'000 + draw() % 3'000'000;  // a pause of 10 to 60 minutes
    } else if (roll < 40) {
      now += 60'000 + draw() % 400'000;  // a short pause, around the run limit
    } else {
      now += 200 + draw() % 8'000;
    }
    // Eleven of the thousand rolls (0, 97, up to 970) draw a project again. The even ones announce
    // it with wr_init_project first; the odd ones just start sending keys for it, so both ways of
    // changing project are covered.
    if (roll % 97 == 0) {
      current = projects[draw() % projects.size()];
      if (roll % 2 == 0) {
        rig.clock->set(from_unix_millis(now));
        ASSERT_EQ(rig.compact("wr_init_project", Json{{"projectId", current}}), "null");
      }
    }
    const std::int64_t count = 1 + draw() % 12;
    // The command stamps its keys with the clock's time, so the clock must show the same `now`
    // that the tally uses.
    rig.clock->set(from_unix_millis(now));
    ASSERT_EQ(rig.compact("wr_push_key", rig.push(current, count)), "null");
    // The integer division cuts the time down to the start of its minute, and a minute seen for
    // the first time begins at zero.
    expected.minutes[{current, now / 60'000 * 60'000}] += count;
    ++batches;
    // Emptied now and then so that the recorder does not hold the events of the whole day.
    if (batches % 500 == 0) rig.events->take();
  }
  // Makes sure the random walk produced enough typing for the comparisons below to mean something.
  ASSERT_GT(batches, 3000);
  rig.events->take();
  // The flush hands over the minute still open, and waiting for the pending saves lets the rest
  // reach the file. Reading the database before both could miss rows.
  ASSERT_EQ(rig.compact("wr_flush", Json{{"projectId", current}, {"debugTempId", "x"}}), "null");
  rig.manager->await_pending_saves();
  ASSERT_EQ(rig.manager->retained_chunks(), 0u);

  // A connection of the test's own, so the tables are read without going through the manager.
  SQLite::Database db((rig.dir / "statistics.db").string());
  // Every minute once, under its own project, with its keys.
  std::map<std::pair<std::string, std::int64_t>, std::int64_t> stored;
  for (const auto& project : projects) {
    auto chunks =
        rhythm::load_chunk_stats_range(*rig.manager->db_pool.get(), project, 0, now + 60'000);
    ASSERT_TRUE(chunks);
    for (const auto& c : *chunks) stored[{project, c.chunk_start}] = c.key_count;
  }
  EXPECT_EQ(stored, expected.minutes);
  // The map above would hide a second row for the same minute, and it asks only for the three
  // known projects. The plain row count catches duplicates and rows under another project.
  SQLite::Statement all(db, "SELECT COUNT(*) FROM writing_chunks");
  ASSERT_TRUE(all.executeStep());
  EXPECT_EQ(all.getColumn(0).getInt64(), static_cast<std::int64_t>(expected.minutes.size()));

  // The days: time, keys and longest run per project and date.
  std::map<std::pair<std::string, std::string>,
           std::tuple<std::int64_t, std::int64_t, std::vector<std::int64_t>>>
      days;
  // The map is ordered by project and then by start, so each list of starts is already ascending,
  // as longest_run needs.
  for (const auto& [key, keys] : expected.minutes) {
    auto& [ms, sum, starts] = days[{key.first, utc_date(key.second)}];
    // A minute with any keys counts as a full 60,000 ms of writing, however few the keys.
    ms += 60'000;
    sum += keys;
    starts.push_back(key.second);
  }
  SQLite::Statement day_rows(db,
                             "SELECT p.uuid, d.date, d.total_writing_ms, d.key_count, "
                             "d.max_continuous_ms FROM daily_activity_stats d JOIN projects p ON "
                             "p.id = d.project_id");
  std::size_t rows = 0;
  while (day_rows.executeStep()) {
    ++rows;
    const auto blob = day_rows.getColumn(0);
    const std::vector<std::uint8_t> uuid(
        static_cast<const std::uint8_t*>(blob.getBlob()),
        static_cast<const std::uint8_t*>(blob.getBlob()) + blob.getBytes());
    std::string project;
    // The table stores a binary key and not the project's name, so the name is found by computing
    // the key of each candidate. If none matches, the name stays empty and the lookup in `days`
    // below fails the test.
    for (const auto& p : projects) {
      if (rhythm::project_uuid_key(p) == uuid) project = p;
    }
    const std::string date = day_rows.getColumn(1).getString();
    SCOPED_TRACE(project + " " + date);
    auto it = days.find({project, date});
    ASSERT_NE(it, days.end());
    const auto& [ms, sum, starts] = it->second;
    EXPECT_EQ(day_rows.getColumn(2).getInt64(), ms);
    EXPECT_EQ(day_rows.getColumn(3).getInt64(), sum);
    EXPECT_EQ(day_rows.getColumn(4).getInt64(), longest_run(starts));
  }
  // Each row was matched with an expected day above; the equal count shows that no expected day is
  // missing from the table.
  EXPECT_EQ(rows, days.size());

  // Streaks: today is the second day.
  const std::string today = utc_date(now);
  // Only two dates occur and they follow each other, so the active days of a project form one
  // unbroken run. Both the current and the longest streak must then equal their number.
  for (const auto& project : projects) {
    std::set<std::string> active;
    for (const auto& [key, value] : days) {
      if (key.first == project) active.insert(key.second);
    }
    SQLite::Statement streak(db,
                             "SELECT s.current_streak, s.longest_streak FROM "
                             "project_achievement_stats s JOIN projects p ON p.id = s.project_id "
                             "WHERE p.uuid = ?");
    const auto key = rhythm::project_uuid_key(project);
    streak.bind(1, key.data(), static_cast<int>(key.size()));
    ASSERT_TRUE(streak.executeStep()) << project;
    EXPECT_EQ(streak.getColumn(1).getInt(), static_cast<int>(active.size())) << project;
    EXPECT_EQ(streak.getColumn(0).getInt(), static_cast<int>(active.size())) << project;
  }

  // The day's count of the current project comes back from the database.
  ASSERT_EQ(rig.compact("wr_init_project", Json{{"projectId", current}}), "null");
  // Only the keys of the current project on the second date count here; those typed before
  // midnight belong to the day before.
  std::int64_t today_keys = 0;
  for (const auto& [key, keys] : expected.minutes) {
    if (key.first == current && utc_date(key.second) == today) today_keys += keys;
  }
  EXPECT_EQ(rig.manager->build_rhythm_status().daily_key_count, today_keys);
}

}  // namespace
}  // namespace vp::commands
