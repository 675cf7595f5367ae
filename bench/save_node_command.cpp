// cmd_save_node_content end to end, as the page calls it: the editor's JSON
// text of a 100,000-character chapter in, through the dispatcher, the
// conversion and the broker, the node file on disk out. "Changed" alternates
// between two versions of the chapter; "Unchanged" sends the stored version
// again. The baseline, alternating with the changed saves, does the
// editor-JSON conversion and writes the same node-file bytes with
// write_file_atomic alone.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/files.hpp"
#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "chapter_text.hpp"
#include "commands/dispatcher/dispatcher.hpp"
#include "commands/project/project_commands.hpp"
#include "document/ir_reader.hpp"
#include "document/tiptap_adapter.hpp"
#include "ratio_report.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task_pool.hpp"
#include "storage/broker/broker.hpp"
#include "storage/broker/broker_state.hpp"
#include "workflow/fsm_manager.hpp"

namespace {

namespace fs = std::filesystem;
using vp::Json;
namespace cmd = vp::commands;

class OpenedMachine final : public vp::fsm::StateMachineHandle {
 public:
  vp::Result<std::string> start() override { return std::string("Opened"); }
  vp::Result<std::string> stop(std::string_view) override { return std::string("Opened"); }
  vp::Result<std::string> handle_event(std::string_view, std::string_view) override {
    return std::string("Opened");
  }
  std::string current_state() const override { return "Opened"; }
  std::string id() const override { return "project_io"; }
  bool is_running() const override { return true; }
  vp::fsm::TimeoutCheck check_timeout() const override { return {}; }
  std::string telemetry() const override { return {}; }
  vp::fsm::FsmDefinition definition() const override { return {}; }
};

// The editor's JSON text of the chapter.
std::string editor_chapter(bool edited) {
  Json paragraphs = Json::array();
  for (auto& [id, text] : vp::bench::chapter_paragraphs(edited)) {
    paragraphs.push_back({{"type", "paragraph"},
                          {"attrs", {{"id", id}}},
                          {"content", Json::array({{{"type", "text"}, {"text", text}}})}});
  }
  return vp::json::to_compact(Json{{"type", "doc"}, {"content", paragraphs}});
}

struct Setup {
  Setup() {
    folder = fs::temp_directory_path() / ("vp_bench_save_node_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "nodes");
    auto queue = vp::storage::make_broker_queue();
    broker.emplace(std::move(queue.receiver), vp::storage::create_project_stores_at(folder));
    auto created = vp::workflow::create_fsm_manager();
    created.manager->write_machines([](vp::workflow::MachineMap& machines) {
      machines.emplace("project_io", std::make_unique<OpenedMachine>());
    });
    (void)states->put(std::make_shared<vp::storage::BrokerState>(queue.state), "BrokerState");
    (void)states->put(std::move(created.manager), "FsmManager");
    dispatcher.bind_state<vp::storage::BrokerState>(cmd::StateKind::BrokerState);
    dispatcher.bind_state<vp::workflow::FsmManager>(cmd::StateKind::FsmManager);
    (void)cmd::register_project_commands(dispatcher);
  }
  ~Setup() {
    broker.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  cmd::CommandReply save(const std::string& content) {
    auto channel = vp::runtime::OneShot<cmd::CommandReply>::make();
    auto sender =
        std::make_shared<vp::runtime::OneShotSender<cmd::CommandReply>>(std::move(channel.sender));
    dispatcher.handle(
        {"cmd_save_node_content", Json{{"relPath", "nodes/chapter.json"}, {"content", content}}},
        cmd::AppHandle{}, [sender](cmd::CommandReply r) { sender->send(std::move(r)); });
    auto got = channel.receiver.recv();
    return got ? *got : cmd::CommandReply(std::unexpected(std::string("no reply")));
  }

  fs::path folder;
  std::optional<vp::storage::BrokerTask> broker;
  std::shared_ptr<cmd::StateRegistry> states = std::make_shared<cmd::StateRegistry>();
  vp::runtime::TaskPool pool{2};
  cmd::Dispatcher dispatcher{states, pool};
};

Setup& setup() {
  static Setup s;
  return s;
}

const std::string& chapter(int which) {
  static const std::string a = editor_chapter(false);
  static const std::string b = editor_chapter(true);
  return which == 0 ? a : b;
}

void expect(benchmark::State& st, const cmd::CommandReply& reply, bool written) {
  if (!reply || *reply != Json(written)) {
    st.SkipWithError(reply ? "unexpected save result" : reply.error().c_str());
  }
}

// Conversion plus the disk write: what a changed save cannot do without. It
// alternates with the changed save one by one (which goes first alternates
// too), each operation timed on its own, so both meet the same disk.
void convert_and_write(benchmark::State& st, const fs::path& target) {
  auto doc = vp::json::parse(chapter(0));
  auto ir = doc ? vp::document::tiptap_to_ir(*doc) : vp::Result<Json>(std::unexpected(doc.error()));
  if (!ir) {
    st.SkipWithError(ir.error().c_str());
    return;
  }
  Json envelope = {{"id", "chapter"}, {"format_version", 1u}, {"content", std::move(*ir)}};
  auto ok = vp::write_file_atomic(target, vp::json::to_pretty(envelope));
  if (!ok) st.SkipWithError(ok.error().c_str());
}

void BM_SaveCommandChanged(benchmark::State& st) {
  const fs::path target = setup().folder / "nodes" / "baseline.json";
  const auto baseline = [&] {
    vp::bench::time_operation("ConvertAndWriteFileAtomic", [&] { convert_and_write(st, target); });
  };
  int which = 0;
  (void)setup().save(chapter(1));
  for (auto _ : st) {
    if (which == 1) baseline();
    vp::bench::time_operation("SaveCommandChanged",
                              [&] { expect(st, setup().save(chapter(which)), true); });
    if (which == 0) baseline();
    which ^= 1;
  }
}
// A fixed count per repetition, so that a slow stretch of the disk does not
// leave the median to a handful of pairs.
BENCHMARK(BM_SaveCommandChanged)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveCommandUnchanged(benchmark::State& st) {
  (void)setup().save(chapter(0));
  for (auto _ : st) expect(st, setup().save(chapter(0)), false);
}
BENCHMARK(BM_SaveCommandUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vp::bench::run_with_ratios(argc, argv,
                                    {{"SaveCommandChanged", "ConvertAndWriteFileAtomic", 2.0},
                                     {"BM_SaveCommandUnchanged", "", 1.0}});
}
