#pragma once
// The wall clock, behind an interface so that tests can set the time. Code
// that stamps records, names files by date or checks for a new day asks
// default_clock() (or a Clock it was given) instead of the system directly.

#include <chrono>
#include <memory>
#include <mutex>

#include "base/time.hpp"

namespace vp::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current time, to the nanosecond where the system offers it.
  virtual SysTime now() const = 0;
  // The local offset from UTC at the given moment.
  virtual std::chrono::seconds local_offset(SysTime at) const = 0;

  // One reading of the clock shown in local time.
  ZonedTime local_now() const {
    const SysTime t = now();
    return {t, local_offset(t)};
  }
  ZonedTime utc_now() const { return {now(), std::chrono::seconds{0}}; }
};

// The operating system's clock and time zone.
class SystemClock final : public Clock {
 public:
  SysTime now() const override;
  std::chrono::seconds local_offset(SysTime at) const override;
};

// A clock that stands still until told otherwise; safe to use from any thread.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(SysTime start = SysTime{}, std::chrono::seconds offset = {});

  SysTime now() const override;
  std::chrono::seconds local_offset(SysTime at) const override;

  void set(SysTime t);
  void advance(SysTime::duration by);
  void set_offset(std::chrono::seconds offset);

 private:
  mutable std::mutex mutex_;
  SysTime now_;
  std::chrono::seconds offset_;
};

// The process-wide clock: a SystemClock unless replaced.
std::shared_ptr<const Clock> default_clock();

// Replaces the process-wide clock; nullptr goes back to the system clock.
void set_default_clock(std::shared_ptr<const Clock> clock);

// Replaces the process-wide clock for the life of the object (for tests).
class ScopedDefaultClock {
 public:
  explicit ScopedDefaultClock(std::shared_ptr<const Clock> clock);
  ~ScopedDefaultClock();
  ScopedDefaultClock(const ScopedDefaultClock&) = delete;
  ScopedDefaultClock& operator=(const ScopedDefaultClock&) = delete;

 private:
  std::shared_ptr<const Clock> previous_;
};

}  // namespace vp::platform
