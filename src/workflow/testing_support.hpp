#pragma once
// Helpers shared by this module's tests: scripted tree nodes, a log recorder and
// a bounded wait for a condition. Not used by the library itself.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "workflow/bt_core.hpp"
#include "workflow/workflow_log.hpp"

namespace vp::workflow::testing {

// How long a test waits for work on another thread before it gives up. Only a
// fault reaches it; a loaded two-core machine under a sanitizer may take
// seconds for what takes milliseconds here, so it is generous on purpose.
inline constexpr std::chrono::seconds kGiveUp{20};

// Polls until the condition holds or the limit passes; true when it held.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = kGiveUp) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return condition();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

struct LogLine {
  logging::LogLevel level;
  logging::LogCode code;
  std::string message;

  friend bool operator==(const LogLine&, const LogLine&) = default;
};

class LogRecorder {
 public:
  LogWriter writer() {
    return [this](logging::LogLevel level, logging::LogCode code, std::string_view message) {
      std::lock_guard lock(mutex_);
      lines_.push_back(LogLine{level, code, std::string(message)});
    };
  }
  std::vector<LogLine> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

// An ordered journal of what nodes did, shared across threads.
class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// What a scripted node shares with the test, which outlives the tree.
struct Probe {
  std::atomic<int> starts{0};
  std::atomic<int> ticks{0};
  std::atomic<int> halts{0};
  std::atomic<int> resets{0};
  std::atomic<bool> saw_cancel_in_halt{false};
  std::shared_ptr<Journal> journal;
};

// A leaf that answers its ticks from a script (the last answer repeats) and
// reports everything it is asked to do to its probe.
class ScriptedNode final : public BtNode {
 public:
  ScriptedNode(std::string name, std::vector<NodeStatus> script,
               std::shared_ptr<Probe> probe = std::make_shared<Probe>())
      : name_(std::move(name)), script_(std::move(script)), probe_(std::move(probe)) {}

  std::function<void(const BtContext&)> on_tick;  // runs inside tick
  std::function<void(const BtContext&)> on_halt;  // runs inside halt
  std::function<void()> on_snapshot;              // runs inside snapshot

  void on_start(const BtContext&) override {
    note("start");  // journal first: a test that saw the count sees the entry too
    ++probe_->starts;
  }
  NodeStatus tick(const BtContext& ctx) override {
    if (on_tick) {
      on_tick(ctx);
    }
    const std::size_t at = std::min(ticks_, script_.size() - 1);
    ++ticks_;
    ++probe_->ticks;
    status_ = script_.empty() ? NodeStatus::Success : script_[at];
    return status_;
  }
  void halt(const BtContext& ctx) override {
    probe_->saw_cancel_in_halt = ctx.cancellation.is_cancelled();
    if (on_halt) {
      on_halt(ctx);
    }
    note("halt");
    ++probe_->halts;
  }
  [[nodiscard]] NodeSnapshot snapshot() const override {
    if (on_snapshot) {
      on_snapshot();
    }
    return NodeSnapshot{name_, status_, {}, details_};
  }
  [[nodiscard]] std::string name() const override { return name_; }
  void reset() override {
    status_ = NodeStatus::Idle;
    ticks_ = 0;
    ++probe_->resets;
  }

  void set_details(std::optional<std::string> details) { details_ = std::move(details); }

 private:
  void note(const char* what) {
    if (probe_->journal) {
      probe_->journal->add(name_ + ":" + what);
    }
  }

  std::string name_;
  std::vector<NodeStatus> script_;
  std::shared_ptr<Probe> probe_;
  std::size_t ticks_ = 0;
  NodeStatus status_ = NodeStatus::Idle;
  std::optional<std::string> details_;
};

}  // namespace vp::workflow::testing
