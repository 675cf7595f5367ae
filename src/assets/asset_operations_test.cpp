/*
 * Exercises the asset operations against real files in a temporary project folder. Tests place
 * files and records on disk, run an operation, then compare both the returned value and what can
 * be read back from the folder. Related inputs are gathered in tables whose loops print the input
 * on failure. Refusal tests also check that the files and records on disk stayed as they were.
 */
#include "assets/asset_operations.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_record_files.hpp"
#include "assets/test_support.hpp"
#include "base/paths.hpp"
#include "project/asset_records.hpp"

namespace vp::assets {
namespace {

namespace fs = std::filesystem;
using testing::make_record;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// A fixed id, so a test can write a record and address it without reading the id back first.
constexpr const char* kId = "0195726d-1a2b-7c3d-8e4f-0123456789ab";

// Gives each test its own project with empty "AssetMetadata" and "resources" folders. The root is
// canonical because the operations return canonicalised paths, which the tests compare as text.
class Project : public ::testing::Test {
 protected:
  Project() : root(fs::canonical(dir.path())) {
    fs::create_directories(root / "AssetMetadata");
    fs::create_directories(root / "resources");
  }
  // Writes the record file directly rather than through `register_asset`, so a test can choose the
  // id and set up any earlier state.
  void put(const AssetMetadata& r) {
    spit(root / "AssetMetadata" / (r.id + ".json"), project::asset_metadata_to_pretty_json(r));
  }
  // Dereferences the result unchecked, so the id must have a readable record.
  AssetMetadata stored(const std::string& id) { return *read_asset_metadata_file(root, id); }

  // Must be declared before `root`, which is initialised from it; members are initialised in the
  // order of declaration.
  TempDir dir;
  fs::path root;
};

TEST(TrimUnicodeSpace, RemovesWhiteSpaceAroundOnly) {
  EXPECT_EQ(trim_unicode_space(" \t\u3000 a b\u3000\n"), "a b");
  // Text made up of white space alone yields an empty string.
  EXPECT_EQ(trim_unicode_space("\u3000 \u00A0"), "");
  EXPECT_EQ(trim_unicode_space("x"), "x");
}

TEST_F(Project, NormalizeAssetSourceClassifiesInputs) {
  spit(root / "resources" / "a.png", "x");
  // Placed beside the temporary folder, so the case starting with "../" leaves the project and
  // still reaches an existing file.
  fs::create_directories(dir.path().parent_path() / "outside_assets_test");
  const fs::path outside = dir.path().parent_path() / "outside_assets_test" / "photo.jpg";
  spit(outside, "x");
  struct Case {
    std::string input;
    std::string type;
    std::optional<std::string> title;
    NormalizedAssetSource want;
  };
  // Begins with the same characters as the root but names a sibling folder. A plain text-prefix
  // comparison would wrongly call it inside the project. It does not exist, so its path is
  // expected back unchanged.
  const std::string prefix_sibling = path_to_utf8(root) + "-other/x.png";
  const Case cases[] = {
      {"https://e.test/a.png", "image", std::nullopt, {"web", "https://e.test/a.png", "Image"}},
      {"https://e.test/a.png", "video", std::nullopt, {"web", "https://e.test/a.png", "Video"}},
      {"https://e.test/a.png", "pdf", "  \u3000 ", {"web", "https://e.test/a.png", "Image"}},
      {"https://e.test/a.png", "pdf", " Cover ", {"web", "https://e.test/a.png", "Cover"}},
      {path_to_utf8(root / "resources" / "a.png"),
       "image",
       std::nullopt,
       {"relative", "resources/a.png", "a"}},
      {"resources/a.png", "image", std::nullopt, {"relative", "resources/a.png", "a"}},
      {"resources/missing.png",
       "image",
       std::nullopt,
       {"relative", "resources/missing.png", "missing"}},
      {"", "video", std::nullopt, {"relative", "", "Video"}},
      {path_to_utf8(outside),
       "image",
       std::nullopt,
       {"absolute", path_to_utf8(fs::canonical(outside)), "photo"}},
      {"../outside_assets_test/photo.jpg",
       "image",
       std::nullopt,
       {"absolute", path_to_utf8(fs::canonical(outside)), "photo"}},
      {prefix_sibling, "image", std::nullopt, {"absolute", prefix_sibling, "x"}},
      {"HTTPS://e.test/a.png", "image", std::nullopt, {"relative", "HTTPS:/e.test/a.png", "a"}},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> title;
    // The view points into the case's own string, which outlives the call.
    if (c.title) title = *c.title;
    auto got = normalize_asset_source(root, c.input, c.type, title);
    ASSERT_TRUE(got) << c.input << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.input;
  }
  // Lies outside the project folder, so the test removes it itself.
  fs::remove_all(dir.path().parent_path() / "outside_assets_test");
}

TEST_F(Project, RegisterWritesTheRecordOrRefuses) {
  auto web = register_asset(root, "https://e.test/clip", "video", std::nullopt);
  ASSERT_TRUE(web) << web.error();
  EXPECT_EQ(web->title, "Video");
  EXPECT_EQ(web->kind, project::AssetSourceKind::Blob);
  EXPECT_EQ(web->is_trashed, false);
  EXPECT_EQ(web->created_at, web->updated_at);
  EXPECT_EQ(stored(web->id), *web);

  struct Refusal {
    std::string input, type, error;
  };
  // The second case has two faults and expects the address message, which fixes the order of the
  // checks. The third shows that type names are case-sensitive.
  const Refusal refusals[] = {
      {"http://e.test/a.png", "pdf", std::string(kHttpRefused)},
      {"http://e.test/a.png", "nonsense", std::string(kHttpRefused)},
      {"resources/a.png", "Image", "Unknown asset type (not in capability catalog): Image"},
  };
  for (const Refusal& r : refusals) {
    auto got = register_asset(root, r.input, r.type, std::nullopt);
    ASSERT_FALSE(got) << r.input;
    EXPECT_EQ(got.error(), r.error);
  }
  // The one record is the web clip from above; the refusals added none.
  EXPECT_EQ(load_all_asset_metadata(root).size(), 1u);
}

TEST_F(Project, PastedImageIsStoredWithItsRecordAndADistinctTitle) {
  // Four bytes, 137 being 0x89, which is why the file is compared with "\x89PNG" below.
  const std::vector<std::uint8_t> png = {137, 80, 78, 71};
  auto first = save_pasted_image(root, png, "png");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->path, "resources/" + first->id + ".png");
  EXPECT_EQ(slurp(root / first->path), std::string("\x89PNG", 4));
  EXPECT_EQ(first->title, "Pasted Image " + first->id.substr(0, 8));
  EXPECT_EQ(stored(first->id), *first);

  // Empty data is accepted and stored as an empty file.
  auto second = save_pasted_image(root, {}, "png");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(slurp(root / second->path), "");
  EXPECT_NE(second->title, first->title);
  // The suffix is expected when both ids start with the same 8 characters. If they differ, the
  // titles are distinct without it.
  if (second->id.substr(0, 8) == first->id.substr(0, 8)) {
    EXPECT_EQ(second->title, first->title + " (2)");
  }
}

TEST_F(Project, PastedImageExtensionMustBeAPlainShortName) {
  // The entries cover an empty extension, dots, both separators, a colon, a trailing space, and 17
  // characters where 10 are allowed.
  for (const char* ext : {"", ".png", "a/b", "a\\b", "c:", "..", "png ", "verylongextension"}) {
    auto got = save_pasted_image(root, std::vector<std::uint8_t>{1, 2}, ext);
    EXPECT_FALSE(got) << ext;
  }
  // Both folders stay empty because the extension is checked before anything is written.
  EXPECT_TRUE(fs::is_empty(root / "resources"));
  EXPECT_TRUE(fs::is_empty(root / "AssetMetadata"));
}

TEST_F(Project, PastedImageWithoutItsRecordIsRemovedAgain) {
  // A folder where the record file would go makes the record write fail.
  fs::remove_all(root / "AssetMetadata");
  // A plain file now bears the folder's name, so `ensure_folder` cannot provide the folder. The
  // failure comes after the image was written, which is the moment the clean-up is for.
  spit(root / "AssetMetadata", "not a folder");
  auto got = save_pasted_image(root, std::vector<std::uint8_t>{1, 2, 3}, "png");
  ASSERT_FALSE(got);
  EXPECT_TRUE(fs::is_empty(root / "resources"));
}

TEST_F(Project, RenameNeedsARecordFileInAssetMetadata) {
  put(make_record(kId, "Old"));
  // Spaces around the title and an empty title are stored as given; renaming does not trim as
  // registering does.
  ASSERT_TRUE(rename_asset(root, kId, "  New "));
  EXPECT_EQ(stored(kId).title, "  New ");
  ASSERT_TRUE(rename_asset(root, kId, ""));
  EXPECT_EQ(stored(kId).title, "");

  // This record exists only under "nodes", so renaming must answer as if the id were unknown.
  const std::string node_only = "0195726d-1a2b-7c3d-8e4f-00000000aaaa";
  fs::create_directories(root / "nodes");
  spit(root / "nodes" / (node_only + ".json"),
       project::asset_metadata_to_pretty_json(make_record(node_only)));
  EXPECT_EQ(rename_asset(root, node_only, "x").error(), "Asset " + node_only + " not found");
  EXPECT_EQ(rename_asset(root, "nope", "x").error(), "Asset nope not found");
}

TEST_F(Project, ReconnectUpdatesSourceTitleAndReleasedFile) {
  struct Case {
    std::string title;
    std::string old_source, old_path;
    std::string input;
    bool remove;
    std::string want_title;
    std::optional<std::string> released;
  };
  const std::string broken = "\u26A0\uFE0F Broken Link";
  // Automatic titles follow the input while "Holiday" stays. A file is released when removal was
  // asked for, the old source was "relative" under "resources", and the record now uses another
  // file. The backslash case names the same file twice and so releases nothing. In the last case
  // the title "Video" becomes "Image", because the label follows the record's type and not its old
  // title.
  const Case cases[] = {
      {broken, "relative", "resources/a.png", "photo.jpg", true, "photo", "resources/a.png"},
      {"Holiday", "relative", "resources/a.png", "resources/b.png", true, "Holiday",
       "resources/a.png"},
      {"", "relative", "resources/a.png", "resources/b.png", false, "b", std::nullopt},
      {"Image", "relative", "resources\\a.png", "resources/a.png", true, "a", std::nullopt},
      {"Image", "absolute", "/x/a.png", "resources/b.png", true, "b", std::nullopt},
      {"Image", "relative", "nodes/a.png", "resources/b.png", true, "b", std::nullopt},
      {"Video", "relative", "resources/a.png", "https://e.test/v", true, "Image",
       "resources/a.png"},
  };
  // The record is written anew for each case, so no case sees the result of the one before.
  for (const Case& c : cases) {
    AssetMetadata r = make_record(kId, c.title);
    r.source = c.old_source;
    r.path = c.old_path;
    put(r);
    auto got = reconnect_asset(root, kId, c.input, c.remove);
    ASSERT_TRUE(got) << c.input << ": " << got.error();
    EXPECT_EQ(got->record.title, c.want_title) << c.input;
    EXPECT_EQ(got->released_path, c.released) << c.title << " " << c.input;
    EXPECT_EQ(stored(kId), got->record);
  }
}

TEST_F(Project, ReconnectFailuresWriteNothing) {
  AssetMetadata text = make_record(kId);
  text.asset_type = "text";
  put(text);
  EXPECT_EQ(reconnect_asset(root, kId, "a.png", true).error(),
            "Path operation 'reconnect' is not allowed for asset type 'text'");
  // Replaces the text record under the same id with one whose type may be reconnected, so the
  // refusal below comes from the address.
  put(make_record(kId));
  EXPECT_EQ(reconnect_asset(root, kId, "http://e.test/a.png", true).error(), kHttpRefused);
  // Comparing the whole record also shows that `updated_at` was not touched.
  EXPECT_EQ(stored(kId), make_record(kId));
  EXPECT_EQ(reconnect_asset(root, "nope", "a.png", true).error(), "Asset metadata not found: nope");
}

TEST_F(Project, ExternalizeCopiesOutAndPointsAtTheCopy) {
  TempDir out_dir;
  const fs::path out = fs::canonical(out_dir.path());
  spit(root / "resources" / "cover.png", "img");
  put(make_record(kId));

  // The target has no extension and its folder "sub" does not exist: the copy must gain ".png" and
  // the folder must be created.
  auto got = externalize_asset(root, kId, path_to_utf8(out / "sub" / "picture"), true);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(slurp(out / "sub" / "picture.png"), "img");
  EXPECT_EQ(got->record.source, "absolute");
  EXPECT_EQ(got->record.path, to_forward_slashes(path_to_utf8(out / "sub" / "picture.png")));
  EXPECT_EQ(got->released_path, "resources/cover.png");
  EXPECT_EQ(stored(kId), got->record);
}

TEST_F(Project, ExternalizeRefusals) {
  TempDir out_dir;
  const fs::path out = fs::canonical(out_dir.path());
  spit(root / "resources" / "cover.png", "img");
  spit(root / "project.json.vpen", "{}");
  // A folder whose name ends in ".png". The target "folder" passes the first folder check and is
  // refused once the extension has been added.
  fs::create_directories(out / "folder.png");
  AssetMetadata web = make_record("0195726d-1a2b-7c3d-8e4f-00000000bbbb");
  web.source = "web";
  web.path = "https://e.test/a.png";
  put(web);
  // Its path lies in the project but not under "resources", so it is refused just like the web
  // asset.
  AssetMetadata node = make_record("0195726d-1a2b-7c3d-8e4f-00000000cccc");
  node.path = "nodes/x.json";
  put(node);
  put(make_record(kId));
  struct Case {
    std::string id, target, error_start;
  };
  // The first four targets are a relative path, a folder, a name that becomes a folder, and an
  // existing project file. The others are refused because of the asset itself.
  const Case cases[] = {
      {kId, "relative/picture.png", "Refusing to export to"},
      {kId, path_to_utf8(out / "folder.png"), "Refusing to export to"},
      {kId, path_to_utf8(out / "folder"), "Refusing to export to"},
      {kId, path_to_utf8(root / "project.json.vpen"), "Refusing to export to"},
      {web.id, path_to_utf8(out / "a.png"), "Asset is not a resources/ relative asset"},
      {node.id, path_to_utf8(out / "a.png"), "Asset is not a resources/ relative asset"},
      {"nope", path_to_utf8(out / "a.png"), "Asset nope not found"},
  };
  for (const Case& c : cases) {
    auto got = externalize_asset(root, c.id, c.target, true);
    ASSERT_FALSE(got) << c.target;
    // Compares just the start, since the refusals go on with the path and the reason.
    EXPECT_TRUE(got.error().starts_with(c.error_start)) << got.error();
  }
  EXPECT_EQ(slurp(root / "project.json.vpen"), "{}");
  EXPECT_EQ(stored(kId), make_record(kId));
}

TEST_F(Project, ExternalizeIntoTheProjectStoresARelativePath) {
  spit(root / "resources" / "cover.png", "img");
  put(make_record(kId));
  // A new file inside the project is allowed; the refusal concerns files that already exist there.
  auto got = externalize_asset(root, kId, path_to_utf8(root / "exported" / "c.png"), true);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->record.source, "relative");
  EXPECT_EQ(got->record.path, "exported/c.png");
  // Onto its own file: nothing is copied and nothing is released.
  put(make_record(kId));
  // The target exists inside the project, yet it is the asset's own file and so is not refused.
  // The record was put back first because the export above had pointed it at "exported/c.png".
  auto same = externalize_asset(root, kId, path_to_utf8(root / "resources" / "cover.png"), true);
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(same->record.path, "resources/cover.png");
  EXPECT_EQ(same->released_path, std::nullopt);
}

}  // namespace
}  // namespace vp::assets
