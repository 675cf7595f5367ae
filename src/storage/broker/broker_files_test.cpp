// Node, bind, settings and asset-store requests, through the broker queue,
// over a created project.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "base/json_reader.hpp"
#include "project/bind_lookups.hpp"
#include "project/project_bind.hpp"
#include "storage/broker/broker_state.hpp"
#include "storage/broker/test_support.hpp"
#include "storage/shared_document.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using testing::RunningBroker;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// Drives a running broker through its request queue and checks both the answers and the bytes left
// on disk. SetUp creates a project in a fresh temporary folder, so the requests in the test bodies
// have an open folder to work on. A test usually places or removes files directly, sends a request
// through state().call and then reads the folder again; the file work is finished once the answer
// is back. The derived asset fixture writes asset records into the same project and asks for the
// data they point to.
class BrokerFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // against a broker without an open project.
    auto meta = state().call(BrokerRequest::CreateProject{.path = root().string(), .name = "P"});
    ASSERT_TRUE(meta) << meta.error();
  }
  const BrokerState& state() { return broker.state(); }
  // The project is one level below the temporary folder, which leaves room beside it for files
  // that lie outside the project but still belong to the test.
  fs::path root() const { return tmp / "project"; }

  // Declared before the broker because members are destroyed in reverse order: the folder object
  // has to outlive the broker that works in it.
  TempDir tmp;
  RunningBroker broker;
};

// A fatal assertion needs a function returning void, so text that does not parse is recorded as an
// ordinary failure and the test goes on with a null document.
Json doc(const char* text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v.value_or(Json());
}

// ---- Nodes ------------------------------------------------------------------

// A save keeps the document it was given, and frees the one it replaced once
// it has answered, without waiting for a later save.
TEST_F(BrokerFiles, ASaveKeepsItsDocumentAndLetsGoOfTheOneBefore) {
  const SharedDocument first(doc(R"({"type":"root","data":[]})"));
  // The content has to differ from the first document; an equal one would not be written, the
  // reply would be false and the assertion on it would fail.
  const SharedDocument second(doc(R"({"type":"root","data":[1]})"));
  ASSERT_TRUE(state().call(BrokerRequest::SaveNode{.name = "n", .content = first}).value());
  ASSERT_TRUE(state().call(BrokerRequest::SaveNode{.name = "n", .content = second}).value());
  // Any later answer comes after the broker's clean-up of the save before.
  ASSERT_TRUE(state().call(BrokerRequest::ListBinds{}));
  // One owner left means only this test's handle remains. The second document has two, the test's
  // handle and the one kept after the save.
  EXPECT_EQ(first.shared().use_count(), 1);
  EXPECT_EQ(second.shared().use_count(), 2);
}

TEST_F(BrokerFiles, SavingANodeTwiceWritesOnceAndLeavesTheFileUntouched) {
  // The non-ASCII character is there to show that the file holds it as plain UTF-8 and not as an
  // escape sequence.
  const Json content = doc(
      R"({"type":"root","data":[{"node":{"type":"text","data":"あ"},"attributes":{"id":"x","extra":{}}}]})");
  auto first = state().call(BrokerRequest::SaveNode{.name = "n1", .content = content});
  ASSERT_TRUE(first) << first.error();
  // The value in the reply tells whether the file was written, which is separate from whether the
  // request succeeded.
  EXPECT_TRUE(*first);
  const fs::path file = root() / "nodes" / "n1.json";
  const std::string bytes = slurp(file);
  Json envelope = Json::object();
  envelope["id"] = "n1";
  envelope["format_version"] = 1u;
  envelope["content"] = content;
  EXPECT_EQ(bytes, json::to_pretty(envelope));
  // The 52 bytes are the text before the content: 2 for the brace line, 14 for the id line, 23 for
  // the version line and 13 for the content key with its indent and colon.
  EXPECT_EQ(bytes.substr(0, 52), "{\n  \"id\": \"n1\",\n  \"format_version\": 1,\n  \"content\": ");
  EXPECT_NE(bytes.find("\"あ\""), std::string::npos);

  // Move the modification time into the past so a rewrite would show.
  const auto old_time = fs::last_write_time(file) - std::chrono::hours(1);
  fs::last_write_time(file, old_time);
  auto second = state().call(BrokerRequest::SaveNode{.name = "n1", .content = content});
  ASSERT_TRUE(second) << second.error();
  // Success with false: the stored content was equal, so nothing was written. Bytes alone could
  // not show this, since a rewrite would produce the same ones; the time set back by an hour does.
  EXPECT_FALSE(*second);
  EXPECT_EQ(slurp(file), bytes);
  EXPECT_EQ(fs::last_write_time(file), old_time);

  auto loaded = state().call(BrokerRequest::LoadNode{.name = "n1"});
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, content);
}

// Each case puts a file in place, saves over it and compares the reply. Member order does not
// count as a change, nor does another id or version in the envelope, but 1 and 1.0 differ. A file
// that is empty, malformed or without content is replaced, even when the new content is null, so a
// missing content is not taken for a null one.
TEST_F(BrokerFiles, OnlyTheStoredContentDecidesWhetherASaveWrites) {
  const fs::path file = root() / "nodes" / "n.json";
  struct Case {
    const char* stored;
    const char* content;
    bool written;
  } cases[] = {
      {R"({"id":"n","format_version":1,"content":{"a":1,"b":[true,null]}})",
       R"({"b":[true,null],"a":1})", false},
      {R"({"id":"other","format_version":7,"content":{"a":1}})", R"({"a":1})", false},
      {R"({"content":1})", "1.0", true},
      {R"({"content":1})", "1", false},
      {"", "1", true},
      {"not json", "1", true},
      {"[1]", "1", true},
      {R"({"id":"n"})", "null", true},
  };
  for (const Case& c : cases) {
    spit(file, c.stored);
    auto saved = state().call(BrokerRequest::SaveNode{.name = "n", .content = doc(c.content)});
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, c.written) << c.stored << " <- " << c.content;
    // A write builds the whole envelope anew: a file holding only {"content":1} gains the id and
    // the version. Without a write the old text stays to the byte, including the id "other" and
    // version 7 of the second case.
    if (c.written) {
      auto reread = json::parse(slurp(file));
      ASSERT_TRUE(reread);
      EXPECT_EQ((*reread)["id"], "n");
      EXPECT_EQ((*reread)["format_version"], 1);
    } else {
      EXPECT_EQ(slurp(file), c.stored);
    }
  }
}

TEST_F(BrokerFiles, SavingCreatesTheNodesFolder) {
  fs::remove_all(root() / "nodes");
  auto saved = state().call(BrokerRequest::SaveNode{.name = "n", .content = Json::array()});
  ASSERT_TRUE(saved) << saved.error();
  // The expected text ends at the closing brace: the writer adds no newline after it.
  EXPECT_EQ(slurp(root() / "nodes" / "n.json"),
            "{\n  \"id\": \"n\",\n  \"format_version\": 1,\n  \"content\": []\n}");
}

TEST_F(BrokerFiles, LoadingANodeReportsWhatIsWrongWithItsFile) {
  const fs::path nodes = root() / "nodes";
  auto missing = state().call(BrokerRequest::LoadNode{.name = "none"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Node file " + (nodes / "none.json").string() + " not found");

  // A content member that is present but null is a valid node and loads as null; only its absence
  // is an error.
  spit(nodes / "null.json", R"({"content": null})");
  auto null_content = state().call(BrokerRequest::LoadNode{.name = "null"});
  ASSERT_TRUE(null_content) << null_content.error();
  EXPECT_TRUE(null_content->is_null());

  // An array has no members at all, so it gets the same message as an object that lacks the
  // content member.
  for (const char* bad : {"[1]", R"({"id": "x"})"}) {
    spit(nodes / "bad.json", bad);
    auto r = state().call(BrokerRequest::LoadNode{.name = "bad"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Invalid node file format: missing content");
  }
  spit(nodes / "trailing.json", R"({"content": 1} x)");
  auto trailing = state().call(BrokerRequest::LoadNode{.name = "trailing"});
  ASSERT_FALSE(trailing);
  // Columns count from 1: in {"content": 1} x} the first closing brace is column 14, the space 15
  // and the stray x 16.
  EXPECT_EQ(trailing.error(), "trailing characters at line 1 column 16");

  // In UTF-8 the byte E9 starts a three-byte sequence, but a quote follows it here, so the text is
  // invalid although its JSON structure looks complete.
  spit(nodes / "latin1.json", "{\"content\": \"\xE9\"}");
  auto latin1 = state().call(BrokerRequest::LoadNode{.name = "latin1"});
  ASSERT_FALSE(latin1);
  EXPECT_NE(latin1.error().find("not valid UTF-8"), std::string::npos) << latin1.error();
}

TEST_F(BrokerFiles, NamesWithSeparatorsAreRefusedBeforeAnyFileWork) {
  // This is where nodes/../outside.json would lead. With the file in place, a load that followed
  // the name would succeed and a save would change its content.
  spit(root() / "outside.json", R"({"content": 1})");
  for (const char* name : {"../outside", "a/b", "a\\b", "C:x", "..", ""}) {
    // The empty node id names "nodes/.json", a file inside the folder.
    const bool node_file = std::string_view(name).empty();
    // The load has to come before the save: for the empty name the save creates nodes/.json, and a
    // load after it would succeed. The removal below deletes that file again, so the check after
    // the loop finds none.
    auto load = state().call(BrokerRequest::LoadNode{.name = name});
    EXPECT_FALSE(load) << name;
    auto save = state().call(BrokerRequest::SaveNode{.name = name, .content = Json(2)});
    EXPECT_EQ(save.has_value(), node_file) << name;
    EXPECT_EQ(state().call(BrokerRequest::RemoveNodeFile{.name = name}).has_value(), node_file)
        << name;
    // Unlike node requests, the bind, settings and asset requests fail for the empty name too, so
    // these expectations do not depend on node_file.
    EXPECT_FALSE(state().call(BrokerRequest::SaveBind{.bind_id = name, .content = "{}"})) << name;
    EXPECT_FALSE(state().call(BrokerRequest::DeleteBindFile{.bind_id = name})) << name;
    EXPECT_FALSE(state().call(BrokerRequest::LoadConfigFile{.name = name})) << name;
    EXPECT_FALSE(state().call(BrokerRequest::SaveAssets{.asset_id = name, .record = "{}"})) << name;
    EXPECT_FALSE(state().call(BrokerRequest::DeleteAsset{.asset_id = name})) << name;
  }
  EXPECT_EQ(slurp(root() / "outside.json"), R"({"content": 1})");
  EXPECT_FALSE(fs::exists(root() / "nodes" / ".json"));
  EXPECT_FALSE(fs::exists(root() / "a"));
  EXPECT_FALSE(fs::exists(tmp / "outside.json"));
}

TEST_F(BrokerFiles, RemovingANodeOrBindWithoutFileSucceeds) {
  // The wanted state is that no file exists, so a removal with nothing to remove counts as
  // success.
  EXPECT_TRUE(state().call(BrokerRequest::RemoveNodeFile{.name = "never"}));
  EXPECT_TRUE(state().call(BrokerRequest::DeleteBindFile{.bind_id = "never"}));
  ASSERT_TRUE(state().call(BrokerRequest::SaveNode{.name = "n", .content = Json(1)}));
  ASSERT_TRUE(state().call(BrokerRequest::RemoveNodeFile{.name = "n"}));
  EXPECT_FALSE(fs::exists(root() / "nodes" / "n.json"));
}

// ---- Binds ----------------------------------------------------------------------

TEST_F(BrokerFiles, ListsBindFilesByTheirExactExtension) {
  const fs::path binds = root() / "binds";
  // A missing folder lists as empty, and listing does not create it.
  fs::remove_all(binds);
  auto none = state().call(BrokerRequest::ListBinds{});
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(fs::exists(binds));

  // Listing does not parse the files, so this one counts, and only the last extension is cut off:
  // a.b.json becomes a.b. The two files after it are left out, one for its upper-case extension
  // and one for having no name before the extension.
  spit(binds / "a.b.json", "not even json");
  spit(binds / "upper.JSON", "{}");
  spit(binds / ".json", "{}");
  spit(binds / "empty.json", "");
  fs::create_directories(binds / "folder.json");
  // Links are followed: one that leads to a regular file is listed under its own name, while a
  // broken link is left out, as is the folder above.
  fs::create_symlink(binds / "a.b.json", binds / "link.json");
  fs::create_symlink(binds / "missing", binds / "broken.json");
  auto listed = state().call(BrokerRequest::ListBinds{});
  ASSERT_TRUE(listed) << listed.error();
  // The comparison covers the order too, so the names have to come back sorted.
  EXPECT_EQ(*listed, (std::vector<std::string>{"a.b", "empty", "link"}));
}

TEST_F(BrokerFiles, BindTextRoundTripsAndNormalisesThroughTheCommandRoad) {
  const std::string text =
      R"({"id": "b1", "name": "Draft", "nodes": {"n1": {"id": "n1", "link_type": "secondary"}},)"
      R"( "edges": [{"parent": "root", "child": "n1", "rank": "0|1"}], "primary_asset_ids": []})";
  ASSERT_TRUE(state().call(BrokerRequest::SaveBind{.bind_id = "b1", .content = text}));
  // The text is stored as given, neither parsed into another layout nor normalised.
  EXPECT_EQ(slurp(root() / "binds" / "b1.json"), text);

  auto loaded = state().call(BrokerRequest::LoadBind{.bind_id = "b1"});
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, text);
  auto bind = project::parse_project_bind(*loaded);
  ASSERT_TRUE(bind) << bind.error();
  // Normalising happens on the caller's side, on the parsed bind. Node n1 is stored as secondary
  // and without an export state; here it becomes primary and wip, while the broker's reply above
  // still carried the stored text.
  project::normalize_bind_nodes(*bind);
  EXPECT_EQ(bind->nodes.at("n1").link_type, "primary");
  EXPECT_EQ(bind->nodes.at("n1").export_state, "wip");

  auto missing = state().call(BrokerRequest::LoadBind{.bind_id = "nope"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "Bind file " + (root() / "binds" / "nope.json").string() + " not found");

  fs::remove_all(root() / "binds");
  ASSERT_TRUE(state().call(BrokerRequest::SaveBind{.bind_id = "b2", .content = "{}"}));
  EXPECT_EQ(slurp(root() / "binds" / "b2.json"), "{}");
}

// Doubled braces are literal ones in the format string. The edges text goes between the brackets
// unchanged, so it may hold nothing, one edge or several separated by commas; the arguments are
// not escaped.
std::string bind_text(const char* id, const char* name, const char* edges) {
  return fmt::format(
      R"({{"id": "{}", "name": "{}", "nodes": {{}}, "edges": [{}], "primary_asset_ids": []}})", id,
      name, edges);
}

TEST_F(BrokerFiles, SearchesTheBindsInListingOrder) {
  const fs::path binds = root() / "binds";
  fs::remove_all(binds);
  // Comes first in the listing and does not parse. The searches below still succeed, so an
  // unreadable bind is passed over and does not end the search.
  spit(binds / "a_broken.json", "{");
  // The id inside the file differs from the file name on purpose: the summaries below carry
  // main-id, not b_main. The edge to p stands before the one to first but has the higher rank, so
  // file order and rank order disagree.
  spit(binds / "b_main.json",
       bind_text("main-id", "Main", R"({"parent": "root", "child": "p", "rank": "2"},
                                       {"parent": "root", "child": "first", "rank": "1"},
                                       {"parent": "p", "child": "kid", "rank": "1"})"));
  spit(binds / "c_other.json",
       bind_text("other", "Other", R"({"parent": "root", "child": "kid", "rank": "1"})"));
  spit(binds / "trush.json",
       bind_text("trush", "Trash", R"({"parent": "root", "child": "binned", "rank": "1"})"));

  auto find = [&](const char* node) {
    auto r = state().call(BrokerRequest::FindBindContainingNode{.node_id = node});
    EXPECT_TRUE(r) << r.error();
    // A failed request is recorded as a failure above and then reads as not found, which lets the
    // remaining lookups still run.
    return r.value_or(std::nullopt);
  };
  EXPECT_EQ(find("kid"), (BindSummary{"main-id", "Main"}));  // first listed bind wins
  EXPECT_EQ(find("p"), (BindSummary{"main-id", "Main"}));    // parents count too
  EXPECT_EQ(find("root"), (BindSummary{"main-id", "Main"}));
  // The trash bind takes part in this search, although it is skipped when the initial node is
  // chosen.
  EXPECT_EQ(find("binned"), (BindSummary{"trush", "Trash"}));
  EXPECT_EQ(find("nowhere"), std::nullopt);

  auto initial = state().call(BrokerRequest::GetInitialNodeId{});
  ASSERT_TRUE(initial) << initial.error();
  // Of the children of root in the first usable bind, the lowest rank wins: first has rank 1 and p
  // has rank 2.
  EXPECT_EQ(*initial, "first");

  // Only the trash bind left with edges: no initial node.
  fs::remove(binds / "b_main.json");
  fs::remove(binds / "c_other.json");
  spit(binds / "d_empty.json", bind_text("d", "Empty", ""));
  initial = state().call(BrokerRequest::GetInitialNodeId{});
  ASSERT_TRUE(initial) << initial.error();
  // Having no initial node is a successful answer without a value, not an error.
  EXPECT_EQ(*initial, std::nullopt);
  // A bind listed as "Trush" is not the trash bind.
  spit(binds / "Trush.json",
       bind_text("Trush", "Upper", R"({"parent": "root", "child": "u", "rank": "1"})"));
  initial = state().call(BrokerRequest::GetInitialNodeId{});
  ASSERT_TRUE(initial) << initial.error();
  EXPECT_EQ(*initial, "u");
}

// ---- Settings ---------------------------------------------------------------------

TEST_F(BrokerFiles, SettingsLoadTheirDefaultsWithoutCreatingFiles) {
  // Removes whatever creating the project put there, so the values below can only be the built-in
  // defaults.
  fs::remove_all(root() / "config");
  auto ui = state().call(BrokerRequest::LoadUiState{});
  auto convert = state().call(BrokerRequest::LoadConvertSettings{});
  auto todos = state().call(BrokerRequest::LoadConfigFile{.name = "todos.json"});
  ASSERT_TRUE(ui && convert && todos);
  EXPECT_EQ(json::to_compact(*ui), "{}");
  EXPECT_EQ(json::to_compact(*convert), R"({"cards":[]})");
  EXPECT_EQ(json::to_compact(*todos), R"({"items":[]})");
  EXPECT_FALSE(fs::exists(root() / "config"));
  EXPECT_FALSE(fs::exists(root() / "ui_state.json"));
}

TEST_F(BrokerFiles, SettingsRoundTripWithMemberOrderKept) {
  fs::remove_all(root() / "config");
  // Member z stands before a, so a store that sorted its members would show in the file and in the
  // compact text compared below.
  const Json ui = doc(R"({"z": 1, "a": {"y": [1.5, "x"], "b": null}})");
  ASSERT_TRUE(state().call(BrokerRequest::SaveUiState{.value = ui}));
  ASSERT_TRUE(
      state().call(BrokerRequest::SaveConvertSettings{.value = doc(R"({"cards": [{"id": 1}]})")}));
  // The value is an array: a settings file does not have to hold an object.
  ASSERT_TRUE(
      state().call(BrokerRequest::SaveConfigFile{.name = "schedule.json", .value = doc("[3]")}));

  EXPECT_EQ(slurp(root() / "ui_state.json"),
            "{\n  \"z\": 1,\n  \"a\": {\n    \"y\": [\n      1.5,\n      \"x\"\n    ],\n"
            "    \"b\": null\n  }\n}");
  auto ui_back = state().call(BrokerRequest::LoadUiState{});
  ASSERT_TRUE(ui_back);
  EXPECT_EQ(json::to_compact(*ui_back), json::to_compact(ui));
  auto convert = state().call(BrokerRequest::LoadConvertSettings{});
  ASSERT_TRUE(convert);
  EXPECT_EQ(json::to_compact(*convert), R"({"cards":[{"id":1}]})");
  auto schedule = state().call(BrokerRequest::LoadConfigFile{.name = "schedule.json"});
  ASSERT_TRUE(schedule);
  EXPECT_EQ(*schedule, Json::parse("[3]"));
}

TEST_F(BrokerFiles, ABrokenSettingsFileIsAnErrorNotItsDefault) {
  // An empty file exists, so it is parsed and fails at column 0; the default is used only when
  // there is no file. Valid JSON of an unexpected shape, such as the array below, is returned as
  // it is.
  spit(root() / "ui_state.json", "");
  auto empty = state().call(BrokerRequest::LoadUiState{});
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().find("line 1 column 0"), std::string::npos) << empty.error();
  spit(root() / "ui_state.json", "[1]");
  auto array = state().call(BrokerRequest::LoadUiState{});
  ASSERT_TRUE(array);
  EXPECT_EQ(*array, Json::parse("[1]"));
}

TEST_F(BrokerFiles, RootFilesOfAMissingFolderFailWithTheSystemText) {
  // The folder disappears while the broker still has the project open. The UI state lies directly
  // in the project folder, and saving it does not bring that folder back.
  fs::remove_all(root());
  auto ui = state().call(BrokerRequest::SaveUiState{.value = Json::object()});
  ASSERT_FALSE(ui);
  EXPECT_NE(ui.error().find("os error"), std::string::npos) << ui.error();
  EXPECT_FALSE(fs::exists(root()));
  // The saves into "config" create their folders, the project folder included.
  ASSERT_TRUE(state().call(BrokerRequest::SaveConvertSettings{.value = Json::object()}));
  EXPECT_TRUE(fs::exists(root() / "config" / "convert.json"));
}

// ---- Asset store ----------------------------------------------------------------------

TEST_F(BrokerFiles, LoadAssetsReadsOnlyJsonRecordFilesWithAnId) {
  const fs::path meta = root() / "AssetMetadata";
  // A newly created project has no asset records, and the reply is still a complete document with
  // an empty assets object.
  auto none = state().call(BrokerRequest::LoadAssets{});
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, R"({"assets":{}})");

  // Shares its id with g.json, which is read later and replaces the whole record, so the custom
  // member is gone from the reply. Files without the exact .json extension or without a name
  // before it are skipped, and so is valid JSON that is no object or has no text as its id.
  spit(meta / "a.json", R"({"id": "A", "title": "first", "custom": {"k": 1}})");
  spit(meta / "b.JSON", R"({"id": "B"})");
  spit(meta / ".json", R"({"id": "dot"})");
  spit(meta / "notes.txt", R"({"id": "txt"})");
  spit(meta / "c.json.bak", R"({"id": "bak"})");
  spit(meta / "d.json", "[1]");
  spit(meta / "e.json", R"({"title": "no id"})");
  spit(meta / "f.json", R"({"id": 5})");
  spit(meta / "g.json", R"({"id": "A", "title": "again"})");
  auto loaded = state().call(BrokerRequest::LoadAssets{});
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, R"({"assets":{"A":{"id":"A","title":"again"}}})");

  // Malformed JSON is treated differently from a record without an id: it fails the whole load.
  spit(meta / "z.json", R"({"id": "Z"} trailing)");
  auto broken = state().call(BrokerRequest::LoadAssets{});
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("at line 1 column"), std::string::npos) << broken.error();
  // The broken file has to go first, so that the failure below can only come from the folder named
  // like a record.
  fs::remove(meta / "z.json");
  fs::create_directories(meta / "x.json");
  EXPECT_FALSE(state().call(BrokerRequest::LoadAssets{}));
}

TEST_F(BrokerFiles, AssetRecordsAreSavedAsGivenAndDeletedAlone) {
  fs::remove_all(root() / "AssetMetadata");
  ASSERT_TRUE(
      state().call(BrokerRequest::SaveAssets{.asset_id = "id1", .record = "{ \"id\": \"id1\" }"}));
  // The spaces inside the braces survive, which shows that the record is written as text and not
  // formatted again.
  EXPECT_EQ(slurp(root() / "AssetMetadata" / "id1.json"), "{ \"id\": \"id1\" }");
  spit(root() / "resources" / "keep.png", "png");
  ASSERT_TRUE(state().call(BrokerRequest::DeleteAsset{.asset_id = "id1"}));
  // Deleting the same record again succeeds, as it does for nodes and binds.
  EXPECT_TRUE(state().call(BrokerRequest::DeleteAsset{.asset_id = "id1"}));
  EXPECT_FALSE(fs::exists(root() / "AssetMetadata" / "id1.json"));
  EXPECT_TRUE(fs::exists(root() / "resources" / "keep.png"));
}

class BrokerAssetData : public BrokerFiles {
 protected:
  // The kind is fixed to image, which matters for absolute records, whose file content is checked
  // against it.
  void record(const std::string& id, const std::string& source, const std::string& path) {
    testing::write_record(root(), testing::make_record(id, "image", source, path));
  }
  Result<GetAssetDataResponse> get(const std::string& id, AssetRequestType type = {}) {
    return state().call(
        BrokerRequest::GetAssetData{.request = {.asset_id = id, .request_type = type}});
  }
};

TEST_F(BrokerAssetData, ReadsWholeFilesWithTheirMediaType) {
  spit(root() / "resources" / "a.PNG", "PNGDATA");
  record("rel", "relative", "resources/a.PNG");
  auto full = get("rel");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->mime_type, "image/png");
  EXPECT_EQ(std::string(full->data.begin(), full->data.end()), "PNGDATA");
  // Only partial reads report a total size; for a whole file the length of the data already tells
  // it.
  EXPECT_EQ(full->total_size, std::nullopt);
  auto preview = get("rel", {AssetRequestType::Preview{}});
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->data, full->data);

  const struct {
    const char* name;
    const char* mime;
  } types[] = {{"x.svg", "image/svg+xml"},
               {"x.jpg", "image/jpeg"},
               {"x.JPEG", "image/jpeg"},
               {"x.gif", "image/gif"},
               {"x.webp", "application/octet-stream"},
               {"noext", "application/octet-stream"}};
  for (const auto& t : types) {
    // A single byte is enough, because for files in the project the media type follows from the
    // extension, in either case, and not from the content. Extensions outside the known set, and
    // names without one, fall back to the general binary type.
    spit(root() / "resources" / t.name, "x");
    record("m", "managed", std::string("resources/") + t.name);
    auto r = get("m");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->mime_type, t.mime) << t.name;
  }

  // An absolute record is read where it points, also outside the project,
  // when that is a file of its kind.
  spit(tmp / "outside.gif", "GIF89a");
  record("abs", "absolute", (tmp / "outside.gif").string());
  auto abs = get("abs");
  ASSERT_TRUE(abs) << abs.error();
  EXPECT_EQ(abs->mime_type, "image/gif");
  spit(tmp / "notes.gif", "PATH=/usr/bin");
  // The cases fail for different reasons: a path in a system folder, a path that is not absolute
  // at all, and a file whose name ends in .gif while its content is plain text.
  const std::pair<std::string, std::string> refused[] = {
      {"/proc/self/environ", "Refusing to read asset file under /proc, /sys or /dev"},
      {"outside.gif", "An absolute asset path must be absolute"},
      {(tmp / "notes.gif").string(), "is not a file of the asset's kind (image)"},
  };
  for (const auto& [path, error] : refused) {
    record("abs", "absolute", path);
    auto r = get("abs");
    ASSERT_FALSE(r) << path;
    EXPECT_NE(r.error().find(error), std::string::npos) << r.error();
  }
}

TEST_F(BrokerAssetData, PartialReadsReportTheWholeSize) {
  spit(root() / "resources" / "scan.psd", "abcd");
  record("p", "relative", "resources/scan.psd");
  // Partial takes an offset and a length, and the length is cut at the end of the file: 10 bytes
  // from 0 give all 4, 2 bytes from 1 give bc, and an offset of 100 gives no data but no error
  // either.
  auto head = get("p", {AssetRequestType::Partial{0, 10}});
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(std::string(head->data.begin(), head->data.end()), "abcd");
  EXPECT_EQ(head->total_size, 4u);
  auto middle = get("p", {AssetRequestType::Partial{1, 2}});
  ASSERT_TRUE(middle);
  EXPECT_EQ(std::string(middle->data.begin(), middle->data.end()), "bc");
  auto past = get("p", {AssetRequestType::Partial{100, 10}});
  ASSERT_TRUE(past);
  EXPECT_TRUE(past->data.empty());
  EXPECT_EQ(past->total_size, 4u);

  // The format matters only when the whole file or a preview is wanted; the partial reads of the
  // same file above succeeded.
  auto full = get("p");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "Preview extraction for .psd is not supported yet");
  spit(root() / "resources" / "page.CLIP", "c");
  record("c", "relative", "resources/page.CLIP");
  EXPECT_EQ(get("c", {AssetRequestType::Preview{}}).error(),
            "Preview extraction for .clip is not supported yet");
  // A sub-path request gets its own message even for a .clip file, so it is decided before the
  // extension is looked at.
  EXPECT_EQ(get("c", {AssetRequestType::SubPath{"inner/a.png"}}).error(),
            "ZIP archive extraction for sub-path 'inner/a.png' is not supported yet");
}

TEST_F(BrokerAssetData, NoReplyCarriesMoreThanTheBound) {
  // Sparse: the size costs no disk.
  const fs::path big = root() / "resources" / "film.png";
  spit(big, "\x89PNG\r\n\x1A\n");
  // One byte over the bound: 64 MiB are 67108864 bytes, which gives the 67108865 in the message
  // below.
  fs::resize_file(big, kMaxAssetDataBytes + 1);
  record("big", "relative", "resources/film.png");
  auto whole = get("big");
  ASSERT_FALSE(whole);
  EXPECT_NE(whole.error().find("is too large for an asset data reply (67108865 bytes, more than "
                               "64 MiB); load it through the asset protocol"),
            std::string::npos)
      << whole.error();
  auto head = get("big", {AssetRequestType::Partial{0, 8}});
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->total_size, kMaxAssetDataBytes + 1);
  // The bound applies to what would be read, not to the number asked for. From offset 0 the length
  // is cut to the file's 67108865 bytes, one too many; from the offset just below the bound, the
  // same length leaves only 2 bytes and succeeds.
  auto wide = get("big", {AssetRequestType::Partial{0, 0xFFFFFFFFu}});
  ASSERT_FALSE(wide);
  EXPECT_NE(wide.error().find("too large for an asset data reply"), std::string::npos);
  auto over = get("big", {AssetRequestType::Partial{0, kMaxAssetDataBytes + 1}});
  ASSERT_FALSE(over);
  auto last = get("big", {AssetRequestType::Partial{kMaxAssetDataBytes - 1, 0xFFFFFFFFu}});
  ASSERT_TRUE(last) << last.error();
  EXPECT_EQ(last->data.size(), 2u);
}

TEST_F(BrokerAssetData, MissingRecordsAndFilesAreNamed) {
  EXPECT_EQ(get("ghost").error(), "Asset metadata for ghost not found");
  // A web asset's address is never looked up as a file, nor fetched here,
  // where a download would hold every save (the asset commands fetch it; that
  // is tested against a local server with them).
  record("web", "web", "https://example.com/a.png");
  EXPECT_EQ(get("web").error(),
            "The data of a web asset is fetched from its address, not read as a file: "
            "https://example.com/a.png");
  record("gone", "relative", "resources/gone.png");
  // The missing file is reported first, although a sub-path request would fail on an existing file
  // as well.
  EXPECT_EQ(get("gone", {AssetRequestType::SubPath{"x"}}).error(),
            "Asset file \"" + (root() / "resources" / "gone.png").string() + "\" not found");
  spit(root() / "AssetMetadata" / "bad.json", "{\"id\": 1}");
  EXPECT_FALSE(get("bad"));
}

TEST_F(BrokerAssetData, ProjectFilesCannotBeReachedOutsideTheFolder) {
  spit(tmp / "secret.txt", "secret");
  const fs::path secret = tmp / "secret.txt";
  // One path climbs out directly, one is absolute although the record says it is not, and one
  // starts in a project folder before climbing out. Reading and writing are both refused for each.
  for (const std::string& path :
       {std::string("../secret.txt"), secret.string(), std::string("resources/../../secret.txt")}) {
    for (const char* source : {"relative", "managed"}) {
      record("esc", source, path);
      auto r = get("esc");
      ASSERT_FALSE(r) << source << " " << path;
      EXPECT_NE(r.error().find("outside the project folder"), std::string::npos) << r.error();
      auto w = state().call(BrokerRequest::SaveAssetData{.asset_id = "esc", .data = {'x'}});
      EXPECT_FALSE(w) << source << " " << path;
    }
  }
  // The path through this link contains no parent step and looks like a project path, so only
  // following the link shows that it leads outside.
  fs::create_symlink(tmp.path(), root() / "resources" / "out");
  record("link", "relative", "resources/out/secret.txt");
  EXPECT_FALSE(get("link"));
  record("abs", "absolute", (tmp / "written.bin").string());
  // Absolute records can be read outside the project but not written, and the refusal has to come
  // before the file is created.
  EXPECT_FALSE(state().call(BrokerRequest::SaveAssetData{.asset_id = "abs", .data = {'x'}}));
  EXPECT_EQ(slurp(secret), "secret");
  EXPECT_FALSE(fs::exists(tmp / "written.bin"));
}

TEST_F(BrokerAssetData, WritingAssetDataCreatesItsFolder) {
  record("w", "relative", "resources/deep/er/file.bin");
  auto w = state().call(BrokerRequest::SaveAssetData{.asset_id = "w", .data = {'a', 0, 'b'}});
  ASSERT_TRUE(w) << w.error();
  // The explicit length is needed because the data contains a zero byte, at which a plain C string
  // would end after the a.
  EXPECT_EQ(slurp(root() / "resources" / "deep" / "er" / "file.bin"), std::string("a\0b", 3));
  // Without a record there is no path to write to, so the request fails even with empty data.
  auto none = state().call(BrokerRequest::SaveAssetData{.asset_id = "none", .data = {}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Asset metadata for none not found to save data");
}

}  // namespace
}  // namespace vp::storage
