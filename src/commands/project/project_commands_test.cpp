/*
 * Runs the project commands against projects in temporary folders and compares three things: the
 * reply, the files on disk and the shared state the handlers leave behind. In these tests `call`
 * gives the raw result, `ok` the JSON of a success, and `text` compact JSON or "error: " with the
 * message. A test usually builds its own fixture, changes files or state behind the commands where
 * the case needs it, and then looks at the disk directly instead of asking another command. The
 * workflow state is set by hand before the create and rename calls that are guarded by it.
 */
#include "commands/project/project_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/json_reader.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "commands/project/project_write_lock.hpp"
#include "commands/project/recovery_copies.hpp"
#include "commands/project/siphash.hpp"
#include "commands/project/test_support.hpp"
#include "document/test_support.hpp"
#include "document/tiptap_adapter.hpp"
#include "project/project_bind.hpp"
#include "project/project_lock_manager.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;
using testing::ProjectCommands;
using vp::storage::testing::slurp;
using vp::storage::testing::spit;

// Compact on purpose: the recovery test sends this document parsed and expects json::to_compact to
// give back these very bytes, so added spaces or another key order would fail it.
constexpr const char* kEditorDoc =
    R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"春の雨"}]}]})";

// Reads the state the handlers share, not a command's answer, so a test sees exactly the text that
// was stored, or nullopt after a close.
std::optional<std::string> active_path(ProjectCommands& c) {
  return lifecycle::read_shared_text(c.active->path);
}

// ---- Lifecycle ----------------------------------------------------------------

TEST(ProjectLifecycle, CreateOpenCloseFollowTheBroker) {
  ProjectCommands c;
  *c.io_state = "Closed";
  // create_project asks the workflow guard before it looks at the name, so the state set above has
  // to allow a creation for this call and for the refusals further down.
  const Json meta =
      c.ok("cmd_create_project", Json{{"path", c.temp.path().string()}, {"name", "novel"}});
  EXPECT_EQ(meta["name"], "novel");
  EXPECT_EQ(meta["software"], "virako-pennwick");
  const fs::path root = c.temp / "novel";
  EXPECT_EQ(active_path(c), root.string());
  EXPECT_TRUE(fs::exists(root / "project.json.vpen"));

  // A second create into the same folder refuses and keeps the project.
  const std::string before = slurp(root / "project.json.vpen");
  auto again =
      c.call("cmd_create_project", Json{{"path", c.temp.path().string()}, {"name", "novel"}});
  EXPECT_FALSE(again);
  EXPECT_EQ(slurp(root / "project.json.vpen"), before);

  // Each name would miss the one new folder inside the chosen one: "" and "." are that folder
  // itself, ".." its parent, "a/b" goes two levels down, and joining "/abs" would replace the
  // chosen path altogether. "a\b" is refused on systems too where a backslash is an ordinary
  // character of a name.
  for (const char* name : {"", ".", "..", "a/b", "a\\b", "/abs"}) {
    auto refused =
        c.call("cmd_create_project", Json{{"path", c.temp.path().string()}, {"name", name}});
    ASSERT_FALSE(refused) << name;
    EXPECT_NE(refused.error().find("not a single folder name"), std::string::npos) << name;
  }
  // A refusal returns before set_text, so neither the second create nor the bad names have moved
  // the active path.
  EXPECT_EQ(active_path(c), root.string());

  EXPECT_EQ(c.text("cmd_close_project"), "null");
  // Closing twice is no error: the second call finds no active path, skips the unlocking and
  // stores nullopt again.
  EXPECT_EQ(c.text("cmd_close_project"), "null");
  EXPECT_EQ(active_path(c), std::nullopt);
  // load_metadata does not look at the active path itself; this text is the broker's answer, which
  // shows that the broker has closed the project too.
  EXPECT_EQ(c.text("cmd_load_project_metadata_query"), "error: No active project path set");

  const Json opened = c.ok("cmd_open_project", Json{{"path", "file://" + root.string()}});
  EXPECT_EQ(opened, meta);
  EXPECT_EQ(active_path(c), "file://" + root.string());
  EXPECT_EQ(c.ok("cmd_load_project_metadata_query"), meta);

  // A failed open keeps the open project.
  auto missing = c.call("cmd_open_project", Json{{"path", (c.temp / "nothing").string()}});
  // The broker's failure returns before the path is stored, so the prefixed text of the last good
  // open is still there.
  ASSERT_FALSE(missing);
  EXPECT_EQ(active_path(c), "file://" + root.string());
}

TEST(ProjectLifecycle, RenameWorksOnTheOpenProject) {
  ProjectCommands c;
  const fs::path root = c.create();
  *c.io_state = "Opened";
  // The command names no project: the broker renames the one it has open, and the metadata read
  // next comes back through the broker with the new name.
  EXPECT_EQ(c.text("cmd_rename_project", Json{{"newName", "改題"}}), "null");
  EXPECT_EQ(c.ok("cmd_load_project_metadata_query")["name"], "改題");
  ASSERT_TRUE(c.call("cmd_close_project"));
  *c.io_state = "Closed";
  // The guard lets the call through in this state; the refusal is the broker's, with the same text
  // that a metadata query gets when nothing is open.
  EXPECT_EQ(c.text("cmd_rename_project", Json{{"newName", "x"}}),
            "error: No active project path set");
}

TEST(ProjectLifecycle, StartupPathIsHandedOutOnce) {
  ProjectCommands c;
  **c.startup->path.lock() = "/books/novel";
  EXPECT_EQ(c.text("get_startup_arg"), "\"/books/novel\"");
  // startup_arg exchanged the pending path for nullopt while it held the lock, so a page that
  // reloads gets null and does not open the project a second time.
  EXPECT_EQ(c.text("get_startup_arg"), "null");
}

TEST(ProjectLifecycle, ActiveBindAndInitialNode) {
  ProjectCommands c;
  c.create();
  EXPECT_EQ(c.text("cmd_set_active_bind_id", Json{{"bindId", "b"}}), "null");
  EXPECT_EQ(lifecycle::read_shared_text(c.active_bind->id), "b");
  // An explicit null reads as an empty optional and clears the stored id instead of being refused
  // as a wrong type.
  EXPECT_EQ(c.text("cmd_set_active_bind_id", Json{{"bindId", nullptr}}), "null");
  EXPECT_EQ(lifecycle::read_shared_text(c.active_bind->id), std::nullopt);

  // A new project has no node to show first, and the empty optional becomes null, not an error.
  EXPECT_EQ(c.text("cmd_get_initial_node_id"), "null");
  // The edges stand against their rank order: "late" comes first in the list, but "0|g00000:"
  // sorts before "0|h00000:". The answer "early" therefore shows that the rank decides and not the
  // position in the array.
  const Json bind =
      Json{{"id", "b1"},
           {"name", "B"},
           {"edges",
            Json::array({Json{{"parent", "root"}, {"child", "late"}, {"rank", "0|h00000:"}},
                         Json{{"parent", "root"}, {"child", "early"}, {"rank", "0|g00000:"}}})}};
  ASSERT_TRUE(c.call("cmd_save_bind", Json{{"bind", bind}}));
  EXPECT_EQ(c.text("cmd_get_initial_node_id"), "\"early\"");
}

// ---- Node content ----------------------------------------------------------------

TEST(NodeContent, SaveLoadRemoveWithFlagsAndHook) {
  ProjectCommands c;
  const fs::path root = c.create();
  const Json save = Json{{"relPath", "nodes/n1.json"}, {"content", kEditorDoc}};
  // No version is sent, so the text takes the way through convert_and_save. The file is new, so
  // the broker reports a write, and only a reply of true runs the save hook.
  EXPECT_EQ(c.text("cmd_save_node_content", save), "true");
  EXPECT_EQ(c.board("project_io.save.last_was_updated"), true);
  EXPECT_EQ(c.board("project_io.save.in_progress"), false);
  EXPECT_EQ(c.on_save_runs, 1);
  EXPECT_TRUE(fs::exists(root / "nodes" / "n1.json"));

  // The same text again may skip the conversion through the memo, but it still goes to the broker,
  // which finds the file unchanged. The reply is false, and the hook count stays at 1.
  EXPECT_EQ(c.text("cmd_save_node_content", save), "false");
  EXPECT_EQ(c.board("project_io.save.last_was_updated"), false);
  EXPECT_EQ(c.on_save_runs, 1);

  const Json loaded = c.ok("cmd_load_node_content", Json{{"relPath", "nodes/n1.json"}});
  EXPECT_EQ(loaded["type"], "doc");
  EXPECT_NE(json::to_compact(loaded).find("春の雨"), std::string::npos);

  // Failures after the guard clear in_progress and keep last_was_updated.
  for (const Json& bad : {Json{{"relPath", "nodes/n1.JSON"}, {"content", kEditorDoc}},
                          Json{{"relPath", "nodes/n1.json"}, {"content", "{"}},
                          Json{{"relPath", "nodes/n1.json"}, {"content", R"({"type":"nope"})"}},
                          Json{{"relPath", "nodes/n1.json"}, {"content", Json{{"type", "nope"}}}},
                          Json{{"relPath", "nodes/n1.json"}, {"content", 5}},
                          Json{{"relPath", "nodes/n1.json"}, {"content", Json::array()}}}) {
    // The number and the list sent without `base` are refused before the in-progress flag is
    // raised. The text "{" and both "nope" documents fail in the conversion after it, so for them
    // the failure branch has to lower the flag again.
    EXPECT_FALSE(c.call("cmd_save_node_content", bad)) << bad.dump();
    EXPECT_EQ(c.board("project_io.save.in_progress"), false);
    // False is what the second save above left here: a failing save does not touch this flag, so
    // it keeps telling about the last save that went through.
    EXPECT_EQ(c.board("project_io.save.last_was_updated"), false);
  }
  EXPECT_EQ(c.text("cmd_remove_node_file", Json{{"relPath", "nodes/n1.json"}}), "null");
  // Removing a file that is already gone succeeds, so the page may repeat the call.
  EXPECT_EQ(c.text("cmd_remove_node_file", Json{{"relPath", "nodes/n1.json"}}), "null");
  EXPECT_FALSE(fs::exists(root / "nodes" / "n1.json"));
}

// The page sends its document as such; an older page, and a recovery copy
// offered back, send its JSON text. Either way the node file holds the same
// bytes, and the same document sent again in either form writes nothing.
TEST(NodeContent, ADocumentSentAsSuchIsStoredByteForByteAsItsJsonText) {
  ProjectCommands c;
  const fs::path root = c.create();
  Json chapter = Json{{"type", "doc"}, {"content", Json::array()}};
  // Each line holds quotes, a backslash, a newline and a tab, which JSON text must escape, and an
  // emoji that takes four bytes in UTF-8. A difference between the two ways of sending would show
  // in the stored bytes, and the number in the line keeps the paragraphs apart.
  for (int i = 0; i < 300; ++i) {
    const std::string line = fmt::format("第{}段「\"引用\"」\\ 😺\n\t終わり", i);
    chapter["content"].push_back(Json{
        {"type", "paragraph"}, {"content", Json::array({Json{{"type", "text"}, {"text", line}}})}});
  }
  const Json documents[] = {
      *json::parse(kEditorDoc),
      document::ir_to_tiptap(document::testing::every_kind_document()),
      chapter,
  };
  const fs::path file = root / "nodes" / "n1.json";
  for (const Json& document : documents) {
    // The string takes the way with the memo. The object below, sent without a version, is
    // converted directly, so the two saves share only the conversion itself.
    const Json as_text{{"relPath", "nodes/n1.json"}, {"content", json::to_compact(document)}};
    const Json as_document{{"relPath", "nodes/n1.json"}, {"content", document}};
    ASSERT_EQ(c.text("cmd_save_node_content", as_text), "true");
    const std::string from_text = slurp(file);
    // The file must go first: with it in place the second save would write nothing, and the
    // comparison below would hold the file against itself.
    ASSERT_EQ(c.text("cmd_remove_node_file", Json{{"relPath", "nodes/n1.json"}}), "null");
    ASSERT_EQ(c.text("cmd_save_node_content", as_document), "true");
    EXPECT_EQ(slurp(file), from_text) << document.dump().substr(0, 200);
    // An object is converted anew each time, so this false comes from the broker comparing the
    // result with the file. The text form after it must find the same file unchanged too.
    EXPECT_EQ(c.text("cmd_save_node_content", as_document), "false");
    EXPECT_EQ(c.text("cmd_save_node_content", as_text), "false");
    ASSERT_EQ(c.text("cmd_remove_node_file", Json{{"relPath", "nodes/n1.json"}}), "null");
  }
}

// A save the project cannot take (here a folder where the node file goes, as
// a full disk would refuse it) keeps the text in the application-data folder
// at once; the next success of this run clears it, and the writer may discard
// one that stays.
TEST(NodeContent, AFailedSaveKeepsARecoveryCopyUntilASaveSucceeds) {
  vp::testing::TempDir data{"vp_recovery_data"};
  // Set before the fixture is built, so its recovery copies land in the temporary folder and not
  // in the data folder of the person running the test. Locals go in reverse order, so the fixture
  // is gone before the variable is restored and the folder removed.
  vp::testing::ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
  ProjectCommands c;
  const fs::path root = c.create();
  // Copies are kept and listed under the active path, and opening sets that path to exactly this
  // text.
  ASSERT_TRUE(c.call("cmd_open_project", Json{{"path", root.string()}}));
  EXPECT_EQ(c.ok("cmd_list_recovery_copies", Json::object()), Json::array());
  // With a folder in the file's place the conversion still succeeds and the write fails in the
  // broker, which is the late failure a copy is for.
  for (const char* id : {"n2", "n3"})
    fs::create_directories(root / "nodes" / fmt::format("{}.json", id));
  // n3's document is sent as such, as the page sends it: its copy is the
  // document's JSON text all the same.
  EXPECT_FALSE(
      c.call("cmd_save_node_content", Json{{"relPath", "nodes/n2.json"}, {"content", kEditorDoc}}));
  EXPECT_FALSE(c.call("cmd_save_node_content",
                      Json{{"relPath", "nodes/n3.json"}, {"content", *json::parse(kEditorDoc)}}));
  Json copies = c.ok("cmd_list_recovery_copies", Json::object());
  // Two nodes failed, so there are two copies: a failure for n3 must not replace what was kept for
  // n2.
  ASSERT_EQ(copies.size(), 2u) << copies.dump();
  EXPECT_EQ(copies[0]["nodeId"], "n2");
  EXPECT_EQ(copies[0]["relPath"], "nodes/n2.json");
  EXPECT_EQ(copies[0]["content"], kEditorDoc);
  EXPECT_EQ(copies[1]["nodeId"], "n3");
  EXPECT_EQ(copies[1]["content"], kEditorDoc);
  // Space again: the save goes through and the copy goes.
  fs::remove(root / "nodes" / "n2.json");
  // A successful save calls recovery.saved for its own node only, which is why n3's copy is still
  // listed below.
  EXPECT_EQ(
      c.text("cmd_save_node_content", Json{{"relPath", "nodes/n2.json"}, {"content", kEditorDoc}}),
      "true");
  copies = c.ok("cmd_list_recovery_copies", Json::object());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0]["id"], "n3");
  // An id with a path in it is refused, and nothing is removed by it: the copy is still there for
  // the proper id in the next call.
  EXPECT_FALSE(c.call("cmd_discard_recovery_copy", Json{{"id", "../n3"}}));
  EXPECT_EQ(c.text("cmd_discard_recovery_copy", Json{{"id", "n3"}}), "null");
  EXPECT_EQ(c.ok("cmd_list_recovery_copies", Json::object()), Json::array());
}

// A copy an earlier run left is the writer's to decide on: a save of this run
// leaves it, and another project's copies are not offered.
TEST(RecoveryCopies, ACopyOfAnEarlierRunStaysAndOnlyItsProjectSeesIt) {
  vp::testing::TempDir data{"vp_recovery_copies"};
  auto folder = [&]() -> Result<fs::path> { return data.path() / "recovery"; };
  // Two objects over one folder play two runs of the program. This one lasts for a single
  // statement and leaves only its file behind.
  ASSERT_TRUE(project_cmds::RecoveryCopies(folder).keep("/p/one", "n1", "{\"a\":1}",
                                                        "2026-01-01T00:00:00Z"));
  project_cmds::RecoveryCopies later(folder);
  // `later` did not keep this copy itself, so the success it is told of does not clear it,
  // although project and node are the same.
  later.saved("/p/one", "n1");
  auto one = later.list("/p/one");
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0]["content"], "{\"a\":1}");
  // A project without copies gets an empty list and not an error, even though the folder holds a
  // copy of another project.
  EXPECT_EQ(later.list("/p/two").value(), Json::array());
  EXPECT_FALSE(later.keep("/p/one", "../n1", "{}", ""));
}

// The project changes after the save passed its guard: the save must not
// write into the project now open.
TEST(NodeContent, SaveForAProjectThatWasSwitchedAwayLeavesNoStrayFile) {
  ProjectCommands c;
  const fs::path one = c.create("one");
  const fs::path two = c.create("two");
  ASSERT_TRUE(c.call("cmd_open_project", Json{{"path", one.string()}}));
  // The command took "one" as its project; the broker now has "two" open.
  ASSERT_TRUE(c.broker.state().call(storage::BrokerRequest::OpenProject{.path = two.string()}));
  // save_node takes "one" from the active path and sends it along as the project root. The broker
  // has "two" open and refuses, where a save without the root would have put the file into "two".
  auto reply = c.call("cmd_save_node_content",
                      Json{{"relPath", "nodes/stray.json"}, {"content", kEditorDoc}});
  ASSERT_FALSE(reply);
  EXPECT_NE(reply.error().find("no longer open"), std::string::npos) << reply.error();
  EXPECT_FALSE(fs::exists(two / "nodes" / "stray.json"));
  EXPECT_FALSE(fs::exists(one / "nodes" / "stray.json"));
  // The broker refuses after the flag was raised, so this checks that the failure branch lowers it
  // and the page is not left with a save that seems to run on.
  EXPECT_EQ(c.board("project_io.save.in_progress"), false);
}

// The save remembers what it converted last; whatever happened to the file or
// the project since, the reply and the file are those of a save that converts
// every time.
TEST(NodeContent, ARepeatedSaveSeesTheFileAndTheProjectAsTheyAreNow) {
  const std::string first = kEditorDoc;
  std::string edited = first;
  // Both words take nine bytes in UTF-8, so the edited file is exactly as long as the first one
  // and its size cannot give the change away.
  edited.replace(edited.find("春の雨"), std::string("春の雨").size(), "秋の風");
  // `meanwhile` runs between the first save and the second, `saved` is what the second one sends,
  // and `written` is the reply expected from it.
  struct Case {
    const char* name;
    std::function<void(ProjectCommands&, const fs::path& one, const fs::path& two)> meanwhile;
    std::string saved;
    bool written;
    const char* project;  // where the file is looked at afterwards
  } cases[] = {
      {"nothing, the same text", [](auto&, auto&, auto&) {}, first, false, "one"},
      {"nothing, another text", [](auto&, auto&, auto&) {}, edited, true, "one"},
      {"rewritten behind our back",
       [](ProjectCommands&, const fs::path& one, const fs::path&) {
         // The node, the project and the text sent are the same as before, so the memo may answer
         // for the conversion. The file now holds the other word, though, and the save has to
         // write it back.
         const fs::path file = one / "nodes" / "n.json";
         std::string text = slurp(file);
         text.replace(text.find("春の雨"), std::string("春の雨").size(), "秋の風");
         spit(file, text);
       },
       first, true, "one"},
      {"removed behind our back",
       [](ProjectCommands&, const fs::path& one, const fs::path&) {
         // With the file gone, an unchanged text must still be written; a reply of false would
         // leave the node without a file.
         fs::remove(one / "nodes" / "n.json");
       },
       first, true, "one"},
      {"another project opened",
       [](ProjectCommands& c, const fs::path&, const fs::path& two) {
         // Project "two" has no file for node "n", so what was saved in "one" must not count as
         // saved here. The memo is asked with the project root as well as the node id for this
         // reason.
         ASSERT_TRUE(c.call("cmd_open_project", Json{{"path", two.string()}}));
       },
       first, true, "two"},
      {"closed, rewritten and opened again",
       [](ProjectCommands& c, const fs::path& one, const fs::path&) {
         // The close command clears the remembered conversions, and the file is no longer JSON.
         // The save has to replace it and must not fail on what it finds.
         ASSERT_TRUE(c.call("cmd_close_project"));
         spit(one / "nodes" / "n.json", "{broken");
         ASSERT_TRUE(c.call("cmd_open_project", Json{{"path", one.string()}}));
       },
       first, true, "one"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ProjectCommands c;
    // "one" is created last, so it is the project open at the first save; swapping these two lines
    // would send that save into "two".
    const fs::path two = c.create("two");
    const fs::path one = c.create("one");
    const Json args = Json{{"relPath", "nodes/n.json"}, {"content", first}};
    ASSERT_EQ(c.text("cmd_save_node_content", args), "true");
    k.meanwhile(c, one, two);
    const fs::path file = (k.project == std::string("one") ? one : two) / "nodes" / "n.json";
    // Read after `meanwhile`, so that a reply of false is held against the file as the second save
    // found it. Where no file exists the text stays empty, and those cases expect a write.
    const std::string before = fs::exists(file) ? slurp(file) : "";
    const Json again = Json{{"relPath", "nodes/n.json"}, {"content", k.saved}};
    EXPECT_EQ(c.text("cmd_save_node_content", again), k.written ? "true" : "false");
    EXPECT_EQ(c.board("project_io.save.last_was_updated"), k.written);
    if (!k.written) EXPECT_EQ(slurp(file), before);
    // The file must hold the word sent and must not hold the other one, so a file left as it was
    // fails the check even when the reply was right.
    const bool holds_edit = k.saved == edited;
    EXPECT_NE(slurp(file).find(holds_edit ? "秋の風" : "春の雨"), std::string::npos) << slurp(file);
    EXPECT_EQ(slurp(file).find(holds_edit ? "春の雨" : "秋の風"), std::string::npos) << slurp(file);
    // And the same save once more changes nothing.
    EXPECT_EQ(c.text("cmd_save_node_content", again), "false");
  }
}

// Missing files are named by their plain path, and "nodes/.json" is the
// file of the empty node id like any other node file.
TEST(NodeContent, MissingFileTextsAndTheEmptyNodeId) {
  ProjectCommands c;
  const fs::path root = c.create();
  // A folder that exists but has no settings file: opening it fails on the missing
  // project.json.vpen and not on a missing folder.
  const fs::path bare = c.temp / "bare";
  fs::create_directories(bare);
  // Paired by position with `expected` below; a call added here needs its text at the same place
  // there.
  const std::pair<const char*, Json> calls[] = {
      {"cmd_load_node_content", Json{{"relPath", "nodes/none.json"}}},
      {"cmd_load_node_content", Json{{"relPath", "nodes/.json"}}},
      {"cmd_load_bind", Json{{"bindId", "nope"}}},
      {"cmd_open_project", Json{{"path", bare.string()}}},
  };
  const std::string expected[] = {
      "error: Node file " + (root / "nodes" / "none.json").string() + " not found",
      "error: Node file " + (root / "nodes" / ".json").string() + " not found",
      "error: Bind file " + (root / "binds" / "nope.json").string() + " not found",
      "error: Settings file " + (bare / "project.json.vpen").string() + " not found",
  };
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    EXPECT_EQ(c.text(calls[i].first, calls[i].second), expected[i]) << calls[i].first;
  }
  const Json empty_id = Json{{"relPath", "nodes/.json"}};
  // The refused open of `bare` left the broker on `root`, so this save lands there. The id is the
  // empty string, and its file name is nothing but the ending.
  EXPECT_EQ(
      c.text("cmd_save_node_content", Json{{"relPath", "nodes/.json"}, {"content", kEditorDoc}}),
      "true");
  EXPECT_TRUE(fs::exists(root / "nodes" / ".json"));
  EXPECT_NE(c.text("cmd_load_node_content", empty_id).find("春の雨"), std::string::npos);
  EXPECT_EQ(c.text("cmd_remove_node_file", empty_id), "null");
  EXPECT_FALSE(fs::exists(root / "nodes" / ".json"));
}

TEST(NodeContent, ProbeReportsTheFileOnDisk) {
  ProjectCommands c;
  // The probe reads the active path itself and does not ask the broker, so its text lacks the
  // "set" at the end of the broker's message.
  EXPECT_EQ(c.text("cmd_probe_node_disk", Json{{"nodeId", "n"}}), "error: No active project path");
  const fs::path root = c.create();
  **c.active->path->lock() = "file://" + root.string();
  // The probe builds its path without the broker, so it refuses an id with a separator before a
  // path is put together from it.
  EXPECT_EQ(c.text("cmd_probe_node_disk", Json{{"nodeId", "a/b"}}),
            "error: Invalid node path format: a/b");

  // The expected document is sent, but the probe returns as soon as it knows the file is missing.
  // The comparison and the hash stay null, which reads as not known and not as a mismatch.
  Json absent = c.ok("cmd_probe_node_disk", Json{{"nodeId", "n"}, {"expectedContentJson", "{}"}});
  EXPECT_EQ(absent["file_exists"], false);
  EXPECT_EQ(absent["file_path"], (root / "nodes" / "n.json").string());
  EXPECT_TRUE(absent["disk_content_hash"].is_null());
  EXPECT_TRUE(absent["expected_matches_disk"].is_null());

  spit(root / "nodes" / "n.json", R"({"id":"n","format_version":1,"content":{"a":[1,2]}})");
  struct Row {
    std::string expected;
    bool matches;
  };
  // The first row is a bare document, compared as a whole; the second is a whole node file, of
  // which only "content" counts, so its other id does no harm. The last two show that 1 and 1.0
  // differ and that the order inside an array matters.
  for (const Row& row : std::vector<Row>{{R"({"a":[1,2]})", true},
                                         {R"({"id":"x","content":{"a":[1,2]}})", true},
                                         {R"({"a":[1.0,2]})", false},
                                         {R"({"a":[2,1]})", false}}) {
    Json report =
        c.ok("cmd_probe_node_disk", Json{{"nodeId", "n"}, {"expectedContentJson", row.expected}});
    EXPECT_EQ(report["expected_matches_disk"], row.matches) << row.expected;
    // The length counts the bytes of the whole file text, here 51, and not only those of the
    // document compared.
    EXPECT_EQ(report["file_len"], 51);
  }
  // Not JSON, yet it can be probed: the hash is taken over the raw bytes, and the text is parsed
  // only when an expected document comes with the call.
  spit(root / "nodes" / "n.json", "abc");
  Json report = c.ok("cmd_probe_node_disk", Json{{"nodeId", "n"}});
  EXPECT_EQ(report["disk_content_hash"], "ef09e0f4895a251d");
  // With something to compare, the broken file has to be parsed, and the failure of that fails the
  // whole probe.
  EXPECT_FALSE(c.call("cmd_probe_node_disk", Json{{"nodeId", "n"}, {"expectedContentJson", "{}"}}));
  spit(root / "nodes" / "n.json", "");
  // An empty file still hashes one byte, the 0xff that probe_node adds to the text; the SipHash
  // test at the end holds the same two values.
  EXPECT_EQ(c.ok("cmd_probe_node_disk", Json{{"nodeId", "n"}})["disk_content_hash"],
            "30406ea523c53def");
}

// ---- Binds -------------------------------------------------------------------------

TEST(Binds, ListingOverTheBindsFolderStates) {
  // `trash_made` and `main_made` tell whether the listing itself has to create that file, since
  // cmd_list_binds fills in what a project lacks.
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // binds/<first>.json holds second
    std::string answer;                                      // "" when an error is expected
    bool trash_made;
    bool main_made;
  };
  const std::string trash = R"({"id":"trush","name":"Trush"})";
  const std::vector<Case> cases = {
      {"empty",
       {},
       R"([{"id":"0195726d-1111-7000-8000-000000000001","name":"Main Bind"}])",
       true,
       true},
      {"only trash",
       {{"trush", trash}},
       R"([{"id":"0195726d-1111-7000-8000-000000000001","name":"Main Bind"}])",
       false,
       true},
      {"no trash",
       {{"b", R"({"id":"b","name":"Book"})"}},
       R"([{"id":"b","name":"Book"}])",
       true,
       false},
      {"broken trash counts as present",
       {{"trush", "not json"}, {"b", R"({"id":"b","name":"Book"})"}},
       R"([{"id":"b","name":"Book"}])",
       false,
       false},
      {"inner id differs: the file name lists",
       {{"trush", trash}, {"a", R"({"id":"b","name":"Book"})"}},
       R"([{"id":"a","name":"Book"}])",
       false,
       false},
      {"only bind unreadable is reported", {{"trush", trash}, {"b", "not json"}}, "", false, false},
      // The list reads a bind's id and name; the rest is only checked to be JSON.
      {"a bind cut off after its name is unreadable",
       {{"trush", trash}, {"b", R"({"id":"b","name":"Book","nodes":{"n":)"}},
       "",
       false,
       false},
      {"nodes the list does not read",
       {{"trush", trash}, {"b", R"({"id":"b","name":"Book","nodes":{"n":{"id":5}}})"}},
       R"([{"id":"b","name":"Book"}])",
       false,
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ProjectCommands c;
    const fs::path root = c.create();
    // The folder a new project starts with is removed, so a case sees only its own files and the
    // three below that are no binds.
    fs::remove_all(root / "binds");
    for (const auto& [id, text] : k.files) spit(root / "binds" / (id + ".json"), text);
    // Not binds: other extensions, upper case, a folder.
    spit(root / "binds" / "x.JSON", "{}");
    spit(root / "binds" / "y.json.bak", "{}");
    // Were one of these taken for a bind, the "empty" case would list it or would not make the
    // main bind.
    fs::create_directories(root / "binds" / "dir.json");
    auto reply = c.call("cmd_list_binds");
    if (k.answer.empty()) {
      ASSERT_FALSE(reply);
      // The message has to name the file, so that the writer can tell which bind is damaged.
      EXPECT_NE(reply.error().find("binds/b.json"), std::string::npos) << reply.error();
    } else {
      ASSERT_TRUE(reply) << reply.error();
      EXPECT_EQ(json::to_compact(*reply), k.answer);
    }
    // && binds before ||: the trash file is there when the listing made it or when the case
    // brought it along. A case that brings one has it as its first file, which is why looking at
    // files[0] is enough.
    EXPECT_EQ(fs::exists(root / "binds" / "trush.json"),
              k.trash_made || !k.files.empty() && k.files[0].first == "trush");
    // Made only where no bind besides the trash exists. An unreadable bind counts as existing, so
    // damage is reported and not hidden behind a new empty main bind.
    EXPECT_EQ(fs::exists(root / "binds" / "0195726d-1111-7000-8000-000000000001.json"),
              k.main_made);
  }
}

TEST(Binds, LoadNormalisesSaveWritesAndTrashIsKept) {
  ProjectCommands c;
  const fs::path root = c.create();
  const Json bind = Json{
      {"id", "b"},
      {"name", "Book"},
      {"nodes", Json{{"n", Json{{"id", "n"}, {"link_type", "ref"}, {"export_state", "Ready"}}}}}};
  EXPECT_EQ(c.text("cmd_save_bind", Json{{"bind", bind}}), "null");
  // Loading brings the bind into its full form: "ref" becomes "primary", "Ready" becomes "wip",
  // the absent asset_id becomes null, and the two lists that were not sent appear empty.
  EXPECT_EQ(
      c.text("cmd_load_bind", Json{{"bindId", "b"}}),
      R"({"id":"b","name":"Book","nodes":{"n":{"id":"n","asset_id":null,"link_type":"primary","export_state":"wip"}},"edges":[],"primary_asset_ids":[]})");
  EXPECT_EQ(c.text("cmd_find_bind_containing_node", Json{{"nodeId", "n"}}), "null");
  EXPECT_EQ(c.text("cmd_delete_bind_file", Json{{"bindId", "trush"}}),
            "error: The trash bind cannot be deleted");
  EXPECT_TRUE(fs::exists(root / "binds" / "trush.json"));
  EXPECT_EQ(c.text("cmd_delete_bind_file", Json{{"bindId", "b"}}), "null");
  // As with node files, deleting a bind that is already gone succeeds.
  EXPECT_EQ(c.text("cmd_delete_bind_file", Json{{"bindId", "b"}}), "null");
  EXPECT_FALSE(fs::exists(root / "binds" / "b.json"));
}

// A sync-conflict copy holds the main bind's id inside; loading it and saving
// what was loaded must write the copy, never the main bind.
TEST(Binds, LoadAnswersTheFileNamesIdSoALoadedCopySavesToItself) {
  ProjectCommands c;
  const fs::path root = c.create();
  const Json main = Json{{"id", "main"},
                         {"name", "Main"},
                         {"nodes", Json{{"ch1", Json{{"id", "ch1"}, {"asset_id", "a1"}}}}}};
  EXPECT_EQ(c.text("cmd_save_bind", Json{{"bind", main}}), "null");
  // The copy keeps "main" as its inner id but has no nodes, so a save that went by the inner id
  // would empty the real bind.
  Json stale = main;
  stale["nodes"] = Json::object();
  spit(root / "binds" / "main.sync-conflict.json", json::to_pretty(stale));
  const Json loaded = c.ok("cmd_load_bind", Json{{"bindId", "main.sync-conflict"}});
  EXPECT_EQ(loaded["id"], "main.sync-conflict");
  EXPECT_EQ(c.text("cmd_save_bind", Json{{"bind", loaded}}), "null");
  // One node left means that the main bind was not touched; had the loaded copy kept the id
  // "main", this would be 0.
  EXPECT_EQ(c.ok("cmd_load_bind", Json{{"bindId", "main"}})["nodes"].size(), 1u);
}

// ---- Settings files ------------------------------------------------------------------

TEST(SettingsFiles, OnlyTheTwoListFilesAndValuesKeepTheirOrder) {
  ProjectCommands c;
  const fs::path root = c.create();
  // Names are compared exactly: another case, a folder in front or a blank at the end is enough
  // for a refusal, by the load and by the save alike.
  for (const char* name :
       {"TODOS.json", "../todos.json", "config/todos.json", "todos.json ", "", "convert.json"}) {
    EXPECT_EQ(c.text("cmd_load_config_file", Json{{"name", name}}),
              std::string("error: Config file not allowed: ") + name);
    EXPECT_EQ(c.text("cmd_save_config_file", Json{{"name", name}, {"data", 1}}),
              std::string("error: Config file not allowed: ") + name);
  }
  EXPECT_EQ(c.text("cmd_load_config_file", Json{{"name", "todos.json"}}), R"({"items":[]})");
  // Loading answers a default for a missing file and leaves the disk as it is; only a save creates
  // the file.
  EXPECT_FALSE(fs::exists(root / "config" / "todos.json"));
  EXPECT_EQ(c.text("cmd_load_convert_settings"), R"({"cards":[]})");
  EXPECT_EQ(c.text("cmd_load_ui_state"), "{}");

  // "b" goes in before "a", so a store that sorted its keys would be found out by the text
  // compared below.
  Json ordered = Json::object();
  ordered["b"] = 1;
  ordered["a"] = 2;
  EXPECT_EQ(c.text("cmd_save_config_file", Json{{"name", "schedule.json"}, {"data", ordered}}),
            "null");
  EXPECT_EQ(c.text("cmd_load_config_file", Json{{"name", "schedule.json"}}), R"({"b":1,"a":2})");
  // These files take whatever JSON value the page sends. The null matters most: once saved it has
  // to come back as null and not as the default of a missing file.
  for (const Json& value : {Json::array({1}), Json(3), Json(nullptr)}) {
    EXPECT_EQ(c.text("cmd_save_ui_state", Json{{"data", value}}), "null");
    EXPECT_EQ(c.text("cmd_load_ui_state"), value.dump());
    EXPECT_EQ(c.text("cmd_save_convert_settings", Json{{"data", value}}), "null");
    EXPECT_EQ(c.text("cmd_load_convert_settings"), value.dump());
  }
}

// ---- Node tree --------------------------------------------------------------------------

struct Tree {
  // Members are built in the order they are declared, and `root` calls create() on `c`, so `c` has
  // to stay first.
  ProjectCommands c;
  fs::path root = c.create();
  Tree() {
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_TRUE(c.call("cmd_save_bind", Json{{"bind", Json{{"id", "b"}, {"name", "Book"}}}}));
  }

  // Returns the id of the node in the bind, which is not the id of its asset: moving takes the
  // node's id, renaming and the node file take the asset's. Without a parent the node goes to the
  // top level.
  std::string add(std::optional<std::string> parent = std::nullopt) {
    Json args = Json{{"title", "章"}, {"nodeType", "section"}, {"bindId", "b"}};
    if (parent) args["parentId"] = *parent;
    return c.ok("cmd_add_node", args)["vnode_id"].get<std::string>();
  }
  project::ProjectBind bind() {
    // Parsed from the file itself, so a test checks what was stored. value() throws on a file that
    // cannot be parsed, which ends the test there.
    return project::parse_project_bind(slurp(root / "binds" / "b.json")).value();
  }
  // Children of `parent` in rank order.
  std::vector<std::string> children(const std::string& parent) {
    auto b = bind();
    std::vector<std::string> out;
    std::vector<project::BindEdge> edges = b.edges;
    // Ranks are compared as text, and the stable sort leaves edges of equal rank in the order of
    // the file.
    std::stable_sort(edges.begin(), edges.end(), [](auto& x, auto& y) { return x.rank < y.rank; });
    for (const auto& e : edges) {
      if (e.parent == parent) out.push_back(e.child);
    }
    return out;
  }
};

TEST(NodeTree, AddWritesRecordDocumentAndEdge) {
  Tree t;
  const Json reply =
      t.c.ok("cmd_add_node", Json{{"title", "序章"}, {"nodeType", "toc"}, {"bindId", "b"}});
  const std::string asset_id = reply["asset_id"];
  // The node type "toc" brings a subtype along that the call did not name.
  EXPECT_EQ(reply["new_asset"]["meta"], (Json{{"subtype", "chapter"}}));
  EXPECT_EQ(reply["new_asset"]["path"], "nodes/" + asset_id + ".json");
  EXPECT_TRUE(fs::exists(t.root / "nodes" / (asset_id + ".json")));
  const auto bind = t.bind();
  ASSERT_EQ(bind.edges.size(), 1u);
  EXPECT_EQ(bind.edges[0].rank, "0|h00001:");
  EXPECT_EQ(bind.primary_asset_ids, std::vector<std::string>{asset_id});

  // Type names are matched with their case, so "Toc" is unknown although "toc" was just accepted.
  EXPECT_EQ(t.c.text("cmd_add_node", Json{{"title", "x"}, {"nodeType", "Toc"}, {"bindId", "b"}}),
            "error: Unknown asset type (not in capability catalog): Toc");
  EXPECT_EQ(t.c.text("cmd_add_node", Json{{"title", "x"}, {"nodeType", "section"}}),
            "error: bind_id is required");
  // Linking an existing asset writes only the bind.
  const Json linked = t.c.ok(
      "cmd_add_node",
      Json{{"title", "x"}, {"nodeType", "bogus"}, {"bindId", "b"}, {"assetIdArg", asset_id}});
  // With an existing asset the title and the type of the call do not count: "bogus" is not
  // refused, and the reply carries the title the asset already had.
  EXPECT_EQ(linked["new_asset"]["title"], "序章");
  EXPECT_EQ(t.c.text("cmd_add_node", Json{{"title", "x"},
                                          {"nodeType", "section"},
                                          {"bindId", "b"},
                                          {"assetIdArg", "missing"}}),
            "error: Existing asset missing not found");
  // Renaming the node's asset changes its title only.
  EXPECT_EQ(t.c.text("cmd_rename_node", Json{{"nodeId", asset_id}, {"newTitle", ""}}), "null");
  // The rename looks for an asset record, so an id without one is an error here, unlike the
  // removal of a file that is gone.
  EXPECT_EQ(t.c.text("cmd_rename_node", Json{{"nodeId", "missing"}, {"newTitle", "x"}}),
            "error: Asset metadata for id missing not found");
}

// A record file missing a key damages that asset only: other nodes are
// renamed and linked as before, and its own rename names its file.
TEST(NodeTree, ADamagedAssetRecordBlocksOnlyItsOwnNode) {
  Tree t;
  const std::string good = t.c.ok(
      "cmd_add_node", Json{{"title", "一"}, {"nodeType", "section"}, {"bindId", "b"}})["asset_id"];
  // The record written under this id lacks its source and title, while the good node's record lies
  // in the same folder. A command that read the whole folder first would fail on it.
  const std::string bad = "0195726d-2222-7000-8000-000000000009";
  spit(t.root / "AssetMetadata" / (bad + ".json"),
       Json{{"id", bad}, {"asset_type", "section"}}.dump());
  EXPECT_EQ(t.c.text("cmd_rename_node", Json{{"nodeId", good}, {"newTitle", "二"}}), "null");
  EXPECT_EQ(json::parse(slurp(t.root / "AssetMetadata" / (good + ".json"))).value()["title"], "二");
  EXPECT_TRUE(t.c.call(
      "cmd_add_node",
      Json{{"title", "x"}, {"nodeType", "section"}, {"bindId", "b"}, {"assetIdArg", good}}));
  // Only the start of the message is compared: it must name the file and the first missing key,
  // and more may follow.
  const std::string refused = t.c.text("cmd_rename_node", Json{{"nodeId", bad}, {"newTitle", "x"}});
  EXPECT_TRUE(refused.starts_with("error: The asset record AssetMetadata/" + bad +
                                  ".json cannot be read: missing field `source`"))
      << refused;
}

TEST(NodeTree, MovesPlaceBeforeAfterAndRefuseCircles) {
  Tree t;
  const std::string a = t.add(), b = t.add(), c = t.add();
  const std::string a1 = t.add(a), a2 = t.add(a);
  // New nodes go to the end of their parent, and the moves below count on this starting order.
  ASSERT_EQ(t.children("root"), (std::vector<std::string>{a, b, c}));
  struct Move {
    std::string active;
    std::optional<std::string> over, parent;
    std::optional<bool> down;
    std::vector<std::string> root_after;  // the top level afterwards
  };
  // The moves run one after another on the same tree, so each row starts from the order the row
  // before it ended with. For example, the third turns a, b, c into b, a, c, and the fourth starts
  // there and brings c before b. Adding or moving a row changes what the later ones must expect.
  const std::vector<Move> moves = {
      {c, a, std::nullopt, false, {c, a, b}},         // before the first
      {c, b, std::nullopt, true, {a, b, c}},          // after the last
      {a, b, std::nullopt, std::nullopt, {b, a, c}},  // a's edge stands earlier: after b
      {c, b, std::nullopt, std::nullopt, {c, b, a}},  // c's edge stands later: before b
      {b, b, std::nullopt, std::nullopt, {c, a, b}},  // onto itself: to the end
      {a, c, std::nullopt, true, {c, a, b}},          // between c and b
  };
  for (const Move& m : moves) {
    Json args = Json{{"activeId", m.active}, {"bindId", "b"}};
    // The side is left out of the call where a row gives none, and the command then picks it from
    // where the two edges stand.
    if (m.over) args["overId"] = *m.over;
    if (m.down) args["isMovingDownArg"] = *m.down;
    ASSERT_TRUE(t.c.call("cmd_reorder_nodes", args));
    EXPECT_EQ(t.children("root"), m.root_after);
  }
  // Into another parent: before the over node when no side is given.
  ASSERT_TRUE(t.c.call("cmd_reorder_nodes",
                       Json{{"activeId", b}, {"overId", a1}, {"newParentId", a}, {"bindId", "b"}}));
  EXPECT_EQ(t.children(a), (std::vector<std::string>{b, a1, a2}));

  const std::string before = slurp(t.root / "binds" / "b.json");
  // The node itself and its two children, a1 from the start and b through the move just above:
  // under each of them `a` would end up below itself.
  for (const std::string& target : {a, a1, b}) {
    EXPECT_EQ(t.c.text("cmd_reorder_nodes",
                       Json{{"activeId", a}, {"newParentId", target}, {"bindId", "b"}}),
              "error: Circular move blocked");
  }
  EXPECT_EQ(t.c.text("cmd_reorder_nodes", Json{{"activeId", "nobody"}, {"bindId", "b"}}),
            "error: Active node edge not found");
  // One comparison after all the refusals: none of them may have written the bind, not even with
  // the same content in another form.
  EXPECT_EQ(slurp(t.root / "binds" / "b.json"), before);
}

TEST(NodeTree, OverlappingAddsOnOneBindKeepEveryNode) {
  Tree t;
  constexpr int kAdds = 16;
  std::vector<std::thread> threads;
  // Sized before the threads start, so each writes only its own element and the vector needs no
  // lock. The loop number is captured by value because it goes on changing while the threads run.
  std::vector<std::string> ids(kAdds);
  for (int i = 0; i < kAdds; ++i) threads.emplace_back([&, i] { ids[i] = t.add(); });
  for (auto& thread : threads) thread.join();
  const auto bind = t.bind();
  // An add reads the bind, extends it and writes it back. If two overlapped in that, the later
  // write would drop the other's node, and fewer than 16 would be left.
  EXPECT_EQ(bind.edges.size(), static_cast<std::size_t>(kAdds));
  EXPECT_EQ(bind.nodes.size(), static_cast<std::size_t>(kAdds));
  for (const std::string& id : ids) EXPECT_TRUE(bind.nodes.contains(id)) << id;
}

// ---- Writes and the project lock --------------------------------------------------

// Every file below `root` with its bytes.
std::map<std::string, std::string> folder_contents(const fs::path& root) {
  // Keyed by the path below `root` and sorted by the map, so two snapshots can be compared with
  // one ==, and a new, missing or changed file makes them differ.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = slurp(e.path());
  }
  return out;
}

// A second program whose lock attempt failed goes on as its page asks: none
// of its writes may reach the project the first program holds.
TEST(ProjectWrites, RefusedWithTheLockErrorUnlessThisProgramHoldsTheLock) {
  Tree t;
  const std::string node = t.add();
  const std::string asset = t.bind().nodes.at(node).asset_id.value();
  // Put into the shared states only now: the writes that built the tree above ran without a lock
  // manager.
  auto locks = std::make_shared<project::ProjectLockManager>();
  ASSERT_TRUE(t.c.states->put(locks, "ProjectLockManager"));
  // A second manager in this process plays the other program and takes the lock first.
  project::ProjectLockManager first_program;
  ASSERT_TRUE(first_program.lock_project_folder(t.root.string()));
  const Status refused = locks->lock_project_folder(t.root.string());
  ASSERT_FALSE(refused);
  // Taken after both attempts to lock, so that the files locking leaves in the folder are the same
  // in both snapshots.
  const auto before = folder_contents(t.root);

  const std::string doc = R"({"type":"doc","content":[{"type":"paragraph","attrs":{"id":"p"}}]})";
  // Listing the binds stands among the writes because it creates a missing trash or main bind.
  const std::pair<const char*, Json> writes[] = {
      {"cmd_save_node_content", Json{{"relPath", "nodes/" + asset + ".json"}, {"content", doc}}},
      {"cmd_save_bind", Json{{"bind", Json{{"id", "b"}, {"name", "Other"}}}}},
      {"cmd_add_node", Json{{"title", "x"}, {"nodeType", "section"}, {"bindId", "b"}}},
      {"cmd_rename_node", Json{{"nodeId", asset}, {"newTitle", "x"}}},
      {"cmd_reorder_nodes", Json{{"activeId", node}, {"bindId", "b"}}},
      {"cmd_rename_project", Json{{"newName", "x"}}},
      {"cmd_delete_bind_file", Json{{"bindId", "b"}}},
      {"cmd_remove_node_file", Json{{"relPath", "nodes/" + asset + ".json"}}},
      {"cmd_save_config_file", Json{{"name", "todos.json"}, {"data", Json::object()}}},
      {"cmd_save_convert_settings", Json{{"data", Json::object()}}},
      {"cmd_save_ui_state", Json{{"data", Json::object()}}},
      {"cmd_list_binds", Json::object()},
  };
  for (const auto& [name, args] : writes) {
    // Each write answers with the error of this program's own failed attempt, so the writer reads
    // why the project is held and not a general refusal.
    EXPECT_EQ(t.c.text(name, args), "error: " + refused.error()) << name;
  }
  // The replies alone would not show a command that wrote first and refused afterwards; the bytes
  // of the folder do.
  EXPECT_EQ(folder_contents(t.root), before);
  // Reading stays possible.
  EXPECT_TRUE(t.c.call("cmd_load_bind", Json{{"bindId", "b"}}));

  // Once the lock is this program's, the same writes go through.
  ASSERT_TRUE(first_program.unlock_project_folder());
  ASSERT_TRUE(locks->lock_project_folder(t.root.string()));
  EXPECT_EQ(t.c.text("cmd_rename_node", Json{{"nodeId", asset}, {"newTitle", "x"}}), "null");
  EXPECT_EQ(t.c.text("cmd_save_ui_state", Json{{"data", Json::object()}}), "null");

  // Closing gives the lock up; the sample takes one of its own.
  EXPECT_EQ(t.c.text("cmd_close_project"), "null");
  // close_project gives the lock up only when the folder being closed is one this program may
  // write, which holds since the attempt above succeeded.
  EXPECT_EQ(locks->held_lock_file(), std::nullopt);
  const fs::path sample = t.c.temp / "sample";
  ASSERT_TRUE(t.c.call("cmd_create_sampleproject", Json{{"path", "file://" + sample.string()}}));
  // The prefix of the path sent is gone from the lock file's path, and the lock lies in the
  // sample's own folder.
  EXPECT_EQ(locks->held_lock_file(), sample / ".lock");
}

TEST(ProjectWrites, TheGuardedCommandsAreRowsOfTheTable) {
  // The guarded names are a list of their own, apart from the command table, so a name that is
  // misspelt there or renamed here is noticed by this check.
  for (std::string_view name : project_writing_commands()) {
    EXPECT_NE(find_command(name), nullptr) << name;
  }
}

TEST(SipHash, KnownValues) {
  // The input ends in 0xff as in probe_node, so the two values are those the probe test expects as
  // hexadecimal text for "abc" and for an empty file.
  EXPECT_EQ(siphash13(std::string("abc") + '\xff'), 0xef09e0f4895a251dULL);
  EXPECT_EQ(siphash13(std::string(1, '\xff')), 0x30406ea523c53defULL);
}

}  // namespace
}  // namespace vp::commands
