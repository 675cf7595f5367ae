/*
 * Supplies a LogWriter that passes level, code and message unchanged to logging::log_core, keeping
 * no state.
 */
#include "workflow/workflow_log.hpp"

#include "logging/log_manager.hpp"

namespace vp::workflow {

LogWriter process_log_writer() {
  return [](logging::LogLevel level, logging::LogCode code, std::string_view message) {
    logging::log_core(level, code, message);
  };
}

}  // namespace vp::workflow
