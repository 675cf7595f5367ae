/*
 * Checks the shell's permission table from both sides: the table embedded from permissions.json,
 * and small tables written in the test itself. Most of the tests go through table(), ask check()
 * for a permit on behalf of a window, and then pass that permit to allowed_path() or allowed_url()
 * to see what the granted command may touch. The path tests build real folders, links and pipes in
 * a temporary directory, because the answers depend on what the file system holds. glob_match(),
 * openable_path() and the parser's refusals are tested directly, without a permit.
 */
#include "shell/webview/permission_table.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/testing/temp_dir.hpp"
#include "shell/webview/embedded_files.hpp"

namespace vp::shell::webview {
namespace {

namespace fs = std::filesystem;

// Parsed once, on the first call, and shared by the tests that follow. If the embedded text does
// not parse, the failure is recorded here and an empty table is handed out, so later tests fail on
// their own expectations instead of reading a missing value.
const PermissionTable& table() {
  static const PermissionTable t = [] {
    auto parsed = parse_permission_table(embedded_text("permissions.json"));
    EXPECT_TRUE(parsed.has_value()) << parsed.error();
    return parsed.value_or(PermissionTable{});
  }();
  return t;
}

// The two senders differ only in their window label and both show the program's own page, so when
// their answers differ the window patterns of the grant are the reason.
const RequestSource kMain{"main", true};
const RequestSource kDebugger{"fsm-debug-1718000000000", true};

// These counts pin the embedded table: granting one more command or dropping one fails this test
// until the numbers are changed with it. `plugin:store|get` shows that one command can carry
// several grants.
TEST(PermissionTable, HoldsTheGrantedKeys) {
  EXPECT_EQ(table().granted.size(), 141u);
  EXPECT_TRUE(table().refused.empty());
  EXPECT_EQ(table().command_scopes.size(), 7u);
  EXPECT_EQ(table().granted.at("plugin:store|get").size(), 2u);
  EXPECT_EQ(table().granted.at("plugin:store|keys").size(), 1u);
}

// Each row names a command and the answer expected for each window. The rows cover commands
// granted to both windows, to the main window alone, and to neither; a key the table does not hold
// at all, such as `plugin:nothing|here`, has to be refused like the rest.
TEST(PermissionTable, GrantsAndRefusesByCommandAndWindow) {
  struct Case {
    std::string_view key;
    bool from_main;
    bool from_debugger;
  };
  const Case cases[] = {
      {"plugin:store|get", true, true},
      {"plugin:app|version", true, true},
      {"plugin:window-state|restore_state", true, true},
      {"plugin:window|destroy", true, true},
      {"plugin:dialog|open", true, true},
      // The page's chooser answers the main window's dialogs only.
      {"plugin:dialog|chooser_list", true, false},
      {"plugin:dialog|chooser_answer", true, false},
      {"plugin:opener|open_url", true, true},
      {"plugin:updater|check", true, true},
      {"plugin:os|platform", true, false},
      {"plugin:os|locale", true, false},
      {"plugin:webview|set_webview_zoom", true, false},
      {"plugin:window|close", false, false},
      {"plugin:window|minimize", false, false},
      {"plugin:window|set_size", false, false},
      {"plugin:fs|read_file", false, false},
      {"plugin:os|hostname", false, false},
      {"plugin:app|app_hide", false, false},
      {"plugin:nothing|here", false, false},
      {"cmd_open_project", false, false},  // the program's own commands are not in the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key));
    EXPECT_EQ(table().check(c.key, kMain).has_value(), c.from_main);
    EXPECT_EQ(table().check(c.key, kDebugger).has_value(), c.from_debugger);
  }
  auto refused = table().check("plugin:window|close", kMain);
  // Stops the test here if the command was granted, since the next line reads an error that would
  // not exist then.
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Command `plugin:window|close` is not allowed for the window `main`");
}

// The label stays `main`, so for a command the main window holds, the refusal can come only from
// own_page being false. Walking the whole granted map brings newly added commands under this test
// without a change here.
TEST(PermissionTable, NothingIsGrantedToARemotePage) {
  for (const auto& [key, grants] : table().granted) {
    EXPECT_FALSE(table().check(key, {"main", false}).has_value()) << key;
  }
}

// Covers three shapes of a permit: a command scope alone, a command scope together with a service
// scope, and a service scope alone. A null service_scope stands for a service without a scope of
// its own, so code that uses a permit has to test the pointer first.
TEST(PermissionTable, ScopesComeWithTheirCommands) {
  auto read = table().check("plugin:fs|read_text_file", kMain);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->command_scopes.size(), 1u);
  EXPECT_EQ(read->service_scope, nullptr);
  auto open = table().check("plugin:opener|open_path", kDebugger);
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->command_scopes.size(), 1u);
  EXPECT_NE(open->service_scope, nullptr);
  auto url = table().check("plugin:opener|open_url", kMain);
  ASSERT_TRUE(url.has_value());
  EXPECT_TRUE(url->command_scopes.empty());
  EXPECT_NE(url->service_scope, nullptr);
}

TEST(PermissionTable, FileSystemReachesOnlyPickedPlacesAndAppData) {
  testing::TempDir dir("vp_perm");
  const fs::path app_data = dir / "data";
  const fs::path picked_folder = dir / "picked";
  // Only this one file is picked, not its folder. `neighbour.txt` beside it must therefore stay
  // out of reach, and so must the folder `elsewhere` itself.
  const fs::path picked_file = dir / "elsewhere" / "chosen.txt";
  fs::create_directories(app_data / "sub");
  fs::create_directories(picked_folder / "deep");
  testing::spit(picked_file, "x");
  testing::spit(dir / "elsewhere" / "neighbour.txt", "x");
  // By its text, `picked/escape/neighbour.txt` lies inside the picked folder, but it leads to
  // `elsewhere`. A check that compared path prefixes without resolving links would let it through.
  fs::create_directory_symlink(dir / "elsewhere", picked_folder / "escape");
  const PathPlaces places{app_data, {picked_folder, picked_file}};
  auto permit = table().check("plugin:fs|write_text_file", kMain);
  ASSERT_TRUE(permit.has_value());

  struct Case {
    fs::path path;
    bool allowed;
  };
  // `sub/new/file.json` is allowed although `new` does not exist yet, so resolving a path must
  // cope with missing parts; otherwise a page could not create files. The picked folder itself
  // counts as reachable, not just what lies below it. Relative and empty paths are refused.
  const Case cases[] = {
      {app_data / "settings.json", true},
      {app_data / "sub" / "new" / "file.json", true},
      {picked_folder / "deep" / "notes.txt", true},
      {picked_folder, true},
      {picked_file, true},
      {dir / "elsewhere" / "neighbour.txt", false},
      {dir / "elsewhere", false},
      {picked_folder / ".." / "elsewhere" / "neighbour.txt", false},
      {picked_folder / "escape" / "neighbour.txt", false},  // a link out of the picked folder
      {"/etc/passwd", false},
      {"relative/path.txt", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(allowed_path(*permit, c.path.string(), places).has_value(), c.allowed);
  }
  auto refused = allowed_path(*permit, "/etc/passwd", places);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "The path `/etc/passwd` is outside the folders the page may reach");
  // Nothing picked and no application data: nothing at all.
  EXPECT_FALSE(allowed_path(*permit, (app_data / "settings.json").string(), {}).has_value());
}

TEST(PermissionTable, OpenerTakesOnlyWebMailAndPhoneAddresses) {
  auto permit = table().check("plugin:opener|open_url", kMain);
  ASSERT_TRUE(permit.has_value());
  struct Case {
    std::string_view url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.org/a?b", true},
      {"http://example.org", true},
      {"HTTPS://example.org", true},
      {"mailto:someone@example.org", true},
      {"tel:+81-3-0000-0000", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org", false},
      {"vp://localhost/index.html", false},
      {"httpx://example.org", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(allowed_url(*permit, c.url).has_value(), c.allowed) << c.url;
  }
  EXPECT_EQ(allowed_url(*permit, "file:///x").error(), "The address `file:///x` may not be opened");
}

// `run` is refused for its executable bit, while the launcher and the script are refused for their
// names; `script.SH` shows that the case of the extension does not matter.
TEST(PermissionTable, OpenPathRefusesProgramsAndWhatIsNoPlainFile) {
  testing::TempDir dir("vp_perm_open");
  testing::spit(dir / "chapter.txt", "x");
  testing::spit(dir / "run", "#!/bin/sh\n");
  ::chmod((dir / "run").c_str(), 0755);
  testing::spit(dir / "launcher.desktop", "[Desktop Entry]\n");
  testing::spit(dir / "script.SH", "echo\n");
  // Opening a pipe for reading normally waits for a writer, and none comes here. The check must
  // recognise it by its file type, or the test would hang.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::string error;  // empty: opened
  };
  const Case cases[] = {
      {dir.path(), ""},
      {dir / "chapter.txt", ""},
      {dir / "run", "`" + (dir / "run").string() + "` is a program and is not opened"},
      {dir / "launcher.desktop",
       "`" + (dir / "launcher.desktop").string() + "` is a program and is not opened"},
      {dir / "script.SH", "`" + (dir / "script.SH").string() + "` is a program and is not opened"},
      {dir / "pipe", "`" + (dir / "pipe").string() + "` is no file or folder"},
      {dir / "missing", "`" + (dir / "missing").string() + "` does not exist"},
  };
  for (const Case& c : cases) {
    const Status status = openable_path(c.path);
    // Success is turned into an empty string, so one comparison covers both the opened rows and
    // the exact refusal texts.
    EXPECT_EQ(status.has_value() ? std::string() : status.error(), c.error) << c.path;
  }
}

// A pattern must match the whole text, so `main` does not match `main2`. `*` also matches an empty
// run, as in `mailto:`, while `?` needs exactly one character, so `a?c` fails on `ac`.
TEST(PermissionTable, GlobPatterns) {
  EXPECT_TRUE(glob_match("*", "fsm-debug-1"));
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_TRUE(glob_match("fsm-debug-*", "fsm-debug-17"));
  EXPECT_TRUE(glob_match("a?c", "abc"));
  EXPECT_FALSE(glob_match("a?c", "ac"));
  EXPECT_TRUE(glob_match("mailto:*", "mailto:"));
}

// The first table defines no command scopes, so index 3 points past the end and must be refused
// while parsing, before a lookup could use it. The second fails on its key alone, even though its
// list of grants is empty.
TEST(PermissionTable, RefusesABrokenTable) {
  auto bad_scope = parse_permission_table(
      R"({"granted": {"plugin:fs|exists": [{"origin": "local", "windows": ["*"], "scope": 3}]}})");
  ASSERT_FALSE(bad_scope.has_value());
  EXPECT_EQ(bad_scope.error(),
            "Invalid permission table: `plugin:fs|exists` names the missing scope 3");
  auto bad_key = parse_permission_table(R"({"granted": {"cmd_x": []}})");
  ASSERT_FALSE(bad_key.has_value());
  EXPECT_EQ(bad_key.error(), "Invalid permission table: `cmd_x` is no service command");
}

}  // namespace
}  // namespace vp::shell::webview
