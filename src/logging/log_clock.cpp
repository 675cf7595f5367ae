/*
 * Reads the machine's clock and turns moments into the log's text and number forms. Formatting and
 * the millisecond count go through zoned(), which hands the moment to the shared time helpers.
 */
#include "logging/log_clock.hpp"

#include "base/time.hpp"

namespace vp::logging {
namespace {

class SystemLogClock final : public LogClock {
 public:
  [[nodiscard]] LocalDateTime now() const override {
    // One reading serves both fields, so the offset belongs to the same instant even around a
    // clock change.
    const auto t = std::chrono::system_clock::now();
    return LocalDateTime{std::chrono::time_point_cast<std::chrono::nanoseconds>(t),
                         local_utc_offset(t)};
  }
};

ZonedTime zoned(const LocalDateTime& moment) {
  return ZonedTime{std::chrono::time_point_cast<SysTime::duration>(moment.utc), moment.offset};
}

}  // namespace

std::shared_ptr<LogClock> make_system_log_clock() { return std::make_shared<SystemLogClock>(); }

std::string format_log_time(const LocalDateTime& moment) {
  return format_log_timestamp(zoned(moment));
}

std::string format_local_date(const LocalDateTime& moment) { return format_date(zoned(moment)); }

double unix_millis(const LocalDateTime& moment) noexcept {
  const auto ms = vp::unix_millis(zoned(moment).time);
  return ms < 0 ? 0.0 : static_cast<double>(ms);
}

}  // namespace vp::logging
