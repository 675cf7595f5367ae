// A save from the editor as the broker carries it out: a 100,000-character
// chapter sent through the broker queue as BrokerRequest::SaveNode and answered
// on its one-shot reply. "Changed" alternates between two versions of the
// chapter, so every save compares and writes; "Unchanged" sends the stored
// version again, so every save reads, compares and writes nothing. The
// baseline writes the same node-file bytes with write_file_atomic alone,
// alternating with the changed saves, to show what the queue, the comparison
// and the serialisation add to the disk write itself. Times are wall-clock:
// the broker works on its own thread while the caller waits.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/files.hpp"
#include "base/json_writer.hpp"
#include "chapter_text.hpp"
#include "ratio_report.hpp"
#include "storage/broker/broker.hpp"
#include "storage/broker/broker_state.hpp"

namespace {

namespace fs = std::filesystem;
using vp::Json;
using vp::storage::BrokerRequest;

// The chapter as a K-IR root, the form the broker stores.
Json make_chapter(bool edited) {
  Json elements = Json::array();
  for (auto& [id, text] : vp::bench::chapter_paragraphs(edited)) {
    Json text_node = {{"type", "text"}, {"data", std::move(text)}};
    Json para = {{"type", "paragraph"}, {"data", Json::array({std::move(text_node)})}};
    elements.push_back(
        {{"node", std::move(para)}, {"attributes", {{"id", id}, {"extra", Json::object()}}}});
  }
  return Json{{"type", "root"}, {"data", std::move(elements)}};
}

struct Setup {
  Setup() {
    folder = fs::temp_directory_path() / ("vp_bench_broker_save_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "nodes");
    auto queue = vp::storage::make_broker_queue();
    state = queue.state;
    task.emplace(std::move(queue.receiver), vp::storage::create_project_stores_at(folder));
  }
  ~Setup() {
    task.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
  vp::storage::BrokerState state;
  std::optional<vp::storage::BrokerTask> task;
};

Setup& setup() {
  static Setup s;
  return s;
}

const Json& chapter(int which) {
  static const Json a = make_chapter(false);
  static const Json b = make_chapter(true);
  return which == 0 ? a : b;
}

void save_or_fail(benchmark::State& st, Json content, bool expect_written) {
  auto r =
      setup().state.call(BrokerRequest::SaveNode{.name = "chapter", .content = std::move(content)});
  if (!r || *r != expect_written)
    st.SkipWithError(r ? "unexpected save result" : r.error().c_str());
}

// The changed save and its yardstick, the same node-file bytes written with
// write_file_atomic alone, alternate one by one (which goes first alternates
// too), each operation timed on its own: both then meet the same disk.
void BM_BrokerSaveChanged(benchmark::State& st) {
  Json envelope = {{"id", "chapter"}, {"format_version", 1u}, {"content", chapter(0)}};
  const std::string bytes = vp::json::to_pretty(envelope);
  const fs::path target = setup().folder / "nodes" / "baseline.json";
  const auto write_alone = [&] {
    vp::bench::time_operation("WriteFileAtomicAlone", [&] {
      if (auto ok = vp::write_file_atomic(target, bytes); !ok) st.SkipWithError(ok.error().c_str());
    });
  };
  int which = 0;
  setup().state.call(BrokerRequest::SaveNode{.name = "chapter", .content = chapter(1)});
  for (auto _ : st) {
    if (which == 1) write_alone();
    // The request's own copy of the document is the caller's work (the
    // command builds it from the editor's JSON), not the broker's.
    Json content = chapter(which);
    vp::bench::time_operation("BrokerSaveChanged",
                              [&] { save_or_fail(st, std::move(content), true); });
    if (which == 0) write_alone();
    which ^= 1;
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                       static_cast<std::int64_t>(bytes.size()) * 2);
}
// A fixed count per repetition, so that a slow stretch of the disk does not
// leave the median to a handful of pairs.
BENCHMARK(BM_BrokerSaveChanged)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrokerSaveUnchanged(benchmark::State& st) {
  setup().state.call(BrokerRequest::SaveNode{.name = "chapter", .content = chapter(0)});
  for (auto _ : st) {
    st.PauseTiming();
    Json content = chapter(0);
    st.ResumeTiming();
    save_or_fail(st, std::move(content), false);
  }
}
BENCHMARK(BM_BrokerSaveUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vp::bench::run_with_ratios(
      argc, argv,
      {{"BrokerSaveChanged", "WriteFileAtomicAlone", 1.5}, {"BM_BrokerSaveUnchanged", "", 1.0}});
}
