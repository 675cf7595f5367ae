#pragma once
// Runs the behaviour tree that an extension registered for a machine's current
// state. Each started tree runs on a thread of its own that ticks it every
// period (50 ms) while its root reports Running, and stores a fresh snapshot
// after every operation so the diagnostics never touch a live node.
//
// At most one tree per machine is in the map of running trees. Taking trees
// out of the map and putting them in is serialised: starting a machine's tree
// first cancels (and waits for) any tree still running for that machine, so
// no tree is ever replaced without being stopped. The waits themselves happen
// outside that serialisation, so a slow halt holds up only its own caller.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/cancellation.hpp"
#include "workflow/blackboard.hpp"
#include "workflow/bt_core.hpp"
#include "workflow/extension_registry.hpp"
#include "workflow/machine_request.hpp"
#include "workflow/task_manager.hpp"
#include "workflow/workflow_log.hpp"

namespace vp::workflow {

struct ActiveTreeSnapshot {
  std::string fsm_id;
  std::string state;
  NodeSnapshot tree;

  friend bool operator==(const ActiveTreeSnapshot&, const ActiveTreeSnapshot&) = default;
};

struct ExtensionRunnerSnapshot {
  // In the fixed machine order (app, project_io, editor, ui_panel,
  // auto_export), whatever the order the trees started in.
  std::vector<ActiveTreeSnapshot> active_trees;
};

// {"fsm_id","state","tree"}
nlohmann::ordered_json active_tree_snapshot_json(const ActiveTreeSnapshot& snapshot);
// {"active_trees":[...]}
nlohmann::ordered_json extension_runner_snapshot_json(const ExtensionRunnerSnapshot& snapshot);

// Where a failed tree failed: the path of every failed leaf (or of a failed
// composite none of whose children failed), "parent/child", with its details
// and " [Leaf]" or " [Composite]", joined with ", ". "No detailed failure node
// found." when nothing failed, "No snapshot available." with no snapshot.
std::string tree_failure_summary(const std::optional<NodeSnapshot>& snapshot);

struct ExtensionRunnerOptions {
  // Pause between the end of one tick (and its snapshot) and the next tick.
  std::chrono::steady_clock::duration tick_period = std::chrono::milliseconds(50);
  // How long cancelling a tree waits for its thread to end.
  std::chrono::steady_clock::duration cancel_wait = std::chrono::seconds(3);
  // How long shutdown waits for the cancelled trees to finish halting.
  std::chrono::steady_clock::duration shutdown_wait = std::chrono::seconds(3);
};

class ExtensionRunner {
 public:
  ExtensionRunner(std::shared_ptr<const ExtensionRegistry> registry, AppHandle app,
                  std::shared_ptr<rhythm::WritingRhythmManager> writing_rhythm,
                  std::optional<MachineRequestSender> requests,
                  std::shared_ptr<TaskManager> task_manager, ExtensionRunnerOptions options = {},
                  LogWriter log = process_log_writer());
  ExtensionRunner(const ExtensionRunner&) = delete;
  ExtensionRunner& operator=(const ExtensionRunner&) = delete;
  // Cancels every tree and waits for every tree thread.
  ~ExtensionRunner();

  // Stops the tree running for the machine, if any: cancels it and waits up to
  // cancel_wait for its thread to end (a thread still halting then is left to
  // finish on its own; its cancellation guarantees it does no further tick).
  void cancel_machine_tree(std::string_view fsm_id);

  // Cancels any tree still running for the machine, then starts the tree
  // registered for "fsm_id:state", if the key is valid and a tree is
  // registered for it. Nothing is logged either way.
  void start_state_tree(std::string_view fsm_id, std::string_view state);

  // The latest snapshot of every running tree that has stored one.
  [[nodiscard]] ExtensionRunnerSnapshot snapshot_active_trees() const;

  // Cancels every tree, waits up to shutdown_wait for the tree threads to end
  // (so their halts, such as final flushes, are done), then cancels all
  // background tasks. The runner stays usable afterwards.
  void shutdown();

  // Waits until no tree thread is running, at most `limit`. When the limit
  // runs out first it logs how many are left and returns false.
  bool wait_idle(std::chrono::steady_clock::duration limit);

  // Trees the runner considers running (one per machine at most).
  [[nodiscard]] std::size_t active_tree_count() const;
  // Tree threads that have not ended yet, cancelled ones still halting included.
  [[nodiscard]] std::size_t running_tree_threads() const;

  [[nodiscard]] const std::shared_ptr<Blackboard>& blackboard() const noexcept {
    return blackboard_;
  }
  void blackboard_set(std::string_view key, nlohmann::ordered_json value);

  [[nodiscard]] const std::shared_ptr<TaskManager>& task_manager() const noexcept {
    return task_manager_;
  }
  [[nodiscard]] const std::shared_ptr<const ExtensionRegistry>& registry() const noexcept {
    return registry_;
  }

 private:
  struct SnapshotSlot {
    mutable std::shared_mutex mutex;
    std::optional<NodeSnapshot> snapshot;
  };
  // The end of one tree thread, for waiting on it; guarded by threads_mutex_.
  struct TreeTask {
    bool ended = false;
  };
  struct ActiveTree {
    std::string fsm_id;
    std::string state;
    runtime::CancellationToken token;
    std::shared_ptr<SnapshotSlot> slot;
    std::shared_ptr<TreeTask> task;
  };
  struct TreeThread {
    std::jthread thread;
    std::shared_ptr<TreeTask> task;
  };

  // Takes the machine's entry out of the map and cancels its tree; the tree's
  // thread, if there was an entry. The caller holds the transition lock.
  std::shared_ptr<TreeTask> take_tree_locked(std::string_view fsm_id);
  // Waits up to cancel_wait for the thread of a cancelled tree, then joins
  // whatever threads have ended. Never called with the transition lock held.
  void wait_for_cancelled(const std::shared_ptr<TreeTask>& task);
  void run_behavior_tree(const std::string& fsm_id, const std::string& state, BtNodePtr root,
                         const BtContext& ctx, const std::shared_ptr<SnapshotSlot>& slot);
  void finish_tree_task(TreeTask& task);
  bool wait_for_task(const std::shared_ptr<TreeTask>& task,
                     std::chrono::steady_clock::duration limit);
  void reap_finished_threads();
  std::size_t count_running_threads_locked() const;
  void log(logging::LogLevel level, logging::LogCode code, std::string_view message) const;

  std::shared_ptr<const ExtensionRegistry> registry_;
  AppHandle app_;
  std::shared_ptr<rhythm::WritingRhythmManager> writing_rhythm_;
  std::optional<MachineRequestSender> requests_;
  std::shared_ptr<TaskManager> task_manager_;
  std::shared_ptr<Blackboard> blackboard_;
  ExtensionRunnerOptions options_;
  LogWriter log_;

  // Serialises taking trees out of the map, starting them and shutting down.
  // Never held while waiting for a tree thread, so a slow halt holds up
  // nobody but the caller that stopped it.
  std::mutex transitions_mutex_;

  // The running-tree map; always taken before a snapshot slot, never held
  // while waiting for a thread.
  mutable std::shared_mutex trees_mutex_;
  std::map<std::string, ActiveTree, std::less<>> trees_;

  mutable std::mutex threads_mutex_;
  std::condition_variable threads_changed_;
  std::vector<TreeThread> threads_;
};

std::shared_ptr<ExtensionRunner> new_extension_runner(
    std::shared_ptr<const ExtensionRegistry> registry, AppHandle app,
    std::shared_ptr<rhythm::WritingRhythmManager> writing_rhythm,
    std::optional<MachineRequestSender> requests, std::shared_ptr<TaskManager> task_manager,
    ExtensionRunnerOptions options = {});

void shutdown_extension_runner(ExtensionRunner& runner);

}  // namespace vp::workflow
