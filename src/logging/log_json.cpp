/*
 * Gives each logging type a named reader over the shared JSON kit; the accepted names and fields
 * come from the specialisations in the header.
 */
#include "logging/log_json.hpp"

namespace vp::logging {

// "warn" and "Warning" both give Warn, because the variants table lists each spelling as its own
// row.
Result<LogLevel> read_log_level(const nlohmann::ordered_json& value) {
  return json::from_value<LogLevel>(value);
}

Result<std::optional<LogCode>> read_log_code(const nlohmann::ordered_json& value) {
  return json::from_value<std::optional<LogCode>>(value);
}

Result<ErrorCode> read_error_code(const nlohmann::ordered_json& value) {
  return json::from_value<ErrorCode>(value);
}

Result<AppLogEntry> read_app_log_entry(const nlohmann::ordered_json& value) {
  return json::from_value<AppLogEntry>(value);
}

Result<std::vector<AppLogEntry>> read_app_log_entries(const nlohmann::ordered_json& value) {
  return json::from_value<std::vector<AppLogEntry>>(value);
}

}  // namespace vp::logging
