// The import of the largest fixture book (about 1 MB of Shift_JIS with ruby on
// almost every word) against decoding the same bytes with ICU alone, in one
// run: the "times_icu" counter of each import benchmark is its time per book
// divided by the ICU decode's time per book, one decode timed after each of
// its rounds, each clock stopped only once what it made is freed. The goal is a parse within 3x.
// BM_ImportParse/0 tokenizes on as many threads as an import uses (up to
// eight), BM_ImportParse/1 on one, /2 and /4 on two and four. The last lines
// say of each whether it met the goal.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "icu_decode.hpp"
#include "interchange/import/aozora_parser.hpp"
#include "interchange/import/aozora_tokenizer.hpp"
#include "interchange/import/project_writer.hpp"
#include "interchange/import/source_text.hpp"
#include "interchange/import/unicode_text.hpp"
#include "verdict.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vp::interchange;

const std::string& book_bytes() {
  static const std::string bytes = [] {
    auto read = vp::read_file(fs::path(VP_SOURCE_DIR) / "tests" / "fixtures" / "aozora" /
                              "nagatsuka-takashi_tsuchi.txt");
    if (!read) std::abort();
    return *read;
  }();
  return bytes;
}

using vp::bench::icu_decode;

// Seconds of one ICU decode of the book, its string freed inside the clock.
// Each benchmark decodes once after each of its own rounds, so that its
// yardstick is taken in the same moments as what it measures, on a machine as
// busy then as it was: a best of a few rounds taken once at the start would
// set the fastest moment of the run against the average of the others.
double icu_decode_seconds() {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(icu_decode(book_bytes()));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, double seconds, double icu_seconds) {
  state.counters["times_icu"] = seconds / icu_seconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * book_bytes().size()));
}

void BM_IcuDecodeAlone(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(icu_decode(book_bytes()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * book_bytes().size()));
}

// Decode, normalise the line ends and parse into sections, on as many threads
// as the import uses (0) or on the given number.
void BM_ImportParse(benchmark::State& state) {
  const auto threads = static_cast<std::size_t>(state.range(0));
  double seconds = 0;
  double icu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      auto decoded = decode_source_bytes(book_bytes(), threads);
      auto doc = parse_aozora_document(normalize_newlines(std::move(decoded->text)), threads);
      benchmark::DoNotOptimize(doc);
    }  // the book is freed inside the clock: a writer waits for that too
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    icu += icu_decode_seconds();
  }
  report(state, seconds, icu);
}

// The whole import, the project files written (and flushed) included.
void BM_ImportIntoProject(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / "vp_bench_aozora_import";
  double seconds = 0;
  double icu = 0;
  for (auto _ : state) {
    fs::remove_all(root);
    const auto start = std::chrono::steady_clock::now();
    {
      auto decoded = decode_source_bytes(book_bytes());
      auto doc = parse_aozora_document(normalize_newlines(std::move(decoded->text)));
      auto written = persist_imported_document(root, *doc, "book");
      benchmark::DoNotOptimize(written);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    icu += icu_decode_seconds();
  }
  fs::remove_all(root);
  report(state, seconds, icu);
}

// The stages of the parse on their own, to show where its time goes.
void BM_StageDecode(benchmark::State& state) {
  double seconds = 0;
  double icu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      auto decoded = decode_source_bytes(book_bytes(), static_cast<std::size_t>(state.range(0)));
      auto text = normalize_newlines(std::move(decoded->text));
      benchmark::DoNotOptimize(text);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    icu += icu_decode_seconds();
  }
  report(state, seconds, icu);
}

// Every line's tokens, on one thread.
void BM_StageTokenize(benchmark::State& state) {
  const std::string text = normalize_newlines(decode_source_bytes(book_bytes())->text);
  double seconds = 0;
  double icu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t tokens = 0;
    for (std::string_view line : split_text_lines(text))
      tokens += tokenize_aozora_line(line).size();
    benchmark::DoNotOptimize(tokens);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    icu += icu_decode_seconds();
  }
  report(state, seconds, icu);
}

BENCHMARK(BM_StageDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageTokenize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcuDecodeAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportParse)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportIntoProject)->Unit(benchmark::kMillisecond);

// After the table, each parse's ratio to ICU against the goal (the median
// over --benchmark_repetitions when there are several).
class GoalReporter final : public benchmark::ConsoleReporter {
 public:
  GoalReporter() : ConsoleReporter(::isatty(1) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With --benchmark_report_aggregates_only only the aggregates come
      // here: the median of the repetitions is then the figure.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const auto counter = run.counters.find("times_icu");
      if (counter == run.counters.end()) continue;
      const std::string name = run.run_name.str();
      if (!ratios_.contains(name) && !medians_.contains(name)) order_.push_back(name);
      if (median) {
        medians_[name] = counter->second.value;
      } else {
        ratios_[name].push_back(counter->second.value);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_goals() {
    constexpr double kGoal = 3.0;
    for (const std::string& name : order_) {
      if (!name.starts_with("BM_ImportParse/")) continue;
      std::vector<double>& ratios = ratios_[name];
      std::sort(ratios.begin(), ratios.end());
      const std::size_t n = ratios.size();
      double median = 0;
      if (n == 0) {
        median = medians_[name];
      } else {
        median = n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
      }
      const bool met = median <= kGoal;
      std::printf("%-22s %6.2fx ICU decoding   goal <= %.3gx  %s\n", name.c_str(), median, kGoal,
                  met ? "met" : "NOT MET");
      vp::bench::report_verdict(name + " / ICU decoding", vp::bench::figure_text(median, "x"),
                                "<= " + vp::bench::figure_text(kGoal, "x"), met);
    }
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, std::vector<double>> ratios_;
  std::map<std::string, double> medians_;  // of the repetitions, when only they came
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_goals();
  benchmark::Shutdown();
  return vp::bench::exit_status();
}
