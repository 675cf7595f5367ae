#pragma once
// Severity and origin of a log entry, with the short texts that log lines show.

#include <cstdint>
#include <string_view>

namespace vp::logging {

// The numeric values are part of the contract with callers that pass levels as
// numbers, so the order must not change.
enum class LogLevel : std::uint8_t { Info = 0, Warn = 1, Error = 2, Debug = 3, Trace = 4 };

enum class LogOrigin : std::uint8_t { Core = 0, View = 1 };

// "INF", "WRN", "ERR", "DBG" or "TRC".
std::string_view log_level_tag(LogLevel level) noexcept;

// "CORE" or "VIEW".
std::string_view log_origin_name(LogOrigin origin) noexcept;

}  // namespace vp::logging
