/*
 * Runs the registered participants in parallel and gathers their outcomes. graceful_shutdown
 * claims the phase, turns the weak references into strong ones, starts a detached thread for each
 * live participant, then receives the outcomes in list order and logs the failures. The phase
 * moves from Idle to Running to Done and never back, so a participant registered after the list is
 * swept is stored but not run.
 */
#include "lifecycle/lifecycle_manager.hpp"

#include <exception>
#include <expected>
#include <string>
#include <thread>
#include <utility>

#include "runtime/oneshot.hpp"

namespace vp::lifecycle {

using logging::LogCode;
using logging::LogLevel;

namespace {

// The outcome of one participant's task: its result, or the description of
// how it ended abnormally.
using HookOutcome = std::expected<Status, std::string>;

// Each participant runs on a detached thread: one that hangs must not keep the
// process from ending, and it holds its participant alive by itself.
runtime::OneShotReceiver<HookOutcome> spawn_shutdown_hook(
    std::shared_ptr<ShutdownParticipant> participant) {
  auto [sender, receiver] = runtime::OneShot<HookOutcome>::make();
  std::thread([participant = std::move(participant), sender = std::move(sender)]() mutable {
    try {
      // An exception leaving a thread's function would end the process, so both handlers turn it
      // into the outer error. A failure the hook returns stays in the inner Status.
      sender.send(run_shutdown_hook(participant));
    } catch (const std::exception& error) {
      sender.send(std::unexpected(std::string(error.what())));
    } catch (...) {
      sender.send(std::unexpected(std::string("unknown exception")));
    }
  }).detach();
  return std::move(receiver);
}

}  // namespace

LifecycleManager::LifecycleManager(workflow::LogWriter log) : log_(std::move(log)) {}

void LifecycleManager::register_shutdown_participant(
    std::weak_ptr<ShutdownParticipant> participant) {
  std::lock_guard lock(participants_mutex_);
  participants_.push_back(std::move(participant));
}

ShutdownPhase LifecycleManager::phase() const {
  std::lock_guard lock(phase_mutex_);
  return phase_;
}

void LifecycleManager::graceful_shutdown() {
  {
    std::unique_lock lock(phase_mutex_);
    // Waiting here needs the running shutdown to end, so a participant must not call
    // graceful_shutdown from its own shutdown().
    if (phase_ == ShutdownPhase::Running) {
      phase_changed_.wait(lock, [&] { return phase_ == ShutdownPhase::Done; });
      return;
    }
    if (phase_ == ShutdownPhase::Done) return;
    // Set under the same lock as the checks above, so two callers cannot both start the hooks.
    phase_ = ShutdownPhase::Running;
  }
  log_(LogLevel::Info, LogCode::AppSystemStatus, "Graceful shutdown initiated...");

  std::vector<std::shared_ptr<ShutdownParticipant>> live;
  {
    std::lock_guard lock(participants_mutex_);
    // One pass drops expired entries and takes a strong reference to the others, so none can die
    // before its thread starts. With three entries, one expired, two remain in both lists.
    std::erase_if(participants_, [&](const std::weak_ptr<ShutdownParticipant>& weak) {
      auto participant = weak.lock();
      if (!participant) return true;
      live.push_back(std::move(participant));
      return false;
    });
  }

  std::vector<runtime::OneShotReceiver<HookOutcome>> tasks;
  tasks.reserve(live.size());
  // All threads start before the first recv, so hooks of 1, 2 and 3 seconds take about 3 together,
  // not 6.
  for (auto& participant : live) tasks.push_back(spawn_shutdown_hook(std::move(participant)));
  live.clear();
  for (auto& task : tasks) {
    auto outcome = task.recv();
    // Three layers are checked from the outside in: no outcome was received, the hook threw, or
    // the hook returned an error.
    if (!outcome) {
      log_(LogLevel::Error, LogCode::AppIoError,
           "Shutdown hook panicked: " + std::string(runtime::describe(outcome.error())));
    } else if (!*outcome) {
      log_(LogLevel::Error, LogCode::AppIoError, "Shutdown hook panicked: " + outcome->error());
    } else if (!**outcome) {
      log_(LogLevel::Error, LogCode::AppIoError, "Shutdown hook failed: " + (*outcome)->error());
    }
  }

  {
    std::lock_guard lock(phase_mutex_);
    // Changed under the mutex the waiters use, so none can miss the wake-up between its check and
    // its sleep.
    phase_ = ShutdownPhase::Done;
    shutdown_complete_ = true;
  }
  phase_changed_.notify_all();
  log_(LogLevel::Info, LogCode::AppSystemStatus, "Graceful shutdown complete.");
}

Status run_shutdown_hook(const std::shared_ptr<ShutdownParticipant>& participant) {
  return participant->shutdown();
}

void register_participant_task(const std::shared_ptr<LifecycleManager>& lifecycle,
                               const std::shared_ptr<ShutdownParticipant>& participant) {
  lifecycle->register_shutdown_participant(std::weak_ptr<ShutdownParticipant>(participant));
}

}  // namespace vp::lifecycle
