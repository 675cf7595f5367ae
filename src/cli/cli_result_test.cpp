/*
 * Pins the exact text the result printer produces, by capturing both of its streams in strings and
 * comparing them with literals. A record goes through cli_success or cli_failure into a CliResult;
 * the printer then chooses the JSON or the text form and finds the record's own functions by
 * argument lookup. The repair and migration reports are also printed directly, with no result
 * around them. The tests share no state, so they can run in any order.
 */
#include "cli/cli_result.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "base/json_reader.hpp"
#include "cli/cli_reports.hpp"

namespace vp::cli {
namespace {

// Keeps the two streams apart, so a test can also show that the other one stayed empty.
struct Printed {
  std::string out;
  std::string err;
};

// Uses the printer overload that takes its streams, so no test has to redirect the process's own
// output.
template <class D>
Printed print(const CliResult<D>& result, bool json) {
  std::ostringstream out;
  std::ostringstream err;
  print_cli_result(result, json, out, err);
  return {out.str(), err.str()};
}

TEST(CliResultPrinter, AFailureIsAFourKeyObjectOrOneErrorLine) {
  // The record type is spelled out because the error text gives the compiler nothing to deduce it
  // from.
  const auto failed = cli_failure<CreateProjectResult>("boom \"x\"");
  const Printed json = print(failed, true);
  EXPECT_EQ(json.out,
            "{\n  \"success\": false,\n  \"message\": null,\n  \"data\": null,\n"
            "  \"error\": \"boom \\\"x\\\"\"\n}\n");
  // In JSON form the printer returns before it reaches the error stream, so a failure too is found
  // on standard output.
  EXPECT_EQ(json.err, "");

  const Printed text = print(failed, false);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "Error: boom \"x\"\n");
}

TEST(CliResultPrinter, BackslashesAreDoubledInJsonAndKeptInText) {
  const auto made = cli_success("Project created successfully at D:\\Work\\Saga",
                                CreateProjectResult{"D:\\Work\\Saga"});
  // A backslash is one character in the path and two in the JSON output; the C++ literal doubles
  // those again, hence four here.
  EXPECT_EQ(print(made, true).out,
            "{\n  \"success\": true,\n"
            "  \"message\": \"Project created successfully at D:\\\\Work\\\\Saga\",\n"
            "  \"data\": {\n    \"path\": \"D:\\\\Work\\\\Saga\"\n  },\n  \"error\": null\n}\n");
  // The record itself prints nothing: only the message line.
  const Printed text = print(made, false);
  EXPECT_EQ(text.out, "Project created successfully at D:\\Work\\Saga\n");
  EXPECT_EQ(text.err, "");
}

TEST(CliResultPrinter, TextFormsOfTheDataRecords) {
  // With no message the output starts at the record's own first line. A braced list cannot deduce
  // the record type, so it is given.
  EXPECT_EQ(print(cli_success<FixtureReport>(std::nullopt, {"fx", "0.2.0", "Done."}), false).out,
            "Done.\nPath: fx\nVersion: 0.2.0\n");
  // Of the five fields only check_result has a text form; when it is empty, as in the next case,
  // not even its label is printed.
  EXPECT_EQ(print(cli_success("Conversion successful.",
                              ConvertReport{"a", "b", "aozora", "aozora", "same"}),
                  false)
                .out,
            "Conversion successful.\nVerification Result: same\n");
  EXPECT_EQ(print(cli_success("Conversion successful.",
                              ConvertReport{"a", "b", "aozora", "rtf", std::nullopt}),
                  false)
                .out,
            "Conversion successful.\n");
  EXPECT_EQ(print(cli_success("Sorted", SortResult{}), false).out, "Sorted\n");
  // The text form gives only the number of ids; the ids themselves appear in the JSON form.
  EXPECT_EQ(print(cli_success("Sorted", SortResult{{"a", "b"}}), false).out,
            "Sorted\nUpdated sorting for 2 items.\n");
  EXPECT_EQ(print(cli_success("Node n renamed to 'T'",
                              TitleRenameResult{TitleRenameResult::Renamed{"n", "T"}}),
                  false)
                .out,
            "Node n renamed to 'T'\n");
}

TEST(CliResultPrinter, JsonFormsOfTheDataRecords) {
  // dump() is the compact form, so these rows pin key names and key order without the printer's
  // indentation. The order is not alphabetical: "path" comes before "new_name".
  EXPECT_EQ(cli_data_to_json(ProjectRenameResult{ProjectRenameResult::Renamed{"/p", "N"}}).dump(),
            R"({"Renamed":{"path":"/p","new_name":"N"}})");
  EXPECT_EQ(cli_data_to_json(TitleRenameResult{TitleRenameResult::Renamed{"i", "T"}}).dump(),
            R"({"Renamed":{"id":"i","new_title":"T"}})");
  EXPECT_EQ(cli_data_to_json(SortResult{}).dump(), R"({"updated_ids":[]})");
  EXPECT_EQ(cli_data_to_json(ConvertReport{"a", "b", "c", "d", std::nullopt}).dump(),
            R"({"input":"a","output":"b","from":"c","to":"d","check_result":null})");
  EXPECT_EQ(cli_data_to_json(FixtureReport{"p", "v", "m"}).dump(),
            R"({"path":"p","version":"v","message":"m"})");
}

TEST(CliResultPrinter, EmptyListsArePrintedAsEmptyArrays) {
  const auto migrated = cli_success<project::MigrationReport>(
      std::nullopt, project::MigrationReport{"0.1.0", "0.1.0", {}, std::nullopt, false});
  EXPECT_EQ(print(migrated, true).out,
            "{\n  \"success\": true,\n  \"message\": null,\n  \"data\": {\n"
            "    \"from_version\": \"0.1.0\",\n    \"to_version\": \"0.1.0\",\n"
            "    \"steps\": [],\n    \"backup_path\": null,\n    \"dry_run\": false\n  },\n"
            "  \"error\": null\n}\n");
  // The empty list must stay on one line even in the pretty form, and must not turn into null.
  EXPECT_NE(print(cli_success("m", storage::RepairReport{}), true).out.find("\"results\": []"),
            std::string::npos);
}

// What a hostile project folder puts into a report: a node file named with a
// line break and a report line after it, texts with escape sequences that
// clear the screen and set the window title.
TEST(CliResultPrinter, ProjectTextsCannotDriveTheTerminalOrForgeLines) {
  // The part after the break copies the indent and mark of a real detail line, so a break printed
  // raw would add a row for a file that was not checked.
  const std::string forged_name = "p/nodes/a.json\n    [OK] forged.json";
  const std::string escapes = "bad \x1b[2J\x1b]0;owned\x07text\r";
  const auto repaired =
      cli_success("Repair/Check complete \x1b[31m",
                  storage::RepairReport{1, 1, 0, {{forged_name, "ERROR", escapes}}});

  const Printed text = print(repaired, false);
  // The line break comes out as a backslash and an n, while escape sequences and the carriage
  // return vanish whole. The blank before the colour sequence survives, so the first line ends in
  // a space.
  EXPECT_EQ(text.out,
            "Repair/Check complete \nRepair Report:\n  Total Files Checked: 1\n"
            "  Issues Found:        1\n  Files Fixed:         0\n\n  Details:\n"
            "    [ERROR] p/nodes/a.json\\n    [OK] forged.json\n      -> bad text\n");

  // The JSON form escapes the same texts and keeps them whole.
  const Printed json = print(repaired, true);
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
  EXPECT_NE(json.out.find(R"("file": "p/nodes/a.json\n    [OK] forged.json")"), std::string::npos);
  // Reading the printed JSON back shows that nothing was lost: both texts equal the originals,
  // control characters included.
  const auto parsed = json::parse(json.out);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ((*parsed)["data"]["results"][0]["file"], forged_name);
  EXPECT_EQ((*parsed)["data"]["results"][0]["details"], escapes);

  // The failure text must stay on one line, or its second half would pass for an error of its own.
  const Printed failed =
      print(cli_failure<NoReport>("cannot read \x1b]0;t\x07x\nError: forged"), false);
  EXPECT_EQ(failed.err, "Error: cannot read x\\nError: forged\n");

  std::ostringstream migrated;
  // Version, step and backup path each carry their own control characters, so a field printed
  // unfiltered would show up in the comparison.
  print_migration_report(
      {"0.0.9\x1b[2J", "0.1.0", {{"0.0.9\x1b[H", "0.1.0\n", false, 1}}, "/b/p.bak\n/x", false},
      migrated);
  EXPECT_EQ(migrated.str(),
            "Migration from 0.0.9 to 0.1.0:\nBackup created at: /b/p.bak\\n/x\n"
            "  Step 0.0.9 -> 0.1.0\\n: 1 files modified (Breaking: false)\n");

  EXPECT_EQ(
      print(cli_success<FixtureReport>(std::nullopt, {"f\x1b[1mx", "0.1.0\x07", "Do\x1b[0mne"}),
            false)
          .out,
      "Done\nPath: fx\nVersion: 0.1.0\n");
}

TEST(RepairReportText, CountsThenDetailsWithArrows) {
  std::ostringstream empty;
  print_repair_report(storage::RepairReport{}, empty);
  EXPECT_EQ(empty.str(),
            "Repair Report:\n  Total Files Checked: 0\n  Issues Found:        0\n"
            "  Files Fixed:         0\n");

  std::ostringstream full;
  // An entry without details ends after its file name; one with details gets a second line with an
  // arrow.
  print_repair_report(storage::RepairReport{2,
                                            1,
                                            0,
                                            {{"p/project.json.vpen", "OK", std::nullopt},
                                             {"p/nodes/a.json", "ERROR", "Invalid JSON: x"}}},
                      full);
  EXPECT_EQ(full.str(),
            "Repair Report:\n  Total Files Checked: 2\n  Issues Found:        1\n"
            "  Files Fixed:         0\n\n  Details:\n    [OK] p/project.json.vpen\n"
            "    [ERROR] p/nodes/a.json\n      -> Invalid JSON: x\n");
}

TEST(MigrationReportText, OneLineWhenCurrentElseTheMigration) {
  struct Row {
    project::MigrationReport report;
    std::string text;
  };
  // The first row sets dry_run and still prints one line, so equal versions win over the dry run
  // note. The second has no steps, so the note follows the heading directly.
  const std::vector<Row> table = {
      {{"0.1.0", "0.1.0", {}, std::nullopt, true},
       "No migration needed. Project is already at version 0.1.0\n"},
      {{"0.0.9", "0.1.0", {}, std::nullopt, true},
       "Migration from 0.0.9 to 0.1.0:\n(DRY RUN - No files were modified)\n"},
      {{"0.0.9", "0.1.0", {{"0.0.9", "0.1.0", true, 3}}, "/b/p.bak/20240101_000000", false},
       "Migration from 0.0.9 to 0.1.0:\nBackup created at: /b/p.bak/20240101_000000\n"
       "  Step 0.0.9 -> 0.1.0: 3 files modified (Breaking: true)\n"},
  };
  for (const Row& row : table) {
    std::ostringstream out;
    print_migration_report(row.report, out);
    EXPECT_EQ(out.str(), row.text);
  }
}

}  // namespace
}  // namespace vp::cli
