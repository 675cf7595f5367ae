#include "workflow/extension_runner.hpp"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "runtime/timer.hpp"
#include "workflow/app_machines/machine_ids.hpp"

namespace vp::workflow {

namespace {

void collect_failure_paths(const NodeSnapshot& node, const std::string* parent_path,
                           std::vector<std::string>& out) {
  const std::string path = parent_path ? *parent_path + "/" + node.name : node.name;
  if (node.status != NodeStatus::Failure) {
    return;
  }
  const std::string detail = node.details ? " (details: " + *node.details + ")" : std::string();
  if (node.children.empty()) {
    out.push_back(path + detail + " [Leaf]");
    return;
  }
  const std::size_t before = out.size();
  for (const auto& child : node.children) {
    collect_failure_paths(child, &path, out);
  }
  if (out.size() == before) {
    out.push_back(path + detail + " [Composite]");
  }
}

std::string exception_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

nlohmann::ordered_json active_tree_snapshot_json(const ActiveTreeSnapshot& snapshot) {
  return nlohmann::ordered_json{{"fsm_id", snapshot.fsm_id},
                                {"state", snapshot.state},
                                {"tree", node_snapshot_json(snapshot.tree)}};
}

nlohmann::ordered_json extension_runner_snapshot_json(const ExtensionRunnerSnapshot& snapshot) {
  auto trees = nlohmann::ordered_json::array();
  for (const auto& tree : snapshot.active_trees) {
    trees.push_back(active_tree_snapshot_json(tree));
  }
  return nlohmann::ordered_json{{"active_trees", std::move(trees)}};
}

std::string tree_failure_summary(const std::optional<NodeSnapshot>& snapshot) {
  if (!snapshot) {
    return "No snapshot available.";
  }
  std::vector<std::string> paths;
  collect_failure_paths(*snapshot, nullptr, paths);
  if (paths.empty()) {
    return "No detailed failure node found.";
  }
  std::string out;
  for (const auto& path : paths) {
    if (!out.empty()) {
      out += ", ";
    }
    out += path;
  }
  return out;
}

ExtensionRunner::ExtensionRunner(std::shared_ptr<const ExtensionRegistry> registry, AppHandle app,
                                 std::shared_ptr<rhythm::WritingRhythmManager> writing_rhythm,
                                 std::optional<MachineRequestSender> requests,
                                 std::shared_ptr<TaskManager> task_manager,
                                 ExtensionRunnerOptions options, LogWriter log)
    : registry_(registry ? std::move(registry) : std::make_shared<const ExtensionRegistry>()),
      app_(std::move(app)),
      writing_rhythm_(std::move(writing_rhythm)),
      requests_(std::move(requests)),
      task_manager_(std::move(task_manager)),
      blackboard_(std::make_shared<Blackboard>()),
      options_(options),
      log_(std::move(log)) {}

ExtensionRunner::~ExtensionRunner() {
  std::lock_guard transitions(transitions_mutex_);
  {
    std::unique_lock lock(trees_mutex_);
    for (auto& [fsm_id, tree] : trees_) {
      tree.token.cancel();
    }
    trees_.clear();
  }
  // Every tree thread was cancelled when it left the map, so each ends at its
  // next check; the threads use this object until then.
  std::vector<TreeThread> threads;
  {
    std::lock_guard lock(threads_mutex_);
    threads.swap(threads_);
  }
  for (auto& thread : threads) {
    if (thread.thread.joinable()) {
      thread.thread.join();
    }
  }
}

void ExtensionRunner::log(logging::LogLevel level, logging::LogCode code,
                          std::string_view message) const {
  if (log_) {
    log_(level, code, message);
  }
}

void ExtensionRunner::cancel_machine_tree(std::string_view fsm_id) {
  std::shared_ptr<TreeTask> task;
  {
    std::lock_guard transitions(transitions_mutex_);
    task = take_tree_locked(fsm_id);
  }
  // The wait happens outside the transition lock: a halt that takes its time
  // must not hold up the other machines' changes or shutdown, which has a
  // time limit of its own.
  wait_for_cancelled(task);
}

std::shared_ptr<ExtensionRunner::TreeTask> ExtensionRunner::take_tree_locked(
    std::string_view fsm_id) {
  std::unique_lock lock(trees_mutex_);
  auto it = trees_.find(fsm_id);
  if (it == trees_.end()) {
    return nullptr;
  }
  it->second.token.cancel();
  std::shared_ptr<TreeTask> task = std::move(it->second.task);
  trees_.erase(it);
  return task;
}

void ExtensionRunner::wait_for_cancelled(const std::shared_ptr<TreeTask>& task) {
  if (task) {
    // Whether the thread ended in time is not examined: a cancelled tree does
    // no further tick, and its halt finishes on its own.
    (void)wait_for_task(task, options_.cancel_wait);
  }
  reap_finished_threads();
}

void ExtensionRunner::start_state_tree(std::string_view fsm_id, std::string_view state) {
  std::unique_lock transitions(transitions_mutex_);
  // Whatever the caller did before, a machine never has two trees in the map:
  // the old one is stopped before the new one goes in. The lock is let go for
  // each wait, so a tree another caller started meanwhile is stopped as well.
  while (auto task = take_tree_locked(fsm_id)) {
    transitions.unlock();
    wait_for_cancelled(task);
    transitions.lock();
  }

  const std::string key_text = fmt::format("{}:{}", fsm_id, state);
  auto key = parse_state_key(key_text);
  if (!key) {
    return;
  }
  auto factory = registry_->find(*key);
  if (!factory) {
    return;
  }
  BtNodePtr root;
  try {
    root = (*factory)(app_);
  } catch (...) {
    log(logging::LogLevel::Error, logging::LogCode::AppSystemStatus,
        fmt::format("[ExtensionRunner] Building the tree for {} failed: {}", key_text,
                    exception_text(std::current_exception())));
    return;
  }
  if (!root) {
    return;
  }

  runtime::CancellationToken token;
  auto slot = std::make_shared<SnapshotSlot>();
  auto tree_context =
      std::make_shared<TreeContext>(TreeContext{app_, writing_rhythm_, task_manager_, requests_});
  BtContext ctx{token, blackboard_, std::move(tree_context)};
  auto task = std::make_shared<TreeTask>();

  // The entry goes in before the thread starts, so a tree that ends at once
  // still finds (and removes) its own entry instead of leaving a stale one.
  {
    std::unique_lock lock(trees_mutex_);
    trees_.insert_or_assign(std::string(fsm_id),
                            ActiveTree{std::string(fsm_id), std::string(state), token, slot, task});
  }
  try {
    std::lock_guard lock(threads_mutex_);
    threads_.push_back(TreeThread{
        std::jthread([this, fsm = std::string(fsm_id), state_name = std::string(state),
                      root = std::move(root), ctx = std::move(ctx), slot, task]() mutable {
          run_behavior_tree(fsm, state_name, std::move(root), ctx, slot);
          finish_tree_task(*task);
        }),
        task});
  } catch (...) {
    // No thread: take the entry out again so nothing claims a running tree.
    std::unique_lock lock(trees_mutex_);
    auto it = trees_.find(fsm_id);
    if (it != trees_.end() && it->second.token == token) {
      trees_.erase(it);
    }
    log(logging::LogLevel::Error, logging::LogCode::AppSystemStatus,
        fmt::format("[ExtensionRunner] Starting the tree for {} failed: {}", key_text,
                    exception_text(std::current_exception())));
  }
}

void ExtensionRunner::run_behavior_tree(const std::string& fsm_id, const std::string& state,
                                        BtNodePtr root, const BtContext& ctx,
                                        const std::shared_ptr<SnapshotSlot>& slot) {
  const std::string key_text = fmt::format("{}:{}", fsm_id, state);
  // Nodes are not supposed to fail by throwing; one that does is reported and
  // its tree ends as failed, the rest of the system carries on.
  auto report = [&](std::string_view operation) {
    log(logging::LogLevel::Error, logging::LogCode::AppSystemStatus,
        fmt::format("[ExtensionRunner] {} of the tree for {} failed: {}", operation, key_text,
                    exception_text(std::current_exception())));
  };
  // A tree whose picture cannot be taken once is not asked again: the slot is
  // emptied (an old picture would show a state the tree has left) and the tree
  // ends as failed.
  bool pictures_broken = false;
  auto store_snapshot = [&] {
    if (pictures_broken) {
      return;
    }
    std::optional<NodeSnapshot> picture;
    try {
      picture = root->snapshot();
    } catch (...) {
      report("snapshot");
      pictures_broken = true;
    }
    std::unique_lock lock(slot->mutex);
    slot->snapshot = std::move(picture);
  };

  NodeStatus final_status = NodeStatus::Failure;
  bool started = true;
  try {
    root->on_start(ctx);
  } catch (...) {
    report("on_start");
    started = false;
  }
  std::this_thread::yield();
  store_snapshot();
  started = started && !pictures_broken;

  while (started) {
    if (ctx.cancellation.is_cancelled()) {
      final_status = NodeStatus::Failure;
      break;
    }
    NodeStatus status = NodeStatus::Failure;
    try {
      status = root->tick(ctx);
    } catch (...) {
      report("tick");
      status = NodeStatus::Failure;
    }
    std::this_thread::yield();
    store_snapshot();
    if (pictures_broken) {
      final_status = NodeStatus::Failure;
      break;
    }
    if (status != NodeStatus::Running) {
      final_status = status;
      break;
    }
    if (!runtime::sleep_for(options_.tick_period, ctx.cancellation.stop_token())) {
      final_status = NodeStatus::Failure;
      break;
    }
  }

  try {
    root->halt(ctx);
  } catch (...) {
    report("halt");
  }
  store_snapshot();
  root.reset();
  if (pictures_broken) {
    final_status = NodeStatus::Failure;
  }

  if (final_status == NodeStatus::Failure && !ctx.cancellation.is_cancelled()) {
    std::optional<NodeSnapshot> last;
    {
      std::shared_lock lock(slot->mutex);
      last = slot->snapshot;
    }
    log(logging::LogLevel::Warn, logging::LogCode::AppSystemStatus,
        fmt::format("[ExtensionRunner] Tree for {} failed: {}", key_text,
                    tree_failure_summary(last)));
  }

  std::unique_lock lock(trees_mutex_);
  auto it = trees_.find(fsm_id);
  if (it != trees_.end() && it->second.token == ctx.cancellation) {
    trees_.erase(it);
  }
}

void ExtensionRunner::finish_tree_task(TreeTask& task) {
  {
    std::lock_guard lock(threads_mutex_);
    task.ended = true;
  }
  threads_changed_.notify_all();
}

bool ExtensionRunner::wait_for_task(const std::shared_ptr<TreeTask>& task,
                                    std::chrono::steady_clock::duration limit) {
  std::unique_lock lock(threads_mutex_);
  return threads_changed_.wait_for(lock, limit, [&task] { return task->ended; });
}

void ExtensionRunner::reap_finished_threads() {
  std::vector<TreeThread> finished;
  {
    std::lock_guard lock(threads_mutex_);
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (it->task->ended) {
        finished.push_back(std::move(*it));
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // An ended thread has only its last instructions left (they take the lock
  // above), so these joins are short.
  for (auto& thread : finished) {
    thread.thread.join();
  }
}

std::size_t ExtensionRunner::count_running_threads_locked() const {
  std::size_t running = 0;
  for (const auto& thread : threads_) {
    if (!thread.task->ended) {
      ++running;
    }
  }
  return running;
}

ExtensionRunnerSnapshot ExtensionRunner::snapshot_active_trees() const {
  ExtensionRunnerSnapshot out;
  auto add = [&out](const ActiveTree& tree) {
    std::shared_lock slot_lock(tree.slot->mutex);
    if (tree.slot->snapshot) {
      out.active_trees.push_back(ActiveTreeSnapshot{tree.fsm_id, tree.state, *tree.slot->snapshot});
    }
  };
  std::shared_lock lock(trees_mutex_);
  for (std::string_view fsm_id : kMachineIds) {
    if (auto it = trees_.find(fsm_id); it != trees_.end()) {
      add(it->second);
    }
  }
  // Only the five machines have states with trees; anything else would follow
  // them in byte order.
  for (const auto& [fsm_id, tree] : trees_) {
    if (!is_machine_id(fsm_id)) {
      add(tree);
    }
  }
  return out;
}

void ExtensionRunner::shutdown() {
  log(logging::LogLevel::Info, logging::LogCode::AppSystemStatus,
      "[ExtensionRunner] Shutting down: cancelling all BTs and background tasks...");
  {
    std::lock_guard transitions(transitions_mutex_);
    std::unique_lock lock(trees_mutex_);
    for (auto& [fsm_id, tree] : trees_) {
      tree.token.cancel();
    }
    trees_.clear();
  }
  (void)wait_idle(options_.shutdown_wait);
  if (task_manager_) {
    task_manager_->cancel_all_tasks();
  }
}

bool ExtensionRunner::wait_idle(std::chrono::steady_clock::duration limit) {
  bool idle = false;
  {
    std::unique_lock lock(threads_mutex_);
    idle = threads_changed_.wait_for(lock, limit,
                                     [this] { return count_running_threads_locked() == 0; });
  }
  if (!idle) {
    std::size_t left = 0;
    {
      std::lock_guard lock(threads_mutex_);
      left = count_running_threads_locked();
    }
    if (left > 0) {
      log(logging::LogLevel::Warn, logging::LogCode::AppSystemStatus,
          fmt::format("[ExtensionRunner] wait_idle timed out with {} active tree(s)", left));
      return false;
    }
  }
  reap_finished_threads();
  return true;
}

std::size_t ExtensionRunner::active_tree_count() const {
  std::shared_lock lock(trees_mutex_);
  return trees_.size();
}

std::size_t ExtensionRunner::running_tree_threads() const {
  std::lock_guard lock(threads_mutex_);
  return count_running_threads_locked();
}

void ExtensionRunner::blackboard_set(std::string_view key, nlohmann::ordered_json value) {
  blackboard_->set(key, std::move(value));
}

std::shared_ptr<ExtensionRunner> new_extension_runner(
    std::shared_ptr<const ExtensionRegistry> registry, AppHandle app,
    std::shared_ptr<rhythm::WritingRhythmManager> writing_rhythm,
    std::optional<MachineRequestSender> requests, std::shared_ptr<TaskManager> task_manager,
    ExtensionRunnerOptions options) {
  return std::make_shared<ExtensionRunner>(std::move(registry), std::move(app),
                                           std::move(writing_rhythm), std::move(requests),
                                           std::move(task_manager), options);
}

void shutdown_extension_runner(ExtensionRunner& runner) { runner.shutdown(); }

}  // namespace vp::workflow
