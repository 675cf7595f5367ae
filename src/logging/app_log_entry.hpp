#pragma once
// Log entries sent by the interface, and the readers of the enumerations that
// come from JSON (log levels, log codes, error kinds).

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "logging/error_code.hpp"
#include "logging/log_code.hpp"
#include "logging/log_level.hpp"

namespace vp::logging {

struct AppLogEntry {
  LogLevel level = LogLevel::Info;
  std::optional<LogCode> code;  // none: the entry reaches the console only
  std::string feature;          // the interface's name for the feature that logs
  std::string message;
  double timestamp = 0.0;  // the interface's time; the log line uses the core's own
};

// A level by one of its 17 accepted names ("INFO", "Info", "info", "WARN",
// "Warn", "Warning", "warn", "warning", ...), as a string or as a one-key
// object whose value is null.
Result<LogLevel> read_log_level(const nlohmann::ordered_json& value);

// A code by its identifier, as a string or as a one-key object whose value is
// null; JSON null is no code.
Result<std::optional<LogCode>> read_log_code(const nlohmann::ordered_json& value);

// An error kind by its identifier, as a string or as a one-key object whose
// value is null.
Result<ErrorCode> read_error_code(const nlohmann::ordered_json& value);

// An entry as an object (any key order; "code" may be absent or null) or as an
// array of its five fields in declaration order.
Result<AppLogEntry> read_app_log_entry(const nlohmann::ordered_json& value);

// The "entries" array: every entry or the first failure.
Result<std::vector<AppLogEntry>> read_app_log_entries(const nlohmann::ordered_json& value);

}  // namespace vp::logging
