/*
 * Pins down the text forms of time stamps with fixed moments built by utc(), so the expected
 * strings do not depend on the clock or the machine's zone. The RFC 3339 tests run tables of cases
 * through the formatter and the parser, in both directions where the spelling is the one the
 * formatter writes. Tests of local time set TZ through a scoped object, one block per zone, so
 * that each setting is undone before the next begins.
 */
#include "base/time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/scoped_tz.hpp"

namespace vp {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Takes the fields as UTC and does not check them, so callers must pass a real date.
SysTime utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return SysTime{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s}};
}

using vp::testing::ScopedTz;

struct FormatCase {
  SysTime time;
  seconds offset;
  // Serves both as the expected output and as the input parsed back.
  std::string text;
};

TEST(Rfc3339, FractionDigitsAndOffsets) {
  const SysTime base = utc(2025, 3, 1, 12, 4, 5);
  const std::vector<FormatCase> cases = {
      {base, 0s, "2025-03-01T12:04:05+00:00"},
      {base + 123ms, 0s, "2025-03-01T12:04:05.123+00:00"},
      {base + 100ms, 0s, "2025-03-01T12:04:05.100+00:00"},
      {base + 1ms, 0s, "2025-03-01T12:04:05.001+00:00"},
      {base + 123456us, 0s, "2025-03-01T12:04:05.123456+00:00"},
      {base + 1us, 0s, "2025-03-01T12:04:05.000001+00:00"},
      {base + 1ns, 0s, "2025-03-01T12:04:05.000000001+00:00"},
      {base + 123456700ns, 9h, "2025-03-01T21:04:05.123456700+09:00"},
      {base, -(5h + 30min), "2025-03-01T06:34:05-05:30"},
      {base, 12h, "2025-03-02T00:04:05+12:00"},
      {utc(1970, 1, 1, 0, 0, 0) - 500ms, 0s, "1969-12-31T23:59:59.500+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339(ZonedTime{c.time, c.offset}), c.text);
    const auto back = parse_rfc3339(c.text);
    ASSERT_TRUE(back.has_value()) << c.text << ": " << back.error();
    // Time and offset are compared separately, since two different offsets can name the same
    // moment.
    EXPECT_EQ(back->time, c.time) << c.text;
    EXPECT_EQ(back->offset, c.offset) << c.text;
  }
  EXPECT_EQ(format_rfc3339_utc(base), "2025-03-01T12:04:05+00:00");
}

TEST(Rfc3339, OffsetWithLeftoverSecondsStillNamesTheMoment) {
  // Historic local mean times have offsets like +09:18:59.
  const SysTime t = utc(1880, 1, 1, 0, 0, 0);
  // The 59 seconds vanish from the offset and the wall clock alike: midnight UTC shows as
  // 09:18:00, and subtracting 09:18 again gives midnight.
  const std::string text = format_rfc3339(ZonedTime{t, 9h + 18min + 59s});
  EXPECT_EQ(text, "1880-01-01T09:18:00+09:18");
  EXPECT_EQ(parse_rfc3339(text)->time, t);
}

TEST(Rfc3339, ParsesOtherSpellings) {
  const SysTime base = utc(2025, 3, 1, 12, 4, 5);
  // Only the moment is compared here: 13:04:05+01:00 and 07:04:05-05:00 are both 12:04:05 UTC.
  const std::vector<std::pair<std::string, SysTime>> cases = {
      {"2025-03-01T12:04:05Z", base},
      {"2025-03-01t12:04:05z", base},
      {"2025-03-01 12:04:05+00:00", base},
      {"2025-03-01T12:04:05.5Z", base + 500ms},
      {"2025-03-01T12:04:05.123456789123Z", base + 123456789ns},
      {"2025-03-01T13:04:05+01:00", base},
      {"2025-03-01T07:04:05-05:00", base},
      {"2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = parse_rfc3339(text);
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
    EXPECT_EQ(parsed->time, expected) << text;
  }
}

TEST(Rfc3339, RefusesMalformedText) {
  // Each entry departs from the accepted form in one respect. "+0900" is refused although
  // format_time writes that form for %z, because the parser wants the colon.
  const std::vector<std::string> bad = {
      "",
      "2025-03-01",
      "2025-03-01T12:04:05",    // no offset
      "2025-3-01T12:04:05Z",    // one-digit month
      "2025-03-01T12:04Z",      // no seconds
      "2025-03-01T12:04:05.Z",  // empty fraction
      "2025-02-30T12:04:05Z",   // no such day
      "2023-02-29T12:04:05Z",   // not a leap year
      "2025-13-01T12:04:05Z",
      "2025-03-01T24:00:00Z",
      "2025-03-01T12:60:00Z",
      "2025-03-01T12:04:60Z",  // leap second
      "2025-03-01T12:04:05+24:00",
      "2025-03-01T12:04:05+0900",
      "2025-03-01T12:04:05Z junk",
      "2025-03-01X12:04:05Z",
  };
  for (const auto& text : bad) {
    const auto parsed = parse_rfc3339(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    // Checks only the shared start of the message, so the reason after it can be reworded freely.
    EXPECT_NE(parsed.error().find("invalid RFC 3339 date-time"), std::string::npos)
        << parsed.error();
  }
}

TEST(LocalFormats, LogStampCutsToMillisecondsAndCrossesMidnight) {
  // 15:05:01 plus nine hours is 00:05:01 on the next day, and 42.999 ms is cut to 042 instead of
  // rounding to 043.
  const ZonedTime t{utc(2025, 3, 6, 15, 5, 1) + 42999us, 9h};
  EXPECT_EQ(format_log_timestamp(t), "2025-03-07 00:05:01.042");
  EXPECT_EQ(format_date(t), "2025-03-07");
  EXPECT_EQ(format_backup_stamp(t), "20250307_000501");
  // Two o'clock less three hours falls on the previous day, which here also crosses into the
  // shorter month.
  const ZonedTime west{utc(2025, 3, 1, 2, 0, 0), -(3h)};
  EXPECT_EQ(format_log_timestamp(west), "2025-02-28 23:00:00.000");
}

TEST(LocalFormats, PatternSpecifiers) {
  // 21:04:05 less four and a half hours is 16:34:05.
  const ZonedTime t{utc(2025, 3, 1, 21, 4, 5) + 123456789ns, -(4h + 30min)};
  EXPECT_EQ(format_time(t, "%Y|%m|%d|%H|%M|%S"), "2025|03|01|16|34|05");
  EXPECT_EQ(format_time(t, "%3f %6f %9f %f"), "123 123456 123456789 123456789");
  EXPECT_EQ(format_time(t, "%z %:z"), "-0430 -04:30");
  // Covers an escaped percent sign, an unknown specifier, and a '%' with nothing after it.
  EXPECT_EQ(format_time(t, "100%% %Q %"), "100% %Q %");
}

TEST(LocalOffset, FollowsTheTimeZoneAndDaylightSaving) {
  {
    // POSIX zone strings count hours west of Greenwich as positive, so "-9" means nine hours ahead
    // of UTC.
    ScopedTz tz("JST-9");
    EXPECT_EQ(local_utc_offset(utc(2025, 3, 1, 0, 0, 0)), 9h);
    const ZonedTime local = to_local(utc(2025, 3, 1, 21, 4, 5));
    EXPECT_EQ(format_rfc3339(local), "2025-03-02T06:04:05+09:00");
    EXPECT_EQ(format_rfc3339_local(utc(2025, 3, 1, 21, 4, 5)), "2025-03-02T06:04:05+09:00");
  }
  {
    // The rule is spelled out in the string: daylight saving runs from the second Sunday in March
    // to the first Sunday in November, so January and July fall on opposite sides.
    ScopedTz tz("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(local_utc_offset(utc(2025, 1, 15, 12, 0, 0)), -5h);
    EXPECT_EQ(local_utc_offset(utc(2025, 7, 15, 12, 0, 0)), -4h);
  }
  {
    ScopedTz tz("UTC0");
    EXPECT_EQ(format_rfc3339_local(utc(2025, 3, 1, 21, 4, 5)), "2025-03-01T21:04:05+00:00");
  }
}

TEST(UnixMillis, ConvertsBothWays) {
  EXPECT_EQ(unix_millis(utc(1970, 1, 1, 0, 0, 0)), 0);
  // The 456 microseconds are dropped here, which is why the way back below yields only 123 ms.
  EXPECT_EQ(unix_millis(utc(2025, 3, 1, 12, 4, 5) + 123456us), 1740830645123);
  EXPECT_EQ(unix_millis(utc(1970, 1, 1, 0, 0, 0) - 1ns), -1);  // floors, not truncates
  EXPECT_EQ(from_unix_millis(1740830645123), utc(2025, 3, 1, 12, 4, 5) + 123ms);
  const auto now = unix_millis();
  // A loose lower bound, in November 2023, that shows the clock is read in milliseconds; seconds
  // would be far smaller.
  EXPECT_GT(now, 1700000000000);
}

TEST(CivilTime, FieldsOfAShiftedTime) {
  // 23:30 plus one hour carries through day, month and year at once, while the 7 ns stay
  // untouched.
  const CivilTime c = civil_time(ZonedTime{utc(2024, 12, 31, 23, 30, 0) + 7ns, 1h});
  EXPECT_EQ(c.year, 2025);
  EXPECT_EQ(c.month, 1u);
  EXPECT_EQ(c.day, 1u);
  EXPECT_EQ(c.hour, 0u);
  EXPECT_EQ(c.minute, 30u);
  EXPECT_EQ(c.second, 0u);
  EXPECT_EQ(c.nanosecond, 7u);
}

}  // namespace
}  // namespace vp
