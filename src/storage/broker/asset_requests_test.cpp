// The asset-operation requests and emptying the trash, through the broker
// queue.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.hpp"
#include "project/asset_records.hpp"
#include "storage/broker/broker_state.hpp"
#include "storage/broker/test_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using testing::make_record;
using testing::RunningBroker;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// Two full ids that differ only in their last digit. Tests also put them at the end of longer file
// names such as "old-<id>.json", where the id has to be found again.
constexpr const char* kA = "0195726d-1a2b-7c3d-8e4f-00000000000a";
constexpr const char* kB = "0195726d-1a2b-7c3d-8e4f-00000000000b";

// No CreateProject is sent, so the broker has no open folder. The refusals are compared as whole
// text because callers see exactly that reply.
TEST(BrokerAssetRequests, WithoutAProjectTheyRefuseAndTheTrashIsEmpty) {
  RunningBroker broker;
  const BrokerState& s = broker.state();
  const std::string none = "No active project";
  EXPECT_EQ(s.call(BrokerRequest::RegisterAsset{.asset_type = "image", .input = "a.png"}).error(),
            none);
  EXPECT_EQ(s.call(BrokerRequest::SaveImageBinary{.data = {1}, .extension = "png"}).error(), none);
  EXPECT_EQ(s.call(BrokerRequest::RenameAsset{.asset_id = kA, .new_title = "t"}).error(), none);
  EXPECT_EQ(s.call(BrokerRequest::ExternalizeAsset{.asset_id = kA, .target_path = "/x"}).error(),
            none);
  EXPECT_EQ(s.call(BrokerRequest::ReconnectAsset{.asset_id = kA, .input = "a.png"}).error(), none);
  // Emptying the trash is the exception: with no project there is nothing to remove, so the reply
  // is a success with an empty report.
  auto trash = s.call(BrokerRequest::EmptyTrash{});
  ASSERT_TRUE(trash) << trash.error();
  EXPECT_EQ(*trash, TrashReport{});
}

// Gives each test its own temporary folder with a new project, created through the queue so that
// it is also the open one. Records and resource files are then put on disk directly, past the
// broker, before a request is sent about them.
class BrokerAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without an
    // open project.
    auto meta = state().call(BrokerRequest::CreateProject{.path = root().string(), .name = "P"});
    ASSERT_TRUE(meta) << meta.error();
    fs::create_directories(root() / "AssetMetadata");
    fs::create_directories(root() / "resources");
  }
  const BrokerState& state() { return broker.state(); }
  fs::path root() const { return tmp.path() / "project"; }
  // The record is taken by value, so the trashed flag changes only this copy. The file is named by
  // the bare id, which is the name the asset store looks up.
  void put(project::AssetMetadata r, bool trashed = false) {
    r.is_trashed = trashed;
    spit(root() / "AssetMetadata" / (r.id + ".json"), project::asset_metadata_to_pretty_json(r));
  }

  // Members are destroyed in reverse order, so the broker goes before the folder it works in. Keep
  // tmp first.
  TempDir tmp;
  RunningBroker broker;
};

TEST_F(BrokerAssets, RegisterPasteAndRenameWriteTheirRecords) {
  // docs/m.pdf is never created: registering records the path and does not need the file. The
  // blanks around the title are dropped.
  auto registered = state().call(
      BrokerRequest::RegisterAsset{.title = " Map ", .asset_type = "pdf", .input = "docs/m.pdf"});
  ASSERT_TRUE(registered) << registered.error();
  EXPECT_EQ(registered->source, "relative");
  EXPECT_EQ(registered->path, "docs/m.pdf");
  EXPECT_EQ(registered->title, "Map");

  auto pasted =
      state().call(BrokerRequest::SaveImageBinary{.data = {137, 80, 78, 71}, .extension = "png"});
  ASSERT_TRUE(pasted) << pasted.error();
  EXPECT_EQ(slurp(root() / pasted->path), std::string("\x89PNG", 4));
  // An extension that holds a path step is refused as a whole.
  EXPECT_FALSE(state().call(BrokerRequest::SaveImageBinary{.data = {1}, .extension = "../x"}));

  // Renaming replies with a status and no record, so the new title is read back from the file.
  ASSERT_TRUE(
      state().call(BrokerRequest::RenameAsset{.asset_id = registered->id, .new_title = "Atlas"}));
  auto loaded =
      project::parse_asset_metadata(slurp(root() / "AssetMetadata" / (registered->id + ".json")));
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->title, "Atlas");
  EXPECT_EQ(state().call(BrokerRequest::RenameAsset{.asset_id = "nope", .new_title = "x"}).error(),
            "Asset nope not found");
}

TEST_F(BrokerAssets, ReconnectRemovesThePreviousFileOnlyWhenNoOtherRecordNamesIt) {
  spit(root() / "resources" / "old.png", "o");
  spit(root() / "resources" / "new.png", "n");
  put(make_record(kA, "image", "relative", "resources/old.png"));
  // The same file as kA's, spelled with a backslash: the two spellings must count as one file, or
  // old.png would be removed under kB.
  put(make_record(kB, "image", "relative", "resources\\old.png"));

  auto kept =
      state().call(BrokerRequest::ReconnectAsset{.asset_id = kA, .input = "resources/new.png"});
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->path, "resources/new.png");
  EXPECT_TRUE(fs::exists(root() / "resources" / "old.png"));  // still kB's

  // kA has already moved to new.png, so kB is the last record to name old.png and the file goes
  // with this move.
  auto removed = state().call(BrokerRequest::ReconnectAsset{
      .asset_id = kB, .input = "resources/new.png", .remove_previous_resource = true});
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(fs::exists(root() / "resources" / "old.png"));
  EXPECT_TRUE(fs::exists(root() / "resources" / "new.png"));  // both name it now

  spit(root() / "resources" / "third.png", "t");
  auto without = state().call(BrokerRequest::ReconnectAsset{
      .asset_id = kB, .input = "resources/third.png", .remove_previous_resource = false});
  ASSERT_TRUE(without) << without.error();
  EXPECT_TRUE(fs::exists(root() / "resources" / "new.png"));
}

TEST_F(BrokerAssets, ExternalizeRemovesTheOriginalAfterTheRecordIsWritten) {
  TempDir out;
  spit(root() / "resources" / "a.png", "a");
  put(make_record(kA, "image", "relative", "resources/a.png"));
  // Only the folder is made canonical, since fs::canonical fails on a file that does not exist
  // yet.
  const fs::path target = fs::canonical(out.path()) / "a.png";
  auto got = state().call(
      BrokerRequest::ExternalizeAsset{.asset_id = kA, .target_path = path_to_utf8(target)});
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->source, "absolute");
  EXPECT_EQ(slurp(target), "a");
  // remove_original was left at its default, which lets the original go. The second half passes
  // false and the file stays.
  EXPECT_FALSE(fs::exists(root() / "resources" / "a.png"));

  spit(root() / "resources" / "b.png", "b");
  put(make_record(kB, "image", "relative", "resources/b.png"));
  auto keep = state().call(
      BrokerRequest::ExternalizeAsset{.asset_id = kB,
                                      .target_path = path_to_utf8(target.parent_path() / "b.png"),
                                      .remove_original = false});
  ASSERT_TRUE(keep) << keep.error();
  EXPECT_TRUE(fs::exists(root() / "resources" / "b.png"));
}

TEST_F(BrokerAssets, EmptyTrashKeepsAFileALiveRecordNames) {
  spit(root() / "resources" / "a.png", "a");
  put(make_record(kA, "image", "relative", "resources/a.png"), true);
  // A live record naming the trashed asset's file in the other spelling. The trashed record goes
  // and is reported, while the shared file stays.
  put(make_record(kB, "image", "relative", "resources\\a.png"));
  auto report = state().call(BrokerRequest::EmptyTrash{});
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->removed, std::vector<std::string>{kA});
  EXPECT_TRUE(fs::exists(root() / "resources" / "a.png"));
  EXPECT_FALSE(fs::exists(root() / "AssetMetadata" / (std::string(kA) + ".json")));
}

TEST_F(BrokerAssets, DeleteRemovesEveryRecordFileOfTheIdOrNone) {
  const fs::path meta = root() / "AssetMetadata";
  const std::string a = kA;
  const std::string b = kB;
  // Three ways to belong to one id: the exact file name, a name that ends in the id, and a name
  // that tells nothing in a subfolder, found only by the id inside. Another asset's record stands
  // beside them and must stay.
  spit(meta / (a + ".json"), "{\"id\":\"" + a + "\"}");
  spit(meta / ("old-" + a + ".json"), "{\"id\":\"" + a + "\"}");
  spit(meta / "sub" / "plain.json", "{\"id\":\"" + a + "\"}");
  spit(meta / (b + ".json"), "{\"id\":\"" + b + "\"}");
  ASSERT_TRUE(state().call(BrokerRequest::DeleteAsset{.asset_id = a}));
  EXPECT_FALSE(fs::exists(meta / (a + ".json")));
  EXPECT_FALSE(fs::exists(meta / ("old-" + a + ".json")));
  EXPECT_FALSE(fs::exists(meta / "sub" / "plain.json"));
  EXPECT_TRUE(fs::exists(meta / (b + ".json")));

  // A file named for another asset that holds this id: an error, nothing goes.
  spit(meta / (a + ".json"), "{\"id\":\"" + a + "\"}");
  // The name ends in kB's id while the content holds kA's, so the file belongs to both.
  spit(meta / ("copy-" + b + ".json"), "{\"id\":\"" + a + "\"}");
  auto refused = state().call(BrokerRequest::DeleteAsset{.asset_id = a});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("named for asset " + b), std::string::npos) << refused.error();
  // This file matched by name and would have gone by itself. It survives because all targets are
  // gathered before the first one is removed.
  EXPECT_TRUE(fs::exists(meta / (a + ".json")));
  EXPECT_TRUE(fs::exists(meta / ("copy-" + b + ".json")));
}

}  // namespace
}  // namespace vp::storage
