/*
 * Checks the text import commands on real files in temporary folders, comparing replies as compact
 * JSON so that key order counts too. The import tests cover an existing project, an empty or new
 * folder, and folders or files that must be refused without leaving traces. The last test ends an
 * import part-way in a child process and then compares the files left on disk with the consistency
 * scan's report.
 */
#include "commands/interchange/import_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json_writer.hpp"
#include "base/paths.hpp"
#include "base/testing/temp_dir.hpp"
#include "interchange/import/test_support.hpp"
#include "interchange/import/text_import.hpp"
#include "project/project_layout.hpp"
#include "project/project_lock.hpp"
#include "storage/integrity_scan.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;
using vp::testing::slurp;
using vp::testing::spit;

struct Dir : vp::testing::TempDir {
  Dir() : vp::testing::TempDir("vp_import_commands_test") {}
};

std::string text(const fs::path& p) { return path_to_utf8(p); }

// Counts direct children only, files and folders alike, without descending into them.
std::size_t entries(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(RubySegments, OneSegmentPerElement) {
  // The cases cover empty input, both ruby notations, mixed line breaks, notes that become empty
  // text, and a reading that is never closed, which stays plain text. Where the content is plain
  // text or ruby, a final "\n" segment follows even though the input has no line break at its end.
  const std::pair<std::string, std::string> cases[] = {
      {"", "[]"},
      {"漢字《かんじ》です",
       R"([{"type":"ruby","text":"漢字","ruby":"かんじ"},{"type":"text","text":"です"},)"
       R"({"type":"text","text":"\n"}])"},
      {"a\r\nb\rc",
       R"([{"type":"text","text":"a"},{"type":"text","text":"\n"},{"type":"text","text":"b"},)"
       R"({"type":"text","text":"\n"},{"type":"text","text":"c"},{"type":"text","text":"\n"}])"},
      {"[ruby:字/じ]※［＃外字］",
       R"([{"type":"ruby","text":"字","ruby":"じ"},{"type":"text","text":""},)"
       R"({"type":"text","text":"\n"}])"},
      {"［＃改ページ］", R"([{"type":"text","text":""}])"},
      {"本文《よみ", R"([{"type":"text","text":"本文《よみ"},{"type":"text","text":"\n"}])"},
  };
  for (const auto& [content, segments] : cases) {
    EXPECT_EQ(json::to_compact(parse_ruby_text_segments(content)), segments) << content;
  }
}

TEST(AnalyzeTxtFile, ReportsTheBookInKeyOrder) {
  Dir dir;
  spit(dir / "plain.txt", "ただの文");
  // The first two lines are read as title and author. With its single heading the book reports 2
  // sections, while the plain text above reports 0.
  spit(dir / "book.txt", "題\n著者\n｜本《ほん》\n［＃「一」は大見出し］\n");
  EXPECT_EQ(json::to_compact(*analyze_txt_file(text(dir / "plain.txt"))),
            R"({"format":"Plain Text","title":null,"author":null,"section_count":0})");
  EXPECT_EQ(json::to_compact(*analyze_txt_file(text(dir / "book.txt"))),
            R"({"format":"Aozora Bunko","title":"題","author":"著者","section_count":2})");
  EXPECT_FALSE(analyze_txt_file(text(dir / "missing.txt")).has_value());
}

TEST(ImportTxtFile, IntoAnExistingProjectUnderItsLock) {
  Dir dir;
  ASSERT_TRUE(project::create_project_skeleton(dir / "P", "P"));
  spit(dir / "book.txt", "題\n本文\n");
  const std::size_t binds_before = entries(dir / "P" / "binds");
  // No lock manager is passed, so the import has to take the project's lock itself.
  auto reply = import_txt_file(text(dir / "P"), text(dir / "book.txt"), nullptr);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  const std::string bind_id = (*reply)["bind_id"];
  EXPECT_TRUE(fs::exists(dir / "P" / "binds" / (bind_id + ".json")));
  EXPECT_EQ(entries(dir / "P" / "binds"), binds_before + 1);
  // The first key must be bind_id, which checks the order as well as the content.
  EXPECT_EQ(reply->begin().key(), "bind_id");

  // Another holder of the lock keeps the import out.
  auto other = project::acquire_project_lock(dir / "P");
  // Success here also shows that the first import gave its lock back when it returned.
  ASSERT_TRUE(other.has_value());
  auto refused = import_txt_file(text(dir / "P"), text(dir / "book.txt"), nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().rfind("Could not acquire project lock: ", 0), 0u);
  // The refused import must not have added a bind: the count is still one more than at the start.
  EXPECT_EQ(entries(dir / "P" / "binds"), binds_before + 1);
}

TEST(ImportTxtFile, AnEmptyOrNewFolderBecomesAProject) {
  Dir dir;
  spit(dir / "book.txt", "題\n本文\n");
  fs::create_directories(dir / "empty");
  // One folder exists and is empty, the other does not exist; both must end up as complete
  // projects.
  for (const char* name : {"empty", "new"}) {
    SCOPED_TRACE(name);
    auto reply = import_txt_file(text(dir / name), text(dir / "book.txt"), nullptr);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_TRUE(project::holds_project_file(dir / name));
    EXPECT_TRUE(
        fs::exists(dir / name / "binds" / ((*reply)["bind_id"].get<std::string>() + ".json")));
    // The new project must not keep a lock file once the import is done.
    EXPECT_FALSE(fs::exists(dir / name / ".lock"));
  }
}

TEST(ImportTxtFile, RefusesOtherFoldersAndLeavesNothingBehind) {
  Dir dir;
  spit(dir / "book.txt", "題\n本文\n");
  spit(dir / "bad.txt", "題\n［＃大見出しの誤り\n");
  spit(dir / "full" / "notes.txt", "mine");
  struct Refusal {
    fs::path folder;
    fs::path file;
    std::string error_start;
  };
  // In order: a folder with foreign content, a plain file as the target, a missing parent folder,
  // a malformed book and a missing book. The last expects an empty start, which matches any
  // message, so only the failure itself is checked there.
  const Refusal cases[] = {
      {dir / "full", dir / "book.txt", "\"" + text(dir / "full") + "\" is neither a project"},
      {dir / "full" / "notes.txt", dir / "book.txt", "\"" + text(dir / "full" / "notes.txt")},
      {dir / "no" / "such", dir / "book.txt",
       "The folder \"" + text(dir / "no") + "\" does not exist"},
      {dir / "fresh", dir / "bad.txt", "Line 2: Found malformed Aozora note tag"},
      {dir / "fresh", dir / "missing.txt", ""},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(text(c.folder));
    auto reply = import_txt_file(text(c.folder), text(c.file), nullptr);
    ASSERT_FALSE(reply.has_value());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(reply.error().rfind(c.error_start, 0), 0u) << reply.error();
  }
  // The user's folder still holds its one file with its old content, and neither the new folder
  // nor the missing parent has been created.
  EXPECT_EQ(entries(dir / "full"), 1u);
  EXPECT_EQ(slurp(dir / "full" / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(dir / "fresh"));
  EXPECT_FALSE(fs::exists(dir / "no"));
}

// Three sections: three node files, then three records, then the bind.
TEST(ImportTxtFileDeathTest, ACutImportIntoAProjectLeavesOnlyUnlistedFilesTheScanReports) {
  Dir dir;
  spit(dir / "book.txt",
       "題\n［＃「一」は大見出し］\n本文\n［＃「二」は大見出し］\n本文\n［＃「三」は大見出し］\n本"
       "文\n");
  auto parsed = interchange::parse_source_file(dir / "book.txt", std::nullopt);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  // With three node files, three records and then the bind, a cut at 1 falls among the node files,
  // at 3 after the last of them and at 5 among the records. None of them reaches the bind, the
  // seventh write.
  for (const std::size_t cut : {1u, 3u, 5u}) {
    SCOPED_TRACE(cut);
    const fs::path project = dir / ("P" + std::to_string(cut));
    ASSERT_TRUE(project::create_project_skeleton(project, "P"));
    const std::size_t binds_before = entries(project / "binds");
    // The statement runs in a child process that ends with code 9, so the test itself goes on and
    // can inspect the files left on disk.
    EXPECT_EXIT((void)interchange::persist_imported_document(project, parsed->document, "book",
                                                             interchange::testing::cut_after(cut)),
                ::testing::ExitedWithCode(9), "");
    // The bind is written last, so an import cut earlier must not have added one.
    EXPECT_EQ(entries(project / "binds"), binds_before);

    // Every node file the import got to write is reported, and nothing else.
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(project / "nodes")) {
      const std::string name = e.path().filename().string();
      // Names that start with a dot are left out, as they are not finished node files; the five
      // characters of ".json" are then cut off to get the id.
      if (name.ends_with(".json") && !name.starts_with(".")) {
        written.push_back(name.substr(0, name.size() - 5));
      }
    }
    // Directory order is unspecified, and the list is compared element by element with the report.
    std::sort(written.begin(), written.end());
    // At least the completed node writes must be there: 1 for a cut at 1, and 3 for cuts at 3 and
    // 5, since there are just three node files.
    EXPECT_GE(written.size(), std::min<std::size_t>(cut, 3));
    auto report = storage::scan_project_consistency(project);
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_EQ(report->unlisted, written);
    EXPECT_TRUE(report->ghosts.empty());
  }
}

}  // namespace
}  // namespace vp::commands
