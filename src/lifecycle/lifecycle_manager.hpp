#pragma once
// The orderly shutdown: components that must finish work before the process
// ends (the last writing-rhythm chunk, the project lock) register as
// participants, and graceful_shutdown runs them all once, at the same time,
// logging failures without stopping.
//
// The manager keeps only weak references, so it never keeps a participant
// alive. Its two mutexes (the participant list, the phase) are never held
// together.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/result.hpp"
#include "workflow/workflow_log.hpp"

namespace vp::lifecycle {

class ShutdownParticipant {
 public:
  virtual ~ShutdownParticipant() = default;
  // Runs on a thread of its own, at the same time as the other participants.
  virtual Status shutdown() = 0;
};

enum class ShutdownPhase : std::uint8_t { Idle = 0, Running = 1, Done = 2 };

class LifecycleManager {
 public:
  explicit LifecycleManager(workflow::LogWriter log = workflow::process_log_writer());
  LifecycleManager(const LifecycleManager&) = delete;
  LifecycleManager& operator=(const LifecycleManager&) = delete;

  // Appends the participant; no duplicate check.
  void register_shutdown_participant(std::weak_ptr<ShutdownParticipant> participant);

  // Runs every live participant once, all at the same time, and returns when
  // each has finished. A call while a shutdown runs waits for that one to
  // finish instead of starting another; a call after it returns at once.
  // Participants that are gone are dropped from the list.
  void graceful_shutdown();

  [[nodiscard]] ShutdownPhase phase() const;
  // Read without a lock by the run-event handler.
  [[nodiscard]] bool shutdown_complete() const noexcept { return shutdown_complete_.load(); }

 private:
  workflow::LogWriter log_;

  std::mutex participants_mutex_;
  std::vector<std::weak_ptr<ShutdownParticipant>> participants_;

  mutable std::mutex phase_mutex_;
  std::condition_variable phase_changed_;
  ShutdownPhase phase_ = ShutdownPhase::Idle;

  std::atomic<bool> shutdown_complete_{false};
};

// Awaits the participant's shutdown and yields its result; the task
// graceful_shutdown starts for each participant.
Status run_shutdown_hook(const std::shared_ptr<ShutdownParticipant>& participant);

// The task set-up starts for each participant it enrols: registers a weak
// reference to it.
void register_participant_task(const std::shared_ptr<LifecycleManager>& lifecycle,
                               const std::shared_ptr<ShutdownParticipant>& participant);

}  // namespace vp::lifecycle
