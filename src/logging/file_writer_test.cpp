/*
 * Runs the file writer against real files, mostly in a temporary folder, and checks names,
 * rotation, backups, flushing and cleaning. A typical test takes a Fixture, opens a writer from
 * the application's configuration with settings changed where needed, writes records and reads the
 * folder back while the writer is still open. Size checks on an open file therefore also tell what
 * has been flushed. A manual clock chooses the dated file names, while the timestamp printed in
 * the lines is fixed text in the record.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "logging/file_writer.hpp"
#include "logging/log_test_support.hpp"

namespace vp::logging {
namespace {

namespace fs = std::filesystem;
using testing::ManualClock;
using testing::read_file;
using testing::sample_moment;
using testing::TempDir;

// The timestamp is plain text and does not follow the clock, so expected lines stay the same when
// a test moves the clock. Info is the default level, which makes write() flush after the line.
LogRecord record(std::string message, LogLevel level = LogLevel::Info) {
  return LogRecord{"2025-03-07 09:05:01.042", std::move(message), Coded{"AppInfo", 113},
                   LogOrigin::Core, level};
}

// "[2025-03-07 09:05:01.042] [CORE] [INF113] " is 42 bytes; with the line feed
// a line of a 57-byte message is exactly 100 bytes.
constexpr std::size_t kLineBytes = 100;
// 43 is the 42-byte prefix plus the line feed, leaving 57 fill bytes.
std::string message_for_line(char fill) { return std::string(kLineBytes - 43, fill); }

// Tests declare the writer after the fixture, so it is destroyed first and its file is closed
// before the destructor of dir runs.
struct Fixture {
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(sample_moment());
  fs::path live() const { return dir.path() / "virako-pennwick.current.log"; }
  std::unique_ptr<FileWriter> open(const LogConfig& config) {
    auto writer = open_log_file_writer(config, clock);
    // Reports the failure but cannot end the calling test, so null is returned and the test
    // asserts on the pointer.
    EXPECT_TRUE(writer.has_value()) << writer.error();
    return writer ? std::move(*writer) : nullptr;
  }
};

TEST(LogConfigInUse, ApplicationConfiguration) {
  const LogConfig config = application_log_config("/x");
  EXPECT_EQ(config.log_folder, fs::path("/x"));
  EXPECT_EQ(config.file_name_pattern, "virako-pennwick.{}.log");
  EXPECT_EQ(config.flush_policy, FlushPolicy::EveryLines);
  EXPECT_EQ(config.flush_every_lines, 1u);
  EXPECT_EQ(config.rotation, RotationPolicy::BySize);
  EXPECT_EQ(config.max_backups, 1u);
  EXPECT_EQ(config.max_file_bytes, 40000u);
  EXPECT_TRUE(config.append);
  EXPECT_EQ(log_file_name(config, sample_moment()), "virako-pennwick.current.log");
}

TEST(LogFileName, DailyUsesTheLocalDateEverywhere) {
  LogConfig config = application_log_config("/x");
  config.rotation = RotationPolicy::Daily;
  config.file_name_pattern = "{}-log-{}.txt";
  // 2025-03-07 20:00 UTC is already 2025-03-08 at +09:00.
  using namespace std::chrono;
  const LocalDateTime late{sys_days{2025y / March / 7} + 20h, hours{9}};
  EXPECT_EQ(log_file_name(config, late), "2025-03-08-log-2025-03-08.txt");
  config.rotation = RotationPolicy::Fixed;
  EXPECT_EQ(log_file_name(config, late), "current-log-current.txt");
}

TEST(FileWriter, CreatesMissingFolderAndTakesCodedRecordsOnly) {
  Fixture f;
  LogConfig config = application_log_config(f.dir.path() / "a" / "b");
  auto writer = f.open(config);
  ASSERT_TRUE(writer);
  const LogRecord uncoded{"t", "page only", Uncoded{"editor"}, LogOrigin::View, LogLevel::Info};
  EXPECT_FALSE(writer->enabled(uncoded));
  EXPECT_TRUE(writer->enabled(record("x")));
  writer->write(record("first"));
  EXPECT_EQ(read_file(config.log_folder / "virako-pennwick.current.log"),
            "[2025-03-07 09:05:01.042] [CORE] [INF113] first\n");
}

TEST(FileWriter, OpeningFailsWithTheSystemText) {
  Fixture f;
  // A regular file where a folder is needed makes create_directories fail. The temporary stream is
  // closed at the end of the statement, so the file is there before the writer looks.
  std::ofstream(f.dir.path() / "file") << "x";
  auto writer =
      open_log_file_writer(application_log_config(f.dir.path() / "file" / "logs"), f.clock);
  ASSERT_FALSE(writer.has_value());
  EXPECT_NE(writer.error().find("os error"), std::string::npos) << writer.error();
}

TEST(FileWriter, RotatesAt40000BytesIntoOneBackupOnly) {
  Fixture f;
  auto writer = f.open(application_log_config(f.dir.path()));
  ASSERT_TRUE(writer);
  // 400 lines of 100 bytes reach the limit exactly; the line that reaches it
  // still goes to the live file.
  for (int i = 0; i < 400; ++i) writer->write(record(message_for_line('a')));
  EXPECT_EQ(fs::file_size(f.live()), 40000u);
  EXPECT_FALSE(fs::exists(f.dir.path() / "virako-pennwick.current.log.1"));

  writer->write(record(message_for_line('b')));
  EXPECT_EQ(fs::file_size(f.dir.path() / "virako-pennwick.current.log.1"), 40000u);
  EXPECT_EQ(read_file(f.live()),
            "[2025-03-07 09:05:01.042] [CORE] [INF113] " + message_for_line('b') + "\n");

  // A second round replaces the backup instead of adding ".2".
  for (int i = 0; i < 400; ++i) writer->write(record(message_for_line('c')));
  writer->write(record(message_for_line('d')));
  // The b line and 399 c lines filled this file; the 400th c line rotated it, and the d line
  // joined that one in the live file. The a lines went when the first backup was replaced.
  const std::string backup = read_file(f.dir.path() / "virako-pennwick.current.log.1");
  EXPECT_EQ(backup.size(), 40000u);
  EXPECT_NE(backup.find(message_for_line('b')), std::string::npos);
  EXPECT_NE(backup.find(message_for_line('c')), std::string::npos);
  EXPECT_EQ(backup.find(message_for_line('a')), std::string::npos);
  EXPECT_FALSE(fs::exists(f.dir.path() / "virako-pennwick.current.log.2"));
  EXPECT_EQ(std::distance(fs::directory_iterator(f.dir.path()), fs::directory_iterator{}), 2);
}

TEST(FileWriter, RestartContinuesTheLiveFileAndCountsItsLength) {
  Fixture f;
  std::ofstream(f.live(), std::ios::binary) << std::string(39990, 'x');
  auto writer = f.open(application_log_config(f.dir.path()));
  ASSERT_TRUE(writer);
  writer->write(record("one"));
  // A three-letter message makes a line of 42 + 3 + 1 = 46 bytes. 39990 is still below 40000, so
  // it is appended; the next record finds 40036 and rotates. Without the starting length the count
  // would be 46 and no rotation would follow.
  EXPECT_EQ(fs::file_size(f.live()), 39990u + 46u);
  writer->write(record("two"));
  EXPECT_EQ(fs::file_size(f.dir.path() / "virako-pennwick.current.log.1"), 39990u + 46u);
  EXPECT_EQ(read_file(f.live()), "[2025-03-07 09:05:01.042] [CORE] [INF113] two\n");
}

TEST(FileWriter, AppendOffEmptiesTheFile) {
  Fixture f;
  std::ofstream(f.live(), std::ios::binary) << "old\n";
  LogConfig config = application_log_config(f.dir.path());
  config.append = false;
  auto writer = f.open(config);
  ASSERT_TRUE(writer);
  writer->write(record("new"));
  EXPECT_EQ(read_file(f.live()), "[2025-03-07 09:05:01.042] [CORE] [INF113] new\n");
}

TEST(FileWriter, ThreeBackupsShiftUpOldestFirst) {
  Fixture f;
  const fs::path base = f.live();
  auto with_suffix = [&](int i) { return fs::path(base.string() + "." + std::to_string(i)); };
  for (int i = 1; i <= 3; ++i) std::ofstream(with_suffix(i)) << "backup" << i;
  LogConfig config = application_log_config(f.dir.path());
  config.max_backups = 3;
  // Every line is longer than 10 bytes, so each write after the first rotates.
  config.max_file_bytes = 10;
  auto writer = f.open(config);
  ASSERT_TRUE(writer);
  writer->write(record("live"));  // the file was empty: no rotation yet
  writer->write(record("next"));
  // The old "backup3" is gone: .2 was moved onto .3, then .1 onto .2, then the live file onto .1.
  EXPECT_EQ(read_file(with_suffix(3)), "backup2");
  EXPECT_EQ(read_file(with_suffix(2)), "backup1");
  EXPECT_EQ(read_file(with_suffix(1)), "[2025-03-07 09:05:01.042] [CORE] [INF113] live\n");
  EXPECT_FALSE(fs::exists(with_suffix(4)));
  EXPECT_EQ(read_file(base), "[2025-03-07 09:05:01.042] [CORE] [INF113] next\n");
}

TEST(FileWriter, DailyOpensTheNewDateAndKeepsTheOldFile) {
  Fixture f;
  LogConfig config = application_log_config(f.dir.path());
  config.rotation = RotationPolicy::Daily;
  auto writer = f.open(config);
  ASSERT_TRUE(writer);
  writer->write(record("before midnight"));
  // Only the clock decides the file; the record keeps its 2025-03-07 timestamp.
  f.clock->set(sample_moment(std::chrono::hours{15}));  // 2025-03-08 00:05 local
  writer->write(record("after midnight"));
  EXPECT_NE(read_file(f.dir.path() / "virako-pennwick.2025-03-07.log").find("before midnight"),
            std::string::npos);
  EXPECT_NE(read_file(f.dir.path() / "virako-pennwick.2025-03-08.log").find("after midnight"),
            std::string::npos);
}

TEST(FileWriter, ControlCharactersAreRemovedFromTheFileLine) {
  Fixture f;
  auto writer = f.open(application_log_config(f.dir.path()));
  ASSERT_TRUE(writer);
  // Tab, carriage return and both escape sequences go, each sequence as a whole; the line feed
  // inside the message stays and splits it over two lines.
  writer->write(record("a\tb\rc\x1b[31md\x1b[0m\ne"));
  EXPECT_EQ(read_file(f.live()), "[2025-03-07 09:05:01.042] [CORE] [INF113] abcd\ne\n");
}

TEST(FileWriter, LevelOnlyHoldsDebugLinesUntilAnImportantOne) {
  Fixture f;
  LogConfig config = application_log_config(f.dir.path());
  config.flush_policy = FlushPolicy::LevelOnly;
  auto writer = f.open(config);
  ASSERT_TRUE(writer);
  // A debug line is not important to write() and LevelOnly ignores the count, so it waits in the
  // 8192-byte buffer and the file stays empty.
  writer->write(record("quiet", LogLevel::Debug));
  EXPECT_EQ(fs::file_size(f.live()), 0u);
  writer->write(record("loud", LogLevel::Warn));
  EXPECT_NE(read_file(f.live()).find("[DBG113] quiet\n"), std::string::npos);

  writer->write(record("quiet again", LogLevel::Trace));
  const auto before = fs::file_size(f.live());
  writer->flush();
  EXPECT_GT(fs::file_size(f.live()), before);
}

TEST(FileWriter, EveryLinesFlushesAfterTheCount) {
  Fixture f;
  LogConfig config = application_log_config(f.dir.path());
  config.flush_every_lines = 2;
  auto writer = f.open(config);
  ASSERT_TRUE(writer);
  writer->write(record("d1", LogLevel::Debug));
  EXPECT_EQ(fs::file_size(f.live()), 0u);
  // The second line brings the count to 2 and flushes both; each is 42 + 2 + 1 = 45 bytes.
  writer->write(record("d2", LogLevel::Debug));
  EXPECT_EQ(read_file(f.live()).size(), 2u * 45u);
}

#if defined(__linux__)
// /dev/full takes the buffered line and refuses it when flushed: the failure
// shows on standard error instead of vanishing, and the writer carries on.
TEST(FileWriter, WriteFailureIsReportedOnStandardError) {
  // /dev exists and "full" has no placeholder, so the writer opens /dev/full itself.
  LogConfig config = application_log_config("/dev");
  config.file_name_pattern = "full";
  config.rotation = RotationPolicy::Fixed;
  auto writer = open_log_file_writer(config, std::make_shared<ManualClock>(sample_moment()));
  ASSERT_TRUE(writer.has_value()) << writer.error();
  ::testing::internal::CaptureStderr();
  (*writer)->write(record("lost"));
  (*writer)->write(record("lost again"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "[FileWriter] Failed to write: No space left on device (os error 28)\n"
            "[FileWriter] Failed to write: No space left on device (os error 28)\n");
}
#endif

// Records of different threads never share a line, and rotation under load
// still keeps exactly one backup.
TEST(FileWriter, ConcurrentWritersKeepLinesWhole) {
  Fixture f;
  LogConfig config = application_log_config(f.dir.path());
  config.max_file_bytes = 4000;
  std::shared_ptr<FileWriter> writer = f.open(config);
  ASSERT_TRUE(writer);
  std::vector<std::thread> threads;
  for (char fill : {'a', 'b', 'c', 'd'}) {
    // fill is copied because the loop variable changes under the running threads; the rest is
    // shared by reference and outlives them through the joins below.
    threads.emplace_back([&, fill] {
      for (int i = 0; i < 50; ++i) writer->write(record(message_for_line(fill)));
    });
  }
  for (auto& t : threads) t.join();
  const std::string text = read_file(f.live());
  std::size_t lines = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += kLineBytes, ++lines) {
    const std::string line = text.substr(pos, kLineBytes);
    ASSERT_EQ(line.back(), '\n');
    // Index 42 is the first byte after the prefix and tells which thread wrote the line; a line
    // mixed from two threads would fail the comparison below.
    const char fill = line[42];
    ASSERT_EQ(line, "[2025-03-07 09:05:01.042] [CORE] [INF113] " + message_for_line(fill) + "\n");
  }
  EXPECT_EQ(text.size() % kLineBytes, 0u);
  EXPECT_EQ(fs::file_size(f.dir.path() / "virako-pennwick.current.log.1"), 4000u);
  EXPECT_FALSE(fs::exists(f.dir.path() / "virako-pennwick.current.log.2"));
  EXPECT_EQ(lines, 40u);  // 200 lines of 100 bytes, rotated every 40
}

}  // namespace
}  // namespace vp::logging
