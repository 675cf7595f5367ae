/*
 * Runs whole managers against a temporary folder, a captured console and a clock that stands
 * still, then reads back what each output received. Most tests go through ManagerFixture and
 * create_log_manager, which leave the process-wide slot empty. That matters for the two tests at
 * the end: one needs an empty slot before its first init_log_manager, the other needs it empty
 * when log_core runs. The start line is already in both outputs when a fixture test begins, so
 * later checks search for a part of the text.
 */
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VP_LEAK_CHECKED 1
#endif

#include "base/json_writer.hpp"
#include "logging/log_manager.hpp"
#include "logging/log_test_support.hpp"

namespace vp::logging {
namespace {

namespace fs = std::filesystem;
using testing::CapturedStream;
using testing::ManualClock;
using testing::read_file;
using testing::sample_moment;
using testing::TempDir;

// Members are destroyed in reverse order, so the fixture lets go of the manager before the console
// stream is closed and the folder removed. Keep dir first and manager last.
struct ManagerFixture {
  TempDir dir;
  CapturedStream console;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(sample_moment());
  std::shared_ptr<LogManager> manager;

  ManagerFixture() {
    auto created = create_log_manager(application_log_config(dir.path()), clock, console.get());
    EXPECT_TRUE(created.has_value()) << created.error();
    // A constructor cannot use the ASSERT macros, so a failed start leaves manager null and the
    // tests check it before use.
    if (created) manager = *created;
  }
  std::string file() const { return read_file(dir.path() / "virako-pennwick.current.log"); }
};

TEST(LogManager, FreshFolderStartsWithTheStartLine) {
  ManagerFixture f;
  ASSERT_TRUE(f.manager);
  // The file is read without an explicit flush, which relies on the configuration flushing after
  // each line.
  EXPECT_EQ(f.file(), "[2025-03-07 09:05:01.042] [CORE] [INF000] Logger initialized and ready.\n");
  EXPECT_EQ(f.console.text(),
            "[2025-03-07 09:05:01.042] \x1b[35m[CORE]\x1b[0m \x1b[32m[INF000]\x1b[0m "
            "Logger initialized and ready.\x1b[0m\n");
  EXPECT_EQ(f.manager->format_log_timestamp(), "2025-03-07 09:05:01.042");
}

TEST(LogManager, StartFailureIsReturnedAsText) {
  TempDir dir;
  // A plain file stands where the log folder should be, so the folder cannot be created, whatever
  // rights the user has.
  std::ofstream(dir.path() / "blocker") << "x";
  // The null console is not reached, because opening the log file fails before a console writer is
  // made.
  auto created = create_log_manager(application_log_config(dir.path() / "blocker"),
                                    make_system_log_clock(), nullptr);
  ASSERT_FALSE(created.has_value());
  EXPECT_FALSE(created.error().empty());
}

TEST(LogManager, EveryLevelReachesBothSinksAndUncodedOnlyTheConsole) {
  ManagerFixture f;
  ASSERT_TRUE(f.manager);
  // Trace is the highest level value, so this shows that neither output filters by severity.
  f.manager->write_log(LogLevel::Trace, LogOrigin::Core, 433, "SaveNodeFailed", "traced");
  f.manager->write_view_log(LogLevel::Info, LogOrigin::View, "editor", "page only");
  f.manager->flush_log_sinks();
  EXPECT_NE(f.file().find("[CORE] [TRC433] traced\n"), std::string::npos);
  EXPECT_EQ(f.file().find("page only"), std::string::npos);
  EXPECT_NE(f.console.text().find("[TRC433]\x1b[0m traced"), std::string::npos);
  EXPECT_NE(f.console.text().find("\x1b[36m[editor]\x1b[0m page only"), std::string::npos);
}

TEST(LogManager, InvalidUtf8IsReplacedBeforeWriting) {
  ManagerFixture f;
  ASSERT_TRUE(f.manager);
  // The stray bytes \xff and \xfe become one replacement character each, and \xc3, a lead byte
  // without its second byte, becomes one more. The literal is split before "caf" because those
  // letters are hex digits and would join the escape.
  f.manager->write_log(LogLevel::Error, LogOrigin::Core, 126, "AppIoError",
                       "open \xff\xfe"
                       "caf\xc3 failed");
  // A lone continuation byte in the label gives one replacement character. The message ends in two
  // bytes of a three-byte character, which together give one, not two.
  f.manager->write_view_log(LogLevel::Info, LogOrigin::View, "ed\x80it", "m\xe3\x81");
  const std::string file = f.file();
  EXPECT_NE(file.find("[ERR126] open \xEF\xBF\xBD\xEF\xBF\xBD"
                      "caf\xEF\xBF\xBD failed\n"),
            std::string::npos);
  const std::string console = f.console.text();
  EXPECT_NE(console.find("[ed\xEF\xBF\xBDit]"), std::string::npos);
  EXPECT_NE(console.find("m\xEF\xBF\xBD\x1b[0m"), std::string::npos);
}

TEST(FlowLog, KeepsTheLast500InPushOrder) {
  ManagerFixture f;
  ASSERT_TRUE(f.manager);
  EXPECT_TRUE(f.manager->recent_flow_logs().empty());
  // One push more than the capacity: entry "0" is overwritten, leaving "1" to "500".
  for (int i = 0; i < 501; ++i) f.manager->push_flow_log("ui_panel:Activity", std::to_string(i));
  const auto entries = f.manager->recent_flow_logs();
  ASSERT_EQ(entries.size(), 500u);
  EXPECT_EQ(entries.front().message, "1");
  EXPECT_EQ(entries.back().message, "500");
  // Checks the order across the wrap too, since "500" is stored at index 0 but must come out last.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ASSERT_EQ(entries[i].message, std::to_string(i + 1));
  }
  // Flow-log entries cost no output.
  EXPECT_EQ(f.file().find("ui_panel"), std::string::npos);
  EXPECT_EQ(f.console.text().find("ui_panel"), std::string::npos);
}

TEST(FlowLog, TimestampIsWholeMillisecondsAsFloatAndZeroBefore1970) {
  ManagerFixture f;
  ASSERT_TRUE(f.manager);
  using namespace std::chrono;
  // 1500.7 ms are cut to 1500, and the offset of nine hours adds nothing because the value counts
  // from 1970 in UTC.
  f.clock->set({sys_days{1970y / January / 1} + 1500ms + 700us, hours{9}});
  f.manager->push_flow_log("project_io:Opened", "a");
  f.clock->set({sys_days{1969y / July / 20}, seconds{0}});
  f.manager->push_flow_log("project_io:Opened", "b");
  const auto entries = f.manager->recent_flow_logs();
  ASSERT_EQ(entries.size(), 2u);
  // The number is held as a double, so the JSON shows 1500.0 and not 1500.
  EXPECT_EQ(json::to_compact(to_json(entries[0])),
            R"({"timestamp_ms":1500.0,"fsm_id":"project_io:Opened","message":"a"})");
  EXPECT_EQ(entries[1].timestamp_ms, 0.0);
}

// The only test that touches the process-wide slot.
TEST(GlobalLogManager, FirstInitFillsTheSlotOnce) {
  // The slot is never cleared, so this holds only while no init_log_manager call in the process
  // has succeeded.
  EXPECT_EQ(global_log_manager_if_set(), nullptr);
  TempDir first_dir;
  TempDir second_dir;
  auto first = init_log_manager(application_log_config(first_dir.path()));
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(global_log_manager_if_set(), first->get());
  EXPECT_EQ(&global_log_manager(), first->get());

  auto second = init_log_manager(application_log_config(second_dir.path()));
  ASSERT_TRUE(second.has_value()) << second.error();
  // The second call succeeds with a manager of its own, and the slot still gives the first.
  EXPECT_NE(second->get(), first->get());
  EXPECT_EQ(&global_log_manager(), first->get());

  // The slot decides where this goes, so it must show up in the first folder and not in the
  // second, although the second manager is newer.
  log_core(LogLevel::Warn, LogCode::AppSystemStatus, "through the slot");
  const std::string first_file = read_file(first_dir.path() / "virako-pennwick.current.log");
  EXPECT_NE(first_file.find("[CORE] [WRN133] through the slot\n"), std::string::npos);
  // The second manager works on its own and has its own start line.
  const std::string second_file = read_file(second_dir.path() / "virako-pennwick.current.log");
  EXPECT_NE(second_file.find("[INF000] Logger initialized and ready."), std::string::npos);
  EXPECT_EQ(second_file.find("through the slot"), std::string::npos);
#ifdef VP_LEAK_CHECKED
  // The slot keeps its manager for the life of the process, reachably.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST(GlobalLogManagerDeathTest, LoggingBeforeInitIsFatal) {
  // This style starts the test program afresh for the child, so the slot is empty there even if an
  // earlier test has filled it in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(log_core(LogLevel::Info, LogCode::AppInfo, "too early"),
               "LogManager is not initialized");
}

}  // namespace
}  // namespace vp::logging
