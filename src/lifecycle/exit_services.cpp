/*
 * Implements the claim on the exit flag, the state shared across the process, and a shutdown that
 * runs on its own thread while the caller waits a limited time for its completion message.
 */
#include "lifecycle/exit_services.hpp"

#include <optional>
#include <stop_token>
#include <utility>

#include "runtime/oneshot.hpp"

namespace vp::lifecycle {

ExitState::ExitState() : ExitState(EXIT_IN_PROGRESS) {}

ExitState::ExitState(std::atomic<bool>& in_progress) : in_progress_(in_progress) {}

bool ExitState::begin() noexcept {
  bool expected = false;
  // Test and set are one atomic step, so of two racing callers just one gets true.
  return in_progress_.compare_exchange_strong(expected, true);
}

std::shared_ptr<ExitState> process_exit_state() {
  static const auto state = std::make_shared<ExitState>();
  return state;
}

bool graceful_shutdown_within(const ExitServices& services, SteadyDuration limit) {
  struct Done {};
  auto [sender, receiver] = runtime::OneShot<Done>::make();
  // The task holds its own reference to the manager, which therefore outlives a caller that
  // stopped waiting.
  spawn_exit_task([lifecycle = services.lifecycle, sender = std::move(sender)]() mutable {
    lifecycle->graceful_shutdown();
    sender.send(Done{});
  });
  const SteadyTime deadline = services.clock->now() + limit;
  return services.clock->wait_until(
      deadline, [&](const std::stop_token& stop, std::optional<SteadyTime> real_deadline) {
        auto done = real_deadline
                        ? receiver.recv_for(*real_deadline - std::chrono::steady_clock::now(), stop)
                        : receiver.recv(stop);
        return done.has_value();
      });
}

}  // namespace vp::lifecycle
