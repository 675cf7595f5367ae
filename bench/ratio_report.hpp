#pragma once
// A benchmark main that also prints, after the usual table, how one
// benchmark's real time compares with another's measured in the same run
// (the figure a goal is stated in), and a time against a fixed bound. With
// --benchmark_repetitions each figure is the median over the repetitions, so
// one run disturbed by the disk or another process does not decide the ratio
// (--benchmark_enable_random_interleaving spreads such a disturbance over the
// benchmarks compared).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vp::bench {

struct Ratio {
  std::string name;      // the benchmark measured
  std::string baseline;  // the one it is compared with; empty: `goal` is milliseconds
  double goal = 0;       // the most the ratio (or the time) should be; 0: no goal, a ratio only
};

class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(::isatty(1) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      // Real time per iteration in milliseconds, whatever unit was shown.
      runs_[run.run_name.function_name].push_back(run.real_accumulated_time * 1e3 /
                                                  static_cast<double>(run.iterations));
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print(const std::vector<Ratio>& ratios) {
    for (auto& [name, times] : runs_) {
      std::sort(times.begin(), times.end());
      const std::size_t n = times.size();
      ms_[name] = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    }
    if (auto most = std::max_element(
            runs_.begin(), runs_.end(),
            [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
        most != runs_.end() && most->second.size() > 1)
      std::printf("(medians of %zu repetitions)\n", most->second.size());
    for (const Ratio& r : ratios) {
      auto it = ms_.find(r.name);
      if (it == ms_.end()) continue;
      if (r.baseline.empty()) {
        std::printf("%-34s %9.3f ms            goal <= %.3g ms  %s\n", r.name.c_str(), it->second,
                    r.goal, it->second <= r.goal ? "met" : "NOT MET");
        continue;
      }
      auto base = ms_.find(r.baseline);
      if (base == ms_.end() || base->second <= 0) continue;
      const double ratio = it->second / base->second;
      if (r.goal <= 0) {
        std::printf("%-34s %6.2fx %s\n", r.name.c_str(), ratio, r.baseline.c_str());
        continue;
      }
      std::printf("%-34s %6.2fx %-26s goal <= %.3gx  %s\n", r.name.c_str(), ratio,
                  r.baseline.c_str(), r.goal, ratio <= r.goal ? "met" : "NOT MET");
    }
  }

 private:
  std::map<std::string, std::vector<double>> runs_;
  std::map<std::string, double> ms_;
};

inline int run_with_ratios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print(ratios);
  benchmark::Shutdown();
  return 0;
}

}  // namespace vp::bench
