// The broker driven through its queue, the way commands drive it: lifecycle
// requests, the answers without a project, and the behaviour of the queue.

#include "storage/broker/broker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/json_reader.hpp"
#include "storage/broker/broker_state.hpp"
#include "storage/broker/test_support.hpp"
#include "storage/project_asset_records.hpp"
#include "storage/store_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using testing::RunningBroker;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// The refusal of requests that go to the project's stores. The import answers "No active project"
// instead, so a check has to use the text of the path its request takes.
constexpr const char* kNoPath = "No active project path set";

// Each test starts with its own folder and broker, with no project open. Members are destroyed in
// reverse order, so the broker, declared last, goes before the folder its requests write into.
class BrokerLifecycle : public ::testing::Test {
 protected:
  TempDir tmp;
  RunningBroker broker;
  const BrokerState& state() { return broker.state(); }

  // Creates a project and leaves it open. The check is an EXPECT because a gtest ASSERT cannot be
  // used in a function that returns a value; after a failure the caller gets empty metadata and
  // runs on.
  project::ProjectMetadata create(const fs::path& folder, std::string name = "Novel") {
    auto meta = state().call(BrokerRequest::CreateProject{.path = folder.string(), .name = name});
    EXPECT_TRUE(meta) << meta.error();
    return meta.value_or(project::ProjectMetadata{});
  }
};

// The exact ids and times hold only because the test broker hands out the same ones on every run.
// The order of drawing ids counts too: the project takes the one ending in 1, the main bind the
// one ending in 2.
TEST_F(BrokerLifecycle, CreateWritesTheSkeletonAndOpensTheProject) {
  const fs::path folder = tmp / "novel";
  const project::ProjectMetadata meta = create(folder);
  EXPECT_EQ(meta.id, "0195726d-0000-7000-8000-000000000001");
  EXPECT_EQ(meta.software, "virako-pennwick");
  EXPECT_EQ(meta.version, "0.1.0");
  EXPECT_EQ(meta.name, "Novel");
  EXPECT_EQ(meta.created_at, "2025-03-07T09:05:01.042+00:00");
  EXPECT_EQ(meta.updated_at, meta.created_at);

  for (const char* sub : {"nodes", "binds", "AssetMetadata", "resources"}) {
    EXPECT_TRUE(fs::is_directory(folder / sub)) << sub;
  }
  // Compared as text, not as parsed JSON, so the member order, the indent of two spaces and the
  // absence of a final newline are all fixed here.
  EXPECT_EQ(slurp(folder / "project.json.vpen"),
            "{\n  \"id\": \"0195726d-0000-7000-8000-000000000001\",\n"
            "  \"software\": \"virako-pennwick\",\n  \"version\": \"0.1.0\",\n"
            "  \"name\": \"Novel\",\n  \"created_at\": \"2025-03-07T09:05:01.042+00:00\",\n"
            "  \"updated_at\": \"2025-03-07T09:05:01.042+00:00\"\n}");
  EXPECT_EQ(slurp(folder / "binds" / "0195726d-0000-7000-8000-000000000002.json"),
            "{\n  \"id\": \"0195726d-0000-7000-8000-000000000002\",\n  \"name\": \"Main Bind\",\n"
            "  \"nodes\": {},\n  \"edges\": [],\n  \"primary_asset_ids\": []\n}");
  // The second bind has the fixed id "trush" in both its file name and its document, while its
  // display name is "Trash". Requests must use the id as it is spelled here.
  EXPECT_EQ(slurp(folder / "binds" / "trush.json"),
            "{\n  \"id\": \"trush\",\n  \"name\": \"Trash\",\n"
            "  \"nodes\": {},\n  \"edges\": [],\n  \"primary_asset_ids\": []\n}");

  // The new project is the open one.
  auto listed = state().call(BrokerRequest::ListBinds{});
  ASSERT_TRUE(listed) << listed.error();
  // The order counts in this comparison: the generated id starts with a digit and stands before
  // "trush". The names come without ".json".
  EXPECT_EQ(*listed, (std::vector<std::string>{"0195726d-0000-7000-8000-000000000002", "trush"}));
}

// The refusal has to come before anything is written. Unchanged metadata alone would not show
// that: a third file in "binds" would mean a new main bind had been made before the existing
// project was noticed.
TEST_F(BrokerLifecycle, CreateRefusesAFolderThatHoldsAProject) {
  const fs::path folder = tmp / "novel";
  create(folder);
  const std::string before = slurp(folder / "project.json.vpen");
  auto again = state().call(BrokerRequest::CreateProject{.path = folder.string(), .name = "Other"});
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().find("already"), std::string::npos) << again.error();
  EXPECT_EQ(slurp(folder / "project.json.vpen"), before);
  EXPECT_EQ(testing::entries_of(folder / "binds").size(), 2u);
}

TEST_F(BrokerLifecycle, OpenReadsTheMetadataAlsoBehindFilePrefix) {
  const fs::path folder = tmp / "novel";
  const project::ProjectMetadata created = create(folder);
  // Closing first makes sure that the open below has to set the project again; otherwise the
  // metadata request after it could be answered from the project that creating left open.
  ASSERT_TRUE(state().call(BrokerRequest::CloseProject{}));

  auto opened = state().call(BrokerRequest::OpenProject{.path = "file://" + folder.string()});
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, created);
  auto doc = state().call(BrokerRequest::LoadProjectMetadata{});
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ((*doc)["name"], "Novel");

  // Only the exact lower-case prefix is removed.
  auto upper = state().call(BrokerRequest::OpenProject{.path = "FILE://" + folder.string()});
  EXPECT_FALSE(upper);
  EXPECT_EQ(strip_file_prefix("file://"), "");
  EXPECT_EQ(strip_file_prefix("file://file:///x"), "file:///x");
  EXPECT_EQ(strip_file_prefix("/plain"), "/plain");
}

// Tries three ways for an open to fail: no metadata file, a member of the wrong type, and a
// missing member. The new folder may replace the open project only after its metadata has been
// read and converted in full.
TEST_F(BrokerLifecycle, AFailedOpenKeepsTheOpenProject) {
  const fs::path folder = tmp / "novel";
  create(folder);
  const fs::path empty = tmp / "empty";
  fs::create_directories(empty);

  auto missing = state().call(BrokerRequest::OpenProject{.path = empty.string()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "Settings file " + (empty / "project.json.vpen").string() + " not found");

  // This document also lacks `software`, yet the error names the wrong type of `name`: a member
  // that is present and mistyped is reported ahead of one that is missing.
  spit(empty / "project.json.vpen", R"({"id": "x", "name": 5})");
  auto mismatch = state().call(BrokerRequest::OpenProject{.path = empty.string()});
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error(), "invalid type: integer `5`, expected a string");
  spit(empty / "project.json.vpen", R"({"id": "x"})");
  auto short_doc = state().call(BrokerRequest::OpenProject{.path = empty.string()});
  ASSERT_FALSE(short_doc);
  EXPECT_EQ(short_doc.error(), "missing field `software`");

  // Answered from the first project although three opens of another folder have failed since, so
  // none of them changed or cleared the open project.
  auto doc = state().call(BrokerRequest::LoadProjectMetadata{});
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ((*doc)["name"], "Novel");
}

TEST_F(BrokerLifecycle, OpenRemovesTheTemporaryFilesOfKilledWrites) {
  const fs::path folder = tmp / "novel";
  create(folder);
  ASSERT_TRUE(state().call(BrokerRequest::CloseProject{}));
  // The names follow one pattern: a dot, the target's file name, 16 hexadecimal digits, ".tmp".
  // They lie in the project folder, in "nodes" and two levels down under "config", so the removal
  // has to descend into subfolders.
  const std::vector<fs::path> leftovers = {
      folder / ".project.json.vpen.0123456789abcdef.tmp",
      folder / "nodes" / ".n.json.fedcba9876543210.tmp",
      folder / "config" / "deeper" / ".todos.json.00000000000000aa.tmp"};
  for (const fs::path& file : leftovers) spit(file, "half written");
  // Lacks the 16 digits, so it does not match the pattern and must survive. A removal that went by
  // the leading dot and ".tmp" alone would delete a file the store did not make.
  spit(folder / "nodes" / ".n.json.tmp", "not one of ours");

  ASSERT_TRUE(state().call(BrokerRequest::OpenProject{.path = folder.string()}));
  for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_EQ(slurp(folder / "nodes" / ".n.json.tmp"), "not one of ours");
}

// Both projects exist and no CloseProject is sent between the opens. A node saved while "one" is
// open must be out of reach from "two", which shows that the stores follow the switch at once.
TEST_F(BrokerLifecycle, OpeningASecondProjectSwitchesWithoutClosing) {
  create(tmp / "one", "One");
  create(tmp / "two", "Two");
  ASSERT_TRUE(state().call(BrokerRequest::OpenProject{.path = (tmp / "one").string()}));
  ASSERT_TRUE(state().call(BrokerRequest::SaveNode{.name = "n", .content = Json("one")}));
  ASSERT_TRUE(state().call(BrokerRequest::OpenProject{.path = (tmp / "two").string()}));
  auto load = state().call(BrokerRequest::LoadNode{.name = "n"});
  EXPECT_FALSE(load);
  EXPECT_TRUE(fs::exists(tmp / "one" / "nodes" / "n.json"));
}

// A save made for one project never lands in the project opened after it.
TEST_F(BrokerLifecycle, SaveForAProjectNoLongerOpenIsRefused) {
  create(tmp / "one", "One");
  create(tmp / "two", "Two");
  const std::string one = (tmp / "one").string();
  ASSERT_TRUE(state().call(BrokerRequest::OpenProject{.path = one}));
  auto own = state().call(
      BrokerRequest::SaveNode{.name = "a", .content = Json("x"), .project_root = "file://" + one});
  ASSERT_TRUE(own) << own.error();
  ASSERT_TRUE(state().call(BrokerRequest::OpenProject{.path = (tmp / "two").string()}));
  auto stray =
      state().call(BrokerRequest::SaveNode{.name = "b", .content = Json("x"), .project_root = one});
  ASSERT_FALSE(stray);
  EXPECT_NE(stray.error().find("no longer open"), std::string::npos) << stray.error();
  // Checks both folders: the refused save is neither written into the project now open nor sent
  // back to the one it was made for.
  EXPECT_FALSE(fs::exists(tmp / "two" / "nodes" / "b.json"));
  EXPECT_FALSE(fs::exists(tmp / "one" / "nodes" / "b.json"));
  ASSERT_TRUE(state().call(BrokerRequest::CloseProject{}));
  // With no project open the save is refused as well; `project_root` is only compared with the
  // open project and never opens one.
  EXPECT_FALSE(state().call(
      BrokerRequest::SaveNode{.name = "c", .content = Json("x"), .project_root = one}));
}

// The rename edits the JSON document in place. Going through ProjectMetadata instead would lose
// `extra`, which that type does not know, and would put the members into its own order.
TEST_F(BrokerLifecycle, RenameKeepsOtherMembersAndTheirOrder) {
  const fs::path folder = tmp / "novel";
  create(folder);
  spit(folder / "project.json.vpen",
       R"({"id": "i", "name": "Old", "extra": [1], "software": "s", "version": "0.1.0",
           "created_at": "c"})");
  ASSERT_TRUE(state().call(BrokerRequest::RenameProject{.new_name = "  New  "}));
  auto doc = json::parse(slurp(folder / "project.json.vpen"));
  ASSERT_TRUE(doc);
  std::vector<std::string> keys;
  for (auto it = doc->begin(); it != doc->end(); ++it) keys.push_back(it.key());
  // `name` keeps its second place because its value is replaced where it stands. `updated_at` was
  // not in the document, so it is added, and lands at the end.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "extra", "software", "version",
                                            "created_at", "updated_at"}));
  // The spaces around the name are kept: the broker does not trim, so a caller that wants a
  // trimmed name has to do it before sending.
  EXPECT_EQ((*doc)["name"], "  New  ");
  EXPECT_EQ((*doc)["updated_at"], "2025-03-07T09:05:01.042+00:00");
  EXPECT_EQ((*doc)["extra"], Json::parse("[1]"));
}

// The file is valid JSON but an array, which has no member to set. The rename must fail and leave
// the text as it was, not replace it with a new object.
TEST_F(BrokerLifecycle, RenameRefusesMetadataThatIsNoObject) {
  const fs::path folder = tmp / "novel";
  create(folder);
  spit(folder / "project.json.vpen", "[1, 2]");
  auto renamed = state().call(BrokerRequest::RenameProject{.new_name = "New"});
  ASSERT_FALSE(renamed);
  EXPECT_EQ(slurp(folder / "project.json.vpen"), "[1, 2]");
}

// `b` stays ahead of `a`, and neither the usual members nor a new `updated_at` are added. Only the
// layout changes, from one line to the indented form.
TEST_F(BrokerLifecycle, SaveProjectMetadataWritesTheValueAsGiven) {
  const fs::path folder = tmp / "novel";
  create(folder);
  ASSERT_TRUE(
      state().call(BrokerRequest::SaveProjectMetadata{.value = Json::parse(R"({"b":1,"a":[]})")}));
  EXPECT_EQ(slurp(folder / "project.json.vpen"), "{\n  \"b\": 1,\n  \"a\": []\n}");
}

TEST_F(BrokerLifecycle, WithoutAProjectStoreRequestsAndImportsAreRefused) {
  // A generic lambda, since each request answers with a different value type. A failed ASSERT
  // leaves only the lambda, so the remaining requests are still tried, and `what` tells which one
  // failed.
  auto expect_no_path = [](const auto& result, const char* what) {
    ASSERT_FALSE(result) << what;
    EXPECT_EQ(result.error(), kNoPath) << what;
  };
  expect_no_path(state().call(BrokerRequest::LoadNode{.name = "n"}), "LoadNode");
  expect_no_path(state().call(BrokerRequest::SaveNode{.name = "n", .content = Json(1)}),
                 "SaveNode");
  expect_no_path(state().call(BrokerRequest::ListBinds{}), "ListBinds");
  expect_no_path(state().call(BrokerRequest::FindBindContainingNode{.node_id = "n"}), "Find");
  expect_no_path(state().call(BrokerRequest::GetInitialNodeId{}), "Initial");
  expect_no_path(state().call(BrokerRequest::LoadUiState{}), "LoadUiState");
  expect_no_path(state().call(BrokerRequest::SaveConfigFile{.name = "todos.json", .value = {}}),
                 "SaveConfigFile");
  expect_no_path(state().call(BrokerRequest::LoadAssets{}), "LoadAssets");
  expect_no_path(state().call(BrokerRequest::GetAssetData{.request = {.asset_id = "a"}}),
                 "GetAssetData");
  expect_no_path(state().call(BrokerRequest::RenameProject{.new_name = "x"}), "Rename");
  expect_no_path(state().call(BrokerRequest::LoadProjectMetadata{}), "LoadProjectMetadata");
  expect_no_path(state().call(BrokerRequest::SaveProjectMetadata{.value = Json::object()}),
                 "SaveProjectMetadata");

  // The import is refused under its own text, without "path set", so it cannot go through the
  // helper above.
  auto import = state().call(BrokerRequest::InternalizeAsset{.asset_id = "a"});
  ASSERT_FALSE(import);
  EXPECT_EQ(import.error(), "No active project");

  // Closing needs no project, twice in a row.
  EXPECT_TRUE(state().call(BrokerRequest::CloseProject{}));
  EXPECT_TRUE(state().call(BrokerRequest::CloseProject{}));
}

// Closing changes only what the broker remembers. The next store request is refused as if no
// project had ever been opened, while the metadata file stays on disk.
TEST_F(BrokerLifecycle, CloseLeavesTheFilesAndForgetsTheProject) {
  const fs::path folder = tmp / "novel";
  create(folder);
  ASSERT_TRUE(state().call(BrokerRequest::CloseProject{}));
  auto after = state().call(BrokerRequest::ListBinds{});
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error(), kNoPath);
  EXPECT_TRUE(fs::exists(folder / "project.json.vpen"));
}

// The broker as the application runs it: the project's own record files and
// capability catalogue, with records kept under names other than "<id>.json".
TEST(BrokerImportWithProjectRecords, ImportsALocalFileIntoResources) {
  TempDir tmp;
  BrokerOptions options = RunningBroker::default_options();
  // Replaces the record access of the default test options with the project's own, which has to
  // find a record by its id even where the file name differs.
  options.asset_records = std::make_shared<ProjectAssetRecordAccess>();
  // The instant is 2025-03-07 09:05:01.042 in UTC, with a local offset of nine hours. A stamp
  // written in local time would read 18:05:01, so the check of `updated_at` below tells the two
  // apart.
  options.ids.clock = std::make_shared<platform::ManualClock>(
      SysTime{std::chrono::milliseconds{1741338301042}}, std::chrono::hours{9});
  RunningBroker broker(std::move(options));
  const fs::path root = tmp / "p";
  ASSERT_TRUE(
      broker.state().call(BrokerRequest::CreateProject{.path = root.string(), .name = "P"}));

  const std::string id = "0195726d-1a2b-7c3d-8e4f-0123456789ab";
  const fs::path outside = tmp / "photos" / "cat.png";
  // The content holds a carriage return with line feed and the byte 0x1A, which text mode on
  // Windows would alter. An equal copy therefore shows that the bytes are read and written in
  // binary.
  spit(outside, "\x89PNG\r\n\x1A\nBYTES");
  project::AssetMetadata record = testing::make_record(id, "image", "absolute", outside.string());
  record.kind = project::AssetSourceKind::Blob;
  record.note = Json("kept");
  // Neither the subfolder nor the "old-" prefix fits "<id>.json" directly in "AssetMetadata", so a
  // lookup that built the path from the id would miss this record.
  const fs::path record_file = root / "AssetMetadata" / "imported" / ("old-" + id + ".json");
  spit(record_file, project::asset_metadata_to_pretty_json(record));
  const std::string text_id = "0195726d-1a2b-7c3d-8e4f-0000000000aa";
  // Points at the same existing file as the image record, so the refusal further down can only
  // come from the asset type and not from a missing source.
  testing::write_record(root, testing::make_record(text_id, "text", "absolute", outside.string()));

  auto r = broker.state().call(BrokerRequest::InternalizeAsset{.asset_id = id});
  ASSERT_TRUE(r) << r.error();
  // The copy is named after the source's stem, an underscore, the asset id and the extension. The
  // id keeps two assets apart whose sources are both called "cat.png".
  const std::string copied = "cat_" + id + ".png";
  EXPECT_EQ(r->source, "relative");
  EXPECT_EQ(r->path, "resources/" + copied);
  EXPECT_EQ(r->updated_at, "2025-03-07T09:05:01.042+00:00");  // UTC, whatever the local zone
  EXPECT_EQ(r->note, Json("kept"));
  EXPECT_EQ(slurp(root / "resources" / copied), "\x89PNG\r\n\x1A\nBYTES");
  // The import copies and does not move: the source outside the project must keep its content.
  EXPECT_EQ(slurp(outside), "\x89PNG\r\n\x1A\nBYTES");
  // The record file that carries the id is rewritten where it lies.
  EXPECT_EQ(slurp(record_file), project::asset_metadata_to_pretty_json(*r));
  EXPECT_FALSE(fs::exists(root / "AssetMetadata" / (id + ".json")));

  auto refused = broker.state().call(BrokerRequest::InternalizeAsset{.asset_id = text_id});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Path operation 'import_to_resources' is not allowed for asset type 'text'");
  auto missing = broker.state().call(
      BrokerRequest::InternalizeAsset{.asset_id = "0195726d-1a2b-7c3d-8e4f-ffffffffffff"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Asset 0195726d-1a2b-7c3d-8e4f-ffffffffffff not found");
}

// A call after the broker has stopped has to return with an error. Were the queue left open, the
// call would wait for a reply that nobody sends.
TEST(BrokerQueue, StoppedBrokerAnswersChannelClosed) {
  RunningBroker broker;
  broker.stop();
  auto result = broker.state().call(BrokerRequest::ListBinds{});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "channel closed");
  EXPECT_TRUE(broker.state().is_closed());
}

// Nobody serves these three requests. Their reply senders have to be destroyed along with the
// queue, since that is what wakes the receivers; a request kept alive somewhere would leave its
// caller waiting.
TEST(BrokerQueue, RequestsStillQueuedWhenTheBrokerEndsAnswerChannelClosed) {
  BrokerQueue queue = make_broker_queue();
  std::vector<runtime::OneShotReceiver<Result<std::vector<std::string>>>> answers;
  for (int i = 0; i < 3; ++i) {
    auto reply = runtime::OneShot<Result<std::vector<std::string>>>::make();
    ASSERT_TRUE(queue.state.send(BrokerRequest::ListBinds{.reply = std::move(reply.sender)}));
    answers.push_back(std::move(reply.receiver));
  }
  {
    // The broker ends before it took anything: stop requested up front.
    std::stop_source stop;
    stop.request_stop();
    // Runs on the test's own thread and returns because stop was requested beforehand. The
    // receiving end is moved in, so once this returns the queue has no receiver and the call
    // further down fails too.
    run_broker(std::move(queue.receiver), create_project_stores(), RunningBroker::default_options(),
               stop.get_token());
  }
  for (auto& answer : answers) {
    auto got = answer.recv();
    ASSERT_FALSE(got);
    EXPECT_EQ(runtime::describe(got.error()), "channel closed");
  }
  auto late = queue.state.call(BrokerRequest::CloseProject{});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "channel closed");
}

// Sends by hand, since call() would wait for each reply and the queue could never fill. Each save
// carries another number, so every one changes the file and must answer true.
TEST(BrokerQueue, TheHundredAndFirstRequestWaitsForRoomAndAllAreServedInOrder) {
  TempDir tmp;
  BrokerQueue queue = make_broker_queue();
  // Nothing takes requests yet: the broker is started only once the queue is full.
  using Answer = runtime::OneShotReceiver<Result<bool>>;
  std::vector<Answer> answers;
  for (int i = 0; i < 100; ++i) {
    auto reply = runtime::OneShot<Result<bool>>::make();
    ASSERT_TRUE(queue.state.send(BrokerRequest::SaveNode{
        .name = "n", .content = Json(i), .reply = std::move(reply.sender)}));
    answers.push_back(std::move(reply.receiver));
  }
  EXPECT_EQ(queue.state.queued(), 100u);
  // try_send() is the one way to see the full queue without blocking this thread; send() would
  // wait here for a broker that is started only later.
  auto full = queue.state.try_send(BrokerRequest::CloseProject{});
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "channel full");

  std::atomic<bool> accepted{false};
  Result<Json> last = fail("not answered");
  // The call blocks until there is room, so it needs its own thread. `accepted` is atomic because
  // it is read while that thread runs; `last` is plain and may be read only after the join.
  std::thread sender([&] {
    last = queue.state.call(BrokerRequest::LoadNode{.name = "n"});
    accepted = true;
  });
  // Gives the thread time to reach the full queue. On a slow machine it may not have got there,
  // but then the two checks still hold, so the pause cannot make the test fail wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(accepted.load());
  EXPECT_EQ(queue.state.queued(), 100u);

  // A broker over stores that already point at a folder, so the saves run in a project.
  ASSERT_TRUE(fs::create_directories(tmp / "nodes"));
  // The stores get their folder directly: a CreateProject request would have to queue behind the
  // hundred saves, which would then all run without a project.
  BrokerTask task(std::move(queue.receiver), create_project_stores_at(tmp.path()),
                  RunningBroker::default_options());
  sender.join();
  EXPECT_TRUE(accepted.load());
  for (int i = 0; i < 100; ++i) {
    auto got = answers[static_cast<std::size_t>(i)].recv();
    ASSERT_TRUE(got);
    // Two layers are unwrapped: `got` tells whether a reply arrived, `*got` whether the save
    // succeeded, and `**got` whether the file was written.
    ASSERT_TRUE(*got) << got->error();
    EXPECT_TRUE(**got) << "save " << i;  // every content differs from the one before
  }
  ASSERT_TRUE(last) << last.error();
  // The load was queued behind all the saves, so it must see the last one, number 99. A smaller
  // number would mean that it overtook a save.
  EXPECT_EQ(*last, Json(99));
}

TEST(BrokerQueue, ARequestWhoseSenderStoppedWaitingIsStillCarriedOut) {
  TempDir tmp;
  RunningBroker broker;
  ASSERT_TRUE(
      broker.state().call(BrokerRequest::CreateProject{.path = (tmp / "p").string(), .name = "P"}));
  {
    // The reply pair is made by hand because call() does not return before the answer. Here the
    // receiver is destroyed at the end of the block, perhaps before the broker has reached the
    // save.
    auto reply = runtime::OneShot<Result<bool>>::make();
    ASSERT_TRUE(broker.state().send(BrokerRequest::SaveNode{
        .name = "gone", .content = Json("kept"), .reply = std::move(reply.sender)}));
    // The receiver goes away without waiting.
  }
  // No pause is needed before this: the load stands behind the save in the same queue, so the
  // broker has dealt with the save by the time it answers.
  auto load = broker.state().call(BrokerRequest::LoadNode{.name = "gone"});
  ASSERT_TRUE(load) << load.error();
  EXPECT_EQ(*load, Json("kept"));
}

TEST(BrokerQueue, ManySendersAtOnceAreAllAnswered) {
  TempDir tmp;
  RunningBroker broker;
  ASSERT_TRUE(
      broker.state().call(BrokerRequest::CreateProject{.path = (tmp / "p").string(), .name = "P"}));
  std::vector<std::thread> senders;
  std::atomic<int> written{0};
  for (int t = 0; t < 8; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        // Each thread saves to a node of its own and waits for the answer before the next save.
        // The numbers 0 to 19 therefore follow one another in that file, and each save finds
        // different content and answers true.
        auto r = broker.state().call(
            BrokerRequest::SaveNode{.name = "t" + std::to_string(t), .content = Json(i)});
        if (r && *r) ++written;
      }
    });
  }
  for (auto& s : senders) s.join();
  // 8 threads with 20 saves each make 160. A lost reply, a failed save or one that found its
  // content already there would lower the count.
  EXPECT_EQ(written.load(), 160);
  for (int t = 0; t < 8; ++t) {
    auto load = broker.state().call(BrokerRequest::LoadNode{.name = "t" + std::to_string(t)});
    ASSERT_TRUE(load);
    // Holds the last number of its own thread: requests of one sender keep their order, however
    // those of the other seven fall between them.
    EXPECT_EQ(*load, Json(19));
  }
}

// The import into resources as the broker runs it on the open project.
TEST(ImportThroughBroker, InternalizeAssetRunsTheImportOnTheOpenProject) {
  constexpr const char* kId = "0195726d-aaaa-7000-8000-000000000001";
  TempDir tmp;
  testing::RunningBroker broker;
  const fs::path root = tmp / "p";
  ASSERT_TRUE(
      broker.state().call(BrokerRequest::CreateProject{.path = root.string(), .name = "P"}));
  spit(tmp / "dog.gif", "GIF89aDOG");
  testing::write_record(root,
                        testing::make_record(kId, "image", "absolute", (tmp / "dog.gif").string()));
  auto r = broker.state().call(BrokerRequest::InternalizeAsset{.asset_id = kId});
  ASSERT_TRUE(r) << r.error();
  // The record now points into "resources", which shows that the import ran on the project the
  // broker has open, without the request naming a folder.
  EXPECT_EQ(r->path, std::string("resources/dog_") + kId + ".gif");
  // Reads the asset back by id through the queue, so the rewritten record has to lead to a
  // readable file with the same bytes and the GIF type.
  auto data = broker.state().call(BrokerRequest::GetAssetData{.request = {.asset_id = kId}});
  ASSERT_TRUE(data) << data.error();
  EXPECT_EQ(data->mime_type, "image/gif");
  EXPECT_EQ(std::string(data->data.begin(), data->data.end()), "GIF89aDOG");
}

}  // namespace
}  // namespace vp::storage
