/*
 * Drives the file service through the shell as a page call would, with the embedded configuration
 * and permissions over a temporary folder tree. The fixture lays out an application-data folder, a
 * folder to pick, single files and an outside folder, then registers the file and dialog services.
 * Scripted dialogs stand in for the user, so a test first picks a path to widen the reach and then
 * runs commands against it. The tests check the answers and also the state left on disk.
 */
#include "shell/webview/fs_service.hpp"

#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"
#include "shell/webview/dialog_service.hpp"
#include "shell/webview/embedded_config.hpp"

namespace vp::shell::webview {
namespace {

namespace fs = std::filesystem;

// The page reaches the application-data folder and what the user picked in a
// dialog of this run, nothing else.
class FsService : public ::testing::Test {
 protected:
  FsService() : shell_(*embedded_app_config(), *embedded_permissions(), embedded_ui()) {
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "picked" / "sub");
    fs::create_directories(dir_ / "outside");
    testing::spit(dir_ / "outside" / "secret.txt", "secret");
    testing::spit(dir_ / "picked" / "sub" / "note.txt", "メモ");
    testing::spit(dir_ / "lone.txt", "lone");
    testing::spit(dir_ / "beside.txt", "beside");
    // The link lies inside the folder the tests pick but points out of it, so a check on the
    // spelling of a path alone would let it through.
    fs::create_symlink(dir_ / "outside", dir_ / "picked" / "way-out");
    shell_.set_app_data_dir(dir_ / "data");
    register_fs_service(shell_);
    register_dialog_service(shell_, dialogs_);
  }

  // The context names the calling window and says that its page is the program's own.
  std::expected<Json, std::string> run(const std::string& command, Json args) {
    return shell_.call("plugin:fs|" + command, args, {"main", true});
  }
  // The answer has to be queued before the dialog opens, as the scripted dialog has no user to
  // wait for. Opening it through the shell is what makes the path reachable for later commands.
  void pick(const fs::path& path) {
    ASSERT_TRUE(dialogs_->queue(Json(path.string())));
    ASSERT_TRUE(shell_.call("plugin:dialog|open", Json::object(), {"main", true}));
  }
  std::string at(const fs::path& sub) const { return (dir_ / sub).string(); }

  // Members are destroyed in reverse order, so the shell goes before the folder it works in is
  // removed.
  testing::TempDir dir_{"vp_fs_service"};
  std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
  WebShell shell_;
};

TEST_F(FsService, ReachesOnlyPickedPathsAndTheApplicationData) {
  // Nothing has been picked yet, so even a file that exists is refused.
  EXPECT_FALSE(run("read_text_file", {{"path", at("picked/sub/note.txt")}}));
  pick(dir_ / "picked");
  pick(dir_ / "lone.txt");
  struct Case {
    const char* command;
    std::string path;
    bool granted;
  };
  // `granted` tells whether the call gives a value, not what the value is: "exists" on the missing
  // file is granted and answers false. The path through "data/.." is granted because it resolves
  // into the picked folder.
  const Case cases[] = {
      {"read_text_file", at("picked/sub/note.txt"), true},
      {"exists", at("picked/sub/missing.txt"), true},
      {"read_text_file", at("lone.txt"), true},
      {"read_text_file", at("data/../picked/sub/note.txt"), true},
      {"exists", at("data"), true},
      {"read_text_file", at("beside.txt"), false},  // beside a picked file
      {"read_text_file", at("outside/secret.txt"), false},
      {"read_text_file", at("picked/../outside/secret.txt"), false},
      {"read_text_file", at("picked/way-out/secret.txt"), false},  // a link leading out
      {"read_dir", at("picked/way-out"), false},
      {"exists", "picked/sub/note.txt", false},  // relative
      {"exists", "/etc/passwd", false},
      {"remove", at("picked"), false},  // the picked folder itself
      {"remove", at("data"), false},
  };
  for (const Case& c : cases) {
    const auto answer = run(c.command, {{"path", c.path}});
    EXPECT_EQ(answer.has_value(), c.granted) << c.command << " " << c.path;
    // The two removals pass the path check and are refused later, by the service, with a different
    // text. The std::string makes this a comparison of texts and not of pointers.
    if (!c.granted && c.command != std::string("remove")) {
      EXPECT_EQ(answer.error(),
                "The path `" + c.path + "` is outside the folders the page may reach");
    }
  }
  EXPECT_TRUE(fs::exists(dir_ / "picked"));
  EXPECT_TRUE(fs::exists(dir_ / "data"));
}

TEST_F(FsService, WritesReadsListsAndRemovesInsideAPickedFolder) {
  pick(dir_ / "picked");
  const std::string file = at("picked/new/章.txt");
  EXPECT_TRUE(run("mkdir", {{"path", at("picked/new")}}));
  EXPECT_FALSE(run("mkdir", {{"path", at("picked/new")}}));  // exists already
  EXPECT_EQ(run("write_text_file", {{"path", file}, {"contents", "一行目\n"}}), Json());
  EXPECT_EQ(run("read_text_file", {{"path", file}}), Json("一行目\n"));
  // The second write replaces the file, so only the new character may remain below.
  EXPECT_EQ(run("write_text_file", {{"path", file}, {"contents", "二"}}), Json());
  EXPECT_EQ(testing::slurp(dir_ / "picked" / "new" / "章.txt"), "二");
  EXPECT_EQ(run("exists", {{"path", file}}), Json(true));
  // The comparison depends on the order of the entries. note.txt is absent because the listing
  // does not descend into "sub".
  EXPECT_EQ(
      run("read_dir", {{"path", at("picked")}}),
      (Json{{{"name", "new"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}},
            {{"name", "sub"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", false}},
            {{"name", "way-out"}, {"isDirectory", true}, {"isFile", false}, {"isSymlink", true}}}));
  EXPECT_FALSE(run("remove", {{"path", at("picked/new")}}));  // not empty, not recursive
  EXPECT_EQ(run("remove", {{"path", at("picked/new")}, {"recursive", true}}), Json());
  EXPECT_FALSE(fs::exists(dir_ / "picked" / "new"));
  EXPECT_TRUE(fs::exists(dir_ / "outside" / "secret.txt"));
}

TEST_F(FsService, RefusesTextThatIsNoUtf8AndWritesInTheApplicationData) {
  // The byte 0xE9 opens a three-byte sequence in UTF-8, and nothing follows it here, so the text
  // is invalid.
  testing::spit(dir_ / "data" / "latin1.txt", "caf\xe9");
  EXPECT_FALSE(run("read_text_file", {{"path", at("data/latin1.txt")}}));
  EXPECT_FALSE(run("write_text_file", {{"path", at("data/x.txt")}}));  // no contents
  EXPECT_EQ(run("write_text_file", {{"path", at("data/x.txt")}, {"contents", "x"}}), Json());
  EXPECT_EQ(testing::slurp(dir_ / "data" / "x.txt"), "x");
}

}  // namespace
}  // namespace vp::shell::webview
