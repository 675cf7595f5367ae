/*
 * Drives the statistics commands through a real dispatcher and a database in a temporary
 * directory, and compares the replies as compact JSON text. The Commands fixture holds the states,
 * pool and dispatcher and registers the commands with a fixed clock and a silent log. The database
 * stays closed until a test calls open_db, which lets the first test check the refusal. call()
 * hides the asynchronous reply behind a blocking wait.
 */
#include "commands/stats/stats_commands.hpp"

#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/json_writer.hpp"
#include "base/testing/scoped_tz.hpp"
#include "base/testing/temp_dir.hpp"
#include "rhythm/active_chunk.hpp"
#include "rhythm/chunk_recording.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task_pool.hpp"
#include "stats/export_history.hpp"

namespace vp::commands {
namespace {

// 2025-01-03 10:00 UTC, the commands' clock.
constexpr std::int64_t kNow = 1'735'898'400'000;
// Ten hours before kNow: the two differ by 36,000,000 ms.
constexpr std::int64_t kDayStart = 1'735'862'400'000;  // 2025-01-03 00:00 UTC

// The slot stands in for the writing-rhythm manager that holds it.
struct Commands {
  // Pins the local zone to UTC, so dates and hours in the replies match the constants above on any
  // machine.
  vp::testing::ScopedTz tz{"UTC0"};
  vp::testing::TempDir dir{"vp_stats_commands"};
  std::shared_ptr<rhythm::StatisticsDbSlot> slot = std::make_shared<rhythm::StatisticsDbSlot>();
  std::shared_ptr<StateRegistry> states = std::make_shared<StateRegistry>();
  // Declared before the dispatcher that is built from it, and therefore destroyed after it.
  runtime::TaskPool pool{2};
  Dispatcher dispatcher{states, pool};

  Commands() {
    EXPECT_TRUE(states->put(slot, "StatisticsDbSlot"));
    dispatcher.bind_state<rhythm::StatisticsDbSlot>(StateKind::WritingRhythmManager);
    // Reads the slot at call time, so the commands see a null pool until open_db has filled it,
    // with no need to register again.
    auto registered = register_stats_commands(
        dispatcher, [](CommandContext& c) { return c.state<rhythm::StatisticsDbSlot>().get(); },
        [] { return kNow; }, [](auto, auto, auto) {});
    EXPECT_TRUE(registered) << registered.error();
  }
  // Returns void because ASSERT_TRUE can only be used in a function without a return value.
  void open_db() {
    auto opened = rhythm::open_statistics_db(*slot, dir / "statistics.db", {});
    ASSERT_TRUE(opened) << opened.error();
  }

  // Sends one call and waits for its reply, flattening the outcome into a string. Success is the
  // JSON text, so a null result reads "null"; a command's error gets the prefix "error: ".
  std::string call(std::string name, Json args) {
    auto channel = runtime::OneShot<CommandReply>::make();
    // Held by shared pointer so that the callback capturing it can be copied.
    auto sender = std::make_shared<runtime::OneShotSender<CommandReply>>(std::move(channel.sender));
    EXPECT_TRUE(dispatcher.handle({std::move(name), std::move(args)}, AppHandle{},
                                  [sender](CommandReply r) { sender->send(std::move(r)); }));
    auto got = channel.receiver.recv();
    if (!got) return "no reply";
    return *got ? json::to_compact(**got) : "error: " + got->error();
  }
};

const char* const kCommands[] = {
    "get_wr_aggregate_stats", "get_wr_daily_stats",        "get_wr_hourly_stats",
    "get_wr_minute_stats",    "get_wr_o1_stats",           "open_wr_session",
    "close_wr_session",       "recalculate_achievements",  "get_wr_achievements_summary",
    "get_wr_export_stats",    "close_unclosed_wr_sessions"};

// Holds the required keys of all the commands at once, so argument checks pass and only the closed
// database can cause the refusal. Each command ignores the keys it does not ask for.
const Json kArgs = {{"projectId", "p"}, {"fromMs", 0},      {"toMs", kNow},
                    {"dayStartMs", 0},  {"hourStartMs", 0}, {"startTs", 0},
                    {"sessionId", 1},   {"endTs", 0},       {"focusSecs", 0}};

TEST(StatsCommands, WithoutTheDatabaseEveryCommandSaysSo) {
  Commands c;
  for (const char* name : kCommands) {
    EXPECT_EQ(c.call(name, kArgs), "error: Database not initialized") << name;
  }
}

TEST(StatsCommands, RepliesInTheirExactShapes) {
  Commands c;
  c.open_db();
  auto& pool = *c.slot->get();
  // 9 hours and 5 minutes after midnight, which is why the hourly reply below shows hour 9 and the
  // minute reply shows minute 5.
  auto chunk = rhythm::new_active_chunk(kDayStart + 9 * 3'600'000 + 5 * 60'000);
  chunk.key_count = 12;
  // Milliseconds here become seconds in the replies: 1500 gives flow_seconds 1.5, and 500 below
  // gives normal_seconds 0.5.
  chunk.flow_ms = 1'500;
  chunk.normal_ms = 500;
  ASSERT_TRUE(rhythm::record_writing_chunk(pool, "p", chunk, kNow));
  ASSERT_TRUE(stats::record_export_success(pool, "plan", "p", "on_save", kNow - 1));

  struct Case {
    const char* name;
    Json args;
    std::string reply;
  };
  // The order matters, as the cases share one database. The session is opened 60,000 ms before the
  // clock's now, so the aggregate, read while it is still open, shows 60000. Only then is session
  // 1 closed; session 2 was never opened. The summary is read before the recalculation and already
  // holds a streak of 1. In the formatted replies, doubled braces are fmt's escape for single
  // ones.
  const Case cases[] = {
      {"open_wr_session", {{"projectId", "p"}, {"startTs", kNow - 60'000}}, "1"},
      {"get_wr_aggregate_stats",
       {{"projectId", "p"}},
       R"({"today_writing_ms":60000,"total_uptime_ms":60000,"longest_continuous_writing_ms":60000})"},
      {"close_wr_session", {{"sessionId", 1}, {"endTs", kNow}, {"focusSecs", 9}}, "null"},
      {"close_wr_session",
       {{"sessionId", 2}, {"endTs", kNow}, {"focusSecs", 9}},
       "error: Writing session 2 not found"},
      {"get_wr_daily_stats",
       {{"projectId", "p"}, {"fromMs", kDayStart}, {"toMs", kNow}},
       R"([{"date":"2025-01-03","key_count":12,"work_minutes":1,"flow_seconds":1.5,)"
       R"("stress_seconds":0.0,"thinking_seconds":0.0,"normal_seconds":0.5}])"},
      {"get_wr_hourly_stats",
       {{"projectId", "p"}, {"dayStartMs", kDayStart}},
       R"([{"hour":9,"key_count":12,"work_minutes":1,"flow_seconds":1.5,)"
       R"("stress_seconds":0.0,"thinking_seconds":0.0,"normal_seconds":0.5}])"},
      {"get_wr_minute_stats",
       {{"projectId", "p"}, {"hourStartMs", kDayStart + 9 * 3'600'000}},
       R"([{"minute":5,"key_count":12,"flow_seconds":1.5,"stress_seconds":0.0,)"
       R"("thinking_seconds":0.0,"normal_seconds":0.5}])"},
      {"get_wr_minute_stats", {{"projectId", "other"}, {"hourStartMs", kDayStart}}, "[]"},
      {"get_wr_o1_stats",
       {{"projectId", "p"}, {"fromMs", 0}, {"toMs", kNow}, {"step", "day"}},
       "[]"},
      {"get_wr_achievements_summary",
       {{"projectId", "p"}},
       fmt::format(R"({{"current_streak":1,"longest_streak":1,"last_updated_at":{}}})", kNow)},
      {"recalculate_achievements",
       {{"projectId", "p"}},
       fmt::format(R"({{"current_streak":1,"longest_streak":1,"last_updated_at":{}}})", kNow)},
      {"recalculate_achievements", {{"projectId", "nobody"}}, "error: Project not found"},
      {"get_wr_export_stats",
       {{"projectId", "p"}, {"fromMs", 0}, {"toMs", kNow}},
       R"({"total_count":1,"plan_count":1,"trigger_manual_count":0,)"
       R"("trigger_on_save_count":1,"trigger_on_exit_count":0})"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(c.call(test.name, test.args), test.reply) << test.name;
  }
}

TEST(StatsCommands, TimelineRowsCarryTheProjectId) {
  Commands c;
  c.open_db();
  auto connection = c.slot->get()->acquire();
  ASSERT_TRUE(connection);
  // The blob x'70' is the single byte for the letter p, so the project matches the id "p" used in
  // the calls. Both state rows refer to it as project 1.
  connection->db().exec(
      "INSERT INTO projects (uuid, name, created_at) VALUES (x'70', 'Project', 0);"
      "INSERT INTO writing_o1_states VALUES (1, 60000, 'Idle', 2, 0.0, 0.0, 0.0);"
      "INSERT INTO writing_o1_states VALUES (1, 120000, 'Zone', 6, 40.0, 10.0, 5.0);");
  const std::string rows =
      R"([{"project_id":"p","timestamp":60000,"o1_state":"Idle","active_minutes":2,)"
      R"("flow_depth_index":0.0,"thinking_index":0.0,"stress_index":0.0},)"
      R"({"project_id":"p","timestamp":120000,"o1_state":"Zone","active_minutes":6,)"
      R"("flow_depth_index":40.0,"thinking_index":10.0,"stress_index":5.0}])";
  // Without a step the rows come back as stored, and the next call shows that an explicit null
  // means the same.
  EXPECT_EQ(c.call("get_wr_o1_stats", {{"projectId", "p"}, {"fromMs", 0}, {"toMs", kNow}}), rows);
  EXPECT_EQ(c.call("get_wr_o1_stats",
                   {{"projectId", "p"}, {"fromMs", 0}, {"toMs", kNow}, {"step", nullptr}}),
            rows);
  // The year step folds both rows into one that carries the timestamp and state of the earlier.
  // The numbers are averaged: active minutes (2 + 6) / 2 = 4, flow (0 + 40) / 2 = 20, thinking (0
  // + 10) / 2 = 5 and stress (0 + 5) / 2 = 2.5.
  EXPECT_EQ(c.call("get_wr_o1_stats",
                   {{"projectId", "p"}, {"fromMs", 0}, {"toMs", kNow}, {"step", "year"}}),
            R"([{"project_id":"p","timestamp":60000,"o1_state":"Idle","active_minutes":4,)"
            R"("flow_depth_index":20.0,"thinking_index":5.0,"stress_index":2.5}])");
}

}  // namespace
}  // namespace vp::commands
