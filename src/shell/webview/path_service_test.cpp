/*
 * Calls the path commands through a WebShell, as the page would, so that the permission table and
 * argument reading take part as well as the path code. One table holds requests with their
 * answers, another requests with their exact refusals, and a third test sets environment variables
 * to steer the known folders. The paths are plain text, and none of the folders they name has to
 * exist.
 */
#include "shell/webview/path_service.hpp"

#include <gtest/gtest.h>

#include "base/testing/scoped_env.hpp"
#include "shell/webview/embedded_config.hpp"

namespace vp::shell::webview {
namespace {

class PathService : public ::testing::Test {
 protected:
  PathService() : shell_(*embedded_app_config(), *embedded_permissions(), embedded_ui()) {
    // A fixed application-data folder makes the answers for "appData" and "appLog" the same on
    // every machine.
    shell_.set_app_data_dir("/data/com.virako.pennwick");
    register_path_service(shell_);
  }
  std::expected<Json, std::string> run(const std::string& command, const Json& args) {
    // The command is sent as the window "main", on whose behalf the shell checks the permission.
    return shell_.call("plugin:path|" + command, args, {"main", true});
  }
  WebShell shell_;
};

TEST_F(PathService, AnswersTheTable) {
  struct Case {
    const char* command;
    Json args;
    Json expected;
  };
  // Rows worth tracing: the parts "/a", "b", "../c" and "d.txt" join to "/a/b/../c/d.txt", which
  // normalizes to "/a/c/d.txt"; in "a", "/b", "c" the absolute "/b" drops what came before it,
  // leaving "/b/c".
  const Case cases[] = {
      {"basename", {{"path", "/a/b/chapter.txt"}}, "chapter.txt"},
      {"basename", {{"path", "/a/b/chapter.txt"}, {"ext", ".txt"}}, "chapter"},
      {"basename", {{"path", "/a/b/"}}, "b"},
      {"dirname", {{"path", "/a/b/chapter.txt"}}, "/a/b"},
      {"dirname", {{"path", "/a/b/"}}, "/a"},
      {"extname", {{"path", "/a/b/chapter.tar.gz"}}, "gz"},
      {"is_absolute", {{"path", "/a"}}, true},
      {"is_absolute", {{"path", "a/b"}}, false},
      {"join", {{"paths", {"/a", "b", "../c", "d.txt"}}}, "/a/c/d.txt"},
      {"join", {{"paths", {"a", "/b", "c"}}}, "/b/c"},
      {"normalize", {{"path", "/a/./b//../c/"}}, "/a/c"},
      {"normalize", {{"path", ""}}, "."},
      {"resolve", {{"paths", {"/x", "y/../z"}}}, "/x/z"},
      {"resolve_directory", {{"directory", "appData"}}, "/data/com.virako.pennwick"},
      {"resolve_directory",
       {{"directory", "appData"}, {"path", "settings.json"}},
       "/data/com.virako.pennwick/settings.json"},
      {"resolve_directory", {{"directory", "appLog"}}, "/data/com.virako.pennwick/logs"},
  };
  for (const Case& c : cases) {
    // A refused command holds an error and compares unequal to any expected value, so it fails the
    // row without a check of its own.
    EXPECT_EQ(run(c.command, c.args), c.expected) << c.command << " " << c.args.dump();
  }
}

TEST_F(PathService, KnownFoldersFollowTheEnvironment) {
  testing::ScopedEnv home("HOME", "/home/writer");
  testing::ScopedEnv documents("XDG_DOCUMENTS_DIR", "/home/writer/書類");
  // A relative value must not be used, so the answer below is "Downloads" in the home folder.
  testing::ScopedEnv downloads("XDG_DOWNLOAD_DIR", "relative/is/ignored");
  // The "temp" folder is expected to follow TMPDIR.
  testing::ScopedEnv tmp("TMPDIR", "/scratch");
  EXPECT_EQ(run("resolve_directory", {{"directory", "document"}}), Json("/home/writer/書類"));
  EXPECT_EQ(run("resolve_directory", {{"directory", "download"}}), Json("/home/writer/Downloads"));
  EXPECT_EQ(run("resolve_directory", {{"directory", "temp"}}), Json("/scratch"));
  EXPECT_EQ(run("resolve_directory", {{"directory", "home"}}), Json("/home/writer"));
}

TEST_F(PathService, RefusesWhatHasNoAnswer) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  // The rows cover a path that lacks the part asked for, arguments of the wrong type, and an
  // unknown folder name.
  const Case cases[] = {
      {"basename", {{"path", "/"}}, "`/` has no file name"},
      {"dirname", {{"path", "chapter.txt"}}, "`chapter.txt` has no parent folder"},
      {"extname", {{"path", "/a/README"}}, "`/a/README` has no extension"},
      {"join",
       {{"paths", "/a"}},
       "invalid args `paths` for command `join`: expected a list of strings"},
      {"resolve_directory", {{"directory", "desktop"}}, "Unknown folder `desktop`"},
      {"normalize",
       {{"path", 3}},
       "invalid args `path` for command `normalize`: expected a string"},
  };
  for (const Case& c : cases) {
    const auto answer = run(c.command, c.args);
    // Stops the test if a row succeeds, because reading error() from a result that holds a value
    // is undefined.
    ASSERT_FALSE(answer) << c.command << " " << c.args.dump();
    // The exact text also shows that the path service itself refused; a permission refusal would
    // read differently.
    EXPECT_EQ(answer.error(), c.error);
  }
}

}  // namespace
}  // namespace vp::shell::webview
