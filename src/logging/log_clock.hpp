#pragma once
// The clock of the log: local date and time for record timestamps and for the
// dated file names. One instance is shared by the manager and its file writer,
// and tests replace it to move through midnight or before 1970.

#include <chrono>
#include <memory>
#include <string>

namespace vp::logging {

struct LocalDateTime {
  // The instant itself, in UTC.
  std::chrono::sys_time<std::chrono::nanoseconds> utc{};
  // The local offset from UTC at that instant.
  std::chrono::seconds offset{0};
};

class LogClock {
 public:
  virtual ~LogClock() = default;
  [[nodiscard]] virtual LocalDateTime now() const = 0;
};

// Reads the system time and the local time zone of the machine.
std::shared_ptr<LogClock> make_system_log_clock();

// "%Y-%m-%d %H:%M:%S.%3f" of the local time: exactly three digits of
// milliseconds, the sub-millisecond part cut off.
std::string format_log_time(const LocalDateTime& moment);

// "%Y-%m-%d" of the local date.
std::string format_local_date(const LocalDateTime& moment);

// Whole milliseconds since 1970 as a double; 0 for instants before 1970.
double unix_millis(const LocalDateTime& moment) noexcept;

}  // namespace vp::logging
