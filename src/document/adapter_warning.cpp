#include <cstdio>
#include <string>

#include "document/adapter_warning_route.hpp"
#include "document/tiptap_adapter.hpp"
#include "logging/log_manager.hpp"

namespace vp::document {

std::string_view log_level_name(logging::LogLevel level) noexcept {
  switch (level) {
    case logging::LogLevel::Info:
      return "Info";
    case logging::LogLevel::Warn:
      return "Warn";
    case logging::LogLevel::Error:
      return "Error";
    case logging::LogLevel::Debug:
      return "Debug";
    case logging::LogLevel::Trace:
      return "Trace";
  }
  return "Info";
}

void log_tiptap_adapter_warning(logging::LogLevel level, logging::LogCode code,
                                std::string_view message) {
  if (logging::LogManager* manager = logging::global_log_manager_if_set()) {
    manager->write_log(level, logging::LogOrigin::Core, logging::log_code_number(code),
                       logging::log_code_name(code), message);
    return;
  }
  // Before logging starts, or in a run that never starts it: one whole line,
  // written in a single call so that lines of concurrent calls do not mix.
  std::string line = "[tiptap_adapter][";
  line += log_level_name(level);
  line += "] ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void LoggedWarnings::warn(logging::LogLevel level, logging::LogCode code,
                          std::string_view message) {
  log_tiptap_adapter_warning(level, code, message);
}

}  // namespace vp::document
