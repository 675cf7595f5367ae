// Hostile lines: a strict parse of one 5 MB line of each kind of content a
// broken or hand-made file may hold. Each must finish within 2 s on the
// optimised build, whatever the line holds; the plain text line is the
// yardstick the others are shown against.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interchange/import/aozora_parser.hpp"
#include "ratio_report.hpp"

namespace {

using namespace vp::interchange;

constexpr std::size_t kLineBytes = 5 * 1000 * 1000;

std::string repeated(std::string_view unit) {
  std::string line;
  line.reserve(kLineBytes + unit.size());
  while (line.size() < kLineBytes) line += unit;
  return line;
}

struct Hostile {
  const char* name;
  std::string_view unit;
};

const Hostile kLines[] = {
    {"plain", "本文の言葉"},
    {"unclosed_note", "本文［＃"},
    {"marked", "本文［＃「本文」に傍点］"},
    {"unmarked", "本文［＃「語」に傍点］"},
    {"opens", "［"},
    {"closes", "］"},
    {"ruby_opens", "漢《"},
    {"bars", "｜本"},
    {"ruby", "漢字《かんじ》"},
    {"gaiji", "※［＃「口＋亞」、第3水準1-15-8］"},
    {"nested", "［＃「［＃"},
    {"headings", "一［＃「一」は中見出し］"},
    {"warichu", "［＃割り注］注［＃割り注終わり］"},
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<vp::bench::Ratio> ratios;
  for (const Hostile& h : kLines) {
    const std::string name = std::string("BM_HostileLine/") + h.name;
    benchmark::RegisterBenchmark(name.c_str(),
                                 [line = repeated(h.unit)](benchmark::State& state) {
                                   for (auto _ : state) {
                                     auto parsed = parse_aozora_lines(line, false);
                                     benchmark::DoNotOptimize(parsed);
                                   }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    ratios.push_back({name, "", 2000});
  }
  return vp::bench::run_with_ratios(argc, argv, ratios);
}
