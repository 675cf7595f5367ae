#pragma once
// For the statistics tests: a statistics database holding two projects'
// known typing, recorded through the real chunk recording, and the local-time
// arithmetic the expected figures are computed with (the tests fix the time
// zone to UTC+9 without daylight saving).

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/testing/scoped_tz.hpp"
#include "base/time.hpp"
#include "rhythm/active_chunk.hpp"
#include "rhythm/chunk_recording.hpp"
#include "rhythm/test_support.hpp"

namespace vp::stats::testing {

using namespace std::chrono;

inline constexpr const char* kTz = "JST-9";
inline constexpr std::int64_t kOffsetMs = 9 * 3'600'000;
inline constexpr std::int64_t kMinuteMs = 60'000;
inline constexpr std::int64_t kHourMs = 3'600'000;
inline constexpr std::int64_t kDayMs = 86'400'000;

// A UUID in capital letters: the commands may be given it in small letters.
inline const std::string kProjectA = "0C4F2E5A-1B2C-4D3E-8F90-ABCDEF012345";
inline const std::string kProjectB = "book-two";

inline std::string lower_case_uuid(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// ms of a local wall-clock time.
inline std::int64_t local_ms(year_month_day day, int hour = 0, int minute = 0) {
  return unix_millis(SysTime{sys_days{day}}) + hour * kHourMs + minute * kMinuteMs - kOffsetMs;
}
inline std::string local_day(std::int64_t ms) {
  const year_month_day d{floor<days>(sys_time<milliseconds>(milliseconds(ms + kOffsetMs)))};
  return fmt::format("{:04}-{:02}-{:02}", int(d.year()), unsigned(d.month()), unsigned(d.day()));
}
inline int local_hour(std::int64_t ms) { return int((ms + kOffsetMs) % kDayMs / kHourMs); }
inline int local_minute(std::int64_t ms) { return int((ms + kOffsetMs) % kHourMs / kMinuteMs); }

struct TypedMinute {
  std::string project;
  std::int64_t start = 0;
  std::int32_t keys = 0;
  double flow_ms = 0, stress_ms = 0, thinking_ms = 0, normal_ms = 0;
};

// Two projects typing over a month end, a year end and around a missing day
// (2025-01-02), some minutes at the very same time in both.
inline std::vector<TypedMinute> typed_minutes() {
  std::vector<TypedMinute> out;
  const year_month_day days_a[] = {2024y / December / 30, 2024y / December / 31,
                                   2025y / January / 1, 2025y / January / 3};
  int n = 0;
  for (auto day : days_a) {
    for (int hour : {0, 9, 23}) {
      for (int minute : {0, 1, 2, 8, 59}) {
        ++n;
        const std::int32_t keys = (n * 7) % 23;  // some minutes have no keys
        out.push_back({kProjectA, local_ms(day, hour, minute), keys, 100.0 * (n % 5),
                       50.0 * (n % 3), 25.0 * (n % 4), 10.0 * keys});
      }
    }
  }
  for (auto day : {2024y / December / 31, 2025y / January / 2, 2025y / January / 3}) {
    for (int hour : {9, 14}) {
      for (int minute : {1, 2, 3}) {
        ++n;
        out.push_back(
            {kProjectB, local_ms(day, hour, minute), 3 + n % 11, 0.0, 300.0, 0.0, 40.0 * (n % 6)});
      }
    }
  }
  return out;
}

// The clock of the tests: 2025-01-03 at 20:00 local.
inline std::int64_t now_ms() { return local_ms(2025y / January / 3, 20, 0); }

inline rhythm::ActiveChunk chunk_of(const TypedMinute& m) {
  rhythm::ActiveChunk c = rhythm::new_active_chunk(m.start);
  c.key_count = m.keys;
  c.flow_ms = m.flow_ms;
  c.stress_ms = m.stress_ms;
  c.thinking_ms = m.thinking_ms;
  c.normal_ms = m.normal_ms;
  return c;
}

struct StatsDb {
  vp::testing::ScopedTz tz{kTz};
  rhythm::testing::TestDb db;
  std::vector<TypedMinute> minutes = typed_minutes();

  StatsDb() {
    for (const auto& m : minutes) {
      auto done = rhythm::record_writing_chunk(db.pool(), m.project, chunk_of(m), now_ms());
      EXPECT_TRUE(done) << done.error();
    }
  }
  rhythm::StatsPool& pool() { return db.pool(); }
};

}  // namespace vp::stats::testing
