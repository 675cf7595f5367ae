// vp_stats_fixture <statistics.db> <first project id> <second project id>
//
// Records the statistics tests' typed minutes (two projects over a year end,
// local times of UTC+9) through the real chunk recording, the first
// project's minutes under the first id and the second's under the second,
// and prints one JSON line per minute: {"project", "start", "keys",
// "flow_ms", "stress_ms", "thinking_ms", "normal_ms"}.

#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "stats/stats_test_data.hpp"

int main(int argc, char** argv) {
  using namespace vp::stats::testing;
  if (argc != 4) {
    std::fputs("usage: vp_stats_fixture <statistics.db> <first project id> <second project id>\n",
               stderr);
    return 2;
  }
  vp::rhythm::StatisticsDbSlot slot;
  auto opened = vp::rhythm::open_statistics_db(slot, std::filesystem::path(argv[1]),
                                               [](auto, auto, std::string_view) {});
  if (!opened) {
    std::fprintf(stderr, "cannot open %s: %s\n", argv[1], opened.error().c_str());
    return 1;
  }
  for (const auto& m : typed_minutes()) {
    const std::string project = m.project == kProjectA ? argv[2] : argv[3];
    auto done = vp::rhythm::record_writing_chunk(*slot.get(), project, chunk_of(m), now_ms());
    if (!done) {
      std::fprintf(stderr, "cannot record a minute: %s\n", done.error().c_str());
      return 1;
    }
    std::puts(
        fmt::format(
            R"({{"project":"{}","start":{},"keys":{},"flow_ms":{},"stress_ms":{},"thinking_ms":{},"normal_ms":{}}})",
            project, m.start, m.keys, m.flow_ms, m.stress_ms, m.thinking_ms, m.normal_ms)
            .c_str());
  }
  return 0;
}
