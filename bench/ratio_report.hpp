#pragma once
// A benchmark main that also prints, after the usual table, how one
// benchmark's real time compares with another's measured in the same run
// (the figure a goal is stated in), and a time against a fixed bound. Unless
// the command line says otherwise, every benchmark runs as short repetitions
// taken in random order among the other benchmarks' (interleaved), and each
// figure is the median of its repetitions: a stretch in which the disk syncs
// slowly or another process takes the cores then falls on the measured work
// and its yardstick alike, and one disturbed repetition does not decide the
// ratio. The table shows the repetitions' aggregates (median, mean, spread).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "verdict.hpp"

namespace vp::bench {

// Single operations timed one by one, by name. A benchmark whose work and
// yardstick both wait on the disk alternates them within one loop, one of
// each per iteration, and records both here: every pair then ran within
// milliseconds of each other, under the same sync times and the same load,
// which repetitions a fraction of a second apart do not ensure. A figure
// recorded here is the median of its operations, and a Ratio may name it like
// a benchmark.
inline std::map<std::string, std::vector<double>>& alternated_samples() {
  static std::map<std::string, std::vector<double>> samples;
  return samples;
}

template <class Work>
void time_operation(const std::string& name, Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  std::forward<Work>(work)();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  alternated_samples()[name].push_back(took.count());
}

inline double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

struct Ratio {
  std::string name;      // the benchmark (or alternated operation) measured
  std::string baseline;  // the one it is compared with; empty: `goal` is milliseconds
  double goal = 0;       // the most the ratio (or the time) should be; 0: no goal, a ratio only
};

class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(::isatty(1) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      const bool repetition = run.run_type == Run::RT_Iteration;
      if (!repetition || run.repetitions <= 1 || run.error_occurred) shown.push_back(run);
      if (!repetition || run.iterations == 0 || run.error_occurred) continue;
      // Real time per iteration in milliseconds, whatever unit was shown.
      runs_[run.run_name.function_name].push_back(run.real_accumulated_time * 1e3 /
                                                  static_cast<double>(run.iterations));
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  void print(const std::vector<Ratio>& ratios) {
    std::size_t repetitions = 0;
    for (const auto& [name, times] : runs_) {
      ms_[name] = median(times);
      repetitions = std::max(repetitions, times.size());
    }
    if (repetitions > 1) std::printf("(medians of %zu interleaved repetitions)\n", repetitions);
    for (const auto& [name, times] : alternated_samples()) {
      if (times.empty()) continue;
      ms_[name] = median(times);
      std::printf("%-34s %9.3f ms median of %zu alternated operations\n", name.c_str(), ms_[name],
                  times.size());
    }
    for (const Ratio& r : ratios) {
      auto it = ms_.find(r.name);
      if (it == ms_.end()) continue;
      if (r.baseline.empty()) {
        const bool met = it->second <= r.goal;
        std::printf("%-34s %9.3f ms            goal <= %.3g ms  %s\n", r.name.c_str(), it->second,
                    r.goal, met ? "met" : "NOT MET");
        report_verdict(r.name, figure_text(it->second, " ms"), "<= " + figure_text(r.goal, " ms"),
                       met);
        continue;
      }
      auto base = ms_.find(r.baseline);
      if (base == ms_.end() || base->second <= 0) continue;
      const double ratio = it->second / base->second;
      if (r.goal <= 0) {
        std::printf("%-34s %6.2fx %s\n", r.name.c_str(), ratio, r.baseline.c_str());
        continue;
      }
      const bool met = ratio <= r.goal;
      std::printf("%-34s %6.2fx %-26s goal <= %.3gx  %s\n", r.name.c_str(), ratio,
                  r.baseline.c_str(), r.goal, met ? "met" : "NOT MET");
      report_verdict(r.name + " / " + r.baseline, figure_text(ratio, "x"),
                     "<= " + figure_text(r.goal, "x"), met);
    }
  }

 private:
  std::map<std::string, std::vector<double>> runs_;
  std::map<std::string, double> ms_;
};

// What a run does unless its command line says otherwise (a later flag
// wins): enough repetitions for a median, short enough that they interleave
// finely and a benchmark takes about a second in all.
inline constexpr const char* kInterleavedDefaults[] = {
    "--benchmark_repetitions=9",
    "--benchmark_enable_random_interleaving=true",
    "--benchmark_min_time=0.1",
};

inline int run_with_ratios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  std::vector<std::string> defaults(std::begin(kInterleavedDefaults),
                                    std::end(kInterleavedDefaults));
  std::vector<char*> args;
  args.push_back(argv[0]);
  for (std::string& flag : defaults) args.push_back(flag.data());
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print(ratios);
  benchmark::Shutdown();
  return exit_status();
}

}  // namespace vp::bench
