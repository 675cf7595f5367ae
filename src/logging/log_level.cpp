/*
 * Maps levels and origins to the fixed short texts of log lines.
 */
#include "logging/log_level.hpp"

#include <array>

namespace vp::logging {

std::string_view log_level_tag(LogLevel level) noexcept {
  static constexpr std::array<std::string_view, 5> kTags{"INF", "WRN", "ERR", "DBG", "TRC"};
  const auto index = static_cast<std::size_t>(level);
  return index < kTags.size() ? kTags[index] : std::string_view{"???"};
}

std::string_view log_origin_name(LogOrigin origin) noexcept {
  return origin == LogOrigin::View ? "VIEW" : "CORE";
}

}  // namespace vp::logging
