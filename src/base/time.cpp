/*
 * Converts between clock time points, calendar fields and text. Formatting first turns a moment
 * and its offset into CivilTime fields through civil_time, then writes those fields with fixed
 * widths. Parsing goes the other way: a cursor consumes the text from left to right, the ranges
 * are checked once the whole text has the right shape, and the offset is subtracted to get back to
 * UTC. Only local_utc_offset depends on the process's time zone setting; the formatters work
 * purely from the offset they are handed.
 */
#include "base/time.hpp"

#include <ctime>

#include <fmt/format.h>

namespace vp {

namespace chr = std::chrono;

namespace {

// Keeps conversions to nanosecond time points clear of overflow.
constexpr int kMinYear = 1678;
// A signed 64-bit count of nanoseconds around 1970 reaches from September 1677 to April 2262, so
// these are the first and last years that fit whole, with room for an offset of up to a day.
constexpr int kMaxYear = 2261;

// The sign is taken from the whole minutes and the digits from their magnitude, so -270 minutes
// gives "-04:30" and not a minus sign in both parts. Seconds are cut towards zero, so -30 seconds
// gives "+00:00".
std::string format_offset(chr::seconds offset, bool colon) {
  const auto total_minutes = chr::duration_cast<chr::minutes>(offset).count();
  const char sign = total_minutes < 0 ? '-' : '+';
  const auto magnitude = total_minutes < 0 ? -total_minutes : total_minutes;
  return colon ? fmt::format("{}{:02}:{:02}", sign, magnitude / 60, magnitude % 60)
               : fmt::format("{}{:02}{:02}", sign, magnitude / 60, magnitude % 60);
}

// Pads to nine digits before cutting, because leading zeros carry the value: 42999000 becomes
// "042999000", and three digits of that are "042". Expects nanos below one second and digits from
// 0 to 9.
std::string fraction_digits(std::uint32_t nanos, int digits) {
  std::string nine = fmt::format("{:09}", nanos);
  return nine.substr(0, static_cast<std::size_t>(digits));
}

// A small cursor over the text being parsed.
struct Reader {
  // Only a view: the parsed text must outlive the reader.
  std::string_view text;
  std::size_t pos = 0;

  bool at_end() const { return pos >= text.size(); }
  // The '\0' at the end could also be a real character of the text, so callers that must tell them
  // apart ask at_end() too.
  char peek() const { return at_end() ? '\0' : text[pos]; }

  // Takes exactly `width` ASCII digits, with no sign or blank. On failure neither pos nor out
  // changes; "3-" read with width 2 is refused at the dash.
  bool number(int width, int& out) {
    if (pos + static_cast<std::size_t>(width) > text.size()) return false;
    int value = 0;
    for (int i = 0; i < width; ++i) {
      const char c = text[pos + static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(width);
    out = value;
    return true;
  }

  bool literal(char c) {
    if (peek() != c || at_end()) return false;
    ++pos;
    return true;
  }
};

}  // namespace

std::int64_t unix_millis() { return unix_millis(chr::system_clock::now()); }

std::int64_t unix_millis(SysTime t) {
  // Floors so that moments before 1970 round to the earlier millisecond: -1 ns gives -1, not 0.
  return chr::floor<chr::milliseconds>(t.time_since_epoch()).count();
}

SysTime from_unix_millis(std::int64_t millis) {
  return SysTime{chr::duration_cast<SysTime::duration>(chr::milliseconds{millis})};
}

chr::seconds local_utc_offset(SysTime t) {
  // Floored as well, so a fraction before 1970 belongs to the second it lies in.
  const std::time_t seconds = chr::system_clock::to_time_t(chr::floor<chr::seconds>(t));
#ifdef _WIN32
  std::tm local{};
  if (localtime_s(&local, &seconds) != 0) return chr::seconds{0};
  // _mkgmtime may rewrite the fields it is given, so it gets a copy. Reading local fields as if
  // they were UTC shifts the result by exactly the offset: nine hours east gives 32400 seconds
  // more.
  std::tm copy = local;
  const std::time_t as_utc = _mkgmtime(&copy);
  return chr::seconds{static_cast<long long>(as_utc - seconds)};
#else
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return chr::seconds{0};
  return chr::seconds{local.tm_gmtoff};
#endif
}

ZonedTime to_local(SysTime t) { return {t, local_utc_offset(t)}; }

CivilTime civil_time(const ZonedTime& t) {
  const auto local = t.time + t.offset;
  // Flooring keeps the time since midnight non-negative before 1970 too: half a second before the
  // epoch falls on 1969-12-31 at 23:59:59.5.
  const auto day = chr::floor<chr::days>(local);
  const chr::year_month_day ymd{day};
  const auto since_midnight = chr::duration_cast<chr::nanoseconds>(local - day);
  const chr::hh_mm_ss hms{since_midnight};
  CivilTime c;
  c.year = static_cast<int>(ymd.year());
  c.month = static_cast<unsigned>(ymd.month());
  c.day = static_cast<unsigned>(ymd.day());
  c.hour = static_cast<unsigned>(hms.hours().count());
  c.minute = static_cast<unsigned>(hms.minutes().count());
  c.second = static_cast<unsigned>(hms.seconds().count());
  c.nanosecond = static_cast<std::uint32_t>(hms.subseconds().count());
  return c;
}

std::string format_rfc3339(const ZonedTime& t) {
  // The offset is cut before the fields are computed; cutting it only when printing would leave
  // wall clock and offset disagreeing by the dropped seconds.
  const ZonedTime shown{t.time, chr::duration_cast<chr::minutes>(t.offset)};
  const CivilTime c = civil_time(shown);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day,
                                c.hour, c.minute, c.second);
  if (c.nanosecond != 0) {
    // Picks the shortest group that loses nothing: 100000000 ns needs 3 digits, 123456000 needs 6,
    // 123456700 needs 9.
    const int digits = c.nanosecond % 1'000'000 == 0 ? 3 : (c.nanosecond % 1'000 == 0 ? 6 : 9);
    out.push_back('.');
    out += fraction_digits(c.nanosecond, digits);
  }
  out += format_offset(shown.offset, true);
  return out;
}

Result<ZonedTime> parse_rfc3339(std::string_view text) {
  const auto refuse = [&](std::string_view reason) {
    return fail(fmt::format("invalid RFC 3339 date-time `{}`: {}", text, reason));
  };
  Reader r{text};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!r.number(4, year) || !r.literal('-') || !r.number(2, month) || !r.literal('-') ||
      !r.number(2, day)) {
    return refuse("expected a date YYYY-MM-DD");
  }
  const char sep = r.peek();
  if (r.at_end() || (sep != 'T' && sep != 't' && sep != ' ')) {
    return refuse("expected \"T\" between date and time");
  }
  ++r.pos;
  if (!r.number(2, hour) || !r.literal(':') || !r.number(2, minute) || !r.literal(':') ||
      !r.number(2, second)) {
    return refuse("expected a time HH:MM:SS");
  }
  std::int64_t nanos = 0;
  if (r.peek() == '.' && !r.at_end()) {
    ++r.pos;
    int digits = 0;
    while (!r.at_end() && r.peek() >= '0' && r.peek() <= '9') {
      // Digits past the ninth are consumed but not added, which keeps nanos below one second
      // however long the fraction is.
      if (digits < 9) nanos = nanos * 10 + (r.peek() - '0');
      ++digits;
      ++r.pos;
    }
    if (digits == 0) return refuse("expected digits after the decimal point");
    // Scales a short fraction up to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
    // times, giving 500000000.
    for (int i = digits; i < 9; ++i) nanos *= 10;
  }
  int offset_minutes = 0;
  if (r.at_end()) return refuse("missing offset from UTC");
  const char zone = r.peek();
  if (zone == 'Z' || zone == 'z') {
    ++r.pos;
  } else if (zone == '+' || zone == '-') {
    ++r.pos;
    int oh = 0, om = 0;
    if (!r.number(2, oh) || !r.literal(':') || !r.number(2, om)) {
      return refuse("expected an offset ±HH:MM");
    }
    if (oh > 23 || om > 59) return refuse("offset out of range");
    // The sign covers hours and minutes together: "-05:30" is -330 minutes.
    offset_minutes = (oh * 60 + om) * (zone == '-' ? -1 : 1);
  } else {
    return refuse("missing offset from UTC");
  }
  if (!r.at_end()) return refuse("unexpected text after the offset");

  // Must come before the arithmetic below, which counts in nanoseconds and would overflow for
  // distant years.
  if (year < kMinYear || year > kMaxYear) return refuse("year out of range");
  const chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                chr::day{static_cast<unsigned>(day)}};
  // Catches month 0 or 13 and days the month lacks, leap years included.
  if (!ymd.ok()) return refuse("no such date");
  if (hour > 23 || minute > 59 || second > 59) return refuse("time of day out of range");

  const chr::seconds offset = chr::minutes{offset_minutes};
  const auto local = chr::sys_days{ymd} + chr::hours{hour} + chr::minutes{minute} +
                     chr::seconds{second} + chr::nanoseconds{nanos};
  // Local time is UTC plus offset, so 21:04:05+09:00 becomes 12:04:05 UTC.
  return ZonedTime{chr::time_point_cast<SysTime::duration>(local - offset), offset};
}

std::string format_time(const ZonedTime& t, std::string_view pattern) {
  const CivilTime c = civil_time(t);
  std::string out;
  out.reserve(pattern.size() + 16);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 >= pattern.size()) {
      out.push_back(pattern[i]);
      continue;
    }
    const std::string_view rest = pattern.substr(i + 1);
    // Counts the pattern characters consumed after the '%'. Zero marks an unknown specifier: only
    // the '%' is written, and the next rounds read what follows afresh, so "%3%Y" still expands
    // its year.
    std::size_t used = 1;
    switch (rest[0]) {
      case 'Y':
        out += fmt::format("{:04}", c.year);
        break;
      case 'm':
        out += fmt::format("{:02}", c.month);
        break;
      case 'd':
        out += fmt::format("{:02}", c.day);
        break;
      case 'H':
        out += fmt::format("{:02}", c.hour);
        break;
      case 'M':
        out += fmt::format("{:02}", c.minute);
        break;
      case 'S':
        out += fmt::format("{:02}", c.second);
        break;
      case 'f':
        out += fraction_digits(c.nanosecond, 9);
        break;
      case 'z':
        out += format_offset(t.offset, false);
        break;
      case '%':
        out.push_back('%');
        break;
      case '3':
      case '6':
      case '9':
        if (rest.size() >= 2 && rest[1] == 'f') {
          out += fraction_digits(c.nanosecond, rest[0] - '0');
          used = 2;
        } else {
          used = 0;
        }
        break;
      case ':':
        if (rest.size() >= 2 && rest[1] == 'z') {
          out += format_offset(t.offset, true);
          used = 2;
        } else {
          used = 0;
        }
        break;
      default:
        used = 0;
        break;
    }
    if (used == 0) {
      out.push_back('%');
    } else {
      i += used;
    }
  }
  return out;
}

std::string format_log_timestamp(const ZonedTime& t) {
  return format_time(t, "%Y-%m-%d %H:%M:%S.%3f");
}

std::string format_date(const ZonedTime& t) { return format_time(t, "%Y-%m-%d"); }

// Resolves to whole seconds, so two moments within one second share a stamp;
// set_damaged_file_aside adds a counter for that.
std::string format_backup_stamp(const ZonedTime& t) { return format_time(t, "%Y%m%d_%H%M%S"); }

}  // namespace vp
