#pragma once
// The registry of the application machines and the entrance to them: the map
// from machine id to machine, the sending end of the machine actor's bounded
// command queue, and a broadcast channel on which every processed change is
// published once its follow-up is done.
//
// Locks, always taken in this order and never the other way round:
//   1. the transition lock: held across one whole state change (the machine's
//      handle_event, the follow-up, the child walk), so the follow-ups of two
//      changes never interleave and trees are replaced in the order the
//      states changed;
//   2. the machine map's readers-writer lock: held only around a machine's own
//      operations, never while a follow-up runs.
// Readers (state reads, commands, the write guard, the watchdog) take only the
// map's read lock, so they never wait for a follow-up.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "fsm/state_machine_handle.hpp"
#include "runtime/broadcast.hpp"
#include "runtime/channel.hpp"
#include "workflow/fsm_transition_event.hpp"

namespace vp::workflow {

// One queued request for the machine actor. Neither text is checked when it is
// queued; the actor drops what no machine accepts.
struct FsmCommand {
  std::string fsm_id;
  std::string event;                  // wire name, such as "LOAD_START"
  std::optional<std::string> source;  // the actor uses "unknown" when absent

  friend bool operator==(const FsmCommand&, const FsmCommand&) = default;
};

inline constexpr std::string_view kUnknownSource = "unknown";

// Ordered by id so any walk over it is the same on every run.
using MachineMap = std::map<std::string, std::unique_ptr<fsm::StateMachineHandle>, std::less<>>;

class FsmManager {
 public:
  static constexpr std::size_t kCommandQueueCapacity = 100;
  static constexpr std::size_t kStateChangeSlots = 128;

  // An empty manager over the sending end of a command queue; use
  // create_fsm_manager for one with its queue.
  explicit FsmManager(runtime::Sender<FsmCommand> commands);
  FsmManager(const FsmManager&) = delete;
  FsmManager& operator=(const FsmManager&) = delete;

  // Places the command in the actor's queue, waiting as long as the queue is
  // full. "channel closed" when the queue's receiving end is gone (the command
  // is dropped). A triggered stop token ends the wait with "stopped".
  Status queue_fsm_event(FsmCommand command, const std::stop_token& stop = {}) const;
  Status queue_fsm_event(std::string_view fsm_id, std::string_view event, std::string_view source,
                         const std::stop_token& stop = {}) const;

  // The machine's current-state text (its name, "unstarted" or "stopped"), or
  // none when no machine has exactly this id.
  [[nodiscard]] std::optional<std::string> get_fsm_state_name(std::string_view fsm_id) const;

  // Runs `fn` on the machine map under the read lock.
  template <class F>
  decltype(auto) read_machines(F&& fn) const {
    std::shared_lock lock(machines_mutex_);
    return std::forward<F>(fn)(std::as_const(machines_));
  }

  // Runs `fn` on the machine map under the write lock. Only the actor and the
  // child walk change machines.
  template <class F>
  decltype(auto) write_machines(F&& fn) {
    std::unique_lock lock(machines_mutex_);
    return std::forward<F>(fn)(machines_);
  }

  // The transition lock (see above). Code run inside a follow-up (emitters,
  // hook handlers) must neither change machines synchronously nor wait for the
  // actor's queue (it may be full of commands waiting for this very lock); it
  // hands requests to the unbounded machine-request channel instead.
  [[nodiscard]] std::unique_lock<std::mutex> lock_transitions() const {
    return std::unique_lock(transitions_mutex_);
  }

  // Every processed change, published after its follow-up. Nothing subscribes
  // by default; a message sent while nobody listens is dropped.
  [[nodiscard]] const runtime::Broadcast<FsmTransitionEvent>& state_changes() const noexcept {
    return state_changes_;
  }

  [[nodiscard]] const runtime::Sender<FsmCommand>& command_sender() const noexcept {
    return commands_;
  }

 private:
  runtime::Sender<FsmCommand> commands_;
  runtime::Broadcast<FsmTransitionEvent> state_changes_{kStateChangeSlots};
  mutable std::mutex transitions_mutex_;
  mutable std::shared_mutex machines_mutex_;
  MachineMap machines_;
};

struct CreatedFsmManager {
  std::shared_ptr<FsmManager> manager;
  runtime::Receiver<FsmCommand> commands;  // for the actor's command loop
};

// A new, empty manager with a command queue of kCommandQueueCapacity commands.
CreatedFsmManager create_fsm_manager();

}  // namespace vp::workflow
