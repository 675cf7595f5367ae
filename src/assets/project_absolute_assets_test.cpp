/*
 * Checks that file_to_show hands out an outside file only while an "absolute" record of the asked
 * project names it and the file passes the read check. Each test builds projects and pictures in a
 * temporary folder, writes records through add_record and then asks one ProjectAbsoluteAssets
 * object repeatedly. The first test varies the requested path over fixed records. The second keeps
 * the requests simple and changes records, files and project between them, so the order of its
 * steps matters.
 */
#include "assets/project_absolute_assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets/asset_record_files.hpp"
#include "assets/test_support.hpp"
#include "base/paths.hpp"

namespace vp::assets {
namespace {

namespace fs = std::filesystem;
using testing::make_record;
using testing::spit;
using testing::TempDir;

// The eight-byte PNG signature and the letters IHDR, not a whole picture; the read check accepts
// this much as an image.
constexpr std::string_view kPng = "\x89PNG\r\n\x1A\nIHDR";

// A project folder at `root` holding one record per (id, source, path).
void add_record(const fs::path& root, const std::string& id, const std::string& source,
                const std::string& path, const std::string& type = "image") {
  fs::create_directories(root / "AssetMetadata");
  AssetMetadata record = make_record(id);
  record.source = source;
  record.path = path;
  record.asset_type = type;
  // A failed ASSERT leaves only this helper, so the calling test would run on without the record.
  ASSERT_TRUE(write_asset_metadata(root, record).has_value());
}

TEST(ProjectAbsoluteAssets, ShowsOnlyFilesTheProjectsAbsoluteRecordsNameAndTheCheckAllows) {
  TempDir tmp;
  const fs::path project = tmp.path() / "book";
  const fs::path pics = tmp.path() / "pics";
  fs::create_directories(pics);
  fs::create_directories(project / "resources");
  spit(pics / "cover.png", std::string(kPng));
  spit(pics / "beside.png", std::string(kPng));
  spit(pics / "notes.png", "not a picture\n");
  spit(pics / "run.png", "#!/bin/sh\ntouch /tmp/x\n");
  // Adding the bit keeps the read permission, so a refusal cannot come from an unreadable file.
  fs::permissions(pics / "run.png", fs::perms::owner_exec, fs::perm_options::add);
  spit(project / "resources" / "inside.png", std::string(kPng));
  const std::string dir = path_to_utf8(pics);
  add_record(project, "00000000-0000-7000-8000-000000000001", "absolute", dir + "/cover.png");
  add_record(project, "00000000-0000-7000-8000-000000000002", "absolute", dir + "/notes.png");
  add_record(project, "00000000-0000-7000-8000-000000000003", "absolute", dir + "/run.png");
  add_record(project, "00000000-0000-7000-8000-000000000004", "absolute", "/etc/passwd");
  // The picture is good and the path absolute, so only the record's source can keep it from being
  // shown.
  add_record(project, "00000000-0000-7000-8000-000000000005", "relative", dir + "/beside.png");
  // Names cover.png a second time under another kind: file_to_show goes on to the next matching
  // record when one fails the check, so this one must not hide the image record.
  add_record(project, "00000000-0000-7000-8000-000000000006", "absolute", dir + "/cover.png",
             "video");
  add_record(project, "00000000-0000-7000-8000-000000000007", "absolute", "/proc/self/environ");

  ProjectAbsoluteAssets shown;
  struct Case {
    std::string requested;
    bool served;
  };
  const Case cases[] = {
      {dir + "/cover.png", true},
      {dir + "/sub/../cover.png", true},  // the same path, written otherwise
      {dir + "/beside.png", false},       // named by a relative record only
      {dir + "/notes.png", false},        // not a picture
      {dir + "/run.png", false},          // a script
      {"/etc/passwd", false},
      {"/proc/self/environ", false},
      {dir + "/missing.png", false},
      {path_to_utf8(project / "resources" / "inside.png"), false},  // no record names it
      {"pics/cover.png", false},
  };
  for (const Case& c : cases) {
    const auto file = shown.file_to_show(project, path_from_utf8(c.requested));
    EXPECT_EQ(file.has_value(), c.served) << c.requested;
    if (file) {
      // The result is canonical, so a temporary folder reached through a symbolic link would not
      // equal the plain path.
      EXPECT_EQ(*file, fs::canonical(pics / "cover.png"));
    }
  }
}

TEST(ProjectAbsoluteAssets, FollowsTheRecordsAndTheProjectAsTheyChange) {
  TempDir tmp;
  const fs::path one = tmp.path() / "one";
  const fs::path two = tmp.path() / "two";
  spit(tmp.path() / "a.png", std::string(kPng));
  spit(tmp.path() / "b.png", std::string(kPng));
  const fs::path a = tmp.path() / "a.png";
  const fs::path b = tmp.path() / "b.png";
  const std::string id = "00000000-0000-7000-8000-000000000001";
  fs::create_directories(one / "AssetMetadata");
  ProjectAbsoluteAssets shown;
  // This request already stores an empty list for the project, which the next one must notice is
  // out of date.
  EXPECT_FALSE(shown.file_to_show(one, a));

  add_record(one, id, "absolute", path_to_utf8(a));
  EXPECT_TRUE(shown.file_to_show(one, a));  // a record added since the last request

  // Externalised elsewhere: the record now names another file.
  add_record(one, id, "absolute", path_to_utf8(b));
  // The records differ by one letter of the path, so the size in the stamp cannot be relied on to
  // show the rewrite; write time or file number must.
  EXPECT_FALSE(shown.file_to_show(one, a));
  EXPECT_TRUE(shown.file_to_show(one, b));

  // The file itself is looked at each time.
  fs::remove(b);
  // No record changed, so the held list still names b.png and the refusal comes from the check of
  // the file.
  EXPECT_FALSE(shown.file_to_show(one, b));
  spit(b, std::string(kPng));
  EXPECT_TRUE(shown.file_to_show(one, b));

  // Another project open: only its own records count.
  add_record(two, "00000000-0000-7000-8000-000000000002", "absolute", path_to_utf8(a));
  EXPECT_TRUE(shown.file_to_show(two, a));
  EXPECT_FALSE(shown.file_to_show(two, b));
  // Only one project's records are held at a time, so going back reads them again.
  EXPECT_TRUE(shown.file_to_show(one, b));

  fs::remove(one / "AssetMetadata" / (id + ".json"));
  // The picture is still on disk; the missing stamp alone forces the new read that drops it.
  EXPECT_FALSE(shown.file_to_show(one, b));
}

}  // namespace
}  // namespace vp::assets
