#pragma once
// The program's run from its arguments to its exit status: parse, choose the
// mode, run exactly one command-line tool and print its result.

#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "cli/cli_types.hpp"

namespace vp::cli {

inline constexpr const char* kWindowedUnavailable =
    "virako-pennwick: the windowed application is not available in this build";

// Starts the windowed application for a command line without a subcommand;
// its result is the exit status.
using WindowedApplication = std::function<int(const Cli& cli)>;

// The exit status of a tool that failed: its result is printed as for any
// other run, and a shell, `make` or `set -e` must see the failure too.
inline constexpr int kToolFailedStatus = 1;

// Help: standard output, 0. A rejected command line: standard error, 2.
// A tool's run: its result printed, then 0 when it succeeded and
// kToolFailedStatus when it failed. No subcommand: `windowed`, or without one
// kWindowedUnavailable (1).
int run_program(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                const WindowedApplication& windowed = {});

// Runs the tool of `cli.command` (which must be present) and prints its result.
int run_cli_command(const Cli& cli, std::ostream& out, std::ostream& err);

}  // namespace vp::cli
