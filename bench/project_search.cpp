// The project search over a project of 2,000 nodes (about 10 MB of node
// files) made of the largest fixture book's paragraphs, as the import writes
// them, against ripgrep over the same node files in the same run
// (`rg --fixed-strings --ignore-case`, its output written to a file, started
// without a shell). Three queries: the main character's name (in most nodes),
// a phrase put into ten nodes, and a word found nowhere. Each is measured
// in-process (the results) and as the command answers (the reply built and
// written as the loopback server writes it, and everything freed); the common
// word also as one summary of every node's count with the paragraphs of the
// first 40 nodes (the binder asks the rows on screen and the count in two
// calls; bench/binder_search.mjs times what it paints). The goal: within 2x
// of ripgrep for each.
//
//   vp_bench_project_search --benchmark_repetitions=5 --benchmark_enable_random_interleaving

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "commands/project/search.hpp"
#include "interchange/import/text_import.hpp"
#include "ratio_report.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vp::Json;

constexpr int kNodes = 2000;
constexpr std::size_t kProjectBytes = std::size_t{10} << 20;
constexpr const char* kCommonWord = "勘次";
constexpr const char* kRarePhrase = "灯台守の歌";
constexpr const char* kAbsentWord = "潜水艦";
constexpr int kRareNodes = 10;

struct Project {
  Project() {
    base = fs::temp_directory_path() / ("vp_bench_search_" + std::to_string(::getpid()));
    fs::remove_all(base);
    root = base / "project";
    const fs::path book =
        fs::path(VP_SOURCE_DIR) / "tests" / "fixtures" / "aozora" / "nagatsuka-takashi_tsuchi.txt";
    fs::create_directories(base / "book");
    auto imported = vp::interchange::import_text_file(base / "book", book, false, std::nullopt);
    if (!imported) {
      std::fprintf(stderr, "import failed: %s\n", imported.error().c_str());
      std::abort();
    }
    // Every block of every chapter, in the book's order.
    std::vector<Json> blocks;
    for (const auto& entry : fs::directory_iterator(base / "book" / "nodes")) {
      auto file = vp::json::parse(*vp::read_file(entry.path()));
      for (Json& block : (*file)["content"]["data"]) blocks.push_back(std::move(block));
    }
    std::size_t block_bytes = 0;
    for (const Json& block : blocks) block_bytes += vp::json::to_pretty(block).size();
    // As many of them as make about 10 MB, over 2,000 nodes.
    const std::size_t used = std::min(
        blocks.size(), blocks.size() * kProjectBytes / std::max<std::size_t>(block_bytes, 1));
    fs::create_directories(root / "nodes");
    fs::create_directories(root / "AssetMetadata");
    for (int n = 0; n < kNodes; ++n) {
      char id[40];
      std::snprintf(id, sizeof id, "0195726d-0000-7000-8000-%012d", n);
      Json data = Json::array();
      for (std::size_t b = used * n / kNodes; b < used * (n + 1) / kNodes; ++b) {
        data.push_back(blocks[b]);
      }
      if (n % (kNodes / kRareNodes) == 0) {
        data.push_back(
            {{"attributes", {{"id", std::string(id) + "-r"}, {"extra", Json::object()}}},
             {"node",
              {{"type", "paragraph"},
               {"data",
                Json::array({{{"type", "text"}, {"data", std::string("岬の") + kRarePhrase}}})}}}});
      }
      Json file = {
          {"id", id}, {"format_version", 1}, {"content", {{"type", "root"}, {"data", data}}}};
      const std::string bytes = vp::json::to_pretty(file);
      bytes_total += bytes.size();
      (void)vp::write_file_atomic(root / "nodes" / (std::string(id) + ".json"), bytes);
      (void)vp::write_file_atomic(
          root / "AssetMetadata" / (std::string(id) + ".json"),
          vp::json::to_pretty(Json{{"id", id}, {"title", "第" + std::to_string(n) + "節"}}));
    }
    std::fprintf(stderr, "project: %d nodes, %.1f MB of node files\n", kNodes,
                 static_cast<double>(bytes_total) / 1e6);
  }
  ~Project() {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  fs::path base, root;
  std::size_t bytes_total = 0;
};

Project& project() {
  static Project p;
  return p;
}

void in_process(benchmark::State& st, const char* query) {
  project();  // made once, outside the timed loop
  std::size_t found = 0;
  for (auto _ : st) {
    auto results = vp::commands::search_project_files(project().root, query);
    found = results.size();
    benchmark::DoNotOptimize(results);
  }
  st.counters["nodes"] = static_cast<double>(found);
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * project().bytes_total));
}

void through_command(benchmark::State& st, const char* query) {
  project();
  std::size_t reply_bytes = 0;
  for (auto _ : st) {
    const std::string reply = vp::json::to_compact(vp::commands::search_results_to_json(
        vp::commands::search_project_files(project().root, query)));
    reply_bytes = reply.size();
    benchmark::DoNotOptimize(reply.data());
  }
  st.counters["reply_KB"] = static_cast<double>(reply_bytes) / 1e3;
}

// The binder's first answer: every matching node's count and the
// paragraphs of the first 40 nodes, as the command writes it.
void summary(benchmark::State& st, const char* query) {
  project();
  std::vector<std::string> shown;
  for (int n = 0; n < 40; ++n) {
    char id[40];
    std::snprintf(id, sizeof id, "0195726d-0000-7000-8000-%012d", n);
    shown.emplace_back(id);
  }
  std::size_t reply_bytes = 0;
  for (auto _ : st) {
    const std::string reply = vp::json::to_compact(vp::commands::search_summary_to_json(
        *vp::commands::summarize_project_search(project().root, query, {shown, {}, {}})));
    reply_bytes = reply.size();
    benchmark::DoNotOptimize(reply.data());
  }
  st.counters["reply_KB"] = static_cast<double>(reply_bytes) / 1e3;
}

void ripgrep(benchmark::State& st, const char* query) {
  project();
  const std::string out = (project().base / "rg.out").string();
  const std::string nodes = (project().root / "nodes").string();
  std::vector<std::string> words = {"rg", "--fixed-strings", "--ignore-case", query, nodes};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (auto _ : st) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "rg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || ::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1) {
      st.SkipWithError("rg failed (is ripgrep installed?)");
      break;
    }
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * project().bytes_total));
}

void BM_SearchCommon(benchmark::State& st) { in_process(st, kCommonWord); }
void BM_CommandCommon(benchmark::State& st) { through_command(st, kCommonWord); }
void BM_RipgrepCommon(benchmark::State& st) { ripgrep(st, kCommonWord); }
void BM_SummaryCommon(benchmark::State& st) { summary(st, kCommonWord); }
void BM_SearchRare(benchmark::State& st) { in_process(st, kRarePhrase); }
void BM_CommandRare(benchmark::State& st) { through_command(st, kRarePhrase); }
void BM_RipgrepRare(benchmark::State& st) { ripgrep(st, kRarePhrase); }
void BM_SearchAbsent(benchmark::State& st) { in_process(st, kAbsentWord); }
void BM_CommandAbsent(benchmark::State& st) { through_command(st, kAbsentWord); }
void BM_RipgrepAbsent(benchmark::State& st) { ripgrep(st, kAbsentWord); }
BENCHMARK(BM_SearchCommon)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandCommon)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RipgrepCommon)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SummaryCommon)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchRare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandRare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RipgrepRare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchAbsent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandAbsent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RipgrepAbsent)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vp::bench::run_with_ratios(argc, argv,
                                    {{"BM_SearchCommon", "BM_RipgrepCommon", 2.0},
                                     {"BM_CommandCommon", "BM_RipgrepCommon", 2.0},
                                     {"BM_SummaryCommon", "BM_RipgrepCommon", 2.0},
                                     {"BM_SearchRare", "BM_RipgrepRare", 2.0},
                                     {"BM_CommandRare", "BM_RipgrepRare", 2.0},
                                     {"BM_SearchAbsent", "BM_RipgrepAbsent", 2.0},
                                     {"BM_CommandAbsent", "BM_RipgrepAbsent", 2.0}});
}
