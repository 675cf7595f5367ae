#pragma once
// What every benchmark prints of a goal besides its own line, and exits with.

#include <cstdio>
#include <string>

namespace vp::bench {

// Every goal's verdict, besides the benchmark's own line: one line scripts/bench
// collects into its summary (figure, what was measured, the goal, and
// whether it was met), tab-separated. Returns whether the goal was met, and
// remembers a miss for the exit status (exit_status()).
inline bool& goal_missed() {
  static bool missed = false;
  return missed;
}

inline bool report_verdict(const std::string& figure, const std::string& measured,
                           const std::string& goal, bool met) {
  std::printf("VERDICT\t%s\t%s\t%s\t%s\n", figure.c_str(), measured.c_str(), goal.c_str(),
              met ? "MET" : "NOT MET");
  if (!met) goal_missed() = true;
  return met;
}

// A number as the verdict lines show it: "3.69x", "12.5 ms".
inline std::string figure_text(double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3g%s", value, unit);
  return text;
}

// What a benchmark exits with: 0 when every goal was met, 1 when one was not.
inline int exit_status() { return goal_missed() ? 1 : 0; }

}  // namespace vp::bench
