/*
 * Checks the manual clock's arithmetic and locking, the system clock's reading, and the swapping
 * of the process-wide clock. The manual clocks mostly begin at one fixed UTC moment, so that
 * expected texts can be written out in full.
 */
#include "platform/clock.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vp::platform {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// 21:04:05 UTC is late enough that adding nine hours crosses midnight: the local form below shows
// 2 March, 06:04:05.
const SysTime kStart = SysTime{sys_days{2025y / March / 1} + 21h + 4min + 5s};

TEST(ManualClock, StandsStillUntilMoved) {
  ManualClock clock(kStart, 9h);
  EXPECT_EQ(clock.now(), kStart);
  EXPECT_EQ(clock.now(), kStart);
  clock.advance(1500ms);
  EXPECT_EQ(clock.now(), kStart + 1500ms);
  clock.set(kStart - 24h);
  EXPECT_EQ(clock.now(), kStart - 24h);

  clock.set(kStart);
  const ZonedTime local = clock.local_now();
  EXPECT_EQ(local.time, kStart);
  EXPECT_EQ(local.offset, 9h);
  EXPECT_EQ(format_rfc3339(local), "2025-03-02T06:04:05+09:00");
  EXPECT_EQ(format_rfc3339(clock.utc_now()), "2025-03-01T21:04:05+00:00");
  clock.set_offset(-5h);
  EXPECT_EQ(format_log_timestamp(clock.local_now()), "2025-03-01 16:04:05.000");
}

TEST(ManualClock, SafeToMoveWhileOthersRead) {
  ManualClock clock(kStart);
  std::thread reader([&clock] {
    SysTime last = clock.now();
    for (int i = 0; i < 10000; ++i) {
      const SysTime t = clock.now();
      // The writer only advances, so a reader may see the same time twice but never an earlier
      // one.
      ASSERT_GE(t, last);
      last = t;
    }
  });
  for (int i = 0; i < 10000; ++i) clock.advance(1ms);
  reader.join();
  EXPECT_EQ(clock.now(), kStart + 10000ms);
}

TEST(SystemClock, ReadsTheSystemTime) {
  SystemClock clock;
  const auto before = system_clock::now();
  // The reading is bracketed by two direct ones, which avoids comparing for an exact time.
  const auto t = clock.now();
  const auto after = system_clock::now();
  EXPECT_LE(before, t);
  EXPECT_LE(t, after);
  EXPECT_EQ(clock.local_offset(t), local_utc_offset(t));
}

TEST(DefaultClock, CanBeReplacedAndRestored) {
  const auto system = default_clock();
  ASSERT_NE(dynamic_cast<const SystemClock*>(system.get()), nullptr);
  {
    auto manual = std::make_shared<ManualClock>(kStart);
    ScopedDefaultClock scoped(manual);
    EXPECT_EQ(default_clock()->now(), kStart);
    // The manual clock is still shared with the slot, so moving it here shows through
    // default_clock().
    manual->advance(1s);
    EXPECT_EQ(default_clock()->now(), kStart + 1s);
  }
  // Compares pointers: the original object must come back, not merely another SystemClock.
  EXPECT_EQ(default_clock(), system);

  set_default_clock(std::make_shared<ManualClock>(kStart));
  EXPECT_EQ(default_clock()->now(), kStart);
  set_default_clock(nullptr);
  EXPECT_EQ(default_clock(), system);
}

}  // namespace
}  // namespace vp::platform
