#pragma once
// Helpers of the actor, command and diagnostics tests: an emitter that records
// what it is asked to send (optionally failing some events), and a shared
// trace that puts emitted events and hook runs in one order.

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_writer.hpp"
#include "workflow/event_emitter.hpp"

namespace vp::workflow::testing {

// One ordered list of what happened, from any thread.
class Trace {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Records every event as "<name> <compact payload>" in its trace. Events named
// in `failing` are recorded too and then refused with "boom".
class RecordingEmitter final : public EventEmitter {
 public:
  explicit RecordingEmitter(std::shared_ptr<Trace> trace = std::make_shared<Trace>())
      : trace_(std::move(trace)) {}

  // Runs inside emit, after the event is recorded: lets a test look at the
  // rest of the system at the moment an event goes out. Set before use.
  std::function<void(std::string_view event)> on_emit;

  Status emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    trace_->add(std::string(event) + " " + json::to_compact(payload));
    if (on_emit) {
      on_emit(event);
    }
    std::lock_guard lock(mutex_);
    if (failing_.contains(std::string(event))) {
      return fail("boom");
    }
    return {};
  }

  void fail_event(std::string event) {
    std::lock_guard lock(mutex_);
    failing_.insert(std::move(event));
  }

  const std::shared_ptr<Trace>& trace() const { return trace_; }

 private:
  std::shared_ptr<Trace> trace_;
  std::mutex mutex_;
  std::set<std::string, std::less<>> failing_;
};

}  // namespace vp::workflow::testing
