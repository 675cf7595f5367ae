/*
 * Empties the trash of small projects built on disk, then checks both the report and what is left
 * in the folders. The fixture lays out the files and folders, and tests add records through `put`
 * before calling the code. Most cases turn on two questions: whether a file is one the asset may
 * take with it, and whether another record still names it.
 */
#include "storage/asset_removal.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "project/asset_records.hpp"
#include "storage/resource_cleanup.hpp"
#include "storage/test_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using testing::make_record;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// The ids differ in the last digit alone and sort as a, b, c, which the expected order of the
// report follows. The names are roles, not states: some tests put kLive and kOther in the trash
// too.
constexpr const char* kTrashedId = "0195726d-1a2b-7c3d-8e4f-00000000000a";
constexpr const char* kLive = "0195726d-1a2b-7c3d-8e4f-00000000000b";
constexpr const char* kOther = "0195726d-1a2b-7c3d-8e4f-00000000000c";

// A project with one resource, one bind and two node files, of which one carries the id of
// kTrashedId and the other that of kOther. No records exist until a test writes them.
class Trash : public ::testing::Test {
 protected:
  Trash() : root(dir.path()) {
    for (const char* folder : {"AssetMetadata", "resources", "binds", "nodes"}) {
      fs::create_directories(root / folder);
    }
    spit(root / "project.json.vpen", "{\"id\":\"p\"}");
    spit(root / "binds" / "x.json", "{}");
    spit(root / "resources" / "a.png", "a");
    spit(root / "nodes" / (std::string(kTrashedId) + ".json"), "{\"type\":\"doc\"}");
    spit(root / "nodes" / (std::string(kOther) + ".json"), "{\"type\":\"doc\"}");
  }
  void put(const project::AssetMetadata& r, bool trashed) {
    // The flag is set on a copy, so the record passed in stays as the caller made it.
    project::AssetMetadata copy = r;
    copy.is_trashed = trashed;
    spit(root / "AssetMetadata" / (r.id + ".json"), project::asset_metadata_to_pretty_json(copy));
  }
  bool has_record(const std::string& id) {
    return fs::exists(root / "AssetMetadata" / (id + ".json"));
  }

  // Must stay declared before `root`, which is initialised from it; members are initialised in the
  // order of declaration.
  TempDir dir;
  fs::path root;
};

TEST_F(Trash, WhichFilesATrashedAssetTakesWithIt) {
  TempDir outside_dir;
  spit(outside_dir.path() / "out.png", "o");
  // The link lies in resources but its target does not. Since links are followed before the place
  // is checked, the target must survive.
  fs::create_symlink(outside_dir.path() / "out.png", root / "resources" / "link.png");
  const std::string absolute_inside = path_to_utf8(root / "resources" / "a.png");
  // Asks the code under test whether this file system ignores letter case, because the last row's
  // outcome depends on it.
  const bool folds = ResourceReferences::build(root, {}).folds_case();
  struct Case {
    std::string type;
    std::string path;       // the trashed record's
    std::string live_path;  // the live record's, "" for none
    fs::path file;          // what must go or stay
    bool removed;
  };
  // The first rows vary the place: resources with either slash, a climb out through "..", binds,
  // node files and an absolute path. An "image" may not take the node file that a "text" asset of
  // the same id may. The later rows keep the place valid and vary how the live record spells the
  // same file; "resources/sub/../a.png" counts although there is no sub folder. "A.PNG" names
  // a.png only where case is ignored; elsewhere the file goes.
  const Case cases[] = {
      {"image", "resources/a.png", "", root / "resources" / "a.png", true},
      {"image", "resources\\a.png", "", root / "resources" / "a.png", true},
      {"image", "resources/../project.json.vpen", "", root / "project.json.vpen", false},
      {"image", "binds/x.json", "", root / "binds" / "x.json", false},
      {"text", "nodes/" + std::string(kTrashedId) + ".json", "",
       root / "nodes" / (std::string(kTrashedId) + ".json"), true},
      {"text", "nodes/" + std::string(kOther) + ".json", "",
       root / "nodes" / (std::string(kOther) + ".json"), false},
      {"image", "nodes/" + std::string(kTrashedId) + ".json", "",
       root / "nodes" / (std::string(kTrashedId) + ".json"), false},
      {"image", absolute_inside, "", root / "resources" / "a.png", false},
      {"image", "resources/link.png", "", outside_dir.path() / "out.png", false},
      {"image", "resources/a.png", "resources\\a.png", root / "resources" / "a.png", false},
      {"image", "resources/a.png", "./resources//a.png", root / "resources" / "a.png", false},
      {"image", "resources/a.png", "resources/sub/../a.png", root / "resources" / "a.png", false},
      {"image", "resources/a.png", absolute_inside, root / "resources" / "a.png", false},
      {"image", "resources/a.png", "resources/A.PNG", root / "resources" / "a.png", !folds},
  };
  for (const Case& c : cases) {
    // The files of earlier rows are back in place.
    spit(root / "resources" / "a.png", "a");
    spit(root / "nodes" / (std::string(kTrashedId) + ".json"), "{\"type\":\"doc\"}");
    // A live record left from an earlier row would protect a.png and spoil the next one.
    for (const auto& e : fs::directory_iterator(root / "AssetMetadata")) fs::remove(e.path());
    put(make_record(kTrashedId, c.type, "relative", c.path), true);
    if (!c.live_path.empty()) put(make_record(kLive, "image", "relative", c.live_path), false);

    auto report = empty_asset_trash(root);
    ASSERT_TRUE(report) << report.error();
    const std::string row = c.path + " / " + c.live_path;
    EXPECT_EQ(fs::exists(c.file), !c.removed) << row;
    const bool refused = !report->refused.empty();
    // A file that stays because another record uses it lets the record go;
    // a file that is not the asset's to take keeps the record in the trash.
    EXPECT_EQ(has_record(kTrashedId), refused) << row;
    // With one trashed asset per row, it lands in exactly one of the two lists.
    EXPECT_EQ(report->removed.empty(), refused) << row;
  }
  // Checked after the loop, so this covers what the rows did together: neither file was removed or
  // rewritten.
  EXPECT_EQ(slurp(root / "project.json.vpen"), "{\"id\":\"p\"}");
  EXPECT_EQ(slurp(outside_dir.path() / "out.png"), "o");
}

TEST_F(Trash, AFileAnotherRecordNamesWithTheOtherSeparatorStays) {
  spit(root / "resources" / "img" / "b.png", "b");
  put(make_record(kTrashedId, "image", "relative", "resources/img/b.png"), true);
  put(make_record(kLive, "image", "relative", "resources\\img\\b.png"), false);
  auto report = empty_asset_trash(root);
  ASSERT_TRUE(report) << report.error();
  // "removed" speaks of the asset and its record. The id is listed although the shared file stays
  // on disk.
  EXPECT_EQ(report->removed, std::vector<std::string>{kTrashedId});
  EXPECT_TRUE(report->refused.empty());
  EXPECT_EQ(slurp(root / "resources" / "img" / "b.png"), "b");
  EXPECT_FALSE(has_record(kTrashedId));
  EXPECT_TRUE(has_record(kLive));
}

TEST_F(Trash, ARefusedAssetDoesNotStopTheOthers) {
  spit(root / "resources" / "c.png", "c");
  put(make_record(kLive, "image", "relative", "resources/c.png"), true);
  // A web asset has no file in the project, so its path is not examined and the record simply
  // goes.
  put(make_record(kOther, "image", "web", "https://e.test/a.png"), true);
  spit(root / "outside.png", "in the project root");
  // The path starts with "resources" but resolves to the project root, which is what gets it
  // refused. Its id sorts first, so the other two are handled after the refusal.
  put(make_record(kTrashedId, "image", "relative", "resources/../outside.png"), true);

  auto report = empty_asset_trash(root);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->removed, (std::vector<std::string>{kLive, kOther}));
  ASSERT_EQ(report->refused.size(), 1u);
  EXPECT_EQ(report->refused[0].id, kTrashedId);
  EXPECT_NE(report->refused[0].reason.find("resources folder"), std::string::npos);
  EXPECT_TRUE(fs::exists(root / "outside.png"));
  EXPECT_FALSE(fs::exists(root / "resources" / "c.png"));
  EXPECT_TRUE(has_record(kTrashedId));

  // The reason is passed through Json again, so that quotes and backslashes in the path are
  // escaped as in the reply.
  EXPECT_EQ(trash_report_to_json(*report).dump(),
            "{\"removed\":[\"" + std::string(kLive) + "\",\"" + kOther +
                "\"],\"refused\":[{\"id\":\"" + kTrashedId +
                "\",\"reason\":" + Json(report->refused[0].reason).dump() + "}]}");
}

// The first asset finds the file still named by the second, so it leaves the file and loses only
// its record. The second then finds no other user and removes it. Both count as removed.
TEST_F(Trash, TwoTrashedAssetsSharingAFileRemoveItOnce) {
  put(make_record(kTrashedId, "image", "relative", "resources/a.png"), true);
  put(make_record(kLive, "image", "relative", "resources/a.png"), true);
  auto report = empty_asset_trash(root);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->removed.size(), 2u);
  EXPECT_FALSE(fs::exists(root / "resources" / "a.png"));
}

TEST_F(Trash, AnUnreadableRecordFileRemovesNothing) {
  put(make_record(kTrashedId, "image", "relative", "resources/a.png"), true);
  // The broken file belongs to another id. It might name a.png, and nobody can tell, so even an
  // asset whose own record reads well must stay.
  spit(root / "AssetMetadata" / (std::string(kOther) + ".json"), "{ not json");
  auto report = empty_asset_trash(root);
  ASSERT_FALSE(report);
  EXPECT_TRUE(report.error().starts_with("Nothing was removed: ")) << report.error();
  EXPECT_TRUE(fs::exists(root / "resources" / "a.png"));
  EXPECT_TRUE(has_record(kTrashedId));
}

TEST_F(Trash, EmptyTrashChangesNothing) {
  put(make_record(kLive, "image", "relative", "resources/a.png"), false);
  auto report = empty_asset_trash(root);
  ASSERT_TRUE(report) << report.error();
  // A default report has both lists empty, so a live asset may appear in neither.
  EXPECT_EQ(*report, TrashReport{});
  EXPECT_TRUE(has_record(kLive));
}

// No record is written for kTrashedId, as if it had already moved to another file. The function
// returns nothing, so the disk is the only evidence: b.png is kept by the live record, a.png has
// no user and goes, and the project file is refused silently.
TEST_F(Trash, ReleasedFileGoesOnlyWhenNoRecordNamesIt) {
  spit(root / "resources" / "b.png", "b");
  put(make_record(kLive, "image", "relative", "resources/b.png"), false);
  remove_released_asset_file(root, "resources/b.png", kTrashedId, "image");
  EXPECT_TRUE(fs::exists(root / "resources" / "b.png"));
  remove_released_asset_file(root, "resources/a.png", kTrashedId, "image");
  EXPECT_FALSE(fs::exists(root / "resources" / "a.png"));
  remove_released_asset_file(root, "resources/../project.json.vpen", kTrashedId, "image");
  EXPECT_TRUE(fs::exists(root / "project.json.vpen"));
}

}  // namespace
}  // namespace vp::storage
