/*
 * Exercises the scan and import commands from their arguments to their output. Each test writes
 * its input into a temporary folder, calls run_program through `run` with string streams in place
 * of the terminal, and compares the text or the parsed JSON. The scan tests cover the exact
 * reports, the cut-off for long issue lists and the project lock; the import tests cover the
 * feature table, check mode and the note counts shared with scan.
 */
#include "cli/import_tools.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/paths.hpp"
#include "cli/cli_main.hpp"
#include "cli/terminal_text.hpp"
#include "cli/test_support.hpp"
#include "project/project_layout.hpp"
#include "project/project_lock.hpp"

namespace vp::cli {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;
using testing::TempDir;

struct Output {
  std::string out, err;
};

// Puts the program name in front, as a real argument list has it. The return value of run_program
// is not kept, so the tests judge success by the two streams or the JSON.
Output run(std::vector<std::string> args) {
  args.insert(args.begin(), "virako-pennwick");
  std::ostringstream out, err;
  run_program(args, out, err);
  return {out.str(), err.str()};
}

std::string p(const fs::path& path) { return path_to_utf8(path); }

// The tail of a report without issues. Its leading newline is the blank line that ends the summary
// above it.
const char* const kNoIssues =
    "\n✅ No obvious formatting issues found.\n"
    "--------------------------------------------------\n";

TEST(ScanTool, ExactTextReports) {
  TempDir dir;
  spit(dir / "empty.txt", "");
  // Each CR LF pair is one line end and the last one starts no further line, so the expected total
  // is 2.
  spit(dir / "two.txt", "a\r\nb\r\n");
  spit(dir / "book.txt",
       "題\n｜漢字《かんじ》［＃「漢字」は中見出し］\n［＃ここから２字下げ］\n\u3000《迷子》\n");
  // These bytes are not valid UTF-8. The expected report has a feature section, so the file is not
  // taken as plain text although it holds no notation.
  spit(dir / "sjis.txt", "\x96\x7B\x95\xB6");  // 本文
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  };
  const Case cases[] = {
      {{"scan", "-f", p(dir / "empty.txt")},
       std::string("Scanned as Plain Text (no validation)\nScan Summary:\n  Total Lines: 0\n") +
           kNoIssues,
       ""},
      {{"scan", "-f", p(dir / "two.txt"), "--format", "PlainText", "-v", "--issues"},
       std::string("Scanned as Plain Text (no validation)\nScan Summary:\n  Total Lines: 2\n") +
           kNoIssues,
       ""},
      {{"scan", "-f", p(dir / "sjis.txt")},
       std::string("No obvious formatting issues found.\nScan Summary:\n  Total Lines: 1\n"
                   "  Features Detected:\n") +
           kNoIssues,
       ""},
      {{"scan", "-f", p(dir / "book.txt")},
       "Found 1 lines with potential issues.\n"
       "Scan Summary:\n"
       "  Total Lines: 4\n"
       "  Features Detected:\n"
       "    - Heading: 1\n"
       "    - Indentation: 1\n"
       "    - Ruby: 1\n"
       "\n"
       "⚠️  Potential Issues Found: 1 lines with unparsed tags detected.\n"
       "  Line 0004: 《迷子》\n"
       "      ⚠️  Unparsed Ruby: 《迷子》\n"
       "--------------------------------------------------\n",
       ""},
      {{"scan", "-f", p(dir / "two.txt"), "--format", "vpen"},
       std::string("No obvious formatting issues found.\nScan Summary:\n  Total Lines: 2\n"
                   "  Features Detected:\n") +
           kNoIssues,
       "⚠️  Warning: Expected extension [\"vpen\", \"json\"], but found 'txt'\n"},
      {{"scan", "-f", p(dir / "missing.txt")}, "", "Error: Error reading file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    const Output r = run(c.args);
    EXPECT_EQ(r.out, c.out);
    // Only the start is compared, because the system's reason follows the fixed words when a file
    // cannot be read.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    // An empty prefix matches anything, so silence on the error stream needs a check of its own.
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(ScanTool, IssueListIsCutAboveTenAndJsonHoldsAll) {
  TempDir dir;
  // The two sizes stand on either side of the limit: ten lines are still listed, eleven are
  // replaced by the notice.
  for (int lines : {10, 11}) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "《迷》\n";
    spit(dir / "many.txt", text);
    const Output r = run({"scan", "-f", p(dir / "many.txt")});
    // Compares two truth values, so the notice must be there for 11 and must be absent for 10.
    EXPECT_EQ(
        r.out.find("(Output truncated. Use --json to see all 11 issues)") != std::string::npos,
        lines == 11);
    EXPECT_EQ(r.out.find("  Line 0010: 《迷》") != std::string::npos, lines == 10);
    const Json json = Json::parse(run({"scan", "-f", p(dir / "many.txt"), "--json"}).out);
    EXPECT_EQ(json["data"]["issues"].size(), static_cast<std::size_t>(lines));
    EXPECT_EQ(json["data"]["issues"][0]["messages"][0], "Unparsed Ruby: 《迷》");
  }
}

TEST(ScanTool, HoldsTheLockOfTheProjectTheFileIsIn) {
  TempDir dir;
  ASSERT_TRUE(project::create_project_skeleton(dir / "P", "P"));
  spit(dir / "P" / "nodes" / "n.txt", "本文");
  // Held to the end of the test, so each scan that looks for this project's lock must fail.
  auto other = project::acquire_project_lock(dir / "P");
  ASSERT_TRUE(other.has_value());
  // The two files reach the project by different ways: the first from two levels up, the second
  // from its own folder because of its "vpen" extension.
  for (const fs::path& file : {dir / "P" / "nodes" / "n.txt", dir / "P" / "project.json.vpen"}) {
    const Output r = run({"scan", "-f", p(file)});
    EXPECT_EQ(r.err.rfind("Error: Could not acquire project lock: ", 0), 0u) << r.err;
  }
  // The same text outside the project scans without error while the lock is still held, which
  // shows that the lock depends on where the file lies.
  fs::copy_file(dir / "P" / "nodes" / "n.txt", dir / "n.txt");
  EXPECT_EQ(run({"scan", "-f", p(dir / "n.txt")}).err, "");
}

TEST(ImportTool, FeatureSupportReportAndCheckMode) {
  TempDir dir;
  ASSERT_TRUE(project::create_project_skeleton(dir / "P", "P"));
  spit(dir / "book.txt", "題\n｜漢字《かんじ》と｜字《じ》\n");
  const Output check = run({"import", "-f", p(dir / "book.txt"), "-p", p(dir / "P"), "--check"});
  EXPECT_EQ(check.err, "");
  const std::string head =
      "Check Complete! (No files saved)\n"
      "  Format Used: Aozora Bunko\n"
      "\n📊 Feature Support Report:\n"
      "Feature         | Supported  | Count     \n"
      "----------------+------------+-----------\n"
      "本文            | ✅ YES     | 2         \n"
      "見出し          | ✅ YES     | N/A       \n";
  // Fixes the opening lines and the first two rows exactly. Later rows are looked up one by one
  // below, so their places are not tested here.
  EXPECT_EQ(check.out.substr(0, head.size()), head);
  EXPECT_NE(check.out.find("\nルビ            | ✅ YES     | 2         \n"), std::string::npos);
  EXPECT_NE(check.out.find("\n縦中横          | ❌ NO      | N/A       \n"), std::string::npos);
  // Six lines come before the rows: message, format, blank line, title, column names and rule. The
  // other 25 are one for each feature, and a notes section would break the sum.
  EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 6 + 25);
  // Every row's columns line up on the terminal, whatever its script.
  std::istringstream table(check.out.substr(check.out.find("\nFeature ") + 1));
  for (std::string line; std::getline(table, line);) {
    // The rule is joined with "-+-" and has no " | " to split at.
    if (line.starts_with("---")) continue;
    const std::size_t first = line.find(" | ");
    // The + 3 steps over the first separator, so that the search finds the second.
    const std::size_t second = line.find(" | ", first + 3);
    ASSERT_NE(second, std::string::npos) << line;
    EXPECT_EQ(terminal_width(line.substr(0, first)), 15u) << line;
    EXPECT_EQ(terminal_width(line.substr(first + 3, second - first - 3)), 10u) << line;
    EXPECT_EQ(terminal_width(line.substr(second + 3)), 10u) << line;
  }
  // An iterator equal to the end iterator means the folder is empty, so check mode has saved no
  // node.
  EXPECT_EQ(fs::directory_iterator(dir / "P" / "nodes"), fs::directory_iterator());

  // Runs without --check, so this is the import that really saves. It has to come after the test
  // for an empty folder.
  const Json json =
      Json::parse(run({"import", "-f", p(dir / "book.txt"), "-p", p(dir / "P"), "--json"}).out);
  ASSERT_EQ(json["success"], true) << json.dump();
  const std::string node_id = json["data"]["node_id"];
  EXPECT_EQ(json["message"], "Success! Imported node ID: " + node_id);
  ASSERT_EQ(json["data"]["features"].size(), 25u);
  // Index 5 ties the test to the registry's order. The count of 2 comes from the readings かんじ and
  // じ.
  EXPECT_EQ(json["data"]["features"][5],
            Json::parse(R"({"key":"Ruby","label":"ルビ","supported":true,"count":2})"));
  EXPECT_EQ(json["data"]["format"], "Aozora Bunko");

  // The same book was detected as Aozora Bunko above; a format name that is not known makes it
  // plain text.
  const Output plain =
      run({"import", "-f", p(dir / "book.txt"), "-p", p(dir / "P"), "--check", "--format", "x"});
  EXPECT_NE(plain.out.find("  Format Used: Plain Text\n"), std::string::npos);

  // The book exists but the project does not. The lock is tried first, so the error speaks of the
  // lock and not of the file.
  const Output missing =
      run({"import", "-f", p(dir / "book.txt"), "-p", p(dir / "none"), "--check"});
  EXPECT_EQ(missing.err.rfind("Error: Could not acquire project lock: ", 0), 0u);
  const Output unread = run({"import", "-f", p(dir / "nope.txt"), "-p", p(dir / "P")});
  EXPECT_EQ(unread.err.rfind("Error: Error importing file: ", 0), 0u);
}

// Notes that name a form's keyword but are none import whole, and both tools
// count them by keyword with the line of the first.
TEST(ImportTool, NotesOfNoBuiltFormAreCountedByKeyword) {
  TempDir dir;
  ASSERT_TRUE(project::create_project_skeleton(dir / "P", "P"));
  spit(dir / "book.txt",
       "題\n本文［＃底本では１字下げ］\n［＃一字下げ忘れか？］\n［＃見出しなし］\n");
  const Json counts = Json::parse(R"({"字下げ":{"count":2,"first_line":2},)"
                                  R"("見出し":{"count":1,"first_line":4}})");
  const Json imported = Json::parse(
      run({"import", "-f", p(dir / "book.txt"), "-p", p(dir / "P"), "--check", "--json"}).out);
  ASSERT_EQ(imported["success"], true) << imported.dump();
  EXPECT_EQ(imported["data"]["notes"], counts);
  // Scan must reach the same figures as import, though it works line by line and is given no
  // project.
  const Json scanned = Json::parse(run({"scan", "-f", p(dir / "book.txt"), "--json"}).out);
  EXPECT_EQ(scanned["data"]["notes"], counts);
  const Output printed = run({"scan", "-f", p(dir / "book.txt")});
  EXPECT_NE(printed.out.find("    - 字下げ: 2 (first on line 2)\n"), std::string::npos)
      << printed.out;
}

}  // namespace
}  // namespace vp::cli
