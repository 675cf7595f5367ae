#pragma once
// The writing-rhythm extension's behaviour-tree actions: a periodic flush of
// the open chunk while a project is open, periodic and final save requests
// while the editor shows a node, and one aggregation pass when the activity
// panel opens. Three nodes start one task each and only watch it from their
// tick; the exit save does its work in its halt. No tick waits.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "rhythm/rhythm_manager.hpp"
#include "runtime/task_handle.hpp"
#include "runtime/task_pool.hpp"
#include "workflow/bt_core.hpp"
#include "workflow/extension_registry.hpp"

namespace vp::rhythm {

// What the nodes need beyond the manager: where their tasks run, how they log,
// the flow log, the exit flag and how long the aggregation's steps last.
struct ActionServices {
  runtime::TaskPool* pool = nullptr;
  RhythmLogWriter log;  // the process log when empty
  std::function<void(std::string_view machine, std::string_view message)> flow_log;
  std::function<bool()> exit_in_progress;
  std::chrono::milliseconds project_wait{500};
  std::chrono::milliseconds aggregation_step{1000};
  std::chrono::milliseconds lock_limit{2000};
};

// The services over the process log manager and the exit sequence's flag.
ActionServices process_action_services(runtime::TaskPool& pool);

inline constexpr std::string_view kActivityMachineText = "ui_panel:Activity";

class PeriodicFlushAction final : public workflow::BtNode {
 public:
  PeriodicFlushAction(std::shared_ptr<WritingRhythmManager> manager,
                      std::chrono::steady_clock::duration interval, ActionServices services);
  void on_start(const workflow::BtContext& ctx) override;
  workflow::NodeStatus tick(const workflow::BtContext& ctx) override;
  void halt(const workflow::BtContext& ctx) override;
  [[nodiscard]] workflow::NodeSnapshot snapshot() const override;
  [[nodiscard]] std::string name() const override { return "PeriodicFlushAction"; }
  void reset() override;

  // For the snapshot; shared with the task.
  struct Shared {
    std::atomic<std::uint64_t> flush_count{0};
    mutable std::shared_mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> last_flush;
  };

 private:
  bool running() const { return handle_ && !handle_->is_finished(); }
  void stop();

  std::optional<runtime::TaskHandle<void>> handle_;
  std::shared_ptr<WritingRhythmManager> manager_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::chrono::steady_clock::duration interval_;
  ActionServices services_;
};

class ActivityAggregationAction final : public workflow::BtNode {
 public:
  ActivityAggregationAction(std::shared_ptr<WritingRhythmManager> manager, ActionServices services);
  void on_start(const workflow::BtContext& ctx) override;
  workflow::NodeStatus tick(const workflow::BtContext& ctx) override;
  void halt(const workflow::BtContext& ctx) override;
  [[nodiscard]] workflow::NodeSnapshot snapshot() const override;
  [[nodiscard]] std::string name() const override { return "ActivityAggregationAction"; }
  void reset() override;

 private:
  bool running() const { return handle_ && !handle_->is_finished(); }
  void stop();

  std::shared_ptr<WritingRhythmManager> manager_;
  std::optional<runtime::TaskHandle<void>> handle_;
  workflow::NodeStatus status_ = workflow::NodeStatus::Idle;
  ActionServices services_;
};

class EditorPeriodicSaveAction final : public workflow::BtNode {
 public:
  EditorPeriodicSaveAction(std::chrono::steady_clock::duration interval, ActionServices services);
  void on_start(const workflow::BtContext& ctx) override;
  workflow::NodeStatus tick(const workflow::BtContext& ctx) override;
  void halt(const workflow::BtContext& ctx) override;
  [[nodiscard]] workflow::NodeSnapshot snapshot() const override;
  [[nodiscard]] std::string name() const override { return "EditorPeriodicSaveAction"; }
  void reset() override;

 private:
  bool running() const { return handle_ && !handle_->is_finished(); }
  void stop();

  std::optional<runtime::TaskHandle<void>> handle_;
  std::chrono::steady_clock::duration interval_;
  ActionServices services_;
};

class EditorExitSaveAction final : public workflow::BtNode {
 public:
  explicit EditorExitSaveAction(ActionServices services);
  void on_start(const workflow::BtContext& ctx) override;
  workflow::NodeStatus tick(const workflow::BtContext& ctx) override;
  void halt(const workflow::BtContext& ctx) override;
  [[nodiscard]] workflow::NodeSnapshot snapshot() const override;
  [[nodiscard]] std::string name() const override { return "EditorExitSaveAction"; }
  void reset() override;

 private:
  bool active_ = false;
  ActionServices services_;
};

// "trigger-auto-save" with payload null; "AppHandle is missing" without a handle.
Status emit_trigger_auto_save(const workflow::AppHandle& app);

// The age part of the periodic flush's details: "never" or "<seconds>s ago".
std::string flush_age_text(std::optional<std::chrono::steady_clock::time_point> last,
                           std::chrono::steady_clock::time_point now);

// Registers the five trees: project_io:Opened, editor:Text, editor:Toc,
// editor:Image and ui_panel:Activity.
class WritingRhythmExtension final : public workflow::Extension {
 public:
  WritingRhythmExtension(std::shared_ptr<WritingRhythmManager> manager, ActionServices services);
  [[nodiscard]] std::string id() const override { return "writing_rhythm"; }
  [[nodiscard]] std::string name() const override { return "WritingRhythmExtension"; }
  [[nodiscard]] std::vector<workflow::StateKey> registered_states() const override;
  void register_logic(workflow::ExtensionRegistry& registry,
                      const workflow::AppHandle& app) const override;

 private:
  std::shared_ptr<WritingRhythmManager> manager_;
  ActionServices services_;
};

}  // namespace vp::rhythm
