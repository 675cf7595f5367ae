// The machine actor under load: events queued for the actor and applied with
// their whole follow-up (two interface events, the tree replacement, the child
// walk), with and without trees registered for the states; and one tick of a
// tree shaped like the editor's text tree.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "workflow/app_machines/state_key.hpp"
#include "workflow/blackboard.hpp"
#include "workflow/extension_registry.hpp"
#include "workflow/extension_runner.hpp"
#include "workflow/fsm_actor.hpp"
#include "workflow/parallel_node.hpp"

namespace {

using namespace vp::workflow;

// Counts what the actor tells the interface.
class CountingEmitter final : public EventEmitter {
 public:
  vp::Status emit(std::string_view, const nlohmann::ordered_json&) override {
    count.fetch_add(1, std::memory_order_release);
    return {};
  }
  std::atomic<std::uint64_t> count{0};
};

class Leaf final : public BtNode {
 public:
  explicit Leaf(std::string name) : name_(std::move(name)) {}
  NodeStatus tick(const BtContext&) override { return status_ = NodeStatus::Running; }
  [[nodiscard]] NodeSnapshot snapshot() const override { return {name_, status_, {}, {}}; }
  [[nodiscard]] std::string name() const override { return name_; }
  void reset() override { status_ = NodeStatus::Idle; }

 private:
  std::string name_;
  NodeStatus status_ = NodeStatus::Idle;
};

BtNodePtr editor_text_tree() {
  std::vector<BtNodePtr> children;
  children.push_back(std::make_unique<Leaf>("EditorPeriodicSaveAction"));
  children.push_back(std::make_unique<Leaf>("EditorExitSaveAction"));
  return std::make_unique<ParallelNode>("editor_text_save_behaviors", std::move(children));
}

bool send(FsmManager& manager, const TransitionServices& services, std::string_view id,
          std::string_view event) {
  return send_fsm_event_and_wait(manager, services, id, event, "bench").has_value();
}

// Arg 0: no trees; 1: a tree for editor:Text and editor:Toc, so every event
// cancels one tree and starts another.
void BM_ActorQueueThroughput(benchmark::State& state) {
  auto registry = std::make_shared<ExtensionRegistry>();
  if (state.range(0) == 1) {
    registry->register_logic(parse_state_key("editor:Text").value(),
                             [](const AppHandle&) { return editor_text_tree(); });
    registry->register_logic(parse_state_key("editor:Toc").value(),
                             [](const AppHandle&) -> BtNodePtr {
                               return std::make_unique<Leaf>("EditorExitSaveAction");
                             });
  }
  auto emitter = std::make_shared<CountingEmitter>();
  auto runner = std::make_shared<ExtensionRunner>(registry, emitter, nullptr, std::nullopt, nullptr,
                                                  ExtensionRunnerOptions{}, LogWriter{});
  auto created = create_fsm_manager();
  TransitionServices services;
  services.app = emitter;
  services.runner = runner;
  services.log = LogWriter{};
  start_fsm_actor(*created.manager, services);
  for (auto event : {"LANGUAGE_SELECTED", "SKIN_SELECTED", "LEGAL_ACCEPTED", "INIT_SUCCESS",
                     "UPDATER_DONE", "RESTORE_DONE"}) {
    send(*created.manager, services, "app", event);
  }
  send(*created.manager, services, "project_io", "LOAD_START");
  send(*created.manager, services, "project_io", "LOAD_SUCCESS");

  FsmActorTasks tasks(created.manager, services, created.commands);
  constexpr int kBatch = 200;
  std::uint64_t processed = 0;
  for (auto _ : state) {
    const std::uint64_t target = emitter->count.load(std::memory_order_acquire) + 2 * kBatch;
    for (int i = 0; i < kBatch; ++i) {
      (void)created.manager->queue_fsm_event("editor", i % 2 == 0 ? "SELECT_TEXT" : "SELECT_TOC",
                                             "bench");
    }
    while (emitter->count.load(std::memory_order_acquire) < target) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    processed += kBatch;
  }
  tasks.stop();
  runner->shutdown();
  state.SetItemsProcessed(static_cast<std::int64_t>(processed));
  state.counters["events/s"] =
      benchmark::Counter(static_cast<double>(processed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ActorQueueThroughput)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One tick of the editor's text tree, as its tree thread runs it.
void BM_TreeTick(benchmark::State& state) {
  auto root = editor_text_tree();
  BtContext ctx{vp::runtime::CancellationToken{}, std::make_shared<Blackboard>(),
                std::make_shared<const TreeContext>()};
  root->on_start(ctx);
  for (auto _ : state) {
    benchmark::DoNotOptimize(root->tick(ctx));
  }
}
BENCHMARK(BM_TreeTick);

// A tick followed by the snapshot the runner stores after it.
void BM_TreeTickWithSnapshot(benchmark::State& state) {
  auto root = editor_text_tree();
  BtContext ctx{vp::runtime::CancellationToken{}, std::make_shared<Blackboard>(),
                std::make_shared<const TreeContext>()};
  root->on_start(ctx);
  for (auto _ : state) {
    benchmark::DoNotOptimize(root->tick(ctx));
    NodeSnapshot picture = root->snapshot();
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_TreeTickWithSnapshot);

}  // namespace

BENCHMARK_MAIN();
