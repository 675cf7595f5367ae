/*
 * Pins the command-line parser with tables of word lists: each row goes through `parse`, and the
 * answer is compared with a whole `Cli` value or with the kind, text and status of a
 * `CliParseError`. Small helpers build the expected values, so a row names just the fields it is
 * about and the rest must stay at their defaults. The remaining tests walk the help texts, hold
 * the top-level help against the one rendered from `cli_definition()`, check the name predicates,
 * and tie `parse_cli` to the arguments of the running process.
 */
#include "cli/cli_definition.hpp"

#include <gtest/gtest.h>
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "cli/process_args.hpp"

namespace vp::cli {
namespace {

using Kind = CliParseError::Kind;

// Puts a program path in front, because `parse_cli_args` takes the program's own path as its first
// element; rows hold just what a user types after it. The last component of that path is the name
// the expected "Usage: virako-pennwick ..." texts rely on.
ParseResult<Cli> parse(std::vector<std::string> words) {
  words.insert(words.begin(), "/opt/bin/virako-pennwick");
  return parse_cli_args(words);
}

// Path and trailing words keep their defaults, so the equality check also fails when a word of the
// subcommand leaks into the top level.
Cli with_command(CliCommand command, bool json = false) {
  Cli cli;
  cli.json = json;
  cli.command = std::move(command);
  return cli;
}

// `expected` is compared as a whole, so a field that a row does not set is checked too.
struct Accepted {
  std::vector<std::string> words;
  Cli expected;
};

// `command` stays unset, so a row built with this also states that no subcommand was chosen: the
// misspelt `scna` is a path, not an error.
Cli path_only(std::string path, std::vector<std::string> rest = {}, bool json = false) {
  Cli cli;
  cli.json = json;
  cli.path = std::move(path);
  cli._remaining_args = std::move(rest);
  return cli;
}

using RT = RepairTarget::Kind;

// Covers where `--json` may stand. Before or after the subcommand name it sets the flag, and so it
// does in `book --json x`, where `x` is the first trailing word. In `book x --json repair` the
// trailing words have begun at `x`, so the flag stays false and `repair` selects nothing. The
// fixture rows show a default: without `-v` the version is "0.1.0", with `-v 0.2.0` it is "0.2.0".
TEST(CliDefinition, AcceptsTheCommandLinesOfEveryMode) {
  // Built by hand because neither helper fits: one sets a path, the other a command.
  Cli json_only;
  json_only.json = true;
  // A path ahead of a subcommand is kept beside it: `book repair` gives both `path` and a repair
  // without a target.
  Cli path_then_command = with_command(CliCommand{CliCommand::Repair{false, std::nullopt}});
  path_then_command.path = "book";

  const std::vector<Accepted> table = {
      {{}, Cli{}},
      {{"D:\\novels\\book1"}, path_only("D:\\novels\\book1")},
      {{"book", "--foo", "bar", "-x"}, path_only("book", {"--foo", "bar", "-x"})},
      // Once the trailing words start, nothing in them is parsed any more.
      {{"book", "x", "--json", "repair"}, path_only("book", {"x", "--json", "repair"})},
      {{"book", "--json", "x"}, path_only("book", {"x"}, true)},
      {{"scna"}, path_only("scna")},
      {{"--json"}, json_only},
      {{"book", "repair"}, path_then_command},
      {{"repair", "--json", "project", "D:\\novel"},
       with_command(CliCommand{CliCommand::Repair{false, RepairTarget{RT::Project, "D:\\novel"}}},
                    true)},
      {{"--json", "repair", "project", "D:\\novel"},
       with_command(CliCommand{CliCommand::Repair{false, RepairTarget{RT::Project, "D:\\novel"}}},
                    true)},
      {{"repair", "-c", "node", "p/nodes/a.json"},
       with_command(
           CliCommand{CliCommand::Repair{true, RepairTarget{RT::Node, "p/nodes/a.json"}}})},
      // A target's PATH may be spelt like a subcommand.
      {{"repair", "all", "scan"},
       with_command(CliCommand{CliCommand::Repair{false, RepairTarget{RT::All, "scan"}}})},
      {{"new", "-n", "Saga", "--path", "/work"},
       with_command(CliCommand{CliCommand::New{"Saga", "/work"}})},
      {{"project", "rename", "-p", "/p", "-n", "New"},
       with_command(
           CliCommand{CliCommand::Project{ProjectCommand{ProjectCommand::Rename{"/p", "New"}}}})},
      {{"titles", "rename", "-p", "/p", "-i", "id1", "--title", "T", "--json"},
       with_command(
           CliCommand{CliCommand::Titles{TitlesCommand{TitlesCommand::Rename{"/p", "id1", "T"}}}},
           true)},
      {{"sort", "-p", "/p"},
       with_command(CliCommand{CliCommand::Sort{"/p", std::nullopt, std::nullopt}})},
      {{"sort", "-p", "/p", "--order", "a,b", "--set", "a:1"},
       with_command(CliCommand{CliCommand::Sort{"/p", "a,b", "a:1"}})},
      {{"import", "--check", "-f", "a.txt", "-p", "/p"},
       with_command(CliCommand{CliCommand::Import{"a.txt", "/p", true, std::nullopt}})},
      {{"scan", "-v", "-f", "a.txt", "--format", "aozora"},
       with_command(CliCommand{CliCommand::Scan{"a.txt", true, false, "aozora"}})},
      {{"convert", "-i", "in", "-o", "out", "--from", "markdown", "--to", "aozora", "--ruby-style",
        "x"},
       with_command(
           CliCommand{CliCommand::Convert{"in", "out", "markdown", "aozora", false, "x"}})},
      {{"migrate", "-p", "/p", "--dry-run", "--no-backup"},
       with_command(CliCommand{CliCommand::Migrate{"/p", true, true}})},
      {{"fixture", "-o", "D:\\fx"},
       with_command(CliCommand{CliCommand::Fixture{"D:\\fx", "0.1.0"}})},
      {{"fixture", "-o", "D:\\fx", "-v", "0.2.0"},
       with_command(CliCommand{CliCommand::Fixture{"D:\\fx", "0.2.0"}})},
  };
  for (const Accepted& row : table) {
    auto cli = parse(row.words);
    // Stops the test at the first rejected row, since `*cli` below must not be read without a
    // value. The streamed `error()` is evaluated just when the assertion fails, which is the one
    // case where an error exists.
    ASSERT_TRUE(cli.has_value()) << ::testing::PrintToString(row.words) << "\n"
                                 << cli.error().message;
    // Does not stop the test, so one run reports each row whose value differs.
    EXPECT_EQ(*cli, row.expected) << ::testing::PrintToString(row.words);
  }
}

// `contains` is a fragment of the message, so the wording around it may change without touching
// the row.
struct Refused {
  std::vector<std::string> words;
  Kind kind;
  std::string contains;
};

// The kind follows from what was asked, not from how the text looks. `titles` alone is answered
// with its help text but still counts as Usage, status 2, while `titles rename --help` is Help,
// status 0. `project --json` is no longer the bare command, so it gets the error about the missing
// subcommand instead. In `repair bogus x` the first word is not a target name, so both words are
// reported as unexpected.
TEST(CliDefinition, RefusesOrAnswersWithHelp) {
  const std::vector<Refused> table = {
      {{"--foo"}, Kind::Usage, "error: The following argument was not expected: --foo"},
      {{"--version"}, Kind::Usage, "--version"},
      {{"repair", "nodes"}, Kind::Usage, "PATH is required"},
      {{"repair", "bogus", "x"}, Kind::Usage, "not expected: bogus x"},
      {{"titles", "rename", "-p", "x", "-i", "y"}, Kind::Usage, "--title is required"},
      {{"new", "-n", "a"}, Kind::Usage, "--path is required"},
      {{"fixture"}, Kind::Usage, "--out is required"},
      // -c is the short form of --check under repair only.
      {{"import", "-c", "-f", "a", "-p", "b"}, Kind::Usage, "-c"},
      // Alone, the two commands with a required nested one show their help.
      {{"titles"}, Kind::Usage, "Usage: virako-pennwick titles [OPTIONS] [SUBCOMMAND]"},
      {{"project"}, Kind::Usage, "rename"},
      {{"project", "--json"}, Kind::Usage, "a subcommand is required but one was not provided"},
      {{"--help"}, Kind::Help, "Usage: virako-pennwick [OPTIONS] [PATH] [SUBCOMMAND]"},
      {{"book", "-h"}, Kind::Help, "Subcommands:"},
      {{"help"}, Kind::Help, "Repair and validation tools"},
      {{"repair", "-h"},
       Kind::Help,
       "Repair/Check everything in the project (metadata, settings, nodes)"},
      {{"help", "repair", "nodes"},
       Kind::Help,
       "Usage: virako-pennwick repair nodes [OPTIONS] PATH"},
      {{"project", "help", "rename"}, Kind::Help, "New name for the project"},
      {{"help", "bogus"}, Kind::Usage, "unrecognized subcommand 'bogus'"},
      {{"titles", "rename", "--help"}, Kind::Help, "ID of the node to rename"},
      {{"new", "--help"}, Kind::Help, "Path to create the project in"},
      {{"migrate", "--help"}, Kind::Help, "Dry run (do not modify files)"},
      {{"fixture", "--help"}, Kind::Help, "Version to set in the fixture project"},
      {{"convert", "--help"}, Kind::Help, "Ruby style (aozora, narou_parentheses_full, etc)"},
      {{"book\xff"}, Kind::Usage, "invalid UTF-8"},
  };
  for (const Refused& row : table) {
    auto cli = parse(row.words);
    // Must stop here on an accepted row: `error()` may not be read from a result that holds a
    // value.
    ASSERT_FALSE(cli.has_value()) << ::testing::PrintToString(row.words);
    EXPECT_EQ(cli.error().kind, row.kind) << ::testing::PrintToString(row.words);
    EXPECT_NE(cli.error().message.find(row.contains), std::string::npos)
        << ::testing::PrintToString(row.words) << "\n"
        << cli.error().message;
    // `run_program` writes the message as it stands and adds nothing, so the line break has to be
    // part of it.
    EXPECT_EQ(cli.error().message.back(), '\n');
    // Spells the statuses out as numbers, because scripts depend on 0 and 2 themselves.
    EXPECT_EQ(cli.error().exit_code(), row.kind == Kind::Help ? 0 : 2);
  }
}

// Every tool's help ends with the exit statuses a script can rely on.
TEST(CliDefinition, EveryHelpTellsTheExitStatuses) {
  // Takes in the top level, the tools, nested commands and the `help convert` spelling, since each
  // of these produces a help text of its own. A new subcommand needs a row here to be covered.
  const std::vector<std::vector<std::string>> requests = {
      {"--help"},
      {"repair", "--help"},
      {"repair", "nodes", "--help"},
      {"new", "--help"},
      {"project", "rename", "--help"},
      {"titles", "rename", "--help"},
      {"sort", "--help"},
      {"import", "--help"},
      {"scan", "--help"},
      {"convert", "--help"},
      {"migrate", "--help"},
      {"fixture", "--help"},
      {"help", "convert"},
  };
  for (const auto& words : requests) {
    auto cli = parse(words);
    ASSERT_FALSE(cli.has_value()) << ::testing::PrintToString(words);
    EXPECT_EQ(cli.error().kind, Kind::Help);
    const std::string& help = cli.error().message;
    // `kExitStatusHelp` has no line break at its end, so the added one demands that the text
    // closes its line.
    EXPECT_NE(help.find(std::string(kExitStatusHelp) + "\n"), std::string::npos)
        << ::testing::PrintToString(words) << "\n"
        << help;
  }
}

// The order is checked by searching for each name from the place where the previous one was found.
// If `new` were listed above `repair`, the search for it would start too late and find nothing.
TEST(CliDefinition, HelpListsTheTreeInOrderAndHidesTheTrailingWords) {
  auto cli = parse({"--help"});
  ASSERT_FALSE(cli.has_value());
  const std::string& help = cli.error().message;
  EXPECT_EQ(help.find("REMAINING_ARGS"), std::string::npos);
  EXPECT_EQ(help.find("Ignore unknown arguments"), std::string::npos);
  // Starting at the `--json` option skips whatever stands before it in the help.
  std::size_t at = help.find("--json");
  ASSERT_NE(at, std::string::npos);
  for (const char* name : {"repair", "new", "project", "titles", "sort", "import", "scan",
                           "convert", "migrate", "fixture"}) {
    // The pattern wants a line indented by exactly two spaces with the name followed by a space,
    // so the word "project" inside a description does not count as an entry.
    const std::size_t next = help.find(std::string("\n  ") + name + " ", at);
    ASSERT_NE(next, std::string::npos) << name;
    at = next;
  }
}

// A command line is parsed against only the subcommands it names; the top
// level's answers must not show the difference.
TEST(CliDefinition, TheTopLevelHelpIsThatOfTheWholeDefinition) {
  // `cli_definition()` takes no program name, so it is set by hand to the last component of the
  // path that `parse` adds. With another name the usage lines would differ and the comparison
  // below would fail.
  auto whole = cli_definition();
  whole->name("virako-pennwick");
  const std::string expected = whole->help();
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"book", "--help"}}) {
    auto cli = parse(words);
    ASSERT_FALSE(cli.has_value()) << ::testing::PrintToString(words);
    // Compares the full text, so a subcommand missing from the help would show here. The `book
    // --help` row adds that a path in front changes nothing.
    EXPECT_EQ(cli.error().message, expected) << ::testing::PrintToString(words);
  }
}

// The shown name comes from the last component of the first argument, not from `kProgramName`:
// `/usr/local/bin/vp-nightly` gives `vp-nightly`.
TEST(CliDefinition, UsageLinesNameTheRunningProgram) {
  // Calls `parse_cli_args` directly, because `parse` would put its own program path first.
  auto cli = parse_cli_args(std::vector<std::string>{"/usr/local/bin/vp-nightly", "--bogus"});
  ASSERT_FALSE(cli.has_value());
  EXPECT_NE(cli.error().message.find("Usage: vp-nightly [OPTIONS]"), std::string::npos);
}

// Matching is exact and case-sensitive: `Repair` and the empty string are refused, and so are
// `rename`, which is nested, and `all`, which is a repair target. `project` is known to both
// predicates, so the two sets overlap.
TEST(CliDefinition, EachSubcommandNameIsKnownAndNothingElse) {
  for (const char* name : {"repair", "new", "project", "titles", "sort", "import", "scan",
                           "convert", "migrate", "fixture"}) {
    EXPECT_TRUE(cli_command_has_subcommand(name)) << name;
  }
  for (const char* name : {"help", "rename", "all", "", "Repair"}) {
    EXPECT_FALSE(cli_command_has_subcommand(name)) << name;
  }
  for (const char* name : {"project", "node", "nodes", "settings", "all"}) {
    EXPECT_TRUE(is_repair_target_name(name)) << name;
  }
  EXPECT_FALSE(is_repair_target_name("repair"));
}

TEST(ParseCli, ParsesThisProcessesArgumentsTheSameWayEveryTime) {
  const std::vector<std::string> args = process_arguments();
  ASSERT_FALSE(args.empty());
  // Ties the test to its executable: the first argument must contain `vp_cli_tests`, so renaming
  // the binary means changing this line.
  EXPECT_NE(args.front().find("vp_cli_tests"), std::string::npos);
  const auto first = parse_cli();
  // Holds whatever arguments the test binary was started with, since `==` on the results compares
  // errors as well as values.
  EXPECT_EQ(first, parse_cli_args(args));
  EXPECT_EQ(first, parse_cli());
}

}  // namespace
}  // namespace vp::cli
