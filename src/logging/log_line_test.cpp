/*
 * Pins the exact bytes that log records turn into, on the console and in the file, and the time
 * texts they carry. The line tests build a LogRecord by hand with a fixed timestamp text and pass
 * it straight to a formatter, so they need no sink, file or clock. The clock tests build moments
 * from a UTC time and an offset, and check cutting, date changes and times before 1970.
 */
#include <gtest/gtest.h>

#include "logging/console_writer.hpp"
#include "logging/file_writer.hpp"
#include "logging/log_test_support.hpp"

namespace vp::logging {
namespace {

// The code name "X" appears in none of the expected lines: a coded line shows the level tag and
// the number.
LogRecord coded(LogLevel level, LogOrigin origin, std::uint32_t code, std::string message) {
  return LogRecord{"2025-03-07 09:05:01.042", std::move(message), Coded{"X", code}, origin, level};
}

TEST(LogLine, ConsoleLinesByteForByte) {
  struct Case {
    LogRecord record;
    std::string expected;
  };
  // The cases differ in what may be coloured. The code tag stays green (32) at each level tested,
  // while the message is red for Error, yellow for Warn and plain for Info and Trace. Plain
  // messages still end with a reset. The uncoded case shows [TMP] and its label where the code tag
  // would be.
  const Case cases[] = {
      {coded(LogLevel::Info, LogOrigin::Core, 0, "Logger initialized and ready."),
       "[2025-03-07 09:05:01.042] \x1b[35m[CORE]\x1b[0m \x1b[32m[INF000]\x1b[0m "
       "Logger initialized and ready.\x1b[0m\n"},
      {coded(LogLevel::Error, LogOrigin::View, 999, "boom"),
       "[2025-03-07 09:05:01.042] \x1b[34m[VIEW]\x1b[0m \x1b[32m[ERR999]\x1b[0m "
       "\x1b[31mboom\x1b[0m\n"},
      {coded(LogLevel::Warn, LogOrigin::Core, 7, "careful"),
       "[2025-03-07 09:05:01.042] \x1b[35m[CORE]\x1b[0m \x1b[32m[WRN007]\x1b[0m "
       "\x1b[33mcareful\x1b[0m\n"},
      {coded(LogLevel::Trace, LogOrigin::Core, 433, "t"),
       "[2025-03-07 09:05:01.042] \x1b[35m[CORE]\x1b[0m \x1b[32m[TRC433]\x1b[0m t\x1b[0m\n"},
      {LogRecord{"2025-03-07 09:05:01.042", "typed", Uncoded{"editor"}, LogOrigin::View,
                 LogLevel::Warn},
       "[2025-03-07 09:05:01.042] \x1b[34m[VIEW]\x1b[0m \x1b[33m[TMP]\x1b[0m\x1b[36m[editor]"
       "\x1b[0m \x1b[33mtyped\x1b[0m\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_console_line(c.record), c.expected);
}

TEST(LogLine, FileLinesPadCodesToThreeDigits) {
  EXPECT_EQ(
      format_file_line(coded(LogLevel::Info, LogOrigin::Core, 0, "Logger initialized and ready.")),
      "[2025-03-07 09:05:01.042] [CORE] [INF000] Logger initialized and ready.\n");
  EXPECT_EQ(format_file_line(coded(LogLevel::Debug, LogOrigin::View, 7, "m")),
            "[2025-03-07 09:05:01.042] [VIEW] [DBG007] m\n");
  // 433 already fills three digits, so nothing is padded, whereas 7 above becomes 007.
  EXPECT_EQ(format_file_line(coded(LogLevel::Error, LogOrigin::Core, 433, "m")),
            "[2025-03-07 09:05:01.042] [CORE] [ERR433] m\n");
}

// A message from the page must not be able to drive the terminal: only our
// own colour codes reach the console. Line feeds stay.
TEST(LogLine, ConsoleDropsControlSequencesOfMessageAndLabel) {
  // The message literal is split after \x07 because a hex escape takes in all the hex digits that
  // follow, and "e" is one. Tab, carriage return, the colour sequence and the title sequence up to
  // its bell all vanish, leaving "abcde", the line feed and "f".
  const LogRecord record{"t",
                         "a\tb\rc\x1b[31md\x1b]0;title\x07"
                         "e\nf",
                         Uncoded{"ed\x1b[2Jit"}, LogOrigin::View, LogLevel::Info};
  EXPECT_EQ(
      format_console_line(record),
      "[t] \x1b[34m[VIEW]\x1b[0m \x1b[33m[TMP]\x1b[0m\x1b[36m[edit]\x1b[0m abcde\nf\x1b[0m\n");
}

TEST(LogLevelTags, TagsAndOrigins) {
  EXPECT_EQ(log_level_tag(LogLevel::Info), "INF");
  EXPECT_EQ(log_level_tag(LogLevel::Warn), "WRN");
  EXPECT_EQ(log_level_tag(LogLevel::Error), "ERR");
  EXPECT_EQ(log_level_tag(LogLevel::Debug), "DBG");
  EXPECT_EQ(log_level_tag(LogLevel::Trace), "TRC");
  // Callers may pass levels as numbers, so the last value is pinned as well as the tags.
  EXPECT_EQ(static_cast<int>(LogLevel::Trace), 4);
  EXPECT_EQ(log_origin_name(LogOrigin::Core), "CORE");
  EXPECT_EQ(log_origin_name(LogOrigin::View), "VIEW");
}

TEST(LogClockFormat, TimestampCutsSubMillisecondsAndCrossesMidnight) {
  using namespace std::chrono;
  // The sample moment also carries 300 microseconds, which the text drops.
  EXPECT_EQ(format_log_time(testing::sample_moment()), "2025-03-07 09:05:01.042");
  EXPECT_EQ(format_local_date(testing::sample_moment()), "2025-03-07");
  // 23:30 UTC is the next morning at +09:00, and the previous evening at -05:00.
  const auto utc = sys_days{2025y / December / 31} + 23h + 30min + 999999us;
  // The fraction .999999 is cut to .999; rounding would have moved the second on to 01.
  EXPECT_EQ(format_log_time({utc, hours{9}}), "2026-01-01 08:30:00.999");
  EXPECT_EQ(format_log_time({sys_days{2025y / January / 1} + 2h, hours{-5}}),
            "2024-12-31 21:00:00.000");
  // This moment is -998500 microseconds from 1970. Rounding down gives -999 ms and so .001, while
  // cutting towards zero would give -998 ms and .002.
  EXPECT_EQ(
      format_log_time({sys_days{1969y / December / 31} + 23h + 59min + 59s + 1500us, seconds{0}}),
      "1969-12-31 23:59:59.001");
}

TEST(LogClockFormat, UnixMillisIsZeroBefore1970) {
  using namespace std::chrono;
  // The offset of one hour has no effect: 1234567 microseconds since 1970 UTC give 1234 whole
  // milliseconds.
  EXPECT_EQ(unix_millis({sys_days{1970y / January / 1} + 1234567us, seconds{3600}}), 1234.0);
  EXPECT_EQ(unix_millis({sys_days{1969y / June / 1}, seconds{0}}), 0.0);
}

}  // namespace
}  // namespace vp::logging
