#pragma once
// This process's command-line arguments as the operating system gave them,
// the program's own path first, so that a second parse sees exactly what the
// entry point saw.

#include <string>
#include <vector>

namespace vp::cli {

// Records the arguments main() received. Later calls are ignored.
void remember_process_arguments(int argc, char** argv);

// The recorded arguments; when none were recorded, the system's own record of
// them (on Linux /proc/self/cmdline), or an empty list when that fails.
std::vector<std::string> process_arguments();

}  // namespace vp::cli
