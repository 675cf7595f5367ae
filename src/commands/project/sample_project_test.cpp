/*
 * Checks the story parser on the built-in text, then the generated project as files on disk, then
 * the case where no bind can be filled. The parser test fixes nine chapters and their paragraph
 * counts; the project test relies on the same story, so a change to the text shows in both.
 */
#include "commands/project/sample_project.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json_reader.hpp"
#include "commands/project/sample_story.hpp"
#include "commands/project/test_support.hpp"
#include "project/project_bind.hpp"
#include "storage/integrity_scan.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;
using vp::storage::testing::slurp;

TEST(SampleStory, ChaptersAndParagraphsOfTheBuiltInText) {
  const std::string text = sample_story_text();
  EXPECT_TRUE(text.starts_with("終点行き\r\n"));
  // The mark's indent is ideographic spaces, so these lines also prove that the parser trims
  // before it compares.
  EXPECT_TRUE(text.ends_with("　　　　　　　　　　　　　　　　　了\r\n"));
  const auto chapters = parse_sample_story(text);
  // An ASSERT, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(chapters.size(), 9u);
  const std::vector<std::size_t> counts = {4, 3, 4, 4, 3, 3, 4, 4, 4};
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    EXPECT_EQ(chapters[i].paragraphs.size(), counts[i]) << chapters[i].title;
    for (const auto& p : chapters[i].paragraphs) {
      EXPECT_FALSE(p.starts_with("　")) << p;
      EXPECT_NE(p, "了");
    }
  }
  EXPECT_EQ(chapters[0].title, "第一章　出発");
  EXPECT_EQ(chapters[8].title, "第九章　ぐるぐる廻る");
  // A heading outside the nine prefixes opens no chapter, so its body line is dropped too.
  EXPECT_TRUE(parse_sample_story("序章\r\n　本文\r\n").empty());
}

TEST(SampleProject, GeneratedProjectIsConsistent) {
  testing::ProjectCommands c;
  const fs::path root = c.temp / "sample";
  const Json meta = c.ok("cmd_create_sampleproject", Json{{"path", root.string()}});
  EXPECT_EQ(meta["name"], "Sample Project");
  EXPECT_EQ(lifecycle::read_shared_text(c.active->path), root.string());

  auto report = storage::scan_project_consistency(root);
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(report->ghosts.empty()) << report->ghosts.size();
  EXPECT_TRUE(report->orphans.empty()) << (report->orphans.empty() ? "" : report->orphans[0]);

  std::size_t records = 0, nodes = 0;
  for (const auto& e : fs::directory_iterator(root / "AssetMetadata"))
    records += e.is_regular_file();
  for (const auto& e : fs::directory_iterator(root / "nodes")) nodes += e.is_regular_file();
  // Three assets (cover, video, how-to) and nine chapters.
  EXPECT_EQ(records, 12u);
  // The how-to and nine chapters: the cover has a node in the bind but no document here.
  EXPECT_EQ(nodes, 10u);

  std::vector<project::ProjectBind> binds;
  for (const auto& e : fs::directory_iterator(root / "binds")) {
    auto bind = project::parse_project_bind(slurp(e.path()));
    ASSERT_TRUE(bind) << bind.error();
    if (bind->id != project::kTrashBindId) binds.push_back(*bind);
  }
  ASSERT_EQ(binds.size(), 1u);
  EXPECT_EQ(binds[0].nodes.size(), 11u);
  ASSERT_EQ(binds[0].edges.size(), 11u);
  // Edges follow the order of the rows: 0 is the image, 1 the how-to, and n + 1 chapter n. Index 9
  // is chapter 8, 20000 + 8 * 10000 = 100000, the first rank to need all six digits.
  EXPECT_EQ(binds[0].edges[9].rank, "0|100000:");
  EXPECT_EQ(binds[0].edges[10].rank, "0|110000:");
  // The cover picture is a file of the project itself.
  const Json cover =
      json::parse(slurp(root / "AssetMetadata" / (std::string(kSampleImageAssetId) + ".json")))
          .value();
  EXPECT_EQ(cover["source"], "relative");
  EXPECT_EQ(cover["path"], "resources/cover.png");
  EXPECT_TRUE(slurp(root / "resources" / "cover.png").starts_with("\x89PNG\r\n\x1a\n"));
  const Json chapter =
      json::parse(slurp(root / "nodes" / (sample_chapter_asset_id(5) + ".json"))).value();
  // Chapter 5 has three paragraphs, as counts[4] says in the parser test, and each becomes one
  // element.
  EXPECT_EQ(chapter["content"]["data"].size(), 3u);

  // Into a folder that already holds a project: refused, nothing changes.
  const std::string before = slurp(root / "project.json.vpen");
  EXPECT_FALSE(c.call("cmd_create_sampleproject", Json{{"path", root.string()}}));
  EXPECT_EQ(slurp(root / "project.json.vpen"), before);
}

TEST(SampleProject, NoMainBindWritesNothing) {
  testing::ProjectCommands c;
  const fs::path root = c.create();
  for (const auto& e : fs::directory_iterator(root / "binds")) {
    // The trash bind's file is spelled this way on disk; another spelling here would delete it as
    // well.
    if (e.path().filename() != "trush.json") fs::remove(e.path());
  }
  SampleSettings settings;
  settings.new_id = [] { return std::string("0195e3a0-0000-7000-8000-000000000000"); };
  settings.now = [] { return std::string("2026-01-01T00:00:00+00:00"); };
  auto run = run_sample_project_simulation(c.broker.state(), settings, sample_story_text());
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "No main bind found in project structure");
  // Both folders still empty shows that the bind is looked up before the first save.
  EXPECT_TRUE(fs::is_empty(root / "AssetMetadata"));
  EXPECT_TRUE(fs::is_empty(root / "nodes"));
}

}  // namespace
}  // namespace vp::commands
