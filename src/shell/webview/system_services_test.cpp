/*
 * Calls the services the way a page does, through the shell with the embedded configuration and
 * permission table, so permissions and handlers are tested together. The fixture's launcher opens
 * nothing; it notes each address in opened_, which shows what would have reached the desktop. The
 * locale test needs no shell and works on the process environment.
 */
#include "shell/webview/system_services.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/testing/temp_dir.hpp"
#include "shell/webview/embedded_config.hpp"

namespace vp::shell::webview {
namespace {

class Services : public ::testing::Test {
 protected:
  Services() : shell_(*embedded_app_config(), *embedded_permissions(), embedded_ui()) {
    register_os_service(shell_);
    register_opener_service(shell_, [this](const std::string& uri) -> Status {
      opened_.push_back(uri);
      return {};
    });
  }
  WebShell shell_;
  std::vector<std::string> opened_;
};

TEST_F(Services, OsFactsAnswerTheMainWindowOnly) {
  const CallContext main{"main", true};
  EXPECT_EQ(shell_.call("plugin:os|platform", Json::object(), main), Json("linux"));
  EXPECT_EQ(shell_.call("plugin:os|family", Json::object(), main), Json("unix"));
  EXPECT_EQ(shell_.call("plugin:os|exe_extension", Json::object(), main), Json(""));
  // The same command from another window is refused: the answer depends on the window named in the
  // context.
  EXPECT_FALSE(shell_.call("plugin:os|platform", Json::object(), {"fsm-debug-1", true}));
  EXPECT_FALSE(shell_.call("plugin:os|hostname", Json::object(), main));
}

TEST(UserLocale, FromTheEnvironment) {
  const char* saved = std::getenv("LC_ALL");
  // Copied, because the setenv calls below may invalidate the pointer that getenv returned.
  const std::string keep = saved != nullptr ? saved : "";
  ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(user_locale(), "ja-JP");
  ::setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(user_locale(), std::nullopt);
  if (saved != nullptr)
    ::setenv("LC_ALL", keep.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}

TEST_F(Services, OpenerLaunchesOnlyAllowedAddressesAndPaths) {
  testing::TempDir dir("vp_opener");
  testing::spit(dir / "picked" / "chapter.txt", "x");
  testing::spit(dir / "picked" / "run.sh", "echo");
  testing::spit(dir / "outside.txt", "x");
  shell_.add_picked_path(dir / "picked");
  const CallContext main{"main", true};
  auto open = [&](const char* command, const char* key, std::string value) {
    return shell_.call(std::string("plugin:opener|") + command, Json{{key, value}}, main);
  };
  EXPECT_TRUE(open("open_url", "url", "https://example.org/"));
  EXPECT_TRUE(open("open_url", "url", "mailto:a@example.org"));
  // A file address is refused here although the opener builds such addresses itself: local files
  // have to come through open_path.
  EXPECT_FALSE(open("open_url", "url", "file:///etc/passwd"));
  EXPECT_TRUE(open("open_path", "path", (dir / "picked" / "chapter.txt").string()));
  // Lies in the same picked folder as chapter.txt, so it is the kind of file that gets it refused,
  // not its place.
  EXPECT_FALSE(open("open_path", "path", (dir / "picked" / "run.sh").string()));
  // open_path is not confined to picked folders: any plain file opens.
  EXPECT_TRUE(open("open_path", "path", (dir / "outside.txt").string()));
  EXPECT_FALSE(open("open_path", "path", "relative.txt"));
  // Comparing the whole list shows that no refused request reached the launcher. The paths are
  // joined without encoding, which holds as long as the temporary folder's name needs none.
  EXPECT_EQ(opened_,
            (std::vector<std::string>{"https://example.org/", "mailto:a@example.org",
                                      "file://" + (dir / "picked" / "chapter.txt").string(),
                                      "file://" + (dir / "outside.txt").string()}));
}

}  // namespace
}  // namespace vp::shell::webview
