/*
 * Exercises the data checks against real files written into temporary projects. A table drives
 * check_data_file through its shape rules and the wording of its details, and further tests cover
 * the project file, the node walk, the binds and asset records, and the merging of reports.
 * expect_consistent is applied to many of the reports, so that counters and entries are compared
 * along with the result a test is about. Each test makes its own TempProject, so no test depends
 * on files left by another.
 */
#include "storage/data_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/paths.hpp"
#include "storage/integrity_test_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using integrity_testing::TempProject;

// Every report keeps its invariants.
void expect_consistent(const RepairReport& r) {
  // One entry stands for one file, so the total must equal the number of entries.
  EXPECT_EQ(r.total_files, r.results.size());
  std::uint64_t errors = 0;
  for (const auto& e : r.results) {
    EXPECT_TRUE(e.status == "OK" || e.status == "ERROR") << e.status;
    // Details are present exactly when the status is not OK; an ERROR with no details fails here,
    // and so does an OK that carries some.
    EXPECT_EQ(e.status == "OK", !e.details.has_value());
    if (e.status == "ERROR") ++errors;
  }
  // The errors are counted afresh from the entries, which catches a merge that appends results but
  // forgets the counter.
  EXPECT_EQ(r.issues_found, errors);
  EXPECT_EQ(r.fixed_files, 0u);
}

// A single valid block for the data array of a root, so that the table also covers a root whose
// content the document reader has to accept, not just an empty one.
const std::string kRule =
    R"({"attributes":{"id":"0195726d-0000-7000-8000-000000000001","extra":{}},"node":{"type":"rule"}})";

// The table covers the stages of check_data_file in turn. A row with the byte 0xff expects a read
// error and not a JSON error, because the text is refused before it is parsed. The rows for
// project.json and Sticky.json show that a name which nearly matches a special one is judged as a
// node file.
TEST(CheckDataFile, DetailTexts) {
  struct Case {
    const char* file;
    std::string content;
    std::string details;  // "" for OK; a text ending in "*" is a prefix
  } cases[] = {
      // Node files in their envelope, and bare documents.
      {"n.json", R"({"id":"n","format_version":1,"content":{"type":"root","data":[]}})", ""},
      {"n.json",
       R"({"id":"n","format_version":1,"content":{"type":"root","data":[)" + kRule + "]}}", ""},
      {"n.json", R"({"format_version":1,"content":"text"})",
       "Invalid schema: Node JSON missing 'type' inside content"},
      {"n.json", R"({"format_version":1})",
       "Invalid schema: Node JSON missing 'type' inside content"},
      {"n.json", R"({"content":{"type":"root"}})",
       "Invalid schema: Node JSON missing 'type' inside content"},
      {"n.json", R"({"type":5})", "Invalid schema: Node JSON missing 'type' inside content"},
      {"n.json", "[]", "Invalid schema: Node JSON missing 'type' inside content"},
      {"n.json", R"({"type":"root"})", ""},
      {"n.json", R"({"type":"root","data":{}})", "Invalid schema: K-IR root missing 'data' array"},
      {"n.json", R"({"type":"root","data":[{"node":{"type":"nonsense"}}]})",
       "Invalid schema: K-IR root unreadable: *"},
      {"n.json", R"({"type":"doc"})", ""},
      {"n.json", R"({"type":"doc","content":[{"type":"paragraph"}]})", ""},
      {"n.json", R"({"type":"doc","content":"x"})",
       "Invalid schema: Tiptap doc missing 'content' array"},
      {"n.json", R"({"type":"paragraph"})", "Invalid schema: Unknown node root type: paragraph"},
      // Text that is not JSON.
      {"n.json", "", "Invalid JSON: *"},
      {"n.json", "\xEF\xBB\xBF{\"type\":\"root\"}", "Invalid JSON: *"},
      {"n.json", "{\"type\":\"root\"} x", "Invalid JSON: *"},
      {"n.json", "{\"type\":\"\xff\"}", "Could not read file: *"},
      // Names with rules of their own.
      {"project.json.vpen", "[]", "Invalid schema: "},
      {"project.json.vpen", "{}", ""},
      {"project.json", "{}", "Invalid schema: Node JSON missing 'type' inside content"},
      {"titles.json", R"({"assets":{}})", ""},
      {"titles.json", R"({"assets":[]})", "Invalid schema: titles.json missing 'assets' object"},
      {"titles.json", "[]", "Invalid schema: titles.json missing 'assets' object"},
      {"sticky.json", "[]", ""},
      {"sticky.json", R"({"items":null})", ""},
      {"sticky.json", "{}", "Invalid schema: sticky.json invalid format"},
      {"Sticky.json", "[]", "Invalid schema: Node JSON missing 'type' inside content"},
  };
  for (const auto& c : cases) {
    // Many rows share the name n.json, so the trace adds the content to tell which row failed.
    SCOPED_TRACE(std::string(c.file) + ": " + c.content);
    // A fresh project for each row keeps a file from an earlier row out of the next check.
    TempProject p;
    p.write(c.file, c.content);
    const RepairReport r = check_data_file(p / c.file);
    expect_consistent(r);
    // An assertion and not an expectation, because the lines below index the first entry.
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(r.results[0].file, path_to_utf8(p / c.file));
    if (c.details.empty()) {
      EXPECT_EQ(r.results[0].status, "OK");
    } else if (c.details.ends_with("*")) {
      ASSERT_TRUE(r.results[0].details);
      // The star is cut off before the comparison: "Invalid JSON: *" accepts any details that
      // begin with "Invalid JSON: ". Such rows leave the rest of the message to the parser or the
      // reader.
      EXPECT_TRUE(r.results[0].details->starts_with(c.details.substr(0, c.details.size() - 1)))
          << *r.results[0].details;
    } else {
      EXPECT_EQ(r.results[0].details, c.details);
    }
  }
}

TEST(CheckDataFile, MissingFileAndFolderAreReadErrors) {
  TempProject p;
  // A folder with a json name exists but cannot be read as a file, so it must be reported in the
  // same way as a missing one.
  fs::create_directories(p / "folder.json");
  for (const char* name : {"missing.json", "folder.json"}) {
    const RepairReport r = check_data_file(p / name);
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(r.results[0].status, "ERROR");
    EXPECT_TRUE(r.results[0].details->starts_with("Could not read file: "))
        << *r.results[0].details;
    EXPECT_EQ(r.issues_found, 1u);
  }
}

TEST(CheckProjectJson, AnyJsonPassesAndOtherTextGetsShortDetails) {
  TempProject p;
  // Nothing has been written yet, so the Result itself fails and there is no report to look into.
  EXPECT_EQ(check_project_json(p.root()).error(), "project.json.vpen not found");
  // An array breaks the object rule that check_data_file has for this name, yet passes here, since
  // check_project_json asks only for valid JSON.
  p.write("project.json.vpen", "[1, 2]");
  auto ok = check_project_json(p.root());
  ASSERT_TRUE(ok);
  EXPECT_EQ(
      ok->results,
      (std::vector<RepairFileResult>{{path_to_utf8(p / "project.json.vpen"), "OK", std::nullopt}}));
  p.write("project.json.vpen", "{ broken");
  // Goes through the wider check to show that a malformed project file does not fail the Result.
  // Its entry is merged first, hence index 0.
  auto bad = check_project_data_files(p.root());
  ASSERT_TRUE(bad);
  expect_consistent(*bad);
  EXPECT_EQ(bad->results.at(0).details, "Invalid JSON");
  // The quotes make this look like a JSON string, but the byte 0xff is not valid UTF-8, so the
  // read fails and its own message becomes the details.
  p.write("project.json.vpen", "\"\xff\"");
  auto unreadable = check_project_json(p.root());
  ASSERT_TRUE(unreadable);
  EXPECT_NE(unreadable->results.at(0).details->find("not valid UTF-8"), std::string::npos);
}

TEST(CheckNodeFiles, WalksJsonEntriesAtEveryDepth) {
  TempProject p;
  p.write("nodes/a.json", R"({"type":"root","data":[]})");
  p.write("nodes/sub/b.json", R"({"type":"paragraph"})");
  // The extension is matched in lower case only. The file named .json below is left out too,
  // because a name whose only dot comes first has no extension.
  p.write("nodes/UPPER.JSON", "not checked");
  p.write("nodes/.json", "not checked");
  p.write("nodes/notes.txt", "not checked");
  fs::create_directories(p / "nodes/dir.json");
  const RepairReport r = check_node_files(p / "nodes");
  expect_consistent(r);
  std::map<std::string, std::string> status;
  // Keyed by file name, so the comparison does not depend on the order of the walk.
  for (const auto& e : r.results) status[fs::path(e.file).filename().string()] = e.status;
  EXPECT_EQ(status, (std::map<std::string, std::string>{
                        {"a.json", "OK"}, {"b.json", "ERROR"}, {"dir.json", "ERROR"}}));
  // One issue is b.json with its unknown root type, the other is the folder dir.json, which cannot
  // be read as a file.
  EXPECT_EQ(r.issues_found, 2u);
  EXPECT_EQ(check_node_files(p / "missing").total_files, 0u);
}

TEST(CheckProjectFolder, ProjectEntryFirstThenNodes) {
  TempProject p;
  p.write("nodes/a.json", R"({"type":"root","data":[]})");
  // The valid node file does not help: without a project file the check stops before it reaches
  // the nodes.
  EXPECT_EQ(check_project_folder(p.root()).error(), "project.json.vpen not found");

  p.project_file("0.1.0");
  p.write("nodes/b.json", "{");
  auto r = check_project_folder(p.root());
  ASSERT_TRUE(r) << r.error();
  expect_consistent(*r);
  // The project file, a.json and b.json. Only b.json, a lone brace, is an issue.
  ASSERT_EQ(r->results.size(), 3u);
  EXPECT_EQ(r->results[0].file, path_to_utf8(p / "project.json.vpen"));
  EXPECT_EQ(r->issues_found, 1u);

  // With no nodes, binds or asset folder, the project file's entry is the only one, and the
  // missing folders are not errors.
  TempProject bare;
  bare.project_file("0.1.0");
  auto only = check_project_folder(bare.root());
  ASSERT_TRUE(only);
  EXPECT_EQ(only->total_files, 1u);
}

TEST(CheckProjectDataFiles, BindsAndAssetRecordsAreCheckedToo) {
  TempProject p;
  p.project_file("0.1.0");
  p.bind("main", "main", {{"n1", "0195726d-0000-7000-8000-00000000000a"}});
  // Cut off in the middle of an object, so it fails at parsing, while shape.json below parses and
  // fails as a bind.
  p.write("binds/cut.json", R"({"id":"cut","name":"Cut","nodes":{)");
  p.write("binds/shape.json", R"({"id":"shape","name":5})");
  p.record("0195726d-0000-7000-8000-00000000000a", "relative", "nodes/a.json");
  p.write("AssetMetadata/sub/0195726d-0000-7000-8000-00000000000b.json", "{\"id\":");
  p.write("AssetMetadata/notes.txt", "not checked");
  // A node file is the editor's to check when it opens.
  p.write("nodes/broken.json", "{");
  auto r = check_project_data_files(p.root());
  ASSERT_TRUE(r) << r.error();
  expect_consistent(*r);
  std::map<std::string, std::string> details;
  for (const auto& e : r->results) {
    // Fourteen characters are just enough to tell the stages apart: "Invalid JSON: " and "Invalid
    // schema" are both that long. An OK entry has no details and becomes an empty string.
    details[fs::path(e.file).lexically_relative(p.root()).generic_string()] =
        e.details.value_or("").substr(0, 14);
  }
  // The whole map is compared, so an entry for notes.txt or nodes/broken.json would fail the test
  // as surely as a missing one.
  EXPECT_EQ(details,
            (std::map<std::string, std::string>{
                {"project.json.vpen", ""},
                {"binds/main.json", ""},
                {"binds/cut.json", "Invalid JSON: "},
                {"binds/shape.json", "Invalid schema"},
                {"AssetMetadata/0195726d-0000-7000-8000-00000000000a.json", ""},
                {"AssetMetadata/sub/0195726d-0000-7000-8000-00000000000b.json", "Invalid JSON: "},
            }));
  EXPECT_EQ(r->issues_found, 3u);
}

TEST(MergeReport, AddsCountersAndAppendsEntries) {
  // The counters should come to 1 + 2 = 3 files and 0 + 1 = 1 issue, and "c" at index 2 shows that
  // the new entries go behind the old one in their own order.
  RepairReport into{1, 0, 0, {{"a", "OK", std::nullopt}}};
  merge_report(into, RepairReport{2, 1, 0, {{"b", "OK", std::nullopt}, {"c", "ERROR", "x"}}});
  EXPECT_EQ(into.total_files, 3u);
  EXPECT_EQ(into.issues_found, 1u);
  ASSERT_EQ(into.results.size(), 3u);
  EXPECT_EQ(into.results[2].file, "c");
}

}  // namespace
}  // namespace vp::storage
