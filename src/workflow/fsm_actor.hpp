#pragma once
// The machine actor: applies events to the application machines and carries
// out everything that follows a change of state (change_follow_up.hpp).
//
// The child walk comes after the follow-up. One whole change (the event, its
// follow-up, the child walk) holds the manager's transition lock, so two
// changes never interleave, whichever path (command loop, exit sequence,
// start-up) they come by.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "fsm/monotonic_clock.hpp"
#include "fsm/state_machine_handle.hpp"
#include "runtime/channel.hpp"
#include "workflow/fsm_manager.hpp"
#include "workflow/fsm_transition_event.hpp"
#include "workflow/transition_services.hpp"

namespace vp::workflow {

// Builds the five machines (each reading `machine_clock`), registers them in
// kMachineIds order (replacing any under the same id), starts `app` unless it
// is running already, and runs the follow-up and the child walk of that start.
void start_fsm_actor(FsmManager& manager, const TransitionServices& services,
                     const fsm::MonotonicClock& machine_clock = {});

// Applies the event at once, bypassing the queue, and returns only when its
// follow-up and the child walk are done. The new state's name, or: "FSM with
// id '<id>' not found"; the machine's refusal (nothing else happens then); the
// child walk's error (the transition and its events stand).
Result<std::string> send_fsm_event_and_wait(FsmManager& manager, const TransitionServices& services,
                                            std::string_view fsm_id, std::string_view event,
                                            std::string_view source);

// One command of the command loop, applied as send_fsm_event_and_wait does,
// with the source "unknown" when it has none. The loop drops the error.
Result<std::string> apply_fsm_command(FsmManager& manager, const TransitionServices& services,
                                      const FsmCommand& command);

// Takes commands out of the queue one at a time, each only after the previous
// one's follow-up and child walk are complete. Ends when the queue is closed
// and drained, or when `stop` is triggered.
void run_fsm_command_loop(const runtime::Receiver<FsmCommand>& commands, FsmManager& manager,
                          const TransitionServices& services, const std::stop_token& stop = {});

// One machine's answer to the time-budget check.
struct WatchdogReading {
  std::string fsm_id;
  fsm::TimeoutCheck check;
};

// check_timeout of every registered machine under the map's read lock, in
// kMachineIds order (other ids after them, by id).
std::vector<WatchdogReading> check_machine_budgets(const FsmManager& manager);

struct WatchdogOptions {
  // The wait before each pass, started afresh after each pass.
  std::chrono::steady_clock::duration period = std::chrono::seconds(5);
  // How the watchdog waits; false ends it. Empty uses runtime::sleep_for.
  std::function<bool(std::chrono::steady_clock::duration, const std::stop_token&)> sleep;
  // Sees the readings of each pass. The system takes no action on an exceeded
  // budget; this is where one would go.
  std::function<void(const std::vector<WatchdogReading>&)> on_pass;
};

// Forever, until `stop`: wait one period, then check every machine's budget.
// The first pass comes one period after the start, not at once.
void run_fsm_watchdog(const FsmManager& manager, const std::stop_token& stop,
                      const WatchdogOptions& options = {});

// The actor's two long-lived tasks on threads of their own: the watchdog,
// then the command loop. Stopping (or destroying) the object ends both.
class FsmActorTasks {
 public:
  FsmActorTasks(std::shared_ptr<FsmManager> manager, TransitionServices services,
                runtime::Receiver<FsmCommand> commands, WatchdogOptions watchdog = {});
  FsmActorTasks(const FsmActorTasks&) = delete;
  FsmActorTasks& operator=(const FsmActorTasks&) = delete;
  ~FsmActorTasks();

  // Ends both tasks and waits for them; a command being applied finishes first.
  void stop();

 private:
  std::shared_ptr<FsmManager> manager_;
  TransitionServices services_;
  runtime::Receiver<FsmCommand> commands_;
  WatchdogOptions watchdog_options_;
  std::jthread watchdog_;
  std::jthread loop_;
};

}  // namespace vp::workflow
