/*
 * Runs the cleanup on temporary projects and checks both the returned count and the files left on
 * disk. A test first writes records and files through TempProject, then calls the cleanup once per
 * project, since a run changes the folder it works on. Many cases add a file that no record names,
 * so a cleanup that removes nothing cannot pass them. The last test covers the path normalisation
 * alone.
 */
#include "storage/resource_cleanup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "storage/integrity_test_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using integrity_testing::TempProject;

// Tests below rely on the record file of an id being AssetMetadata/<id>.json.
const std::string kCleanupId = "0195726d-cccc-7000-8000-000000000001";
const std::string kId2 = "0195726d-cccc-7000-8000-000000000002";

// One record with the given source and path next to resources/a.png and
// resources/other.png: is a.png kept? (other.png, named by nothing, always goes.)
TEST(Cleanup, WhichRecordPathsKeepAFile) {
  // The source varies to show that it does not decide, only the path does. The "climbs out" row
  // needs the project folder to be called "novel": its path gets no key, so only the identity on
  // disk keeps the file.
  struct Case {
    const char* name;
    std::string source;
    std::string path;  // "@" stands for the project folder
    bool trashed;
    bool kept;
  } cases[] = {
      {"relative", "relative", "resources/a.png", false, true},
      {"backslashes", "relative", "resources\\a.png", false, true},
      {"leading dot", "relative", "./resources/a.png", false, true},
      {"dot dot", "relative", "resources/img/../a.png", false, true},
      {"repeated separators", "relative", "resources//a.png", false, true},
      {"trashed", "relative", "resources/a.png", true, true},
      {"managed", "managed", "resources/a.png", false, true},
      {"absolute", "absolute", "@/resources/a.png", false, true},
      {"absolute through dot dot", "absolute", "@/nodes/../resources/a.png", false, true},
      {"web", "web", "https://example.com/resources/a.png", false, false},
      {"another file", "relative", "resources/b.png", false, false},
      {"climbs out", "relative", "../novel/resources/a.png", false, true},  // same file on disk
      {"empty", "relative", "", false, false},
  };
  // Each case gets a fresh project. The web address is treated like any relative path and
  // normalises to "https:/example.com/resources/a.png", which matches no file below resources.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempProject p;
    std::string path = c.path;
    // The root is known only now, so "@/resources/a.png" becomes the root followed by
    // "/resources/a.png".
    if (path.starts_with("@")) path = p.root().string() + path.substr(1);
    p.record(kCleanupId, c.source, path, c.trashed);
    p.write("resources/a.png", "a");
    p.write("resources/other.png", "o");
    auto removed = cleanup_unused_resources(p.root());
    ASSERT_TRUE(removed) << removed.error();
    // other.png always accounts for one removal, and a.png for the second when it is not kept.
    EXPECT_EQ(*removed, c.kept ? 1u : 2u);
    EXPECT_EQ(p.has("resources/a.png"), c.kept);
    EXPECT_FALSE(p.has("resources/other.png"));
  }
}

TEST(Cleanup, LetterCaseCountsOnlyWhereTheFileSystemIgnoresIt) {
  TempProject p;
  p.record(kCleanupId, "relative", "Resources/A.png");
  p.write("resources/a.png", "a");
  // Asked after the files are written, because the probe needs an existing project entry. An empty
  // record map is enough, as the flag does not depend on records.
  const bool folds = ResourceReferences::build(p.root(), {}).folds_case();
  auto removed = cleanup_unused_resources(p.root());
  ASSERT_TRUE(removed) << removed.error();
  // The expected outcome depends on the machine: with folding, "Resources/A.png" and the file
  // share the key "resources/a.png"; without it the file goes.
  EXPECT_EQ(p.has("resources/a.png"), folds);
}

TEST(Cleanup, WithoutRecordsEveryFileGoesAndFoldersStay) {
  TempProject p;
  // A record exists, but its web address names no file here, so it keeps nothing.
  p.record(kCleanupId, "web", "https://example.com/x.png");
  p.write("resources/a.png", "a");
  p.write("resources/.hidden", "h");
  p.write("resources/img/b.png", "b");
  p.write("resources/img/deep/c.png", "c");
  fs::create_directories(p / "resources/empty");
  p.node("chapter", {});
  auto removed = cleanup_unused_resources(p.root());
  ASSERT_TRUE(removed) << removed.error();
  // a.png, .hidden, img/b.png and img/deep/c.png: hidden files and files at any depth count,
  // folders do not.
  EXPECT_EQ(*removed, 4u);
  EXPECT_EQ(p.entries("resources"), (std::set<std::string>{"empty", "img"}));
  EXPECT_EQ(p.entries("resources/img"), (std::set<std::string>{"deep"}));
  EXPECT_TRUE(p.entries("resources/img/deep").empty());
  // Nothing outside "resources" is touched.
  EXPECT_TRUE(p.has("nodes/chapter.json"));
  EXPECT_TRUE(p.has("AssetMetadata/" + kCleanupId + ".json"));
}

TEST(Cleanup, KeepsFilesBelowAFolderARecordNamesAndRecordsInNodes) {
  TempProject p;
  // Names a folder, so its pages are kept through the folders above them, one level up for
  // page1.png and two for page2.png.
  p.record(kCleanupId, "relative", "resources/book");
  // The last argument puts this record file below nodes. If the load looked only in AssetMetadata,
  // kept.png would be removed.
  p.record(kId2, "relative", "resources/img/kept.png", false, "nodes/records");
  p.write("resources/book/page1.png", "1");
  p.write("resources/book/sub/page2.png", "2");
  p.write("resources/img/kept.png", "k");
  p.write("resources/img/unused.png", "u");
  auto removed = cleanup_unused_resources(p.root());
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, 1u);
  EXPECT_TRUE(p.has("resources/book/page1.png"));
  EXPECT_TRUE(p.has("resources/book/sub/page2.png"));
  EXPECT_TRUE(p.has("resources/img/kept.png"));
  EXPECT_FALSE(p.has("resources/img/unused.png"));
}

// Beside the record file of an asset, a stale copy, a copy in a subfolder, a
// sync-conflict copy or a copy in nodes: whichever of the two a load reads,
// the files both name stay.
TEST(Cleanup, KeepsWhatEveryCopyOfARecordNames) {
  // The flag sets which of the two record files is older, so that a choice by modification time
  // could fall on either one.
  struct Case {
    std::string copy;
    bool copy_older;
  };
  const Case cases[] = {
      {"AssetMetadata/old-" + kCleanupId + ".json", true},
      {"AssetMetadata/old-" + kCleanupId + ".json", false},
      {"AssetMetadata/sub/" + kCleanupId + ".json", true},
      {"AssetMetadata/" + kCleanupId + " (conflicted copy).json", true},
      {"AssetMetadata/" + kCleanupId + " (conflicted copy).json", false},
      {"nodes/" + kCleanupId + ".json", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy + (c.copy_older ? " older" : " newer"));
    TempProject p;
    p.record(kCleanupId, "relative", "resources/current.png");
    // Both records have the same id and so the same file name. The copy is therefore written to a
    // folder of its own first and then renamed to the name under test.
    p.record(kCleanupId, "relative", "resources/earlier.png", false, "copy");
    // A rename does not create missing folders, and "AssetMetadata/sub" does not exist yet.
    fs::create_directories((p / c.copy).parent_path());
    fs::rename(p / "copy" / (kCleanupId + ".json"), p / c.copy);
    const auto now = fs::file_time_type::clock::now();
    const fs::path older =
        c.copy_older ? p / c.copy : p / ("AssetMetadata/" + kCleanupId + ".json");
    // A full hour apart, so the order does not hang on how finely the file system stores times.
    fs::last_write_time(older, now - std::chrono::hours(1));
    p.write("resources/current.png", "c");
    p.write("resources/earlier.png", "e");
    p.write("resources/unused.png", "u");

    auto removed = cleanup_unused_resources(p.root());
    ASSERT_TRUE(removed) << removed.error();
    // Only unused.png goes. A count of 2 would mean that the path of one copy was ignored.
    EXPECT_EQ(*removed, 1u);
    EXPECT_TRUE(p.has("resources/current.png"));
    EXPECT_TRUE(p.has("resources/earlier.png"));
    EXPECT_FALSE(p.has("resources/unused.png"));
  }
}

TEST(Cleanup, KeepsALinkToAFileARecordNames) {
  TempProject p;
  p.write("media/photo.png", "p");
  p.record(kCleanupId, "absolute", (p / "media/photo.png").string());
  fs::create_directories(p / "resources");
  // The link's own key, "resources/photo-link.png", is in no record. It is kept because following
  // it gives the identity of the photo that the record names.
  fs::create_symlink(p / "media/photo.png", p / "resources/photo-link.png");
  p.write("resources/unused.png", "u");
  auto removed = cleanup_unused_resources(p.root());
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, 1u);
  EXPECT_TRUE(p.has("resources/photo-link.png"));
  EXPECT_TRUE(p.has("media/photo.png"));
}

TEST(Cleanup, AnUnreadableRecordFileStopsItBeforeAnythingIsRemoved) {
  TempProject p;
  p.record(kCleanupId, "relative", "resources/a.png");
  // The JSON breaks off inside a string, so this record cannot be parsed, while the other one is
  // intact.
  p.write("AssetMetadata/" + kId2 + ".json", "{\"id\": \"" + kId2 + "\", \"source\": \"relat");
  p.write("resources/a.png", "a");
  p.write("resources/b.png", "b");
  auto removed = cleanup_unused_resources(p.root());
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().starts_with("Nothing was removed: Cannot read the asset record "))
      << removed.error();
  // The message must name the broken file, so that the user can find it.
  EXPECT_NE(removed.error().find(kId2 + ".json"), std::string::npos);
  EXPECT_TRUE(p.has("resources/a.png"));
  // No readable record names b.png, so a cleanup that skipped the broken record would have removed
  // it.
  EXPECT_TRUE(p.has("resources/b.png"));
}

TEST(Cleanup, ANameThatIsNotTextStopsItBeforeAnythingIsRemoved) {
  TempProject p;
  p.write("resources/a.png", "a");
  // The byte 0xFF never occurs in UTF-8, so the name cannot be turned into a key.
  p.write("resources/bad\xff.png", "b");
  auto removed = cleanup_unused_resources(p.root());
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "Invalid path encoding");
  // No record names a.png, so it survives only because the error comes before the first removal,
  // whichever file the walk meets first.
  EXPECT_TRUE(p.has("resources/a.png"));
}

TEST(Cleanup, RefusesAResourcesFolderThatLeadsElsewhere) {
  TempProject p;
  p.node("chapter", {});
  // Without the check of the real path, the walk would reach chapter.json, which no record names,
  // and remove it as unused.
  fs::create_symlink(p / "nodes", p / "resources");
  auto removed = cleanup_unused_resources(p.root());
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().starts_with("Refusing to clean up ")) << removed.error();
  EXPECT_TRUE(p.has("nodes/chapter.json"));
}

TEST(Cleanup, NoResourcesFolderAndNoProjectGiveZero) {
  TempProject p;
  // A record alone does not matter: without the folder there is nothing to remove.
  p.record(kCleanupId, "relative", "resources/a.png");
  EXPECT_EQ(cleanup_unused_resources(p.root()), 0u);
  EXPECT_EQ(serve_cleanup_unused_resources(std::nullopt), 0u);
}

TEST(RecordPathKey, NormalisesInsideTheProjectOnly) {
  TempProject p;
  const std::string root = p.root().string();
  // A case without a key stands for a path that is refused. "/elsewhere/a.png" is refused because,
  // seen from the root, it starts with "..".
  struct Case {
    std::string path;
    std::optional<std::string> key;
  } cases[] = {
      {"resources/a.png", "resources/a.png"},
      {"resources\\img\\a.png", "resources/img/a.png"},
      {"./resources/./a.png", "resources/a.png"},
      {"resources/x/../a.png", "resources/a.png"},
      {root + "/resources/a.png", "resources/a.png"},
      {"../elsewhere/a.png", std::nullopt},
      {"/elsewhere/a.png", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
  };
  // The key comes from the text of the path alone, so none of these files has to exist.
  for (const auto& c : cases) EXPECT_EQ(record_path_key(p.root(), c.path), c.key) << c.path;
}

}  // namespace
}  // namespace vp::storage
