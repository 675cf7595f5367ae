/*
 * Runs the asset commands against a live broker and a project folder in a temporary directory. The
 * tests put records and resource files straight on disk, call a handler, compare its reply or
 * error text, and then look at the folder to see what was stored, kept or removed. A project
 * machine pinned to one state decides whether the guarded commands may write. A second fixture
 * adds a local HTTPS server whose slow answer waits behind a gate, so a test can show that the
 * broker still answers while a download is unfinished. Tests that expect stored files need the
 * project created first.
 */
#include "commands/assets/asset_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/paths.hpp"
#include "fsm/state_machine_handle.hpp"
#include "project/asset_records.hpp"
#include "storage/broker/test_support.hpp"
#include "storage/test_https_server.hpp"
#include "workflow/fsm_manager.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;
using storage::BrokerRequest;
using storage::testing::make_record;
using storage::testing::RunningBroker;
using storage::testing::slurp;
using storage::testing::spit;
using storage::testing::TempDir;

constexpr const char* kA = "0195726d-1a2b-7c3d-8e4f-00000000000a";
constexpr const char* kB = "0195726d-1a2b-7c3d-8e4f-00000000000b";

// A project_io that stands in one state.
class FixedMachine final : public fsm::StateMachineHandle {
 public:
  explicit FixedMachine(std::string state) : state_(std::move(state)) {}
  Result<std::string> start() override { return state_; }
  Result<std::string> stop(std::string_view) override { return state_; }
  // Events are ignored and the same state is reported back, so nothing a command sends can move
  // the machine out of the state under test.
  Result<std::string> handle_event(std::string_view, std::string_view) override { return state_; }
  std::string current_state() const override { return state_; }
  // Has to match the key used in machines_in and the name in the guard's refusal text.
  std::string id() const override { return "project_io"; }
  bool is_running() const override { return true; }
  fsm::TimeoutCheck check_timeout() const override { return {}; }
  std::string telemetry() const override { return {}; }
  fsm::FsmDefinition definition() const override { return {}; }

 private:
  std::string state_;
};

// Builds a manager whose project_io entry is a FixedMachine, so a test picks the guard's verdict
// by naming a state instead of driving a real lifecycle there.
workflow::CreatedFsmManager machines_in(const std::string& state) {
  auto created = workflow::create_fsm_manager();
  created.manager->write_machines([&](workflow::MachineMap& m) {
    m.emplace("project_io", std::make_unique<FixedMachine>(state));
  });
  return created;
}

// A malformed text is reported without stopping the test, and a null value is returned in its
// place, so look at this failure before any later one.
Json parse(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v.value_or(Json());
}

std::string record_json(const project::AssetMetadata& r) {
  return project::asset_metadata_to_json(r);
}

// A written reply as the page reads it back.
Result<Json> value_of(Result<json::Reply> reply) {
  // The error text is passed on unchanged, so a listing can be compared with the same expected
  // strings as the commands that return plain Json.
  if (!reply) return fail(std::move(reply.error()));
  return std::move(*reply).take_value();
}

// No project exists until a test calls open(); leaving that call out is how the no-project answers
// are reached. Members are destroyed in reverse order, so the broker goes before the temporary
// folder it works in.
class AssetCommands : public ::testing::Test {
 protected:
  void open() {
    // The project is created through the broker, which makes it the active one; the subfolders
    // below only need to exist on disk.
    auto meta = broker.state().call(
        BrokerRequest::CreateProject{.path = path_to_utf8(root()), .name = "P"});
    // ASSERT_TRUE leaves only this helper. After a failed creation the test body still runs, and
    // its later failures are consequences.
    ASSERT_TRUE(meta) << meta.error();
    fs::create_directories(root() / "AssetMetadata");
    fs::create_directories(root() / "resources");
  }
  // One level below the temporary folder, so a test can also place files that lie outside the
  // project, as passwd.png does.
  fs::path root() const { return tmp.path() / "project"; }
  const storage::BrokerState& state() const { return broker.state(); }
  // Writes the record file directly, past the guard and the path check. The flag overwrites
  // whatever is_trashed the record carried; the parameter is a copy, so the caller's record keeps
  // its own value.
  void put(project::AssetMetadata r, bool trashed = false) {
    r.is_trashed = trashed;
    spit(root() / "AssetMetadata" / (r.id + ".json"), project::asset_metadata_to_pretty_json(r));
  }

  TempDir tmp;
  RunningBroker broker;
  workflow::CreatedFsmManager opened = machines_in("Opened");
};

TEST_F(AssetCommands, GuardedCommandsRefuseOutsideOpenedAndClosing) {
  open();
  // An unreferenced file and a trashed record give the cleanup and the trash command something to
  // remove, so their survival below means something.
  spit(root() / "resources" / "unused.png", "u");
  put(make_record(kA, "image", "relative", "resources/a.png"), true);
  auto loading = machines_in("Loading");
  const auto& fsm = *loading.manager;
  // Both argument objects are well formed, which leaves the machine's state as the reason for a
  // refusal.
  const Json one = parse(R"({"asset":)" + record_json(make_record(kB, "image", "web", "x")) + "}");
  const Json many = parse(R"({"assets":{")" + std::string(kB) +
                          "\":" + record_json(make_record(kB, "image", "web", "x")) + "}}");
  const std::vector<Result<Json>> replies = {
      cmd_save_asset(one, fsm, state()),
      cmd_save_assets(many, fsm, state()),
      cmd_delete_asset(Json{{"assetId", kA}}, fsm, state()),
      cmd_cleanup_unused_resources(fsm, state()),
      cmd_empty_trash(fsm, state()),
  };
  for (const auto& reply : replies) {
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(),
              "Cannot write: project_io is not in a writable lifecycle state (state=Loading)");
  }
  // The refusal has to come before any work: the two files that were there remain, and the record
  // that was to be saved was not created.
  EXPECT_TRUE(fs::exists(root() / "resources" / "unused.png"));
  EXPECT_TRUE(fs::exists(root() / "AssetMetadata" / (std::string(kA) + ".json")));
  EXPECT_FALSE(fs::exists(root() / "AssetMetadata" / (std::string(kB) + ".json")));
  // The others are not guarded.
  auto closing = machines_in("Closing");
  // Closing also lets writes through, so a last cleanup can still run while the project shuts
  // down.
  EXPECT_TRUE(cmd_cleanup_unused_resources(*closing.manager, state()));
}

TEST_F(AssetCommands, WithoutAProjectEachCommandAnswersItsText) {
  // The machine is in Opened, so the guard lets the commands pass and the answer comes from the
  // absent project.
  const auto& fsm = *opened.manager;
  const std::string path_set = "No active project path set";
  const std::string active = "No active project";
  const Json rec = parse(R"({"asset":)" + record_json(make_record(kA, "image", "web", "x")) + "}");
  struct Case {
    const char* name;
    Result<Json> reply;
    std::string want;  // an error text, or the compact reply after "="
  };
  // Two error texts occur, depending on the command, and the scan and the two removing commands
  // succeed with empty results instead. The arguments are complete, so a reading error cannot hide
  // the text being tested.
  const Case cases[] = {
      {"load", value_of(cmd_load_assets(state())), path_set},
      {"save", cmd_save_asset(rec, fsm, state()), path_set},
      {"delete", cmd_delete_asset(Json{{"assetId", kA}}, fsm, state()), path_set},
      {"rename", cmd_rename_asset(Json{{"assetId", kA}, {"newTitle", "t"}}, state()), active},
      {"register", cmd_register_asset(Json{{"input", "a.png"}, {"assetType", "image"}}, state()),
       active},
      {"reconnect", cmd_reconnect_asset(Json{{"assetId", kA}, {"input", "a.png"}}, state()),
       active},
      {"externalize",
       cmd_externalize_asset(Json{{"assetId", kA}, {"targetPath", "/tmp/x.png"}}, state()), active},
      {"internalize", cmd_internalize_asset(Json{{"assetId", kA}}, state()), active},
      {"image", cmd_save_image_binary(Json{{"data", Json::array()}, {"extension", "png"}}, state()),
       active},
      {"scan", cmd_scan_project_consistency(state()),
       R"(={"ghosts":[],"orphans":[],"broken_assets":[],"unimported_files":[],"unlisted":[]})"},
      {"cleanup", cmd_cleanup_unused_resources(fsm, state()), "=0"},
      {"trash", cmd_empty_trash(fsm, state()), R"(={"removed":[],"refused":[]})"},
  };
  for (const Case& c : cases) {
    if (c.want.starts_with("=")) {
      ASSERT_TRUE(c.reply) << c.name << ": " << c.reply.error();
      // The mark is put back in front of the compact reply before comparing: a cleanup that
      // removed nothing replies 0, which becomes "=0".
      EXPECT_EQ("=" + json::to_compact(*c.reply), c.want) << c.name;
    } else {
      ASSERT_FALSE(c.reply) << c.name;
      EXPECT_EQ(c.reply.error(), c.want) << c.name;
    }
  }
  // A broker that is gone.
  broker.stop();
  EXPECT_EQ(cmd_load_assets(state()).error(), "channel closed");
}

TEST_F(AssetCommands, SavedRecordsMustKeepProjectPathsInside) {
  open();
  const auto& fsm = *opened.manager;
  struct Case {
    std::string source, path;
    bool accepted;
  };
  // The path rule binds only "relative" and "managed" records, so ".." inside a web address
  // passes. An empty relative path passes too. Backslashes count as separators: "resources\a.png"
  // is accepted, while "..\x.png" is refused for its first component.
  const Case cases[] = {
      {"relative", "resources/a.png", true},
      {"relative", "", true},
      {"managed", "resources\\a.png", true},
      {"absolute", "/elsewhere/a.png", true},
      {"web", "https://e.test/../a", true},
      {"relative", "../a.png", false},
      {"relative", "resources/../../a.png", false},
      {"relative", "/etc/passwd", false},
      {"managed", "..\\x.png", false},
  };
  for (const Case& c : cases) {
    const auto r = make_record(kA, "image", c.source, c.path);
    const Json args = parse(R"({"asset":)" + record_json(r) + "}");
    auto reply = cmd_save_asset(args, fsm, state());
    EXPECT_EQ(reply.has_value(), c.accepted) << c.path;
    const fs::path file = root() / "AssetMetadata" / (std::string(kA) + ".json");
    // Checks both directions: an accepted record has its file, and a refused one left nothing
    // behind.
    EXPECT_EQ(fs::exists(file), c.accepted) << c.path;
    if (c.accepted) {
      EXPECT_EQ(slurp(file), project::asset_metadata_to_pretty_json(r));
    }
    // Without this, the file of an accepted case would still be there when the next refused case
    // checks that none exists. Removing an absent file is not an error.
    fs::remove(file);
  }
  // One bad entry refuses the table before anything is stored.
  const Json table =
      parse(R"({"assets":{")" + std::string(kA) +
            "\":" + record_json(make_record(kA, "image", "relative", "resources/a.png")) + ",\"" +
            kB + "\":" + record_json(make_record(kB, "image", "relative", "../b.png")) + "}}");
  EXPECT_FALSE(cmd_save_assets(table, fsm, state()));
  // The entry for kA is valid on its own, so an empty folder shows that the whole table was
  // checked before the first write. This relies on the loop above having removed its last file.
  EXPECT_TRUE(fs::is_empty(root() / "AssetMetadata"));
}

TEST_F(AssetCommands, RecordArgumentsAreReadStrictly) {
  open();
  const auto& fsm = *opened.manager;
  // The required members without the surrounding braces, so that a case can append further
  // members. Its length also fixes the column expected at the end of this test.
  const std::string base =
      R"("id":"r","asset_type":"image","source":"web","path":"https://e.test/a","title":"T",)"
      R"("kind":"blob","created_at":"c","updated_at":"u")";
  struct Case {
    std::string fields;  // the record object's members
    std::string want;    // the stored file's "todos" / "is_trashed" line, or "!" + the error
  };
  const Case cases[] = {
      {"", "!missing field `id`"},
      {R"("id":"r","asset_type":"image","source":"web","path":"p")", "!missing field `title`"},
      {R"("id":"r","assetType":"image","source":"web","path":"p","title":"T","kind":"blob",)"
       R"("created_at":"c","updated_at":"u")",
       "!missing field `asset_type`"},
      {base + R"(,"kind2":1,"todos":[{"id":"1","text":"x","done":null}])",
       "!invalid type: null, expected a boolean"},
      {base + R"(,"created_at2":0,"meta":"m","todos":null)", "no todos"},
      {base, "no todos"},
      {base + R"(,"todos":[])", R"("todos": [])"},
      {base + R"(,"todos":[{"id":"1","text":"x"}])", R"("done": false)"},
      {base + R"(,"is_trashed":null)", R"("is_trashed": null)"},
      {R"("id":"r","asset_type":"image","source":"web","path":"p","title":"T","kind":"blob",)"
       R"("created_at":5,"updated_at":"u")",
       "!invalid type: integer `5`, expected a string"},
      {base + R"(,"is_trashed":"false")", "!invalid type: string \"false\", expected a boolean"},
      {R"("id":"r","asset_type":"image","source":"web","path":"p","title":"T","kind":"Blob",)"
       R"("created_at":"c","updated_at":"u")",
       "!unknown variant `Blob`"},
  };
  const fs::path file = root() / "AssetMetadata" / "r.json";
  for (const Case& c : cases) {
    // The cases share the id "r" and therefore one file; a leftover would satisfy or spoil the
    // next case's checks.
    fs::remove(file);
    auto reply = cmd_save_asset(parse("{\"asset\":{" + c.fields + "}}"), fsm, state());
    if (c.want.starts_with("!")) {
      ASSERT_FALSE(reply) << c.fields;
      // The error has to name the argument and the command as well as the cause, so both parts are
      // looked for separately.
      EXPECT_NE(reply.error().find("invalid args `asset` for command `cmd_save_asset`"),
                std::string::npos)
          << reply.error();
      EXPECT_NE(reply.error().find(c.want.substr(1)), std::string::npos) << reply.error();
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    ASSERT_TRUE(reply) << c.fields << ": " << reply.error();
    const std::string text = slurp(file);
    if (c.want == "no todos") {
      EXPECT_EQ(text.find("\"todos\""), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find(c.want), std::string::npos) << text;
    }
  }
  // A key given twice is refused where the text is read.
  EXPECT_EQ(project::parse_asset_metadata("{" + base + R"(,"title":"T"})").error(),
            "duplicate field `title` at line 1 column 139");
}

TEST_F(AssetCommands, RecordsRoundTripThroughSaveAndLoad) {
  open();
  const auto& fsm = *opened.manager;
  auto r = make_record(kA, "image", "relative", "resources/a.png");
  // An empty list, not an absent one: the two must stay distinct through saving and loading.
  r.todos = std::vector<project::AssetTodoItem>{};
  ASSERT_TRUE(cmd_save_asset(parse(R"({"asset":)" + record_json(r) + "}"), fsm, state()));
  auto other = make_record(kB, "pdf", "web", "https://e.test/b.pdf");
  // The table key differs from the record's id on purpose. The key names the file, while the
  // listing further down finds the same record under its id.
  const Json table = parse(R"({"assets":{"stored-under-key":)" + record_json(other) + "}}");
  ASSERT_TRUE(cmd_save_assets(table, fsm, state()));
  EXPECT_TRUE(fs::exists(root() / "AssetMetadata" / "stored-under-key.json"));
  auto loaded = value_of(cmd_load_assets(state()));
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(json::to_compact((*loaded)["assets"][kA]), record_json(r));
  EXPECT_EQ(json::to_compact((*loaded)["assets"][kB]), record_json(other));

  // The record is deleted by its id although its file is named after the table key, so deletion
  // cannot rely on the file name being the id.
  ASSERT_TRUE(cmd_delete_asset(Json{{"assetId", kB}}, fsm, state()));
  auto after = value_of(cmd_load_assets(state()));
  ASSERT_TRUE(after) << after.error();
  EXPECT_FALSE((*after)["assets"].contains(kB));
  // Deleting an id that no record has counts as success.
  EXPECT_TRUE(cmd_delete_asset(Json{{"assetId", "unknown"}}, fsm, state()));

  // A record the reader refuses fails the listing with its position.
  spit(root() / "AssetMetadata" / "bad.json", "{\n  \"id\": \"bad\"\n}");
  auto refused = cmd_load_assets(state());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("missing field `asset_type`"), std::string::npos)
      << refused.error();
  EXPECT_NE(refused.error().find(" at line "), std::string::npos) << refused.error();
}

TEST_F(AssetCommands, PastedImageArgumentsAreChecked) {
  open();
  struct Case {
    Json args;
    bool accepted;
  };
  // The data must be an array of whole numbers from 0 to 255, so 256, -1, 1.5 and a text are
  // refused. The extension becomes part of a file name, so separators and a leading dot are
  // refused even with empty data.
  const Case cases[] = {
      {Json{{"data", Json::array({137, 80, 78, 71})}, {"extension", "png"}}, true},
      {Json{{"data", Json::array({256})}, {"extension", "png"}}, false},
      {Json{{"data", Json::array({-1})}, {"extension", "png"}}, false},
      {Json{{"data", Json::array({1.5})}, {"extension", "png"}}, false},
      {Json{{"data", "iVBORw0K"}, {"extension", "png"}}, false},
      {Json{{"data", Json::array()}, {"extension", "a/b"}}, false},
      {Json{{"data", Json::array()}, {"extension", "..\\x"}}, false},
      {Json{{"data", Json::array()}, {"extension", ".png"}}, false},
  };
  for (const Case& c : cases) {
    auto reply = cmd_save_image_binary(c.args, state());
    EXPECT_EQ(reply.has_value(), c.accepted) << json::to_compact(c.args);
    if (reply) {
      const std::string path = (*reply)["path"].get<std::string>();
      // The reply's path is relative to the project folder. The bytes 137, 80, 78, 71 are 0x89
      // followed by "PNG".
      EXPECT_EQ(slurp(root() / path_from_utf8(path)), std::string("\x89PNG", 4));
      EXPECT_TRUE((*reply)["title"].get<std::string>().starts_with("Pasted Image "));
    }
  }
  // Exactly one file, from the one accepted case: the refused calls wrote nothing.
  EXPECT_EQ(std::distance(fs::directory_iterator(root() / "resources"), {}), 1);
}

TEST_F(AssetCommands, AssetDataReplyForm) {
  open();
  spit(root() / "resources" / "a.gif", "GIF");
  put(make_record(kA, "image", "relative", "resources/a.gif"));
  const Json object_form = parse(R"({"request":{"asset_id":")" + std::string(kA) +
                                 R"(","request_type":{"type":"Full"}}})");
  // The same request given by position: the asset id first, then the request type.
  const Json array_form = parse(R"({"request":[")" + std::string(kA) +
                                R"(",{"type":"Partial","params":{"offset":1,"length":5}}]})");
  auto full = cmd_get_asset_data(object_form, state());
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(json::to_compact(*full),
            R"({"mime_type":"image/gif","data":[71,73,70],"total_size":null})");
  auto part = cmd_get_asset_data(array_form, state());
  ASSERT_TRUE(part) << part.error();
  // Offset 1 and length 5 reach past the three bytes of "GIF", so the range is cut to the last
  // two, 73 and 70. A partial reply carries the full size, 3, where a full reply has null.
  EXPECT_EQ(json::to_compact(*part), R"({"mime_type":"image/gif","data":[73,70],"total_size":3})");
  // A positional request without its second element is refused, not read as a full one.
  EXPECT_FALSE(cmd_get_asset_data(parse(R"({"request":["a"]})"), state()));
}

TEST(TempImageName, LastComponentOrImagePng) {
  // In "dir/x.png/." the final dot and the separator are passed over, which leaves "x.png". A last
  // component of ".." must not become the name, since it would point at the folder above the
  // copy's own.
  const std::pair<const char*, const char*> cases[] = {
      {"resources/cat.jpg", "cat.jpg"}, {"a\\b\\c.png", "c.png"}, {"dir/x.png/", "x.png"},
      {"dir/x.png/.", "x.png"},         {"", "image.png"},        {"/", "image.png"},
      {"dir/..", "image.png"},          {"plain", "plain"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(temp_image_name(path), name) << path;
}

TEST_F(AssetCommands, PrepareTempImageCopiesIntoTheAssetsWorkFolder) {
  open();
  // Starts with the PNG signature, so the file counts as a picture by its content. The text file
  // beside it has only the extension of one and is refused as an absolute source.
  const std::string png = "\x89PNG\r\n\x1A\nxx";
  spit(root() / "resources" / "x.png", png);
  spit(tmp.path() / "passwd.png", "root:x:0:0:root:/root:/bin/bash\n");
  // Sparse: the size costs no disk.
  spit(root() / "resources" / "huge.png", png);
  // One byte over the limit, the smallest size that has to be refused.
  fs::resize_file(root() / "resources" / "huge.png", kMaxTempImageBytes + 1);
  TempDir temp;
  const TempRootFn temp_root = [&] { return Result<fs::path>(temp.path()); };
  // The command appends these folders to the root it is given, then one folder per asset id.
  const fs::path work = temp.path() / "virako" / "pennwick" / "userworkbench" / "assets";
  struct Case {
    Json args;
    std::string want;  // the copy's path below `work`, or an error's start
  };
  const std::string project = path_to_utf8(root());
  const Case cases[] = {
      {Json{{"source", "relative"},
            {"assetId", "a1"},
            {"projectPath", "file://" + project},
            {"assetPath", "resources/x.png"}},
       "a1/x.png"},
      {Json{{"source", "absolute"},
            {"assetId", "a2"},
            {"assetPath", path_to_utf8(root() / "resources" / "x.png")}},
       "a2/x.png"},
      {Json{{"source", "managed"}, {"assetId", "a3"}, {"assetPath", "resources/x.png"}},
       "!Project path is required for relative/managed assets"},
      {Json{{"source", "absolute"}, {"assetId", "a4"}, {"assetPath", ""}},
       "!An absolute asset path must be absolute"},
      {Json{{"source", "absolute"}, {"assetId", "a4"}, {"assetPath", "etc/passwd"}},
       "!An absolute asset path must be absolute: etc/passwd"},
      {Json{{"source", "absolute"}, {"assetId", "a4"}, {"assetPath", "/proc/self/environ"}},
       "!Refusing to read asset file under /proc, /sys or /dev"},
      {Json{{"source", "absolute"},
            {"assetId", "a4"},
            {"assetPath", path_to_utf8(tmp.path() / "passwd.png")}},
       "!Asset file"},
      {Json{{"source", "relative"},
            {"assetId", "a6"},
            {"projectPath", project},
            {"assetPath", "resources/huge.png"}},
       "!The image"},
      {Json{{"source", "relative"},
            {"assetId", "a5"},
            {"projectPath", project},
            {"assetPath", "../outside.png"}},
       "!"},
      {Json{{"source", "absolute"}, {"assetId", "../evil"}, {"assetPath", "x"}}, "!Invalid id"},
  };
  for (const Case& c : cases) {
    auto reply = cmd_prepare_temp_image(c.args, state(), temp_root);
    if (c.want.starts_with("!")) {
      ASSERT_FALSE(reply) << json::to_compact(c.args);
      // The error only has to start with the text after the mark, because the rest may hold a
      // path. A bare "!" therefore accepts any error.
      EXPECT_TRUE(reply.error().starts_with(c.want.substr(1))) << reply.error();
      continue;
    }
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->get<std::string>(), path_to_utf8(work / c.want));
    EXPECT_EQ(slurp(work / c.want), png);
  }
  // The folder for a3 exists although its request failed, so it is made before the project path is
  // asked for. The checks below show that refused pictures leave no copy.
  EXPECT_TRUE(fs::is_directory(work / "a3"));
  EXPECT_FALSE(fs::exists(work / "a4" / "passwd.png"));
  EXPECT_FALSE(fs::exists(work / "a6" / "huge.png"));
  // The id "../evil" would have led from the assets folder to this place beside it.
  EXPECT_FALSE(fs::exists(temp.path() / "virako" / "pennwick" / "userworkbench" / "evil"));
}

// ---- HTTPS, against a local test server --------------------------------------

class WebAssets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A proxy named in the environment could catch the requests meant for the local server. The
    // environment belongs to the whole process, so this is done once, before the first fixture
    // starts its threads.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      ::unsetenv(name);
    }
  }
  // Makes the broker's own downloads accept the test server's certificate. The limit of 1000 bytes
  // lies below the 5000 of /big.png, which makes that body too large.
  static storage::BrokerOptions options(const fs::path& cert) {
    auto o = RunningBroker::default_options();
    o.import.download.ca_file = cert;
    o.import.download.max_bytes = 1000;
    return o;
  }
  WebAssets()
      : server(
            [this](const std::string& path) -> storage::testing::HttpResponse {
              // Compared by prefix because the path arrives with its query, as in
              // "/photo.jpeg?size=2".
              if (path.starts_with("/photo.jpeg")) return {200, "OK", {}, "JPEG"};
              if (path == "/big.png") return {200, "OK", {}, std::string(5000, 'b')};
              if (path == "/slow.png") {
                // Set before the wait, so a test that sees it knows that a request has arrived and
                // its answer is being held back.
                slow_started = true;
                gate.wait();
                return {200, "OK", {}, "SLOW"};
              }
              return {404, "Not Found", {}, ""};
            },
            tmp.path() / "cert.pem"),
        broker(options(tmp.path() / "cert.pem")) {
    // The commands download with settings of their own, apart from the broker's, so the
    // certificate and the limit are given a second time.
    download.ca_file = tmp.path() / "cert.pem";
    download.max_bytes = 1000;
    auto meta = broker.state().call(
        BrokerRequest::CreateProject{.path = path_to_utf8(root()), .name = "P"});
    EXPECT_TRUE(meta) << meta.error();
    fs::create_directories(root() / "AssetMetadata");
  }
  ~WebAssets() override {
    // Opens the gate if the test did not, so that a handler still waiting can finish before the
    // server is destroyed. A promise accepts one value and throws on a second, hence the flag.
    if (!released) release.set_value();
  }
  fs::path root() const { return tmp.path() / "project"; }
  void put(const project::AssetMetadata& r) {
    spit(root() / "AssetMetadata" / (r.id + ".json"), project::asset_metadata_to_pretty_json(r));
  }

  TempDir tmp;
  std::promise<void> release;
  bool released = false;
  // Shared, because several requests for /slow.png may wait at once. The gate and the flag are
  // declared before the server, whose handler uses them, so they are built earlier and destroyed
  // later.
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<bool> slow_started{false};
  storage::testing::TestHttpsServer server;
  RunningBroker broker;
  storage::DownloadSettings download;
};

TEST_F(WebAssets, InternalizeDownloadsIntoResources) {
  put(make_record(kA, "image", "web", server.url("/photo.jpeg?size=2")));
  auto reply = cmd_internalize_asset(Json{{"assetId", kA}}, broker.state(), download);
  ASSERT_TRUE(reply) << reply.error();
  // The file is named after the asset's id, and the extension comes from the address without its
  // query: "/photo.jpeg?size=2" gives ".jpeg".
  const std::string name = "web_" + std::string(kA) + ".jpeg";
  EXPECT_EQ((*reply)["source"], "relative");
  EXPECT_EQ((*reply)["path"], "resources/" + name);
  EXPECT_EQ(slurp(root() / "resources" / name), "JPEG");

  struct Case {
    std::string url;
    std::string error_part;
  };
  const Case failures[] = {
      {server.url("/missing.png"), "Failed to download asset: HTTP 404 Not Found"},
      {server.url("/big.png"), "Failed to download asset: "},
      {"http://127.0.0.1:1/a.png", "Only HTTPS URLs can be imported into resources"},
  };
  for (const Case& c : failures) {
    const auto record = make_record(kB, "image", "web", c.url);
    put(record);
    auto failed = cmd_internalize_asset(Json{{"assetId", kB}}, broker.state(), download);
    ASSERT_FALSE(failed) << c.url;
    EXPECT_NE(failed.error().find(c.error_part), std::string::npos) << failed.error();
    // A failed import leaves the record file byte for byte as it was, so the asset still points at
    // its web address.
    EXPECT_EQ(slurp(root() / "AssetMetadata" / (std::string(kB) + ".json")),
              project::asset_metadata_to_pretty_json(record));
  }
}

TEST_F(WebAssets, TheBrokerServesOtherRequestsWhileAnAssetDownloads) {
  put(make_record(kA, "image", "web", server.url("/slow.png")));
  auto import = std::async(std::launch::async, [this] {
    return cmd_internalize_asset(Json{{"assetId", kA}}, broker.state(), download);
  });
  // Bounds the wait: if the request does not arrive, the assertion below fails instead of the loop
  // spinning on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!slow_started && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(slow_started);
  // The body is still on its way; the broker answers all the same.
  auto listing = std::async(std::launch::async,
                            [this] { return broker.state().call(BrokerRequest::LoadAssets{}); });
  // The gate is still closed here, so a finished listing cannot have waited for the download. This
  // check does not end the test, so the gate is still opened and the import can complete.
  EXPECT_EQ(listing.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  release.set_value();
  // Tells the destructor that the promise has already been given its value.
  released = true;
  auto reply = import.get();
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(slurp(root() / "resources" / ("web_" + std::string(kA) + ".png")), "SLOW");
  EXPECT_TRUE(listing.get());
}

TEST_F(WebAssets, DataOfAWebAssetIsFetchedFromItsAddress) {
  put(make_record(kA, "image", "web", server.url("/photo.jpeg")));
  const Json full = parse(R"({"request":{"asset_id":")" + std::string(kA) +
                          R"(","request_type":{"type":"Full"}}})");
  auto reply = cmd_get_asset_data(full, broker.state(), download);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(json::to_compact(*reply),
            R"({"mime_type":"image/jpeg","data":[74,80,69,71],"total_size":null})");
  const Json part =
      parse(R"({"request":{"asset_id":")" + std::string(kA) +
            R"(","request_type":{"type":"Partial","params":{"offset":2,"length":9}}}})");
  auto range = cmd_get_asset_data(part, broker.state(), download);
  ASSERT_TRUE(range) << range.error();
  // Offset 2 and length 9 on the four bytes of "JPEG" leave the last two, 69 and 71, so web data
  // is cut at its end just as a local file is.
  EXPECT_EQ(json::to_compact((*range)["data"]), "[69,71]");
  EXPECT_EQ((*range)["total_size"], 4);

  put(make_record(kB, "image", "web", server.url("/missing.png")));
  const Json missing = parse(R"({"request":{"asset_id":")" + std::string(kB) +
                             R"(","request_type":{"type":"Full"}}})");
  auto failed = cmd_get_asset_data(missing, broker.state(), download);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("HTTP 404"), std::string::npos) << failed.error();
}

TEST_F(WebAssets, AStalledDownloadDoesNotDelayASave) {
  put(make_record(kA, "image", "web", server.url("/slow.png")));
  TempDir temp;
  const TempRootFn temp_root = [&] { return Result<fs::path>(temp.path()); };
  const Json data_args = parse(R"({"request":{"asset_id":")" + std::string(kA) +
                               R"(","request_type":{"type":"Full"}}})");
  // No web address is given here, so the body has to come from the address in the stored record.
  const Json temp_args{{"source", "web"}, {"assetId", kA}, {"assetPath", "slow.png"}};
  auto reading = std::async(
      std::launch::async, [&] { return cmd_get_asset_data(data_args, broker.state(), download); });
  auto copying = std::async(std::launch::async, [&] {
    return cmd_prepare_temp_image(temp_args, broker.state(), temp_root, download);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!slow_started && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(slow_started);
  // Both bodies are still on their way; a save goes through all the same.
  auto save = std::async(std::launch::async, [&] {
    // Sent straight to the broker, since this fixture has no project machine to show to the write
    // guard.
    return broker.state().call(
        BrokerRequest::SaveAssets{.asset_id = kB,
                                  .record = project::asset_metadata_to_pretty_json(
                                      make_record(kB, "image", "relative", "resources/b.png"))});
  });
  ASSERT_EQ(save.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(save.get());
  // Asks without waiting. A timeout means that the read is still held at the gate, so the save did
  // overtake it.
  EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  release.set_value();
  released = true;
  auto data = reading.get();
  ASSERT_TRUE(data) << data.error();
  // The bytes of "SLOW": the held download still completes with its whole body once the gate
  // opens.
  EXPECT_EQ(json::to_compact((*data)["data"]), "[83,76,79,87]");
  auto copy = copying.get();
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(slurp(path_from_utf8(copy->get<std::string>())), "SLOW");
}

}  // namespace
}  // namespace vp::commands
