#pragma once
// Time stamps. Files store RFC 3339 text with a numeric offset ("+00:00" for
// UTC, never "Z") and only as many fraction digits as the value needs (none, 3,
// 6 or 9); logs and folder names use the local wall-clock time.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vp {

using SysTime = std::chrono::system_clock::time_point;

// A moment together with the offset from UTC in which it is shown
// (local time = UTC + offset).
struct ZonedTime {
  SysTime time{};
  std::chrono::seconds offset{0};

  friend bool operator==(const ZonedTime&, const ZonedTime&) = default;
};

// The calendar fields of a ZonedTime as shown in its offset.
struct CivilTime {
  int year = 1970;
  unsigned month = 1;  // 1-12
  unsigned day = 1;    // 1-31
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  std::uint32_t nanosecond = 0;
};

// Milliseconds since 1970-01-01T00:00:00Z (negative before it).
std::int64_t unix_millis();
std::int64_t unix_millis(SysTime t);
SysTime from_unix_millis(std::int64_t millis);

// The local time zone's offset from UTC at the given moment (daylight saving
// included), as the C library's TZ setting gives it.
std::chrono::seconds local_utc_offset(SysTime t);
ZonedTime to_local(SysTime t);
inline ZonedTime to_utc(SysTime t) { return {t, std::chrono::seconds{0}}; }

CivilTime civil_time(const ZonedTime& t);

// YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]±HH:MM. The offset is written in
// whole minutes; an offset with leftover seconds (historic local mean times) is
// cut to whole minutes and the wall-clock part follows it, so the text still
// names the exact moment.
std::string format_rfc3339(const ZonedTime& t);
inline std::string format_rfc3339_utc(SysTime t) { return format_rfc3339(to_utc(t)); }
inline std::string format_rfc3339_local(SysTime t) { return format_rfc3339(to_local(t)); }

// Reads RFC 3339 date-times: "T", "t" or a blank between date and time, an
// optional fraction of any length (digits past the ninth are dropped), and "Z",
// "z" or ±HH:MM. Leap seconds (second 60) are refused.
Result<ZonedTime> parse_rfc3339(std::string_view text);

// Formats with a small strftime-like pattern: %Y %m %d %H %M %S, %3f %6f %9f
// (fraction digits, cut, not rounded), %f (same as %9f), %z (+HHMM), %:z
// (+HH:MM) and %%. Anything else is copied unchanged.
std::string format_time(const ZonedTime& t, std::string_view pattern);

// "%Y-%m-%d %H:%M:%S.%3f", the time stamp of log lines.
std::string format_log_timestamp(const ZonedTime& t);
// "%Y-%m-%d".
std::string format_date(const ZonedTime& t);
// "%Y%m%d_%H%M%S", the name of a backup folder.
std::string format_backup_stamp(const ZonedTime& t);

}  // namespace vp
