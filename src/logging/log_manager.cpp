/*
 * Creates log managers, sends each log entry to their sinks, and keeps one manager reachable from
 * the whole process. A write builds one LogRecord with the current time and cleaned texts, then
 * offers it to the sinks in list order. The flow log is separate: its entries stay in a
 * mutex-guarded ring in memory and reach no sink. The first successful init_log_manager publishes
 * its manager, which log_core and the global accessors then use, so it must come before the first
 * log_core call.
 */
#include "logging/log_manager.hpp"

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

#include "base/utf8.hpp"
#include "logging/console_writer.hpp"
#include "logging/file_writer.hpp"

namespace vp::logging {
namespace {

// Set once, never cleared: readers take the published pointer without locking.
std::once_flag g_slot_once;
std::atomic<LogManager*> g_slot{nullptr};

// The slot's own reference lives in static storage that is never destroyed:
// threads still logging while static objects are torn down at exit stay safe,
// and the manager stays reachable, so leak checkers do not count it as lost.
using SlotReference = std::shared_ptr<LogManager>;
alignas(SlotReference) unsigned char g_slot_keeper[sizeof(SlotReference)];

// A later call does nothing, so the first manager stays in the slot. A call racing with the first
// waits until the pointer is stored.
void publish_once(const std::shared_ptr<LogManager>& manager) {
  std::call_once(g_slot_once, [&] {
    ::new (static_cast<void*>(g_slot_keeper)) SlotReference(manager);
    // Stored after the reference is in place, with release order, so a thread that loads the
    // pointer with acquire sees a fully built manager that is already kept alive.
    g_slot.store(manager.get(), std::memory_order_release);
  });
}

}  // namespace

nlohmann::ordered_json to_json(const FlowLogEntry& entry) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["timestamp_ms"] = entry.timestamp_ms;
  out["fsm_id"] = entry.fsm_id;
  out["message"] = entry.message;
  return out;
}

// The sinks and the clock are fixed from here on, which lets the const write methods read them
// without a lock of their own.
LogManager::LogManager(std::vector<std::shared_ptr<LogSink>> sinks, std::shared_ptr<LogClock> clock)
    : core_(std::make_shared<const Core>(Core{std::move(sinks), std::move(clock)})) {
  flow_log_.reserve(kFlowLogCapacity);
}

std::string LogManager::format_log_timestamp() const {
  return format_log_time(core_->clock->now());
}

void LogManager::dispatch(const LogRecord& record) const {
  // An uncoded record is held back from the file by that sink's enabled(), not by a check here.
  for (const auto& sink : core_->sinks) {
    if (sink->enabled(record)) sink->write(record);
  }
}

// Texts are made valid UTF-8 once, here, so that one stray byte from an OS
// message or a path can never make the log file unreadable as text.
void LogManager::write_log(LogLevel level, LogOrigin origin, std::uint32_t code,
                           std::string_view code_name, std::string_view message) const {
  LogRecord record{format_log_timestamp(), vp::sanitize_utf8(message),
                   Coded{vp::sanitize_utf8(code_name), code}, origin, level};
  dispatch(record);
}

void LogManager::write_view_log(LogLevel level, LogOrigin origin, std::string_view label,
                                std::string_view message) const {
  LogRecord record{format_log_timestamp(), vp::sanitize_utf8(message),
                   Uncoded{vp::sanitize_utf8(label)}, origin, level};
  dispatch(record);
}

void LogManager::push_flow_log(std::string_view fsm_id, std::string_view message) {
  // The clock is read and both strings are copied before locking, so the mutex is held just for
  // the change to the ring. Unlike log messages, these texts are stored without UTF-8 cleaning.
  FlowLogEntry entry{unix_millis(core_->clock->now()), std::string{fsm_id}, std::string{message}};
  std::lock_guard lock(flow_mutex_);
  if (flow_log_.size() < kFlowLogCapacity) {
    flow_log_.push_back(std::move(entry));
    return;
  }
  // Once full, the oldest entry is replaced and the next one becomes the oldest. The 501st push
  // overwrites index 0 and moves flow_oldest_ to 1; after index 499 it wraps to 0.
  flow_log_[flow_oldest_] = std::move(entry);
  flow_oldest_ = (flow_oldest_ + 1) % kFlowLogCapacity;
}

std::vector<FlowLogEntry> LogManager::recent_flow_logs() const {
  std::lock_guard lock(flow_mutex_);
  std::vector<FlowLogEntry> out;
  out.reserve(flow_log_.size());
  for (std::size_t i = 0; i < flow_log_.size(); ++i) {
    // While the ring is filling, flow_oldest_ is 0 and this is plain index order. Full with
    // flow_oldest_ at 1, it reads 1 to 499 and then 0. An empty log skips the loop, so the
    // remainder never divides by zero.
    out.push_back(flow_log_[(flow_oldest_ + i) % flow_log_.size()]);
  }
  return out;
}

void LogManager::flush_log_sinks() const {
  for (const auto& sink : core_->sinks) sink->flush();
}

namespace {

Result<std::shared_ptr<LogManager>> start_manager(const LogConfig& config,
                                                  std::shared_ptr<LogClock> clock,
                                                  std::FILE* console, bool publish) {
  // The file is opened first, so a failure returns before the console is used or the slot is
  // filled. The clock is passed as a copy here because the manager needs it below.
  auto file_writer = open_log_file_writer(config, clock);
  if (!file_writer) return fail(file_writer.error());
  std::vector<std::shared_ptr<LogSink>> sinks;
  sinks.push_back(std::make_shared<ConsoleWriter>(console));
  sinks.push_back(std::shared_ptr<LogSink>(std::move(*file_writer)));
  auto manager = std::make_shared<LogManager>(std::move(sinks), std::move(clock));
  if (publish) publish_once(manager);
  manager->write_log(LogLevel::Info, LogOrigin::Core, 0, "Logger", "Logger initialized and ready.");
  return manager;
}

}  // namespace

Result<std::shared_ptr<LogManager>> create_log_manager(const LogConfig& config,
                                                       std::shared_ptr<LogClock> clock,
                                                       std::FILE* console) {
  return start_manager(config, std::move(clock), console, false);
}

Result<std::shared_ptr<LogManager>> init_log_manager(const LogConfig& config) {
  return start_manager(config, make_system_log_clock(), stdout, true);
}

LogManager& global_log_manager() {
  // The acquire load pairs with the release store in publish_once.
  LogManager* manager = g_slot.load(std::memory_order_acquire);
  if (manager == nullptr) {
    std::fputs("LogManager is not initialized\n", stderr);
    // abort() need not flush open streams, so the text is pushed out first.
    std::fflush(stderr);
    std::abort();
  }
  return *manager;
}

LogManager* global_log_manager_if_set() noexcept { return g_slot.load(std::memory_order_acquire); }

void log_core(LogLevel level, LogCode code, std::string_view message) {
  global_log_manager().write_log(level, LogOrigin::Core, log_code_number(code), log_code_name(code),
                                 message);
}

}  // namespace vp::logging
