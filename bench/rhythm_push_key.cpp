// wr_push_key through the dispatcher: batches of keys for one project while
// the editor shows text, each key through the L1 engine, the D1 model over
// the willpower library, the open chunk and one status emission.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/json.hpp"
#include "commands/dispatcher/dispatcher.hpp"
#include "commands/rhythm/rhythm_commands.hpp"
#include "platform/clock.hpp"
#include "rhythm/rhythm_manager.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task_pool.hpp"
#include "workflow/app_machines/app_machines.hpp"
#include "workflow/event_emitter.hpp"
#include "workflow/fsm_manager.hpp"

namespace {

// Sends batches of keys for one project through the command dispatcher and waits for each reply,
// so one iteration is one full round trip. The set-up before the loop starts the editor machine,
// creates the rhythm manager on a clock moved by hand, and registers both managers as states the
// dispatcher binds. The emitter, shared by the manager and the app handle, counts events and drops
// their payload, which keeps delivery to a window out of the figure.
class CountingEmitter final : public vp::workflow::EventEmitter {
 public:
  vp::Status emit(std::string_view, const nlohmann::ordered_json&) override {
    ++count;
    return {};
  }
  std::int64_t count = 0;
};

void BM_WrPushKey(benchmark::State& state) {
  const std::int64_t batch = state.range(0);
  vp::runtime::TaskPool pool(2);
  auto created = vp::workflow::create_fsm_manager();
  created.manager->write_machines([](vp::workflow::MachineMap& map) {
    for (auto& named : vp::workflow::build_application_machines()) {
      map.emplace(std::move(named.id), std::move(named.machine));
    }
    // The map must hold the editor before this line, since at throws on a missing key.
    auto& editor = *map.at("editor");
    (void)editor.start();
    (void)editor.handle_event("bench", "SELECT_TEXT");
  });
  // Time stands still except where the loop advances it, so scoring does not depend on how fast
  // the machine runs.
  auto clock = std::make_shared<vp::platform::ManualClock>(vp::from_unix_millis(1'767'225'600'000));
  auto manager = vp::rhythm::WritingRhythmManager::create(
      {.pool = &pool, .clock = clock, .log = [](auto, auto, std::string_view) {}});
  auto emitter = std::make_shared<CountingEmitter>();
  manager->attach_app_handle(emitter);
  auto states = std::make_shared<vp::commands::StateRegistry>();
  (void)states->put(manager, "WritingRhythmManager");
  (void)states->put(created.manager, "FsmManager");
  vp::commands::Dispatcher dispatcher(states, pool);
  dispatcher.bind_state<vp::rhythm::WritingRhythmManager>(
      vp::commands::StateKind::WritingRhythmManager);
  dispatcher.bind_state<vp::workflow::FsmManager>(vp::commands::StateKind::FsmManager);
  (void)vp::commands::register_rhythm_commands(dispatcher);
  const vp::Json args{{"projectId", "bench"}, {"count", batch}, {"debugTempId", "b"}};
  vp::commands::AppHandle app{.window_label = "main", .events = emitter, .dialogs = nullptr};
  for (auto _ : state) {
    // A quarter of a second between batches: keys are scored, not filtered.
    clock->advance(std::chrono::milliseconds(250));
    auto channel = vp::runtime::OneShot<vp::commands::CommandReply>::make();
    // Held by shared pointer so that the callback stays copyable even though the sender has to be
    // moved.
    auto sender = std::make_shared<vp::runtime::OneShotSender<vp::commands::CommandReply>>(
        std::move(channel.sender));
    dispatcher.handle({"wr_push_key", args}, app,
                      [sender](vp::commands::CommandReply r) { sender->send(std::move(r)); });
    // Blocks until the reply arrives, so batches never overlap.
    benchmark::DoNotOptimize(channel.receiver.recv());
  }
  state.SetItemsProcessed(state.iterations() * batch);
  // Stopped while the pool still exists, as the manager was given only a plain pointer to it.
  manager->stop_status_ticker();
}

}  // namespace

// This thread waits in recv, so its own CPU time would miss work done on pool threads.
BENCHMARK(BM_WrPushKey)->Arg(1)->Arg(10)->Arg(100)->UseRealTime();

BENCHMARK_MAIN();
