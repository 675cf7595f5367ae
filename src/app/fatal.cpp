/*
 * Writes one prefixed line to standard error and ends the process through `_Exit`, which runs no
 * exit handlers or static destructors, hence the explicit flushes.
 */
#include "app/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vp::app {

void fatal(std::string_view message) {
  const std::string line = "virako-pennwick: " + std::string(message) + "\n";
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(kStartupFailureStatus);
}

}  // namespace vp::app
