/*
 * Drives the asset rules through WebShell::serve_asset, with real files in temporary folders. The
 * first test covers fixed roots, the second a project root that changes while the shell runs, and
 * the third a callback that may allow single files outside the roots. Each builds its own shell
 * from the embedded configuration and adds the roots it needs.
 */
#include "shell/webview/asset_protocol.hpp"

#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"
#include "shell/webview/embedded_config.hpp"
#include "shell/webview/web_shell.hpp"

namespace vp::shell::webview {
namespace {

namespace fs = std::filesystem;

// Sets up three kinds of root: the data folder, one picked file and the whole project folder. The
// outside folder belongs to none of them, and two.jpg lies beside the picked file without being
// picked.
TEST(AssetProtocol, ServesOnlyInsideTheAllowedRoots) {
  testing::TempDir dir("vp_asset");
  for (const char* sub : {"data", "project/resources", "picked", "outside"}) {
    fs::create_directories(dir / sub);
  }
  testing::spit(dir / "project/resources/表紙.png", "png");
  testing::spit(dir / "project/resources/clip.mp4", "mp4");
  testing::spit(dir / "data/icon.svg", "<svg/>");
  testing::spit(dir / "picked/one.jpg", "jpg");
  testing::spit(dir / "picked/two.jpg", "jpg");
  testing::spit(dir / "outside/secret.png", "secret");
  // The link's own path is inside the project and its target is not, so a 403 shows that the
  // target decides.
  fs::create_symlink(dir / "outside/secret.png", dir / "project/resources/link.png");
  WebShell shell(*embedded_app_config(), *embedded_permissions(), embedded_ui());
  shell.set_app_data_dir(dir / "data");
  shell.add_picked_path(dir / "picked/one.jpg");
  shell.allow_asset_root(dir / "project");

  struct Case {
    std::string path;
    int status;
    const char* type;
  };
  const auto at = [&](const char* sub) { return (dir / sub).string(); };
  const Case cases[] = {
      {at("project/resources/表紙.png"), 200, "image/png"},
      {at("project/resources/clip.mp4"), 200, "video/mp4"},
      {at("data/icon.svg"), 200, "image/svg+xml"},
      {at("picked/one.jpg"), 200, "image/jpeg"},
      {at("project/resources/missing.png"), 404, ""},
      {at("picked/two.jpg"), 403, ""},  // beside a picked file
      {at("outside/secret.png"), 403, ""},
      {at("outside/missing.png"), 403, ""},  // no probing outside
      {at("project/../outside/secret.png"), 403, ""},
      {at("project/resources/link.png"), 403, ""},  // a link leading out
      {"project/resources/表紙.png", 403, ""},      // relative
      {"/etc/passwd", 403, ""},
  };
  for (const Case& c : cases) {
    const AssetAnswer answer = shell.serve_asset(c.path);
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(answer.content_type, c.type) << c.path;
    // canonical throws for a path that does not exist, so the comparison is limited to the served
    // cases.
    if (c.status == 200) {
      EXPECT_EQ(answer.file, fs::canonical(c.path));
    } else {
      EXPECT_TRUE(answer.file.empty());
    }
  }
  EXPECT_EQ(shell.serve_asset(at("outside/secret.png")).error,
            "The file `" + at("outside/secret.png") + "` is outside the folders the page may show");
}

TEST(AssetProtocol, FollowsTheProjectThatIsOpen) {
  testing::TempDir dir("vp_asset");
  for (const char* sub : {"one/resources", "two/resources"}) fs::create_directories(dir / sub);
  testing::spit(dir / "one/resources/a.png", "png");
  testing::spit(dir / "two/resources/b.png", "png");
  WebShell shell(*embedded_app_config(), *embedded_permissions(), embedded_ui());
  std::optional<fs::path> open;
  // The lambda holds open by reference, so assigning to it below switches the root without another
  // call to set it; the changed answers show that the shell does not hold on to an earlier root.
  shell.set_project_root([&open] { return open; });
  const std::string a = (dir / "one/resources/a.png").string();
  const std::string b = (dir / "two/resources/b.png").string();
  EXPECT_EQ(shell.serve_asset(a).status, 403);  // no project open
  open = dir / "one";
  EXPECT_EQ(shell.serve_asset(a).status, 200);
  EXPECT_EQ(shell.serve_asset(b).status, 403);
  open = dir / "two";
  EXPECT_EQ(shell.serve_asset(a).status, 403);  // the project closed
  EXPECT_EQ(shell.serve_asset(b).status, 200);
}

TEST(AssetProtocol, AsksForTheProjectsOwnFilesOnlyOutsideTheRoots) {
  testing::TempDir dir("vp_asset");
  fs::create_directories(dir / "project");
  fs::create_directories(dir / "elsewhere");
  testing::spit(dir / "project/a.png", "png");
  testing::spit(dir / "elsewhere/named.png", "png");
  testing::spit(dir / "elsewhere/other.png", "png");
  WebShell shell(*embedded_app_config(), *embedded_permissions(), embedded_ui());
  shell.allow_asset_root(dir / "project");
  std::vector<fs::path> asked;
  // Notes each path it is asked about and allows just named.png; nullopt leaves the refusal
  // standing.
  shell.set_project_asset_file([&](const fs::path& requested) -> std::optional<fs::path> {
    asked.push_back(requested);
    if (requested == dir / "elsewhere/named.png") return fs::canonical(requested);
    return std::nullopt;
  });
  const auto at = [&](const char* sub) { return (dir / sub).string(); };

  EXPECT_EQ(shell.serve_asset(at("project/a.png")).status, 200);
  EXPECT_EQ(shell.serve_asset("elsewhere/named.png").status, 403);  // relative
  // Adding a char to the std::string keeps the NUL as a real last byte; through a C string it
  // would be lost.
  EXPECT_EQ(shell.serve_asset(std::string(at("elsewhere/named.png")) + '\0').status, 403);
  // None of the three requests may reach the callback: the first is served from a root, and the
  // other two are refused for their form, although both point at named.png.
  EXPECT_TRUE(asked.empty());

  const AssetAnswer named = shell.serve_asset(at("elsewhere/named.png"));
  EXPECT_EQ(named.status, 200);
  EXPECT_EQ(named.file, fs::canonical(dir / "elsewhere/named.png"));
  EXPECT_EQ(named.content_type, "image/png");
  const AssetAnswer other = shell.serve_asset(at("elsewhere/other.png"));
  EXPECT_EQ(other.status, 403);
  EXPECT_TRUE(other.file.empty());
  EXPECT_EQ(other.error, "The file `" + at("elsewhere/other.png") +
                             "` is outside the folders the page may show");
  // Each well-formed path outside the roots was asked about once, in request order and unchanged.
  EXPECT_EQ(asked,
            (std::vector<fs::path>{dir / "elsewhere/named.png", dir / "elsewhere/other.png"}));
}

}  // namespace
}  // namespace vp::shell::webview
