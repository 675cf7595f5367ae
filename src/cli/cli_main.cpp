/*
 * Turns an argument list into an exit status. `run_program` parses first: a parse error is printed
 * and ends the run, a command line without a subcommand goes to the windowed start-up, and the
 * rest reaches `dispatch` through `run_cli_command`. `dispatch` picks the tool by the type held in
 * the command variant, and `finish` prints the outcome and derives the status from it. Exceptions
 * are caught around the tool run, not around parsing or the windowed call.
 */
#include "cli/cli_main.hpp"

#include <exception>

#include "base/paths.hpp"
#include "cli/cli_definition.hpp"
#include "cli/cli_reports.hpp"
#include "cli/cli_result.hpp"
#include "cli/convert_tool.hpp"
#include "cli/fixture_generator.hpp"
#include "cli/import_tools.hpp"
#include "cli/project_tools.hpp"
#include "cli/repair_tool.hpp"
#include "project/project_version.hpp"

namespace vp::cli {
namespace {

// Depends on a template parameter so that the `static_assert` below is judged when its branch is
// instantiated, not when the template is first read.
template <class>
inline constexpr bool kNoCase = false;

// Joins two ways to fail: an error in `outcome` is first turned into a failed `CliResult`, while a
// tool may also return one with `success` false. Both are printed the same way and give
// `kToolFailedStatus`.
template <class D>
int finish(Result<CliResult<D>> outcome, bool json, std::ostream& out, std::ostream& err) {
  CliResult<D> result = outcome ? std::move(*outcome) : cli_failure<D>(std::move(outcome.error()));
  print_cli_result(result, json, out, err);
  return result.success ? 0 : kToolFailedStatus;
}

// `migrate_project` yields a bare report, so it is wrapped in a `CliResult` here to fit `finish`.
Result<CliResult<project::MigrationReport>> run_migrate(const CliCommand::Migrate& m) {
  auto report = project::migrate_project(path_from_utf8(m.path), m.dry_run, m.no_backup);
  if (!report) return fail(report.error());
  return cli_success<project::MigrationReport>(std::nullopt, std::move(*report));
}

// `cli.command` must be present, as it is dereferenced unchecked. A new alternative in the command
// variant does not compile until it has a branch here.
int dispatch(const Cli& cli, std::ostream& out, std::ostream& err) {
  const bool json = cli.json;
  return std::visit(
      [&](const auto& c) -> int {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, CliCommand::Repair>) {
          return finish(cli_repair(c.check, c.target), json, out, err);
        } else if constexpr (std::is_same_v<C, CliCommand::New>) {
          return finish(cli_create_project(c.name, c.path), json, out, err);
        } else if constexpr (std::is_same_v<C, CliCommand::Project>) {
          return finish(cli_rename_project(std::get<ProjectCommand::Rename>(c.command.value)), json,
                        out, err);
        } else if constexpr (std::is_same_v<C, CliCommand::Titles>) {
          return finish(cli_rename_node(std::get<TitlesCommand::Rename>(c.command.value)), json,
                        out, err);
        } else if constexpr (std::is_same_v<C, CliCommand::Sort>) {
          return finish(cli_sort_nodes(c.path, c.order, c.set), json, out, err);
        } else if constexpr (std::is_same_v<C, CliCommand::Import>) {
          return finish(cli_import_text(c.file, c.project, c.check, c.format), json, out, err);
        } else if constexpr (std::is_same_v<C, CliCommand::Scan>) {
          // This tool also receives `err` itself, so it can write there before its result is
          // printed.
          return finish(cli_scan_text(c.file, c.verbose, c.issues, c.format, err), json, out, err);
        } else if constexpr (std::is_same_v<C, CliCommand::Convert>) {
          return finish(cli_convert(c.input, c.output, c.from, c.to, c.check, c.ruby_style), json,
                        out, err);
        } else if constexpr (std::is_same_v<C, CliCommand::Migrate>) {
          return finish(run_migrate(c), json, out, err);
        } else if constexpr (std::is_same_v<C, CliCommand::Fixture>) {
          return finish(cli_generate_fixture(c.out, c.version), json, out, err);
        } else {
          static_assert(kNoCase<C>, "every subcommand has its tool");
        }
      },
      cli.command->value);
}

}  // namespace

// The type of the tool's report is unknown once it has thrown, so the failure is printed with
// `NoReport`.
int run_cli_command(const Cli& cli, std::ostream& out, std::ostream& err) {
  try {
    return dispatch(cli, out, err);
  } catch (const std::exception& e) {
    // A library that throws is a failure of the tool like any other.
    print_cli_result(cli_failure<NoReport>(e.what()), cli.json, out, err);
    return kToolFailedStatus;
  }
}

int run_program(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                const WindowedApplication& windowed) {
  auto cli = parse_cli_args(args);
  if (!cli) {
    std::ostream& stream = cli.error().kind == CliParseError::Kind::Help ? out : err;
    stream << cli.error().message;
    // Pushes the text out before the status is returned.
    stream.flush();
    return cli.error().exit_code();
  }
  if (!cli->command) {
    // An empty `std::function` throws when called, hence the test first.
    if (windowed) return windowed(*cli);
    err << kWindowedUnavailable << '\n';
    err.flush();
    return 1;
  }
  return run_cli_command(*cli, out, err);
}

}  // namespace vp::cli
