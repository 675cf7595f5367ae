// How long the program takes to start as a command-line tool, against a
// trivial C program's start (/bin/true) measured in the same rounds: each
// round runs every command once, in turn, so a disturbance of the shared
// machine falls on all of them alike. "--help" of the program and of each tool
// stands for the tool's start, since it does none of the tool's work; the goal
// is each within 5 ms (median wall time, and the processor time the process
// used) over the yardstick.
//
//   vp_bench_process_start [path/to/virako-pennwick] [rounds]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "process_timing.hpp"
#include "verdict.hpp"

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : VP_PROGRAM;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 100;
  struct Command {
    std::string name;
    std::vector<std::string> words;
    std::vector<double> wall, cpu;
  };
  std::vector<Command> commands = {{"yardstick /bin/true", {"/bin/true"}, {}, {}},
                                   {"--help", {program, "--help"}, {}, {}}};
  for (const char* tool : {"repair", "new", "project", "titles", "sort", "import", "scan",
                           "convert", "migrate", "fixture"}) {
    commands.push_back({std::string(tool) + " --help", {program, tool, "--help"}, {}, {}});
  }
  for (int warm = 0; warm < 3; ++warm) {
    for (const Command& c : commands) vp::bench::run_process(c.words);
  }
  for (int r = 0; r < rounds; ++r) {
    for (Command& c : commands) {
      const vp::bench::ProcessTiming t = vp::bench::run_process(c.words);
      c.wall.push_back(t.wall_ms);
      c.cpu.push_back(t.cpu_ms);
    }
  }
  std::printf("medians of %d interleaved rounds; load average %.1f\n", rounds,
              vp::bench::load_average());
  const double base_wall = vp::bench::median_of(commands[0].wall);
  const double base_cpu = vp::bench::median_of(commands[0].cpu);
  std::printf("%-22s wall %7.2f ms  cpu %7.2f ms\n", commands[0].name.c_str(), base_wall, base_cpu);
  bool all_met = true;
  for (std::size_t i = 1; i < commands.size(); ++i) {
    const double wall = vp::bench::median_of(commands[i].wall);
    const double cpu = vp::bench::median_of(commands[i].cpu);
    const bool met = wall - base_wall <= 5.0 && cpu - base_cpu <= 5.0;
    all_met = all_met && met;
    vp::bench::report_verdict(commands[i].name + " start, wall and cpu over the yardstick",
                              "+" + vp::bench::figure_text(wall - base_wall, " ms") + ", +" +
                                  vp::bench::figure_text(cpu - base_cpu, " ms"),
                              "<= +5 ms", met);
    std::printf("%-22s wall %7.2f ms (+%.2f, %.1fx)  cpu %7.2f ms (+%.2f)  goal <= +5 ms  %s\n",
                commands[i].name.c_str(), wall, wall - base_wall, wall / base_wall, cpu,
                cpu - base_cpu, met ? "met" : "NOT MET");
  }
  std::printf("every start within 5 ms of the yardstick: %s\n", all_met ? "met" : "NOT MET");
  return vp::bench::exit_status();
}
