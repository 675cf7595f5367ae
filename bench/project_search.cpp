// The project search over a generated project of 1,000 chapters (about 10 MB
// of Japanese text in node files), and ripgrep over the same node files in the
// same run (`rg --fixed-strings --ignore-case`), as the yardstick. Two
// queries: a rare phrase found in a few chapters, and a common word found in
// every chapter (every file is then parsed and walked).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "base/files.hpp"
#include "base/json_writer.hpp"
#include "commands/project/search.hpp"

namespace {

namespace fs = std::filesystem;
using vp::Json;

constexpr int kChapters = 1000;
constexpr std::size_t kChapterChars = 3400;  // about 10 KB of UTF-8 each
constexpr std::size_t kParagraphChars = 170;
constexpr const char* kRarePhrase = "灯台守";
constexpr const char* kCommonWord = "そして";

std::string pool_char(std::mt19937& rng) {
  static const char* const kPool[] = {
      "あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し", "す", "せ", "そ",
      "た", "ち", "つ", "て", "と", "な", "に", "ぬ", "ね", "の", "は", "ひ", "ふ", "へ", "ほ",
      "ま", "み", "む", "め", "も", "や", "ゆ", "よ", "ら", "り", "る", "れ", "ろ", "わ", "を",
      "ん", "雨", "駅", "町", "夜", "朝", "海", "山", "川", "空", "風", "花", "月", "星", "道",
      "人", "手", "目", "声", "心", "時", "日", "年", "電", "車", "窓", "光", "影", "音", "。"};
  return kPool[rng() % (sizeof kPool / sizeof kPool[0])];
}

struct Project {
  Project() {
    root = fs::temp_directory_path() / ("vp_bench_search_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "nodes");
    fs::create_directories(root / "AssetMetadata");
    std::mt19937 rng(7);
    for (int n = 0; n < kChapters; ++n) {
      char id[40];
      std::snprintf(id, sizeof id, "0195726d-0000-7000-8000-%012d", n);
      Json elements = Json::array();
      std::size_t chars = 0;
      for (int p = 0; chars < kChapterChars; ++p) {
        std::string text = p == 0 ? std::string(kCommonWord) : std::string();
        for (std::size_t i = 0; i < kParagraphChars; ++i, ++chars) text += pool_char(rng);
        if (p == 3 && n % 100 == 0) text += kRarePhrase;
        char pid[40];
        std::snprintf(pid, sizeof pid, "0195726e-0000-7000-8000-%012d", p);
        elements.push_back({{"attributes", {{"id", pid}, {"extra", Json::object()}}},
                            {"node",
                             {{"type", "paragraph"},
                              {"data", Json::array({{{"type", "text"}, {"data", text}}})}}}});
      }
      Json file = {
          {"id", id}, {"format_version", 1}, {"content", {{"type", "root"}, {"data", elements}}}};
      const std::string bytes = vp::json::to_pretty(file);
      bytes_total += bytes.size();
      (void)vp::write_file_atomic(root / "nodes" / (std::string(id) + ".json"), bytes);
      (void)vp::write_file_atomic(
          root / "AssetMetadata" / (std::string(id) + ".json"),
          vp::json::to_pretty(Json{{"id", id}, {"title", "第" + std::to_string(n) + "章"}}));
    }
  }
  ~Project() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
  std::size_t bytes_total = 0;
};

Project& project() {
  static Project p;
  return p;
}

void search(benchmark::State& st, const char* query, std::size_t expected) {
  project();  // generated once, outside the timed loop
  for (auto _ : st) {
    auto results = vp::commands::search_project_files(project().root, query);
    if (results.size() != expected) st.SkipWithError("unexpected number of results");
    benchmark::DoNotOptimize(results);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * project().bytes_total));
}

void ripgrep(benchmark::State& st, const char* query) {
  project();
  const std::string command = std::string("rg --fixed-strings --ignore-case --count '") + query +
                              "' '" + (project().root / "nodes").string() + "' > /dev/null";
  for (auto _ : st) {
    const int rc = std::system(command.c_str());
    if (rc != 0) st.SkipWithError("rg failed (is ripgrep installed?)");
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * project().bytes_total));
}

void BM_SearchRarePhrase(benchmark::State& st) { search(st, kRarePhrase, kChapters / 100); }
void BM_RipgrepRarePhrase(benchmark::State& st) { ripgrep(st, kRarePhrase); }
void BM_SearchCommonWord(benchmark::State& st) { search(st, kCommonWord, kChapters); }
void BM_RipgrepCommonWord(benchmark::State& st) { ripgrep(st, kCommonWord); }
BENCHMARK(BM_SearchRarePhrase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RipgrepRarePhrase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchCommonWord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RipgrepCommonWord)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
