#pragma once
// The process-wide log manager: two sinks (console, then the log file), the
// shared clock, and the flow log of the most recent 500 activity entries.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "logging/log_clock.hpp"
#include "logging/log_code.hpp"
#include "logging/log_config.hpp"
#include "logging/log_level.hpp"
#include "logging/log_sink.hpp"

namespace vp::logging {

struct FlowLogEntry {
  double timestamp_ms = 0.0;  // whole milliseconds since 1970; 0 before 1970
  std::string fsm_id;
  std::string message;

  friend bool operator==(const FlowLogEntry&, const FlowLogEntry&) = default;
};

// {"timestamp_ms": 1741338301042.0, "fsm_id": ..., "message": ...}
nlohmann::ordered_json to_json(const FlowLogEntry& entry);

class LogManager {
 public:
  static constexpr std::size_t kFlowLogCapacity = 500;

  LogManager(std::vector<std::shared_ptr<LogSink>> sinks, std::shared_ptr<LogClock> clock);

  LogManager(const LogManager&) = delete;
  LogManager& operator=(const LogManager&) = delete;

  // A coded entry, for every sink that takes it. Never fails.
  void write_log(LogLevel level, LogOrigin origin, std::uint32_t code, std::string_view code_name,
                 std::string_view message) const;

  // An entry of the interface without a code; only the console takes it.
  void write_view_log(LogLevel level, LogOrigin origin, std::string_view label,
                      std::string_view message) const;

  void push_flow_log(std::string_view fsm_id, std::string_view message);

  // Copies of the flow log, oldest first.
  [[nodiscard]] std::vector<FlowLogEntry> recent_flow_logs() const;

  // Flushes every sink in list order.
  void flush_log_sinks() const;

  // The current local time in the record timestamp form.
  [[nodiscard]] std::string format_log_timestamp() const;

 private:
  void dispatch(const LogRecord& record) const;

  struct Core {
    std::vector<std::shared_ptr<LogSink>> sinks;
    std::shared_ptr<LogClock> clock;
  };
  std::shared_ptr<const Core> core_;

  // A ring over storage reserved once, so pushes never reallocate.
  mutable std::mutex flow_mutex_;
  std::vector<FlowLogEntry> flow_log_;
  std::size_t flow_oldest_ = 0;
};

// A manager over the console writer and a file writer for the config; writes
// the start line "Logger initialized and ready." (code 0, INF000) through it.
// Leaves the process-wide slot alone. The console stream is the standard
// output unless a test passes its own.
Result<std::shared_ptr<LogManager>> create_log_manager(const LogConfig& config,
                                                       std::shared_ptr<LogClock> clock,
                                                       std::FILE* console = stdout);

// What the set-up hook calls, once: create_log_manager with the system clock
// and the standard output, and the first successful call fills the
// process-wide slot. A later call still returns a working manager of its own
// but leaves the slot pointing to the first one.
Result<std::shared_ptr<LogManager>> init_log_manager(const LogConfig& config);

// The manager in the process-wide slot. Logging before the set-up hook has
// created it is a broken start-up invariant: the process ends with
// "LogManager is not initialized".
LogManager& global_log_manager();

// The slot tested without failing: null before the manager exists, for code
// that may run where no set-up happened (it writes to standard error instead).
LogManager* global_log_manager_if_set() noexcept;

// The common call site of the core: a coded entry of origin Core through the
// process-wide manager.
void log_core(LogLevel level, LogCode code, std::string_view message);

}  // namespace vp::logging
