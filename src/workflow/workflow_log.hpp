#pragma once
// How the runner, the task manager and the hooks write their log lines. They
// take a writer instead of reaching the process-wide log manager directly, so
// tests can read the lines back without starting logging.

#include <functional>
#include <string_view>

#include "logging/log_code.hpp"
#include "logging/log_level.hpp"

namespace vp::workflow {

// One core log entry: level, code and message.
using LogWriter = std::function<void(logging::LogLevel, logging::LogCode, std::string_view)>;

// Writes through the process-wide log manager (origin CORE).
LogWriter process_log_writer();

}  // namespace vp::workflow
