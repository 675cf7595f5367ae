#pragma once
// The one command-line definition of the program, the reader that turns a
// parse into a `Cli`, and the parse itself as a value: neither the definition
// nor the parse prints anything or ends the process.

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/cli_types.hpp"

namespace CLI {
class App;
}

namespace vp::cli {

inline constexpr const char* kProgramName = "virako-pennwick";

// The closing lines of every help text.
inline constexpr const char* kExitStatusHelp =
    "Exit status: 0 on success, 1 when the tool fails (it prints \"Error: ...\", or\n"
    "\"success\": false with --json), 2 when the command line is rejected.";

// A help request or a rejected command line, with the full text to show.
struct CliParseError {
  enum class Kind {
    Help,   // standard output, status 0
    Usage,  // standard error, status 2
  };
  Kind kind = Kind::Usage;
  std::string message;  // ends with a line break

  int exit_code() const { return kind == Kind::Help ? 0 : 2; }
  friend bool operator==(const CliParseError&, const CliParseError&) = default;
};

template <class T>
using ParseResult = std::expected<T, CliParseError>;

// The top-level command with `--json`, `PATH`, the ten subcommands and the
// hidden trailing `REMAINING_ARGS`. Built afresh on every call.
std::unique_ptr<CLI::App> cli_definition();

// Reads a parsed definition into a `Cli`.
ParseResult<Cli> read_cli(const CLI::App& app);
// Reads the chosen subcommand (one of the ten) into its `CliCommand`.
ParseResult<CliCommand> read_cli_command(const CLI::App& sub);

// Parses a whole argument list, the program's own path first.
ParseResult<Cli> parse_cli_args(std::span<const std::string> args);

// The same over this process's arguments, for the windowed start-up. Any
// thread, any number of times; the arguments never change, so neither does
// the answer.
ParseResult<Cli> parse_cli();

}  // namespace vp::cli
