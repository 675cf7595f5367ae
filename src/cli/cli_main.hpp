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

// Help: standard output, 0. A rejected command line: standard error, 2.
// A tool's run: its result printed, 0 whether it succeeded or not. No
// subcommand: `windowed`, or without one kWindowedUnavailable (1).
int run_program(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                const WindowedApplication& windowed = {});

// Runs the tool of `cli.command` (which must be present) and prints its result.
int run_cli_command(const Cli& cli, std::ostream& out, std::ostream& err);

}  // namespace vp::cli
