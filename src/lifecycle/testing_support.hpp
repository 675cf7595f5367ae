#pragma once
// Test doubles of this module's tests: an application handle that records
// what it is asked to do into one ordered trace, with the log lines.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "lifecycle/app_handle.hpp"
#include "lifecycle/lifecycle_manager.hpp"
#include "lifecycle/wait_clock.hpp"
#include "logging/log_level.hpp"
#include "workflow/workflow_log.hpp"

namespace vp::lifecycle::testing {

// One ordered record of log lines ("INF text") and actions ("emit name",
// "exit 0"), shared across threads.
class Trace {
 public:
  void add(std::string entry) {
    {
      std::lock_guard lock(mutex_);
      entries_.push_back(std::move(entry));
    }
    changed_.notify_all();
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  // Waits (at most `limit`) until an entry equals `entry`.
  bool await(std::string_view entry, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& e : entries_) {
        if (e == entry) return true;
      }
      return false;
    });
  }
  // Keeps the trace alive: exit work left running may still log after a test.
  static workflow::LogWriter writer(std::shared_ptr<Trace> trace) {
    return [trace](logging::LogLevel level, logging::LogCode, std::string_view message) {
      const char* tag = level == logging::LogLevel::Error  ? "ERR"
                        : level == logging::LogLevel::Warn ? "WRN"
                                                           : "INF";
      trace->add(fmt::format("{} {}", tag, message));
    };
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

class FakeApp final : public AppHandle {
 public:
  explicit FakeApp(std::shared_ptr<Trace> trace) : trace_(std::move(trace)) {}

  // Runs inside emit for the event, before emit returns (the page's answer).
  std::map<std::string, std::function<void(FakeApp&)>, std::less<>> on_emit;
  // emit of these events fails with this text.
  std::map<std::string, std::string, std::less<>> failing;

  Status emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    if (auto it = failing.find(event); it != failing.end()) return fail(it->second);
    // The state-change events are the machines' business, not these tests'.
    if (!event.starts_with("fsm-state-changed")) {
      trace_->add(payload.is_null() ? fmt::format("emit {}", event)
                                    : fmt::format("emit {} {}", event, payload.dump()));
    }
    if (auto it = on_emit.find(event); it != on_emit.end()) it->second(*this);
    return {};
  }

  std::uint64_t listen(std::string event, PageEventListener listener) override {
    std::lock_guard lock(mutex_);
    listeners_[next_id_] = {std::move(event), std::move(listener)};
    return next_id_++;
  }
  void unlisten(std::uint64_t id) override {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
  }
  void request_exit(int code) override { trace_->add(fmt::format("exit {}", code)); }
  void request_restart() override { trace_->add("restart"); }
  void clear_browsing_data() override { trace_->add("clear browsing data"); }

  // The page sends an event to the core.
  void page_emits(std::string_view event) {
    std::vector<PageEventListener> called;
    {
      std::lock_guard lock(mutex_);
      for (auto& [id, entry] : listeners_) {
        if (entry.first == event) called.push_back(entry.second);
      }
    }
    for (auto& listener : called) listener(Json::object());
  }
  // The shell drops every listener without calling it.
  void drop_listeners() {
    std::lock_guard lock(mutex_);
    listeners_.clear();
  }
  std::size_t listener_count() const {
    std::lock_guard lock(mutex_);
    return listeners_.size();
  }

 private:
  std::shared_ptr<Trace> trace_;
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::pair<std::string, PageEventListener>> listeners_;
  std::uint64_t next_id_ = 1;
};

// Lets the timed waits of an exit run out one by one, each once the trace
// holds the entry named for it, then waits for the exit. Moving the clock on
// any earlier would race the work the wait gives time to: on a loaded machine
// the clock would overtake a shutdown that was about to finish. False when an
// entry, a wait or the exit does not come within ten seconds.
inline bool expire_waits_then_exit(ManualWaitClock& clock, Trace& trace,
                                   const std::vector<std::string_view>& each_after) {
  for (const std::string_view entry : each_after) {
    if (!trace.await(entry)) return false;
    const auto deadline = clock.next_deadline();
    if (!deadline) return false;
    const auto now = clock.now();
    if (*deadline > now) clock.advance(*deadline - now);
  }
  return trace.await("exit 0");
}

// A shutdown participant whose work the test gives.
class Participant final : public ShutdownParticipant {
 public:
  explicit Participant(std::function<Status()> body) : body_(std::move(body)) {}
  Status shutdown() override { return body_(); }

 private:
  std::function<Status()> body_;
};

}  // namespace vp::lifecycle::testing
