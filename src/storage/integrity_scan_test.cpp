/*
 * Runs the consistency scan and its bind helpers on small project folders written to disk, then
 * compares the report, the notes and the files left behind. ScanFixture holds one project mixing
 * many kinds of record, while the other tests build just the files their case needs. Notes
 * supplies scan options that collect messages and fix the id of a new bind, so expected file names
 * and texts can be written out in full. The last test replaces project folders with links and runs
 * the scan under a time limit.
 */
#include "storage/integrity_scan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset_record_files.hpp"
#include "base/paths.hpp"
#include "base/testing/time_limit.hpp"
#include "storage/integrity_test_support.hpp"

namespace vp::storage {
namespace {

using integrity_testing::as_set;
using integrity_testing::TempProject;
using Set = std::multiset<std::string>;

// Asset ids of the fixture.
const std::string kLinked = "0195726d-aaaa-7000-8000-000000000001";     // relative, file there
// Entry "e-missing" of the main bind mentions this id, so it is broken without being an orphan.
const std::string kMissing = "0195726d-aaaa-7000-8000-000000000002";    // relative, no file
const std::string kAbsolute = "0195726d-aaaa-7000-8000-000000000003";   // absolute, no file
const std::string kWeb = "0195726d-aaaa-7000-8000-000000000004";        // web
const std::string kTrashed = "0195726d-aaaa-7000-8000-000000000005";    // trashed, no file
const std::string kManaged = "0195726d-aaaa-7000-8000-000000000006";    // managed, no file
const std::string kBackslash = "0195726d-aaaa-7000-8000-000000000007";  // resources\sub\g.png
const std::string kUpper = "0195726d-aaaa-7000-8000-000000000008";      // mentioned in capitals
const std::string kInNodes = "0195726d-aaaa-7000-8000-000000000009";    // record file in nodes
const std::string kDotted = "0195726d-aaaa-7000-8000-00000000000a";     // ./resources/dot.png
// Bind entries that point here become ghosts, because the scan looks their asset up among the
// records and finds none.
const std::string kGone = "0195726d-dead-7000-8000-000000000000";       // no record

// Collects the scan's notes in order. The note callback holds a pointer to this object, so the
// object must stay in place and outlive every ScanOptions taken from it.
struct Notes {
  std::vector<std::string> lines;
  ScanOptions options() {
    ScanOptions o;
    o.note = [this](std::string_view line) { lines.emplace_back(line); };
    // A fixed id makes the created bind's file name and its note predictable. It suits one new
    // bind per project, since a second would get the same file name.
    o.new_id = [] { return std::string("0195726d-bbbb-7000-8000-000000000001"); };
    return o;
  }
};

// A project with both default binds already present, so a scan of it should create nothing. Each
// record differs in one property that decides which lists it lands in.
class ScanFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    p.project_file("0.1.0");
    p.record(kLinked, "relative", "resources/a.png");
    p.record(kMissing, "relative", "resources/missing.png");
    // The path lies outside the project folder and nothing is written there, so the absolute
    // branch of the file check reports it as broken.
    p.record(kAbsolute, "absolute", (p.base() / "elsewhere.png").string());
    p.record(kWeb, "web", "https://example.com/w.png");
    p.record(kTrashed, "relative", "resources/trashed.png", /*trashed=*/true);
    p.record(kManaged, "managed", "resources/managed.png");
    // The scan turns backslashes into slashes before it looks for the file, so this record finds
    // resources/sub/g.png on any platform.
    p.record(kBackslash, "relative", "resources\\sub\\g.png");
    p.record(kUpper, "relative", "resources/a.png");
    // The record file itself sits below "nodes", which checks that records are gathered from there
    // too. If it were not loaded, nothing in this test would list the id.
    p.record(kInNodes, "relative", "resources/a.png", false, "nodes/records");
    p.record(kDotted, "relative", "./resources/dot.png");

    p.write("resources/a.png", "png");
    p.write("resources/sub/g.png", "png");
    p.write("resources/dot.png", "png");
    p.write("resources/stray.png", "png");
    p.write("resources/.hidden", "x");
    p.write("resources/.cache/inner.png", "png");

    p.node("chapter-1", {kLinked, kInNodes});
    p.node("chapter-2", {kBackslash, kDotted});
    std::string upper = kUpper;
    // toupper is undefined for negative values, and plain char may be signed, hence the cast
    // through unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    p.node("chapter-3", {upper});

    // "e-ghost" appears here and again in the second bind, to show that ghosts are collected per
    // bind and not merged by key. "e-plain" has no asset and so cannot be a ghost.
    p.bind("main", "main",
           {{"e-ok", kLinked}, {"e-ghost", kGone}, {"e-plain", ""}, {"e-missing", kMissing}});
    p.bind("second", "second", {{"e-ghost", kGone}});
    // The trash bind is left out when ghosts are gathered, so "t-gone" is not reported. Its text
    // is still searched for ids, which keeps kManaged from being an orphan.
    p.bind("trush", "trush", {{"t-gone", kGone}, {"t-managed", kManaged}});
  }

  TempProject p;
  Notes notes;
};

// Multisets ignore the order of the lists but keep duplicates, which the two "e-ghost" entries
// rely on.
TEST_F(ScanFixture, ReportsTheFourLists) {
  auto report = scan_project_consistency(p.root(), notes.options());
  ASSERT_TRUE(report) << report.error();

  // A key in two binds is listed twice; the trash bind's entries never are.
  EXPECT_EQ(as_set(report->ghosts), (Set{"e-ghost", "e-ghost"}));
  // Not mentioned anywhere (capitals do not count), not trashed. The managed
  // asset is mentioned by the trash bind only, which counts.
  EXPECT_EQ(as_set(report->orphans), (Set{kAbsolute, kWeb, kUpper}));
  // Trashed records count; web and managed ones are never checked.
  EXPECT_EQ(as_set(report->broken_assets), (Set{kMissing, kAbsolute, kTrashed}));
  // Dot files are passed over, files inside a dot folder are not; a record
  // spelt with "\" or "./" still names its file.
  EXPECT_EQ(as_set(report->unimported_files),
            (Set{"resources/stray.png", "resources/.cache/inner.png"}));
  // The trash bind and two others exist, so neither creation note is due.
  EXPECT_TRUE(notes.lines.empty());
}

// Compares the main bind's content as well as the folder listings, since a rewrite under the same
// name would not show in a listing. The stray file is reported by the scan but must still be there
// afterwards.
TEST_F(ScanFixture, ChangesNothingOnceTheDefaultBindsExist) {
  const auto before = p.entries("binds");
  const std::string main_before = p.read("binds/main.json");
  ASSERT_TRUE(scan_project_consistency(p.root(), notes.options()));
  EXPECT_EQ(p.entries("binds"), before);
  EXPECT_EQ(p.read("binds/main.json"), main_before);
  EXPECT_EQ(p.entries("resources"),
            (std::set<std::string>{".cache", ".hidden", "a.png", "dot.png", "stray.png", "sub"}));
}

// The ids take different routes. "bare" has no record and is found by its file name; "recorded" is
// skipped there and found through its record's path; "no_file" has only the record. The trash bind
// counts as listing "in_trash", and "picture" is passed over because its path is not below nodes/.
TEST(ScanUnlisted, NodeFilesAndNodeRecordsNoBindLists) {
  TempProject p;
  p.project_file("0.1.0");
  const std::string listed = "0195726d-cccc-7000-8000-000000000001";
  const std::string bare = "0195726d-cccc-7000-8000-000000000002";      // node file alone
  const std::string recorded = "0195726d-cccc-7000-8000-000000000003";  // file and record
  const std::string trashed = "0195726d-cccc-7000-8000-000000000004";   // trashed record
  const std::string in_trash = "0195726d-cccc-7000-8000-000000000005";  // listed by the trash
  const std::string picture = "0195726d-cccc-7000-8000-000000000006";   // a record elsewhere
  const std::string no_file = "0195726d-cccc-7000-8000-000000000007";   // record, file gone
  for (const std::string& id : {listed, bare, recorded, trashed, in_trash}) p.node(id, {});
  p.record(recorded, "managed", "nodes/" + recorded + ".json");
  p.record(trashed, "managed", "nodes/" + trashed + ".json", /*trashed=*/true);
  p.record(picture, "relative", "resources/a.png");
  p.record(no_file, "managed", "nodes/" + no_file + ".json");
  p.bind("main", "main", {{"e1", listed}});
  p.bind("trush", "trush", {{"t1", in_trash}});
  Notes notes;
  auto report = scan_project_consistency(p.root(), notes.options());
  ASSERT_TRUE(report) << report.error();
  // An exact vector is fair here: the scan gathers these ids in an ordered set, so they come out
  // sorted and "recorded" appears once although both its file and its record name it.
  EXPECT_EQ(report->unlisted, (std::vector<std::string>{bare, recorded, no_file}));
}

// The order of the notes is fixed, because the trash bind is checked and written before the other
// binds are listed. The new main bind has no entries, so it adds no ghosts.
TEST(ScanDefaultBinds, CreatesTrashAndMainBindOnceWithTheirNotes) {
  TempProject p;
  p.project_file("0.1.0");
  p.record(kLinked, "relative", "resources/a.png");
  Notes notes;

  auto report = scan_project_consistency(p.root(), notes.options());
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(report->ghosts.empty());
  const std::string main_id = "0195726d-bbbb-7000-8000-000000000001";
  EXPECT_EQ(p.entries("binds"), (std::set<std::string>{"trush.json", main_id + ".json"}));
  EXPECT_EQ(notes.lines,
            (std::vector<std::string>{"Auto-generated Trash Bind because it was missing",
                                      "Auto-generated Main Bind " + main_id +
                                          " on backend because no active binds existed"}));
  // The comparison is byte for byte: two-space indentation, this key order and no newline at the
  // end. A change in the bind writer's format shows up here.
  EXPECT_EQ(p.read("binds/trush.json"),
            "{\n  \"id\": \"trush\",\n  \"name\": \"Trash\",\n  \"nodes\": {},\n  \"edges\": [],\n"
            "  \"primary_asset_ids\": []\n}");
  EXPECT_EQ(p.read("binds/" + main_id + ".json"),
            "{\n  \"id\": \"" + main_id +
                "\",\n  \"name\": \"Main Bind\",\n  \"nodes\": {},\n  \"edges\": [],\n"
                "  \"primary_asset_ids\": []\n}");

  // A second scan finds both and writes nothing.
  notes.lines.clear();
  ASSERT_TRUE(scan_project_consistency(p.root(), notes.options()));
  EXPECT_TRUE(notes.lines.empty());
  EXPECT_EQ(p.entries("binds").size(), 2u);
}

// Leaves new_id unset so that the built-in generator is used. One bind is expected although two
// files are created, because the trash bind is never part of the returned list.
TEST(ScanDefaultBinds, DefaultIdIsAVersion7Uuid) {
  TempProject p;
  std::vector<std::string> lines;
  ScanOptions options;
  options.note = [&lines](std::string_view line) { lines.emplace_back(line); };
  auto binds = ensure_default_binds(p.root(), options);
  ASSERT_TRUE(binds) << binds.error();
  ASSERT_EQ(binds->size(), 1u);
  const std::string& id = binds->front().id;
  EXPECT_EQ(binds->front().name, "Main Bind");
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(assets::asset_id_from_file_name(id + ".json"), id);  // lower-case hyphenated form
  // Eight digits, a hyphen, four digits and a hyphen fill positions 0 to 13, so position 14 holds
  // the version digit.
  EXPECT_EQ(id[14], '7');
}

// A bind that fails to parse is skipped, not treated as an error, so the project counts as having
// no usable bind. The damaged file must keep its content, and the single note shows that the
// existing trash bind was left alone.
TEST(ScanDefaultBinds, BrokenOtherBindGetsAMainBindBesideIt) {
  TempProject p;
  p.bind("trush", "trush", {});
  p.write("binds/broken.json", "{ not json");
  Notes notes;
  auto binds = ensure_default_binds(p.root(), notes.options());
  ASSERT_TRUE(binds) << binds.error();
  ASSERT_EQ(binds->size(), 1u);
  EXPECT_EQ(binds->front().name, "Main Bind");
  EXPECT_EQ(p.read("binds/broken.json"), "{ not json");
  ASSERT_EQ(notes.lines.size(), 1u);
  EXPECT_TRUE(notes.lines[0].starts_with("Auto-generated Main Bind "));
}

TEST(ScanDefaultBinds, ListsByContentIdAndSkipsTheTrashById) {
  TempProject p;
  // A trush.json holding another id satisfies the trash test and is listed;
  // a bind with the id "trush" in another file is not listed.
  p.bind("trush", "renamed", {});
  // The remaining bind, "renamed", is enough to keep the list from being empty, so no main bind is
  // created and no note is sent.
  p.bind("other-file", "trush", {});
  Notes notes;
  auto binds = ensure_default_binds(p.root(), notes.options());
  ASSERT_TRUE(binds) << binds.error();
  EXPECT_EQ(*binds, (std::vector<BindSummary>{{"renamed", "Bind renamed"}}));
  EXPECT_TRUE(notes.lines.empty());
}

// The listing returns the id from the content, and the scan then looks for binds/other-id.json.
// That file does not exist, so the bind is skipped and "e1" is not reported, although its asset
// has no record.
TEST(Scan, BindWhoseFileNameDiffersFromItsIdIsNotChecked) {
  TempProject p;
  p.bind("trush", "trush", {});
  p.bind("file-name", "other-id", {{"e1", kGone}});
  Notes notes;
  auto report = scan_project_consistency(p.root(), notes.options());
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(report->ghosts.empty());
}

// No record is written, so even kLinked counts as gone. Orphans come from walking the records and
// therefore stay empty.
TEST(Scan, WithoutRecordsEveryEntryWithAnAssetIsAGhost) {
  TempProject p;
  p.bind("trush", "trush", {});
  p.bind("main", "main", {{"a", kLinked}, {"b", ""}, {"c", kGone}});
  Notes notes;
  auto report = scan_project_consistency(p.root(), notes.options());
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(as_set(report->ghosts), (Set{"a", "c"}));
  EXPECT_TRUE(report->orphans.empty());
  EXPECT_TRUE(report->unimported_files.empty());  // no resources folder
}

// Having no open folder is answered with a default report before anything on disk is touched.
TEST(Scan, NoOpenProjectGivesFourEmptyLists) {
  auto report = serve_scan_consistency(std::nullopt);
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, ConsistencyReport{});
}

// outside.json really exists one level above "binds", so "../outside" would find a file if the
// separator were not refused first. Refused ids get the same message as missing files. A file that
// exists but does not parse reports the parser's position instead.
TEST(LoadBindForScan, RefusesMissingFilesAndIdsThatLeaveTheFolder) {
  TempProject p;
  p.bind("main", "main", {});
  p.write("outside.json", "{\"id\":\"outside\",\"name\":\"x\"}");
  EXPECT_TRUE(load_bind_for_scan(p.root(), "main"));
  EXPECT_EQ(load_bind_for_scan(p.root(), "nope").error(), "Bind nope.json not found");
  EXPECT_EQ(load_bind_for_scan(p.root(), "../outside").error(), "Bind ../outside.json not found");
  EXPECT_EQ(load_bind_for_scan(p.root(), "a:b").error(), "Bind a:b.json not found");
  p.write("binds/bad.json", "{\"id\": 5}");
  auto bad = load_bind_for_scan(p.root(), "bad");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("line 1 column"), std::string::npos) << bad.error();
}

// The entry is written with a lone "secondary" link and no export state. Loading must give the
// normalised values without the file being rewritten first.
TEST(LoadBindForScan, NormalisesEntries) {
  TempProject p;
  p.write("binds/main.json",
          R"({"id":"main","name":"M","nodes":{"n":{"id":"n","link_type":"secondary"}}})");
  auto bind = load_bind_for_scan(p.root(), "main");
  ASSERT_TRUE(bind) << bind.error();
  EXPECT_EQ(bind->nodes.at("n").link_type, "primary");
  EXPECT_EQ(bind->nodes.at("n").export_state, "wip");
}

// After a match the search jumps 36 bytes, otherwise it moves on by one. In the last case the "z"
// spoils the first id, and the search steps forward to offset 36, the last possible start in 72
// bytes, where the second id matches.
TEST(UuidMatches, LowerCaseOnlyLeftToRightWithoutOverlap) {
  const std::string a = "0195726d-aaaa-7000-8000-000000000001";
  const std::string b = "0195726d-aaaa-7000-8000-000000000002";
  struct Case {
    std::string text;
    std::vector<std::string> found;
  } cases[] = {
      {"", {}},
      {a, {a}},
      {"src:asset://" + a + "x" + b, {a, b}},
      {"0195726D-AAAA-7000-8000-000000000001", {}},
      // 32 more digits run on: the first 36 bytes match, the rest cannot.
      {a + "ab", {a}},
      {a.substr(0, 35), {}},
      {"z" + a.substr(1) + b, {b}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> found;
    for_each_uuid_match(c.text, [&found](std::string_view id) { found.emplace_back(id); });
    EXPECT_EQ(found, c.found) << c.text;
  }
}

// Folders linked out of the project and pipes in it: the scan reads and lists
// nothing outside and writes nothing there, and never waits on a file.
TEST(Scan, NeverReadsListsOrWritesOutsideTheProjectNorWaitsOnAPipe) {
  // This id has a record and is mentioned by one node file, so it turns into an orphan exactly
  // when that file is not read.
  const std::string kOutsideOnly = "0195726d-aaaa-7000-8000-0000000000f1";  // mentioned outside
  struct Case {
    const char* name;
    const char* linked;  // the project folder that is a link to "outside", or none
    // A leading "*" stands for the start of the message, which holds a path that differs per run;
    // the check drops it and compares the ending.
    std::string error;   // the scan's error, "" for a report
    std::vector<std::string> orphans;
    std::vector<std::string> unimported;
  } cases[] = {
      {"nodes linked out", "nodes", "", {kOutsideOnly}, {"resources/stray.png"}},
      {"resources linked out", "resources", "", {}, {}},
      {"binds linked out", "binds", "* leads out of the project folder through a link", {}, {}},
      {"a pipe among the nodes", nullptr, "", {}, {"resources/stray.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProject p;
    p.project_file("0.1.0");
    p.record(kLinked, "relative", "resources/a.png");
    p.record(kOutsideOnly, "relative", "resources/a.png");
    p.write("resources/a.png", "png");
    p.write("resources/stray.png", "png");
    p.node("chapter-1", {kLinked, kOutsideOnly});
    p.bind("trush", "trush", {});
    p.bind("main", "main", {{"e-ok", kLinked}});

    // "outside" holds what the linked folder held; the bind mentions kLinked,
    // only the node file kOutsideOnly.
    const std::filesystem::path outside = p.base() / "outside";
    std::vector<std::filesystem::path> pipes;
    if (c.linked) {
      std::filesystem::rename(p / c.linked, outside);
      std::filesystem::create_directory_symlink(outside, p / c.linked);
      // Without trush.json the scan has a reason to create one. The later listing of "outside"
      // then proves that nothing was written through the link.
      if (std::string_view(c.linked) == "binds") std::filesystem::remove(outside / "trush.json");
    } else {
      // Opening a pipe for reading normally blocks until a writer appears. The .json name makes it
      // look like a node file, so a scan that opened it carelessly would hang.
      ASSERT_TRUE(vp::testing::make_fifo(p / "nodes" / "f.json"));
      pipes.push_back(p / "nodes" / "f.json");
    }
    std::set<std::string> outside_before = p.entries("../outside");

    // The log is shared and the lambdas capture by value, so the scan task does not depend on
    // locals of this loop pass.
    auto lines = std::make_shared<std::vector<std::string>>();
    ScanOptions options;
    options.note = [lines](std::string_view line) { lines->emplace_back(line); };
    options.new_id = [] { return std::string("0195726d-bbbb-7000-8000-000000000001"); };
    const std::filesystem::path root = p.root();
    auto report = vp::testing::within_time_limit(
        [root, options] { return scan_project_consistency(root, options); }, pipes);
    // Two layers are checked: the outer value says whether the scan finished in time, the inner
    // one whether it returned a report or an error.
    ASSERT_TRUE(report) << "the scan waited on a file";
    EXPECT_EQ(p.entries("../outside"), outside_before);
    if (!c.error.empty()) {
      ASSERT_FALSE(report->has_value());
      EXPECT_TRUE(report->error().ends_with(c.error.substr(1))) << report->error();
      continue;
    }
    ASSERT_TRUE(report->has_value()) << report->error();
    EXPECT_EQ(as_set((*report)->orphans), as_set(c.orphans));
    EXPECT_EQ(as_set((*report)->unimported_files), as_set(c.unimported));
    // A folder linked out is skipped with exactly one note, and the rest of the scan goes on. The
    // linked "binds" case never gets here, since it ends in an error above.
    if (c.linked) {
      EXPECT_EQ(*lines,
                std::vector<std::string>{"Skipped while scanning: " + quoted_path(p / c.linked) +
                                         " leads out of the project folder through a link"});
    }
  }
}

}  // namespace
}  // namespace vp::storage
