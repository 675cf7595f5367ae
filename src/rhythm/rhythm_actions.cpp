/*
 * Implements the tree nodes that flush writing statistics and ask the editor to save, and
 * registers them per application state. Three of the nodes start a dedicated task in on_start,
 * report on it from tick and snapshot, and cancel it in halt or reset. The tasks work on captured
 * copies and shared pointers rather than on the node, and they sleep on a cancellable token so
 * that a stop wakes them early. The exit save has no task: on_start arms it and halt sends the
 * request. Logging, the exit flag and the wait times come in through ActionServices, which lets
 * tests replace them.
 */
#include "rhythm/rhythm_actions.hpp"

#include <stop_token>
#include <utility>

#include <fmt/format.h>

#include "lifecycle/exit_services.hpp"
#include "logging/log_manager.hpp"
#include "runtime/timer.hpp"
#include "workflow/app_machines/machine_types.hpp"
#include "workflow/parallel_node.hpp"

namespace vp::rhythm {

namespace {

using logging::LogCode;
using logging::LogLevel;
using workflow::BtContext;
using workflow::NodeSnapshot;
using workflow::NodeStatus;

void write(const ActionServices& s, LogLevel level, LogCode code, std::string_view message) {
  if (s.log) s.log(level, code, message);
}

void flow(const ActionServices& s, std::string_view message) {
  if (s.flow_log) s.flow_log(kActivityMachineText, message);
}

// An empty string stands for no current project, and the callers test for that.
std::string non_empty_project(const WritingRhythmManager& manager) {
  return manager.current_project_id().value_or("");
}

// Empties the node's handle before cancelling, so running() is false as soon as this returns, even
// if the task is still winding down. A call without a handle does nothing, which lets halt and
// reset follow each other.
void stop_task(std::optional<runtime::TaskHandle<void>>& handle) {
  std::optional<runtime::TaskHandle<void>> taken;
  taken.swap(handle);
  if (taken) taken->cancel();
}

// Used for both the periodic flush and the periodic save.
constexpr std::chrono::seconds kInterval{10};

// Starts `body` on a thread of its own with a child of the tree's token; a
// stop of the task (the node's halt or reset) cancels that token too.
template <class Body>
runtime::TaskHandle<void> spawn_linked(runtime::TaskPool& pool,
                                       const runtime::CancellationToken& tree_token, Body body) {
  // Cancelling a child lets one node stop its own task without cancelling the token of the whole
  // tree.
  auto token = tree_token.child();
  return pool.spawn_dedicated([token, body = std::move(body)](std::stop_token task_stop) mutable {
    // The callback stays registered for as long as the body runs. If the stop was requested before
    // this point, the constructor runs the callback at once and the body starts with a cancelled
    // token.
    std::stop_callback link(task_stop, [token] { token.cancel(); });
    body(token);
  });
}

NodeSnapshot leaf(std::string name, NodeStatus status) {
  return NodeSnapshot{std::move(name), status, {}, std::nullopt};
}

}  // namespace

ActionServices process_action_services(runtime::TaskPool& pool) {
  ActionServices services;
  services.pool = &pool;
  services.log = [](LogLevel level, LogCode code, std::string_view message) {
    // The log manager is looked up at every call, so the services can be built before it is set;
    // messages sent until then are dropped.
    if (logging::global_log_manager_if_set() != nullptr) logging::log_core(level, code, message);
  };
  services.flow_log = [](std::string_view machine, std::string_view message) {
    if (auto* log = logging::global_log_manager_if_set()) log->push_flow_log(machine, message);
  };
  // Reads the flag at the time of the call, so a node built long before the exit still sees it.
  services.exit_in_progress = [] { return lifecycle::EXIT_IN_PROGRESS.load(); };
  return services;
}

Status emit_trigger_auto_save(const workflow::AppHandle& app) {
  if (!app) return fail("AppHandle is missing");
  return app->emit("trigger-auto-save", Json(nullptr));
}

std::string flush_age_text(std::optional<std::chrono::steady_clock::time_point> last,
                           std::chrono::steady_clock::time_point now) {
  if (!last) return "never";
  // A flush stamped after `now` counts as zero seconds instead of a negative age. The cast cuts
  // off fractions, so 2500 ms reads as "2s ago".
  const auto age = now > *last ? std::chrono::duration_cast<std::chrono::seconds>(now - *last)
                               : std::chrono::seconds(0);
  return fmt::format("{}s ago", age.count());
}

// ---- PeriodicFlushAction.

PeriodicFlushAction::PeriodicFlushAction(std::shared_ptr<WritingRhythmManager> manager,
                                         std::chrono::steady_clock::duration interval,
                                         ActionServices services)
    : manager_(std::move(manager)), interval_(interval), services_(std::move(services)) {}

// A second start while the task runs is ignored, so one node has at most one live flush loop. The
// task sees the node through the shared counters alone, which keeps it independent of the node's
// lifetime.
void PeriodicFlushAction::on_start(const BtContext& ctx) {
  if (running()) return;
  handle_ = spawn_linked(*services_.pool, ctx.cancellation,
                         [manager = manager_, shared = shared_, interval = interval_,
                          services = services_](const runtime::CancellationToken& token) {
                           // The sleep comes first, so the first flush happens one full interval
                           // after the start. A stop makes the sleep return false and ends the
                           // loop.
                           while (runtime::sleep_for(interval, token.stop_token())) {
                             // Read again in each round, so the loop follows a change of project
                             // and idles while none is open.
                             const std::string project = non_empty_project(*manager);
                             if (project.empty()) continue;
                             if (auto flushed = manager->flush_active_chunk(project); flushed) {
                               shared->flush_count.fetch_add(1);
                               // The count is atomic, but the time is an optional and needs the
                               // lock against a snapshot taken on another thread.
                               std::unique_lock lock(shared->mutex);
                               shared->last_flush = std::chrono::steady_clock::now();
                             } else {
                               // A failed flush is logged and leaves count and time untouched; the
                               // loop tries again after the next interval.
                               write(services, LogLevel::Warn, LogCode::WrFlushFailed,
                                     "PeriodicFlushAction: Flush failed: " + flushed.error());
                             }
                           }
                         });
}

NodeStatus PeriodicFlushAction::tick(const BtContext&) {
  return running() ? NodeStatus::Running : NodeStatus::Idle;
}

// Flushes once more on the calling thread, so keys typed since the last round are handed over
// before the task is stopped. This flush is not added to the count. A reset stops the task without
// it.
void PeriodicFlushAction::halt(const BtContext&) {
  if (const std::string project = non_empty_project(*manager_); !project.empty()) {
    (void)manager_->flush_active_chunk(project);
  }
  stop();
}

void PeriodicFlushAction::stop() { stop_task(handle_); }

void PeriodicFlushAction::reset() { stop(); }

NodeSnapshot PeriodicFlushAction::snapshot() const {
  if (!running()) return leaf(name(), NodeStatus::Idle);
  std::optional<std::chrono::steady_clock::time_point> last;
  {
    // Copies the time out under a shared lock, so the formatting below runs without holding it.
    std::shared_lock lock(shared_->mutex);
    last = shared_->last_flush;
  }
  NodeSnapshot out = leaf(name(), NodeStatus::Running);
  out.details = fmt::format("count: {}, last: {}", shared_->flush_count.load(),
                            flush_age_text(last, std::chrono::steady_clock::now()));
  return out;
}

// ---- ActivityAggregationAction.

ActivityAggregationAction::ActivityAggregationAction(std::shared_ptr<WritingRhythmManager> manager,
                                                     ActionServices services)
    : manager_(std::move(manager)), services_(std::move(services)) {}

// Runs one pass: find the project, take its statistics lock, go through five timed steps, then
// flush. Each early return leaves its reason in the logs except a cancel noticed while waiting.
// The task does not write status_; tick derives the result from the handle.
void ActivityAggregationAction::on_start(const BtContext& ctx) {
  if (running()) return;
  flow(services_, "Aggregation task started");
  handle_ =
      spawn_linked(*services_.pool, ctx.cancellation,
                   [manager = manager_, s = services_](const runtime::CancellationToken& token) {
                     std::string project;
                     // With the default wait of 500 ms the five attempts take about 2.5 seconds
                     // before the task gives up.
                     for (int attempt = 1; attempt <= 5 && project.empty(); ++attempt) {
                       project = non_empty_project(*manager);
                       if (!project.empty()) break;
                       if (token.is_cancelled()) return;
                       flow(s, fmt::format("Waiting for project ID... (attempt {})", attempt));
                       runtime::sleep_for(s.project_wait, token.stop_token());
                     }
                     if (project.empty()) {
                       write(s, LogLevel::Error, LogCode::WrDataLoadFailed,
                             "ActivityAggregationAction: Project ID not found, exiting");
                       return;
                     }
                     flow(s, "Project ID acquired: " + project);
                     // The guard lives until the task's body returns, so the lock covers the steps
                     // and the flush and is released on every return below. Passing the token lets
                     // a cancel end the wait before the limit.
                     auto guard = manager->resource_locks.acquire("db:stats:" + project,
                                                                  s.lock_limit, token.stop_token());
                     // Both a timeout and a cancel during the wait end up here. The first message
                     // carries the lock manager's own text, the second names this action.
                     if (!guard) {
                       write(s, LogLevel::Warn, LogCode::AppTaskCancelled,
                             "[ResourceLockManager] " + guard.error());
                       write(s, LogLevel::Warn, LogCode::LfcLockFailed,
                             "ActivityAggregationAction: Failed to acquire resource lock, exiting");
                       return;
                     }
                     flow(s, "Resource lock acquired");
                     // Each step waits first and then reports, so "5/5" appears after about five
                     // seconds with the default step of 1000 ms.
                     for (int i = 1; i <= 5; ++i) {
                       if (token.is_cancelled()) {
                         flow(s, "Task cancelled during wait");
                         return;
                       }
                       // A cancel during the sleep leaves without a message; the one above is for
                       // a cancel found between two steps. Either way the flush below is skipped.
                       if (!runtime::sleep_for(s.aggregation_step, token.stop_token())) return;
                       flow(s, fmt::format("Aggregating... {}/5", i));
                     }
                     if (auto flushed = manager->flush_active_chunk(project); flushed) {
                       flow(s, "Aggregation completed successfully");
                     } else {
                       write(s, LogLevel::Error, LogCode::WrFlushFailed,
                             "ActivityAggregationAction: Flush failed: " + flushed.error());
                     }
                   });
  status_ = NodeStatus::Running;
}

// Success means that the task has ended, also when it gave up on the project, the lock or the
// flush; those outcomes show in the logs alone. The handle is kept, so later ticks repeat the
// answer. Without a handle the stored status is returned.
NodeStatus ActivityAggregationAction::tick(const BtContext&) {
  if (!handle_) return status_;
  if (handle_->is_finished()) {
    status_ = NodeStatus::Success;
    return status_;
  }
  return NodeStatus::Running;
}

void ActivityAggregationAction::halt(const BtContext&) { stop(); }

void ActivityAggregationAction::stop() { stop_task(handle_); }

// Unlike halt, which leaves status_ as it was, this puts the node back to Idle for a fresh start.
void ActivityAggregationAction::reset() {
  stop();
  status_ = NodeStatus::Idle;
}

NodeSnapshot ActivityAggregationAction::snapshot() const {
  // A finished task that no tick has seen yet still shows the stored Running, because only tick
  // records Success.
  return leaf(name(), running() ? NodeStatus::Running : status_);
}

// ---- EditorPeriodicSaveAction.

EditorPeriodicSaveAction::EditorPeriodicSaveAction(std::chrono::steady_clock::duration interval,
                                                   ActionServices services)
    : interval_(interval), services_(std::move(services)) {}

// The app handle is taken from the tree once, at the start, and kept by the task. If it is null,
// the loop still runs and logs an error for each request it cannot send.
void EditorPeriodicSaveAction::on_start(const BtContext& ctx) {
  if (running()) return;
  workflow::AppHandle app = ctx.tree ? ctx.tree->app : nullptr;
  handle_ = spawn_linked(
      *services_.pool, ctx.cancellation,
      [app, interval = interval_, s = services_](const runtime::CancellationToken& token) {
        // As with the flush, the first request goes out one interval after the start.
        while (runtime::sleep_for(interval, token.stop_token())) {
          if (auto sent = emit_trigger_auto_save(app); !sent) {
            write(s, LogLevel::Error, LogCode::UiError,
                  "EditorPeriodicSaveAction: Failed to trigger auto save: " + sent.error());
          }
        }
      });
}

NodeStatus EditorPeriodicSaveAction::tick(const BtContext&) {
  return running() ? NodeStatus::Running : NodeStatus::Idle;
}

void EditorPeriodicSaveAction::halt(const BtContext&) { stop(); }

void EditorPeriodicSaveAction::stop() { stop_task(handle_); }

void EditorPeriodicSaveAction::reset() { stop(); }

NodeSnapshot EditorPeriodicSaveAction::snapshot() const {
  return leaf(name(), running() ? NodeStatus::Running : NodeStatus::Idle);
}

// ---- EditorExitSaveAction.

EditorExitSaveAction::EditorExitSaveAction(ActionServices services)
    : services_(std::move(services)) {}

void EditorExitSaveAction::on_start(const BtContext&) { active_ = true; }

NodeStatus EditorExitSaveAction::tick(const BtContext&) {
  return active_ ? NodeStatus::Running : NodeStatus::Idle;
}

// Does the node's real work: leaving the editor state sends one last save request. It does not
// look at active_, so a halt without a start sends one too.
void EditorExitSaveAction::halt(const BtContext& ctx) {
  // Cleared before the early return, so the node is idle even when the exit sequence takes over
  // the saving.
  active_ = false;
  // The exit sequence sends its own save request.
  if (services_.exit_in_progress && services_.exit_in_progress()) return;
  if (auto sent = emit_trigger_auto_save(ctx.tree ? ctx.tree->app : nullptr); !sent) {
    write(services_, LogLevel::Error, LogCode::UiError,
          "EditorExitSaveAction: Failed to trigger auto save on stop: " + sent.error());
  }
}

// Disarms the node without sending a save request; only halt sends one.
void EditorExitSaveAction::reset() { active_ = false; }

NodeSnapshot EditorExitSaveAction::snapshot() const {
  return leaf(name(), active_ ? NodeStatus::Running : NodeStatus::Idle);
}

// ---- The extension.

WritingRhythmExtension::WritingRhythmExtension(std::shared_ptr<WritingRhythmManager> manager,
                                               ActionServices services)
    : manager_(std::move(manager)), services_(std::move(services)) {}

// Names the same five keys that register_logic fills below. A tree added in one place has to be
// added in the other.
std::vector<workflow::StateKey> WritingRhythmExtension::registered_states() const {
  using workflow::EditorState;
  return {workflow::ProjectIoState::Opened, EditorState::Text, EditorState::Toc, EditorState::Image,
          workflow::UiPanelState::Activity};
}

void WritingRhythmExtension::register_logic(workflow::ExtensionRegistry& registry,
                                            const workflow::AppHandle&) const {
  using workflow::EditorState;
  // Local copies let the factories capture values instead of `this`, so they stay usable
  // independently of this extension object.
  const auto manager = manager_;
  const auto s = services_;
  registry.register_logic(workflow::ProjectIoState::Opened,
                          [manager, s](const workflow::AppHandle&) -> workflow::BtNodePtr {
                            return std::make_unique<PeriodicFlushAction>(manager, kInterval, s);
                          });
  // Text gets the periodic save and the final save side by side. The parallel node owns both
  // children, and each call of the factory builds a new pair.
  registry.register_logic(
      EditorState::Text, [s](const workflow::AppHandle&) -> workflow::BtNodePtr {
        std::vector<workflow::BtNodePtr> children;
        children.push_back(std::make_unique<EditorPeriodicSaveAction>(kInterval, s));
        children.push_back(std::make_unique<EditorExitSaveAction>(s));
        return std::make_unique<workflow::ParallelNode>("editor_text_save_behaviors",
                                                        std::move(children));
      });
  // These two states have no periodic save; their one request goes out when the state is left.
  for (EditorState state : {EditorState::Toc, EditorState::Image}) {
    registry.register_logic(state, [s](const workflow::AppHandle&) -> workflow::BtNodePtr {
      return std::make_unique<EditorExitSaveAction>(s);
    });
  }
  registry.register_logic(workflow::UiPanelState::Activity,
                          [manager, s](const workflow::AppHandle&) -> workflow::BtNodePtr {
                            return std::make_unique<ActivityAggregationAction>(manager, s);
                          });
}

}  // namespace vp::rhythm
