/*
 * Tests the import's writer by running it into temporary folders and reading back the JSON files
 * and folder listings it leaves. The first group calls persist_imported_document directly and
 * checks the content, the nesting and ranks of the bind, and the clean-up after a failed write.
 * The second group goes through persist_as_new_project, where a death test ends a child process
 * partway and a second import must clear what that child left on disk. The last tests build
 * abandoned, locked and empty building folders by hand and check which of them the two sweeps
 * remove. Each test has its own TempDir, so no state passes between them.
 */
#include "interchange/import/project_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>

#include "base/json.hpp"
#include "base/testing/file_size_limit.hpp"
#include "interchange/import/aozora_parser.hpp"
#include "interchange/import/plain_text.hpp"
#include "interchange/import/test_support.hpp"
#include "project/project_lock.hpp"
#include "project/test_support.hpp"

namespace vp::interchange {
namespace {

namespace fs = std::filesystem;
using testing::cut_after;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// Counts direct entries, subfolders included, and does not descend. A missing folder counts as 0,
// but a path that is a regular file makes directory_iterator throw, so callers that may meet one
// test is_directory first.
std::size_t files_in(const fs::path& folder) {
  if (!fs::exists(folder)) return 0;
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

Json read_json(const fs::path& file) { return Json::parse(slurp(file)); }

ImportedDocument sections_of_levels(std::initializer_list<std::uint8_t> levels) {
  ImportedDocument doc;
  int i = 0;
  for (std::uint8_t level : levels) {
    doc.sections.push_back({"s" + std::to_string(i++),
                            {document::KvzIrElement::with_fresh_id(document::KvzIrNode::paragraph(
                                {document::KvzIrNode::text("本文")}))},
                            level});
  }
  return doc;
}

// Two lines without a heading make a single section, so every list in the bind has exactly one
// entry and the ids can be followed from bind to node file to asset record.
TEST(ProjectWriter, PlainBookIsOneNodeUnderRoot) {
  TempDir dir;
  auto written = persist_imported_document(dir.path(), parse_plain_text("一\n二"), "book");
  ASSERT_TRUE(written.has_value()) << written.error();
  const Json bind = read_json(dir / "binds" / (written->bind_id + ".json"));
  EXPECT_EQ(bind["name"], "book");
  ASSERT_EQ(bind["nodes"].size(), 1u);
  const Json& node = bind["nodes"][written->node_id];
  EXPECT_EQ(node["link_type"], "primary");
  // The whole array is compared, so an extra edge or an extra field in the edge fails too. The
  // rank is what next_child_rank(0) gives.
  EXPECT_EQ(bind["edges"], Json::parse(R"([{"parent":"root","child":")" + written->node_id +
                                       R"(","rank":"0|i00000:"}])"));
  const std::string asset = node["asset_id"];
  EXPECT_EQ(bind["primary_asset_ids"], Json::array({asset}));
  const Json file = read_json(dir / "nodes" / (asset + ".json"));
  EXPECT_EQ(file["id"], asset);
  EXPECT_EQ(file["format_version"], 1);
  EXPECT_EQ(file["content"]["type"], "root");
  const Json record = read_json(dir / "AssetMetadata" / (asset + ".json"));
  // The keys are gathered in iteration order and the expected list is not alphabetical, so this
  // fixes the order in which the record's fields are written as well as their names.
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "asset_type", "kind", "source", "path", "title",
                                            "is_trashed", "created_at", "updated_at", "meta"}));
  EXPECT_EQ(record["path"], "nodes/" + asset + ".json");
  EXPECT_EQ(record["title"], "book");
  // regex_match must cover the whole string: UTC with exactly three digits of milliseconds, such
  // as 2001-02-03T04:05:06.789Z.
  EXPECT_TRUE(std::regex_match(record["created_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
  EXPECT_FALSE(fs::exists(dir / "endofbook.json"));
}

TEST(ProjectWriter, SectionsNestByHeadingLevelWithRanksInOrder) {
  struct Nesting {
    std::vector<std::uint8_t> levels;
    std::vector<int> parents;  // index of the parent section, -1 for root
  };
  // A section's parent is the nearest earlier heading of a smaller level. In the second case level
  // 2 follows level 3 and so goes back to section 0. Level 0 is text without a heading: it hangs
  // from the root and takes no children, and it does not close the heading before it, so in the
  // last case the level 3 section skips section 2 and lands under section 1.
  const Nesting cases[] = {
      {{1, 2, 2, 1, 3}, {-1, 0, 0, -1, 3}},
      {{1, 3, 2}, {-1, 0, 0}},
      {{0, 1, 1, 1}, {-1, -1, -1, -1}},
      {{2, 1, 0, 3}, {-1, -1, -1, 1}},
  };
  for (const Nesting& c : cases) {
    TempDir dir;
    ImportedDocument doc;
    for (std::size_t i = 0; i < c.levels.size(); ++i) {
      doc.sections.push_back({"s", {}, c.levels[i]});
    }
    auto written = persist_imported_document(dir.path(), doc, "book");
    ASSERT_TRUE(written.has_value()) << written.error();
    const Json bind = read_json(dir / "binds" / (written->bind_id + ".json"));
    std::vector<std::string> ids;
    // The ids are taken in the order the nodes stand in the file, which must be section order: the
    // checks below use ids[i] as the node of section i.
    for (auto it = bind["nodes"].begin(); it != bind["nodes"].end(); ++it) ids.push_back(it.key());
    ASSERT_EQ(ids.size(), c.levels.size());
    EXPECT_EQ(ids[0], written->node_id);
    std::map<std::string, int> children;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const Json& edge = bind["edges"][i];
      const std::string parent = c.parents[i] < 0 ? "root" : ids[c.parents[i]];
      EXPECT_EQ(edge["parent"], parent) << i;
      EXPECT_EQ(edge["child"], ids[i]);
      // The counter starts at 0 for each parent, so ranks restart under every heading. In the
      // first case sections 0 and 3 take ranks 0 and 1 under the root, 1 and 2 take 0 and 1 under
      // section 0, and 4 takes 0 under section 3.
      EXPECT_EQ(edge["rank"], next_child_rank(children[parent]++));
    }
    // One import uses one time: both stamps of all records must collapse to a single value in the
    // set.
    std::set<std::string> stamps;
    for (const auto& e : fs::directory_iterator(dir / "AssetMetadata")) {
      const Json record = read_json(e.path());
      stamps.insert(record["created_at"].get<std::string>());
      stamps.insert(record["updated_at"].get<std::string>());
    }
    EXPECT_EQ(stamps.size(), 1u);
  }
}

// A book of thousands of chapters under one parent: each rank sorts after
// the one before it, as a byte string (the way the binder orders them), and
// none grows with the count, so that the bind stays of ordinary size.
TEST(ProjectWriter, RanksOfManySiblingsStayShortAndInOrder) {
  EXPECT_EQ(next_child_rank(0), "0|i00000:");
  std::string previous = next_child_rank(0);
  // The count runs past 36, 1,296 and 46,656, so carries into the second, third and fourth base-36
  // digits are all crossed. Digits sort before lower-case letters as bytes, which is why the fixed
  // width keeps byte order and number order the same.
  for (std::size_t k = 1; k < 50'000; ++k) {
    const std::string rank = next_child_rank(k);
    ASSERT_LT(previous, rank) << k;
    ASSERT_EQ(rank.size(), previous.size()) << k;
    previous = rank;
  }
  EXPECT_EQ(next_child_rank(35), "0|i0000z:");
  EXPECT_EQ(next_child_rank(36), "0|i00010:");
}

TEST(ProjectWriter, ColophonAndTitleOfTheBook) {
  TempDir dir;
  auto doc = parse_aozora_document("題\n著者\n本文\n底本：某社\n");
  ASSERT_TRUE(doc.has_value());
  // Neither folder of this path exists yet, and the document's title must win over the fallback
  // passed here.
  auto written = persist_imported_document(dir / "new" / "project", *doc, "fallback");
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(read_json(dir / "new" / "project" / "endofbook.json"),
            Json::parse(R"({"content":"底本：某社\n"})"));
  EXPECT_EQ(read_json(dir / "new" / "project" / "binds" / (written->bind_id + ".json"))["name"],
            "題");
}

TEST(ProjectWriter, FailedImportTakesBackWhatItWrote) {
  auto doc = parse_aozora_document("題\n本文\n［＃「一」は大見出し］\n底本：某社\n");
  ASSERT_TRUE(doc.has_value());
  struct Obstacle {
    std::string name;
    std::function<void(const fs::path&)> place;
  };
  // The obstacles stop the import at different stages. A file named AssetMetadata lets the node
  // files through first, and one named binds lets the records through as well, so the rollback has
  // more to take back each time. The folder in place of endofbook.json is not empty, so no file
  // can be moved over it.
  const Obstacle cases[] = {
      {"binds is a file", [](const fs::path& p) { spit(p / "binds", "x"); }},
      {"AssetMetadata is a file", [](const fs::path& p) { spit(p / "AssetMetadata", "x"); }},
      {"endofbook.json is a folder",
       [](const fs::path& p) { fs::create_directories(p / "endofbook.json" / "x"); }},
  };
  for (const Obstacle& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir / "nodes");
    // A node file from before the import shows that the rollback removes only its own files and
    // does not clear the folder.
    spit(dir / "nodes" / "old.json", "{}");
    c.place(dir.path());
    auto written = persist_imported_document(dir.path(), *doc, "book");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(files_in(dir / "nodes"), 1u);  // only the file that was there
    EXPECT_EQ(slurp(dir / "nodes" / "old.json"), "{}");
    // In one of the cases this path is the obstacle file itself, which files_in cannot list.
    if (fs::is_directory(dir / "AssetMetadata")) EXPECT_EQ(files_in(dir / "AssetMetadata"), 0u);
    if (fs::is_directory(dir / "binds")) EXPECT_EQ(files_in(dir / "binds"), 0u);
  }
  // Folders the import created are removed again: here the disk fills up at
  // the first node file.
  TempDir dir;
  auto written = vp::testing::with_file_size_limit(
      64, [&] { return persist_imported_document(dir / "new" / "book", *doc, "book"); });
  ASSERT_FALSE(written.has_value());
  EXPECT_FALSE(fs::exists(dir / "new"));
}

TEST(ProjectWriter, EmptyDocumentIsRefused) {
  TempDir dir;
  auto written = persist_imported_document(dir.path(), ImportedDocument{}, "book");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "Empty document");
  // The refusal comes before any folder is made, so the project directory stays empty.
  EXPECT_EQ(files_in(dir.path()), 0u);
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Each section gives a node file and a record, and one bind follows: the cuts
// fall in the node files, in the records and after the bind, before the rename.
TEST(ProjectWriterDeathTest, NewProjectCutShortNeverAppearsAndTheNextImportClearsItsFolder) {
  auto doc = parse_aozora_document(
      "題\n一［＃「一」は大見出し］\n本文\n二［＃「二」は大見出し］\n本文\n三［＃「三」は大見出し］"
      "\n本文\n");
  ASSERT_TRUE(doc.has_value());
  const std::size_t n = doc->sections.size();
  ASSERT_GE(n, 3u);
  // With three sections the cuts would be 1, 3, 5 and 7: after the first node file, after the last
  // one, before the last record, and after the bind.
  for (const std::size_t cut : {std::size_t{1}, n, 2 * n - 1, 2 * n + 1}) {
    SCOPED_TRACE(cut);
    TempDir dir;
    // The import runs in a child process that must end with code 9, while this process goes on and
    // finds the child's files on disk. An import that returned normally would fail the test.
    EXPECT_EXIT((void)persist_as_new_project(dir / "book", *doc, "題", cut_after(cut)),
                ::testing::ExitedWithCode(9), "");
    EXPECT_FALSE(fs::exists(dir / "book"));
    const auto left = names_in(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.begin()->starts_with(".book.") && left.begin()->ends_with(".importing"))
        << *left.begin();

    auto again = persist_as_new_project(dir / "book", *doc, "題");
    ASSERT_TRUE(again.has_value()) << again.error();
    // The exact listing proves two things at once: the dead import's folder was swept, and the new
    // one was renamed and not copied.
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"book"});
    EXPECT_EQ(files_in(dir / "book" / "nodes"), n);
    EXPECT_EQ(files_in(dir / "book" / "AssetMetadata"), n);
    EXPECT_EQ(files_in(dir / "book" / "binds"), 2u);  // the main bind and the book's
    EXPECT_TRUE(fs::exists(dir / "book" / "project.json.vpen"));
    // The lock belongs to the building folder, so its file must not travel into the finished
    // project.
    EXPECT_FALSE(fs::exists(dir / "book" / ".lock"));
  }
}

TEST(ProjectWriter, NewProjectReplacesOnlyAnEmptyFolder) {
  auto doc = parse_aozora_document("題\n本文\n");
  ASSERT_TRUE(doc.has_value());
  TempDir dir;
  fs::create_directories(dir / "empty");
  ASSERT_TRUE(persist_as_new_project(dir / "empty", *doc, "題").has_value());
  EXPECT_EQ(files_in(dir / "empty" / "nodes"), 1u);

  spit(dir / "full" / "notes.txt", "mine");
  auto refused = persist_as_new_project(dir / "full", *doc, "題");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(names_in(dir / "full"), std::set<std::string>{"notes.txt"});
  // A refused import must not leave its own building folder beside the target either.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"empty", "full"}));
}

TEST(ProjectWriter, AbandonedBuildingFoldersGoUnlessAnImportHoldsThem) {
  TempDir dir;
  const std::string hex(32, 'a');
  const fs::path held = dir / (".book." + hex + ".importing");
  const fs::path abandoned = dir / (".book." + std::string(32, 'b') + ".importing");
  // Another target's import killed on the way goes too: nothing else would
  // ever find it once the writer imports elsewhere.
  const fs::path other = dir / (".other." + std::string(32, 'c') + ".importing");
  // None of these has the full form of a building folder: the first has a word where the 32 hex
  // digits belong, the second has no name between its dots, and the third is the target itself.
  const std::vector<fs::path> kept = {dir / (".book.short.importing"),
                                      dir / (".." + hex + ".importing"), dir / "book"};
  for (const fs::path& p : {held, abandoned, other}) spit(p / "nodes" / "x.json", "{}");
  for (const fs::path& p : kept) fs::create_directories(p);
  // The lock is held by this same process, so the sweep has to respect its own process's locks and
  // not just those of others.
  auto lock = project::acquire_project_lock(held);
  ASSERT_TRUE(lock.has_value());

  const std::vector<fs::path> removed = remove_abandoned_imports(dir / "book");
  // Compared as sets because a directory listing comes in no fixed order.
  EXPECT_EQ(std::set<fs::path>(removed.begin(), removed.end()),
            (std::set<fs::path>{abandoned, other}));
  EXPECT_FALSE(fs::exists(other));
  EXPECT_TRUE(fs::exists(held / "nodes" / "x.json"));
  for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;

  std::move(*lock).release_and_remove();
  // Nothing but the lock has changed, so the same sweep now takes the folder it spared before.
  EXPECT_EQ(remove_abandoned_imports(dir / "book"), std::vector<fs::path>{held});
}

// The start-up's sweep beside the recent projects, whatever target the next
// import takes: an import running in another process keeps its folder, and so
// does one that has only just made its folder (not yet locked it).
TEST(ProjectWriter, TheSweepBesideTheBooksLeavesImportsOfOtherProcessesAlone) {
  TempDir dir;
  const auto building = [&](const std::string& folder, char digit) {
    return dir / folder / (".book." + std::string(32, digit) + ".importing");
  };
  const fs::path abandoned = building("novels", 'a');
  const fs::path running = building("novels", 'b');
  const fs::path just_made = building("novels", 'c');
  const fs::path elsewhere = building("stories", 'd');
  const fs::path not_listed = building("other", 'e');
  const fs::path not_an_import = dir / "novels" / ".book.importing";
  // Each of these gets a file so that being empty cannot be what spares it; just_made is left
  // empty on purpose.
  for (const fs::path& p : {abandoned, running, elsewhere, not_listed, not_an_import}) {
    spit(p / "nodes" / "x.json", "{}");
  }
  fs::create_directories(just_made);
  project::testing::LockHolder holder(running);
  ASSERT_TRUE(holder.locked());

  // The listed projects do not exist themselves: only the folders that would hold them are
  // searched. The "other" folder holds none of them, so its abandoned import stays.
  const std::vector<fs::path> removed = remove_abandoned_imports_beside(
      {dir / "novels" / "one", dir / "novels" / "two", dir / "stories" / "three"});
  EXPECT_EQ(std::set<fs::path>(removed.begin(), removed.end()),
            (std::set<fs::path>{abandoned, elsewhere}));
  for (const fs::path& p : {abandoned, elsewhere}) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(running / "nodes" / "x.json"));
  for (const fs::path& p : {just_made, not_listed, not_an_import}) EXPECT_TRUE(fs::exists(p)) << p;

  // Once that process has ended, its folder is abandoned too.
  holder.kill();
  // The exact list also shows that just_made is still passed over on a second sweep, since it is
  // still empty.
  EXPECT_EQ(remove_abandoned_imports_beside({dir / "novels" / "one"}),
            std::vector<fs::path>{running});
}

}  // namespace
}  // namespace vp::interchange
