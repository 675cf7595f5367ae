/*
 * Tests the command-line tools that create, rename and repair projects and write the fixture
 * project, by calling them in-process on real files in temporary folders. A typical test lays out
 * files with spit, runs a tool, then compares the returned result or error text and what is left
 * on disk. Lock files serve as evidence: a finished tool leaves ".lock" behind unheld, so its
 * place shows which folder was locked. The HostileFolders tests run the tools under a time limit,
 * because a wrong read there would hang instead of failing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "base/json_reader.hpp"
#include "base/paths.hpp"
#include "base/testing/time_limit.hpp"
#include "cli/cli_main.hpp"
#include "cli/fixture_generator.hpp"
#include "cli/project_tools.hpp"
#include "cli/repair_tool.hpp"
#include "cli/test_support.hpp"
#include "document/ir_reader.hpp"
#include "document/test_support.hpp"
#include "platform/clock.hpp"
#include "project/asset_records.hpp"
#include "project/project_lock.hpp"
#include "project/project_metadata.hpp"

namespace vp::cli {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// The hex letters are lower case, and the test for unknown ids relies on it: upper-casing the text
// must give a different id.
constexpr const char* kUuid = "01890a5d-ac96-774b-bcce-b302099a8057";

// Joins the text without escaping, so id and title must not need any in JSON. Both time stamps are
// the same fixed past moment, which lets a test see that a rename changes updated_at and leaves
// created_at alone.
std::string record_json(const std::string& id, const std::string& title) {
  return R"({"id":")" + id + R"(","asset_type":"cjk","source":"managed","path":"nodes/)" + id +
         R"(.json","title":")" + title +
         R"(","is_trashed":false,"kind":"composite","created_at":"2024-01-01T00:00:00+00:00",)"
         R"("updated_at":"2024-01-01T00:00:00+00:00","meta":null,"note":null})";
}

// Every ".lock" below `root`, as paths relative to it, in order.
std::vector<std::string> lock_files(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().filename() == ".lock") {
      // The generic form has forward slashes on every platform, so the result can be compared with
      // a literal such as "P/.lock".
      found.push_back(e.path().lexically_relative(root).generic_string());
    }
  }
  // Directory iteration has no fixed order; without the sort a comparison with a literal list
  // could fail by chance.
  std::sort(found.begin(), found.end());
  return found;
}

// Works inside `folder` for the life of the object, also when a test fails.
class ScopedCurrentPath {
 public:
  // The member initializer runs before the body, so the old folder is saved before the switch. If
  // the switch throws, the object was never built, its destructor does not run, and there is
  // nothing to undo.
  explicit ScopedCurrentPath(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~ScopedCurrentPath() {
    // A destructor must not throw, so the overload with an error code is used and a failure to go
    // back is dropped.
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }
  // A copy would switch the folder back a second time, at the end of its own life.
  ScopedCurrentPath(const ScopedCurrentPath&) = delete;
  ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

 private:
  fs::path previous_;
};

constexpr const char* kNodeJson = R"({"type":"doc","content":[]})";

// A project P with node files at two depths, and a folder that is no project
// laid out the same way.
void make_repair_layout(const TempDir& dir) {
  // The presence of this file is what makes P a project for the lock search; its content does not
  // matter there.
  spit(dir / "P" / "project.json.vpen", R"({"name":"P"})");
  spit(dir / "P" / "nodes" / "a.json", kNodeJson);
  spit(dir / "P" / "nodes" / "sub" / "deep" / "b.json", kNodeJson);
  // No folder above this file holds a project.json.vpen, and the tests that expect no lock need
  // that to be true above the temporary folder as well, since the search climbs to the root.
  spit(dir / "plain" / "a" / "b" / "c.json", kNodeJson);
  spit(dir / "plain" / "nodes" / "x.json", kNodeJson);
}

TEST(NewTool, RefusesNamesThatAreNotOneFolderAndCreatesNothing) {
  TempDir dir;
  // The backslash name is refused on Linux too, where it would be a legal character, because the
  // check looks for both separators on every platform. "/etc" is caught by the same search, at its
  // first character.
  for (const char* name : {"", ".", "..", "a/b", "/etc", "a\\b"}) {
    auto made = cli_create_project(name, dir.path().string());
    ASSERT_FALSE(made.has_value()) << name;
    EXPECT_EQ(made.error(),
              "Invalid project name '" + std::string(name) + "': it must be a single folder name");
  }
  // The name is checked before any path is built from it, so not even an empty folder may have
  // appeared.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(NewTool, CreatesInsidePathAndRefusesAnExistingProjectUnchanged) {
  TempDir dir;
  // The folder "deep" does not exist yet, so this also covers making the missing parents on the
  // way to Saga.
  auto made = cli_create_project("Saga", (dir / "deep").string());
  ASSERT_TRUE(made.has_value()) << made.error();
  const std::string folder = (dir / "deep" / "Saga").string();
  EXPECT_EQ(made->message, "Project created successfully at " + folder);
  EXPECT_EQ(made->data, CreateProjectResult{folder});

  // Kept to compare the whole text after the refused second call, so that even a rewrite which
  // changed nothing but a time stamp would show.
  const std::string before = slurp(dir / "deep" / "Saga" / "project.json.vpen");
  auto again = cli_create_project("Saga", (dir / "deep").string());
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(),
            "Project already exists: " + folder + " already holds project.json.vpen");
  EXPECT_EQ(slurp(dir / "deep" / "Saga" / "project.json.vpen"), before);
}

TEST(TitlesRenameTool, RenamesTheRecordNamedByTheIdAndKeepsTheRest) {
  TempDir dir;
  // The record lies in a subfolder, under a file name that is more than the id, so a lookup by a
  // path put together from the id alone would miss it.
  spit(dir / "AssetMetadata" / "sub" / (std::string("x_") + kUuid + ".json"),
       record_json(kUuid, "Old"));
  auto renamed = cli_rename_node({dir.path().string(), kUuid, "新しい題"});
  ASSERT_TRUE(renamed.has_value()) << renamed.error();
  EXPECT_EQ(renamed->message, std::string("Node ") + kUuid + " renamed to '新しい題'");

  // Reads the same path again, which shows that the record was rewritten in place and not moved to
  // a file named after its id.
  auto record = project::parse_asset_metadata(
      slurp(dir / "AssetMetadata" / "sub" / (std::string("x_") + kUuid + ".json")));
  ASSERT_TRUE(record.has_value()) << record.error();
  EXPECT_EQ(record->title, "新しい題");
  EXPECT_EQ(record->created_at, "2024-01-01T00:00:00+00:00");
  // The new stamp depends on the time of the run, so the test can ask only that it differs from
  // the fixed one.
  EXPECT_NE(record->updated_at, "2024-01-01T00:00:00+00:00");
  // The lock file stays behind, and nobody holds it any more.
  EXPECT_TRUE(fs::exists(dir / ".lock"));
  // The lock taken here is a temporary and is released again at the end of the statement.
  EXPECT_TRUE(project::acquire_project_lock(dir.path()).has_value());
}

// A file without the extension sorts before the record file and holds the
// same record; it is no record file. Members the tool does not know stay.
TEST(TitlesRenameTool, RenamesInTheFileReadersReadAndKeepsUnknownMembers) {
  TempDir dir;
  spit(dir / "project.json.vpen", "{}");
  std::string text = record_json(kUuid, "Old");
  // Puts the unknown member between "id" and "asset_type", so the key list below also shows that
  // it keeps its place instead of moving to the end.
  text.insert(text.find(R"("asset_type")"), R"("extra_field":42,)");
  spit(dir / "AssetMetadata" / kUuid, text);
  spit(dir / "AssetMetadata" / (std::string(kUuid) + ".json"), text);

  auto renamed = cli_rename_node({dir.path().string(), kUuid, "New"});
  ASSERT_TRUE(renamed.has_value()) << renamed.error();
  // The file without the extension must be the same byte for byte: had the rename picked the first
  // match in sorted order, this is the one it would have changed.
  EXPECT_EQ(slurp(dir / "AssetMetadata" / kUuid), text);
  auto written = json::parse(slurp(dir / "AssetMetadata" / (std::string(kUuid) + ".json")));
  ASSERT_TRUE(written.has_value()) << written.error();
  std::vector<std::string> keys;
  // The comparison needs a reader that keeps the order of the file. One that sorted its keys would
  // give "asset_type" first.
  for (const auto& [key, value] : written->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "extra_field", "asset_type", "source", "path",
                                            "title", "is_trashed", "kind", "created_at",
                                            "updated_at", "meta", "note"}));
  EXPECT_EQ(written->at("extra_field"), 42);
  EXPECT_EQ(written->at("title"), "New");
  EXPECT_NE(written->at("updated_at"), "2024-01-01T00:00:00+00:00");
}

TEST(TitlesRenameTool, FailsForUnknownIdsAndBusyOrMissingProjects) {
  TempDir dir;
  // No project.json.vpen is written, since cli_rename_node locks the folder it is given without
  // asking for one. Repair differs: it locks only a folder that holds the project file.
  spit(dir / "AssetMetadata" / (std::string(kUuid) + ".json"), record_json(kUuid, "Old"));
  std::string upper = kUuid;
  // Ids are matched by exact case, so the upper-cased one names no record. The inner cast is
  // needed because toupper is undefined for negative values other than EOF, which a plain char can
  // hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  auto unknown = cli_rename_node({dir.path().string(), upper, "T"});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "Error renaming node: Asset meta for id " + upper + " not found");

  {
    // The lock also keeps out a second taker in the same process, so one test can play both sides.
    // The enclosing block releases it before the checks that follow.
    auto held = project::acquire_project_lock(dir.path());
    ASSERT_TRUE(held.has_value());
    auto busy = cli_rename_node({dir.path().string(), kUuid, "T"});
    ASSERT_FALSE(busy.has_value());
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the error begins with this text. What follows the prefix is left open.
    EXPECT_EQ(
        busy.error().rfind(std::string("Could not acquire project lock: ") + project::kLockBusy, 0),
        0u)
        << busy.error();
  }
  // Neither the unknown id nor the busy lock may have changed the record, so the old title must
  // still be in the file.
  EXPECT_NE(slurp(dir / "AssetMetadata" / (std::string(kUuid) + ".json")).find("\"Old\""),
            std::string::npos);

  // The lock is taken before the record is looked up, so a missing folder shows up as a failure to
  // create the lock file and not as an unknown id.
  auto missing = cli_rename_node({(dir / "nope").string(), kUuid, "T"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().rfind(
                std::string("Could not acquire project lock: ") + project::kLockCreateFailed, 0),
            0u)
      << missing.error();
}

TEST(RepairTool, FindsTheProjectFolderOfEachTarget) {
  using K = RepairTarget::Kind;
  const fs::path cwd = fs::current_path();
  EXPECT_EQ(repair_project_folder({K::Project, "/p"}), fs::path("/p"));
  // For project, settings and all the path comes back as given; a relative one is not made
  // absolute.
  EXPECT_EQ(repair_project_folder({K::Settings, "rel"}), fs::path("rel"));
  EXPECT_EQ(repair_project_folder({K::All, "/p"}), fs::path("/p"));
  EXPECT_EQ(repair_project_folder({K::Node, "/p/nodes/a.json"}), fs::path("/p"));
  // The path is made absolute first and then loses two levels: the file name, then "nodes". What
  // is left is the current folder.
  EXPECT_EQ(repair_project_folder({K::Node, "nodes/a.json"}), cwd);
  // One level up is the root, and the root has no folder above it, so there is no answer.
  EXPECT_EQ(repair_project_folder({K::Node, "/a.json"}), std::nullopt);
  EXPECT_EQ(repair_project_folder({K::Nodes, "/p/nodes"}), fs::path("/p"));
  EXPECT_EQ(repair_project_folder({K::Nodes, "nodes"}), cwd);
  // Unlike a node file, a nodes folder without a parent stands for itself, so the root gives the
  // root and not an empty result.
  EXPECT_EQ(repair_project_folder({K::Nodes, "/"}), fs::path("/"));
}

TEST(RepairTool, LocksOnlyTheProjectFolderThatHoldsTheTarget) {
  using K = RepairTarget::Kind;
  TempDir dir;
  make_repair_layout(dir);
  struct Case {
    K kind;
    fs::path path;
    bool locks_p;  // otherwise nothing is locked
  };
  // The nested cases need the climb. For b.json the folder two levels up is P/nodes/sub, which
  // holds no project file, so the search starts at "deep" and goes through "sub" and "nodes" up to
  // P. The climb follows the path's text, so missing.json finds P although no such file exists.
  const Case cases[] = {
      {K::Node, dir / "P" / "nodes" / "a.json", true},
      {K::Node, dir / "P" / "nodes" / "sub" / "deep" / "b.json", true},
      {K::Node, dir / "P" / "nodes" / "missing.json", true},
      {K::Nodes, dir / "P" / "nodes", true},
      {K::Nodes, dir / "P" / "nodes" / "sub", true},
      {K::Project, dir / "P", true},
      {K::All, dir / "P", true},
      {K::Node, dir / "plain" / "a" / "b" / "c.json", false},
      {K::Nodes, dir / "plain" / "nodes", false},
      {K::Project, dir / "plain", false},
      {K::All, dir / "plain", false},
      {K::Settings, dir / "plain", false},
      {K::All, dir / "plain" / "missing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    // Takes away the lock file of the case before, which would otherwise make a case that locks
    // nothing look as if it had. Removing a file that is not there is no error, so the first round
    // passes too.
    fs::remove(dir / "P" / ".lock");
    const RepairTarget target{c.kind, c.path.string()};
    EXPECT_EQ(repair_lock_folder(target),
              c.locks_p ? std::optional<fs::path>(dir / "P") : std::nullopt);
    (void)cli_repair(true, target);
    // The result of the run is dropped because some cases fail by design: the all target needs a
    // project file, and "plain" has none. What counts is where a lock file appeared.
    EXPECT_EQ(lock_files(dir.path()),
              c.locks_p ? std::vector<std::string>{"P/.lock"} : std::vector<std::string>{});
  }

  // The lock found above a nested node file is the one that keeps others out.
  auto held = project::acquire_project_lock(dir / "P");
  // The lock must be held while the next call runs. It stays in `held` to the end of the test, so
  // the run on the nested file meets it two folders further up than its expected project folder.
  ASSERT_TRUE(held.has_value()) << held.error();
  auto busy = cli_repair(
      true, RepairTarget{K::Node, (dir / "P" / "nodes" / "sub" / "deep" / "b.json").string()});
  ASSERT_FALSE(busy.has_value());
  EXPECT_TRUE(busy.error().starts_with(std::string("Could not acquire project lock: ") +
                                       project::kLockBusy))
      << busy.error();
}

TEST(RepairTool, RelativeNodePathsAreTakenFromTheCurrentFolder) {
  using K = RepairTarget::Kind;
  TempDir dir;
  make_repair_layout(dir);
  {
    // The inner block ends the stay in this folder before the lock file is removed and the next
    // folders are entered.
    ScopedCurrentPath inside(dir / "P" / "nodes" / "sub");
    auto report = cli_repair(true, RepairTarget{K::Node, "deep/b.json"});
    ASSERT_TRUE(report.has_value()) << report.error();
    ASSERT_TRUE(report->data.has_value());
    EXPECT_EQ(report->data->issues_found, 0u);
    EXPECT_EQ(lock_files(dir.path()), std::vector<std::string>{"P/.lock"});
  }
  fs::remove(dir / "P" / ".lock");
  // The file c.json exists in the first folder and not in the second. Both runs must still return
  // a report, and neither may leave a lock file, because no folder above is a project.
  for (const fs::path& cwd : {dir / "plain" / "a" / "b", dir / "plain" / "a"}) {
    SCOPED_TRACE(cwd.string());
    ScopedCurrentPath inside(cwd);
    auto report = cli_repair(true, RepairTarget{K::Node, "c.json"});
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_EQ(lock_files(dir.path()), std::vector<std::string>{});
  }
}

// A ".lock" that leads elsewhere stops the tools before they read or write
// anything, and the file it leads to keeps its content.
TEST(RepairTool, LockFileLinkedElsewhereIsRefusedAndItsTargetKept) {
  TempDir dir;
  make_repair_layout(dir);
  spit(dir / "notes.txt", "text");
  const fs::path p = dir / "P";
  const std::string metadata = slurp(p / "project.json.vpen");
  // One text serves for both tools, since the reason comes from the lock and each tool puts the
  // same words before it.
  const std::string refused =
      "Could not acquire project lock: Failed to create lock file: " + (p / ".lock").string() +
      " is a symbolic link, not a regular file";

  fs::create_symlink(dir / "notes.txt", p / ".lock");
  auto repair = cli_repair(true, RepairTarget{RepairTarget::Kind::Project, p.string()});
  ASSERT_FALSE(repair.has_value());
  EXPECT_EQ(repair.error(), refused);
  EXPECT_EQ(slurp(dir / "notes.txt"), "text");

  fs::remove(p / ".lock");
  // A relative link is resolved from the folder it lies in, so this one leads to P's own metadata
  // file. Staying inside the project does not help it: any link in the place of the lock file is
  // refused.
  fs::create_symlink("project.json.vpen", p / ".lock");
  // P holds no record with this id, so getting the lock's error and not "not found" shows that the
  // lock comes first.
  auto rename = cli_rename_node({p.string(), kUuid, "T"});
  ASSERT_FALSE(rename.has_value());
  EXPECT_EQ(rename.error(), refused);
  EXPECT_EQ(slurp(p / "project.json.vpen"), metadata);
}

TEST(RepairTool, ReportsOrRefusesAndNeverKeepsTheLock) {
  TempDir dir;
  auto none = cli_repair(false, std::nullopt);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), kRepairNeedsTarget);

  // The settings target looks at no files and returns an empty report, so it succeeds even in this
  // bare folder.
  auto settings = cli_repair(true, RepairTarget{RepairTarget::Kind::Settings, dir.path().string()});
  ASSERT_TRUE(settings.has_value()) << settings.error();
  EXPECT_EQ(settings->message, "Repair/Check complete. Files checked: 0, Issues: 0, Fixed: 0");
  EXPECT_EQ(settings->data, storage::RepairReport{});

  // Without a project file no lock is taken, and the failure comes from the check itself. The
  // folder must be free to lock afterwards.
  auto all = cli_repair(false, RepairTarget{RepairTarget::Kind::All, dir.path().string()});
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error(), "Error executing repair: project.json.vpen not found");
  EXPECT_TRUE(project::acquire_project_lock(dir.path()).has_value());

  spit(dir / "nodes" / "a.json", "{");
  spit(dir / "project.json.vpen", "{}");  // only a project folder is locked
  auto held = project::acquire_project_lock(dir.path());
  ASSERT_TRUE(held.has_value());
  // This is a plain run, which may write. The refusal has to come before the broken file is
  // checked or mended, since cli_repair takes the lock ahead of both.
  auto busy = cli_repair(
      false, RepairTarget{RepairTarget::Kind::Node, (dir / "nodes" / "a.json").string()});
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(
      busy.error().rfind(std::string("Could not acquire project lock: ") + project::kLockBusy, 0),
      0u);
}

// What a shell sees of a run: 0 for a tool that did its job and for help, 1
// for a tool that failed, 2 for a command line that was refused.
TEST(RunProgram, TheExitStatusTellsAFailedTool) {
  TempDir dir;
  const std::string folder = dir.path().string();
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // A bare "repair" gets through the parser and fails in the tool, with 1, while "new" without its
  // path is refused as a command line, with 2. The all target fails because the folder holds no
  // project file, and asking for JSON does not change the status.
  const std::vector<Case> cases = {
      {{"repair", "settings", folder}, 0},
      {{"repair", "settings", folder, "--json"}, 0},
      {{"repair"}, 1},
      {{"repair", "all", folder}, 1},
      {{"repair", "all", folder, "--json"}, 1},
      {{"migrate", "-p", folder}, 1},
      {{"new", "-n", "Saga"}, 2},
      {{"migrate", "--help"}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The list must look like argv, with the program's name first. That is why args[1] in the
    // failure text is the subcommand.
    args.insert(args.begin(), "virako-pennwick");
    std::ostringstream out, err;
    EXPECT_EQ(run_program(args, out, err), c.status) << args[1] << " " << out.str() << err.str();
  }
}

// Given the project folder, the nodes target reads the node files of its
// nodes folder and nothing beside them: the same entries as the all target
// gives for that folder.
TEST(RepairTool, NodesOfAProjectFolderAreTheFilesOfItsNodesFolder) {
  TempDir dir;
  ASSERT_TRUE(cli_create_project("Fresh", dir.path().string()));
  const fs::path project = dir / "Fresh";
  ASSERT_TRUE(fs::is_directory(project / "binds"));
  // A lone brace is not complete JSON, so this file is the single issue that the nodes target has
  // to count.
  spit(project / "nodes" / "broken.json", "{");

  auto nodes = cli_repair(true, RepairTarget{RepairTarget::Kind::Nodes, project.string()});
  ASSERT_TRUE(nodes) << nodes.error();
  auto all = cli_repair(true, RepairTarget{RepairTarget::Kind::All, project.string()});
  ASSERT_TRUE(all) << all.error();
  ASSERT_FALSE(all->data->results.empty());
  // The all target checks the binds and asset records too.
  std::vector<storage::RepairFileResult> node_entries;
  for (const auto& entry : all->data->results) {
    // The slash at the end keeps out an entry for the nodes folder itself and any sibling whose
    // name merely begins with "nodes".
    if (entry.file.starts_with((project / "nodes").string() + "/")) node_entries.push_back(entry);
  }
  // The lists are compared element by element, so both targets must also report the files in the
  // same order.
  EXPECT_EQ(nodes->data->results, node_entries);
  EXPECT_EQ(nodes->data->issues_found, 1u);
  // Calling back() on an empty vector is undefined, so the test stops here if nothing was found.
  ASSERT_FALSE(node_entries.empty());
  EXPECT_EQ(node_entries.back().file, (project / "nodes" / "broken.json").string());
}

TEST(FixtureGenerator, WritesTheFixedProjectWithOneTimeStamp) {
  TempDir dir;
  // These milliseconds since the epoch are 2024-06-10T06:13:20.123 UTC, the stamp expected below.
  // The .123 shows that the milliseconds are written and not cut to zero.
  const platform::ManualClock clock(SysTime{std::chrono::milliseconds{1718000000123}});
  const std::string out = (dir / "a" / "b" / "fx").string();
  auto made = cli_generate_fixture(out, "0.0.9", clock);
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_FALSE(made->message.has_value());
  EXPECT_EQ(made->data, (FixtureReport{out, "0.0.9", "Fixture project generated successfully."}));

  const fs::path root = out;
  auto metadata = project::parse_project_metadata(slurp(root / "project.json.vpen"));
  ASSERT_TRUE(metadata.has_value()) << metadata.error();
  EXPECT_EQ(*metadata, (project::ProjectMetadata{"fixture-project-001", "virako-pennwick", "0.0.9",
                                                 "Comprehensive Fixture Test Project",
                                                 "2024-06-10T06:13:20.123+00:00",
                                                 "2024-06-10T06:13:20.123+00:00"}));
  auto asset =
      project::parse_asset_metadata(slurp(root / "AssetMetadata" / "fixture-asset-001.json"));
  ASSERT_TRUE(asset.has_value()) << asset.error();
  // Compared with the metadata's stamp and not with a literal: what matters is that the files of
  // one run share one moment.
  EXPECT_EQ(asset->created_at, metadata->created_at);
  EXPECT_EQ(asset->updated_at, metadata->created_at);
  EXPECT_EQ(asset->meta->dump(), R"({"char_count":1200,"language":"ja"})");
  EXPECT_EQ(slurp(root / "resources" / "fixture-asset-001.txt"), "Mock asset content");
  // The text asset opens in the editor: its path names a node file in the
  // application's own form, holding the node text.
  ASSERT_EQ(asset->path, "nodes/fixture-asset-001.json");
  auto opened = document::parse_node_file_content_text(slurp(root / asset->path));
  ASSERT_TRUE(opened.has_value()) << opened.error();
  // Stops the test unless there is exactly one element, so that reading the first one below is
  // valid.
  ASSERT_EQ(opened->elements().size(), 1u);
  EXPECT_EQ(opened->elements()[0].node, document::KvzIrNode::paragraph(document::testing::nodes(
                                            {document::testing::t("Fixture test text")})));
  EXPECT_EQ(json::parse(slurp(root / asset->path))->at("id"), "fixture-asset-001");
  // Written twice, the fixture is the same but for its time stamps.
  const std::string again = (dir / "again").string();
  // Both runs use the same clock, so the stamps cannot differ here. A value made anew in each run,
  // such as a random id, would show as a difference.
  ASSERT_TRUE(cli_generate_fixture(again, "0.0.9", clock).has_value());
  EXPECT_EQ(slurp(fs::path(again) / asset->path), slurp(root / asset->path));
  // This node is stored in another shape than the asset's file: a bare "doc" tree, without the id
  // that the other one carries.
  auto node = json::parse(slurp(root / "nodes" / "node1.json"));
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(
      node->dump(),
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Fixture test text"}]}]})");
  EXPECT_FALSE(fs::exists(root / "nodes" / "node2.json"));
  EXPECT_FALSE(fs::exists(root / ".lock"));
}

TEST(FixtureGenerator, RefusesAnythingAlreadyThere) {
  TempDir dir;
  spit(dir / "file", "keep");
  // The link's target does not exist, so a test for existence that follows links would call this
  // name free. The tool must see the link itself.
  fs::create_symlink(dir / "missing", dir / "dangling");
  // The name "." stands for the temporary folder itself, so an existing folder is refused just
  // like a file or a link.
  for (const char* name : {"file", "dangling", "."}) {
    const std::string out = (dir / name).string();
    auto made = cli_generate_fixture(out, "0.1.0");
    ASSERT_FALSE(made.has_value()) << name;
    EXPECT_EQ(made.error(), "Output directory already exists: " + out);
  }
  EXPECT_EQ(slurp(dir / "file"), "keep");
  // Writing through the link would have created its target, so the target must still be missing.
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// ---- Project folders with pipes, devices and links out ---------------------------------

// A project "P" with one good node, beside a folder "outside" that holds a
// good node file too: none of the tools may read it, or write anything there.
class HostileFolders : public ::testing::Test {
 protected:
  void SetUp() override { fresh_project(); }
  // The project as it starts, for each case of a table anew.
  void fresh_project() {
    // Links are removed without being followed, so a nodes folder linked to "outside" goes while
    // the files behind it stay. On the first call there is no project yet, which is no error.
    fs::remove_all(project());
    pipes.clear();
    spit(project() / "project.json.vpen", kMetadata);
    spit(project() / "nodes" / "a.json", kNode);
    spit(outside() / "secret.json", kNode);
  }
  fs::path project() const { return dir / "P"; }
  fs::path outside() const { return dir / "outside"; }
  // Error texts name a path in the form quoted_path gives it, while a report entry's file field
  // holds the plain UTF-8 path. The two helpers build the expected value for each.
  std::string quoted(const fs::path& relative) const { return quoted_path(project() / relative); }
  std::string file(const fs::path& relative) const { return path_to_utf8(project() / relative); }
  void pipe_at(const fs::path& relative) {
    // A pipe cannot be made under a name that is taken, so the file that fresh_project put there
    // has to go first.
    fs::remove(project() / relative);
    // A failed assertion here leaves only this helper; the test that called it goes on, already
    // marked as failed.
    ASSERT_TRUE(vp::testing::make_fifo(project() / relative));
    pipes.push_back(project() / relative);
  }
  void expect_outside_untouched() const {
    EXPECT_EQ(slurp(outside() / "secret.json"), kNode);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(outside())) names.push_back(e.path().filename());
    // Comparing the whole list catches a file added to the folder as well as one that was removed.
    EXPECT_EQ(names, std::vector<std::string>{"secret.json"});
  }

  static constexpr const char* kMetadata =
      R"({"id":"i","software":"virako-pennwick","version":"0.1.0","name":"P",)"
      R"("created_at":"2024-01-01T00:00:00+00:00","updated_at":"2024-01-01T00:00:00+00:00"})";
  // This is a well-formed node, also for the file in "outside". A tool that followed a link would
  // therefore report "OK", and the comparison with the expected error would fail.
  static constexpr const char* kNode = R"({"type":"root","data":[]})";
  TempDir dir;
  std::vector<fs::path> pipes;
};

// Opening a pipe that has no writer can block, and reading /dev/zero never comes to an end. A tool
// that tried either would hang, so each run has a time limit.
TEST_F(HostileFolders, RepairReportsWhatItMustNotReadAndNeverWaits) {
  using K = RepairTarget::Kind;
  using R = storage::RepairFileResult;
  const std::string leads_out = " leads out of the project folder through a link";
  struct Case {
    const char* name;
    // Called after fresh_project in every round, so the changes it makes to the folders last for
    // one run only.
    std::function<void()> arrange;
    RepairTarget target;
    std::vector<R> results;
  } cases[] = {
      {"a pipe among the nodes",
       [&] { pipe_at("nodes/f.json"); },
       {K::All, project().string()},
       {{file("project.json.vpen"), "OK", std::nullopt},
        {file("nodes/a.json"), "OK", std::nullopt},
        {file("nodes/f.json"), "ERROR",
         "Could not read file: " + quoted("nodes/f.json") + " is not a regular file"}}},
      {"a node linked to a device",
       [&] { fs::create_symlink("/dev/zero", project() / "nodes" / "z.json"); },
       {K::All, project().string()},
       {{file("project.json.vpen"), "OK", std::nullopt},
        {file("nodes/a.json"), "OK", std::nullopt},
        {file("nodes/z.json"), "ERROR",
         "Could not read file: " + quoted("nodes/z.json") + leads_out}}},
      {"the nodes folder linked out",
       [&] {
         fs::remove_all(project() / "nodes");
         // Only the link itself is expected in the report, as one entry for the folder; the files
         // behind it must not be listed.
         fs::create_directory_symlink(outside(), project() / "nodes");
       },
       {K::All, project().string()},
       {{file("project.json.vpen"), "OK", std::nullopt},
        {file("nodes"), "ERROR", "Could not read folder: " + quoted("nodes") + leads_out}}},
      {"the nodes folder linked out, checked alone",
       [&] {
         fs::remove_all(project() / "nodes");
         fs::create_directory_symlink(outside(), project() / "nodes");
       },
       {K::Nodes, (project() / "nodes").string()},
       {{file("nodes"), "ERROR", "Could not read folder: " + quoted("nodes") + leads_out}}},
      {"a node file linked out, checked alone",
       [&] { fs::create_symlink(outside() / "secret.json", project() / "nodes" / "x.json"); },
       {K::Node, (project() / "nodes" / "x.json").string()},
       {{file("nodes/x.json"), "ERROR",
         "Could not read file: " + quoted("nodes/x.json") + leads_out}}},
      {"the metadata file a pipe",
       [&] { pipe_at("project.json.vpen"); },
       {K::Project, project().string()},
       {{file("project.json.vpen"), "ERROR",
         quoted("project.json.vpen") + " is not a regular file"}}},
  };
  for (const Case& c : cases) {
    // The check reports; the repair sets the entries it can mend aside as
    // they are (a pipe or a link moved, never read or followed).
    for (const bool check : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (check ? ", checked" : ", repaired"));
      fresh_project();
      c.arrange();
      // The target and the flag are captured by value, so the call does not depend on the loop's
      // variables. An empty result means that the time ran out.
      auto report = vp::testing::within_time_limit(
          [target = c.target, check] { return cli_repair(check, target); }, pipes);
      ASSERT_TRUE(report) << "the repair waited on a file";
      ASSERT_TRUE(report->has_value()) << report->error();
      ASSERT_TRUE((*report)->data);
      const auto& results = (*report)->data->results;
      // The loop below uses one index for both lists, so a difference in length has to stop the
      // test first.
      ASSERT_EQ(results.size(), c.results.size());
      for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].file, c.results[i].file);
        // A node file is mended; the project file only when it is a file.
        const bool mendable = results[i].file.starts_with(file("nodes") + "/");
        // In a repair run nodes/f.json begins with ".../nodes/" and must turn from "ERROR" into
        // "FIXED". The entry for the linked nodes folder has no slash after the name, and a pipe
        // in place of project.json.vpen lies elsewhere, so both keep the entry that the check
        // gave.
        if (check || c.results[i].status == "OK" || !mendable) {
          EXPECT_EQ(results[i], c.results[i]);
        } else {
          // Only the status is compared, so the detail text of a mended entry may change without
          // breaking this test.
          EXPECT_EQ(results[i].status, "FIXED") << results[i].file;
        }
      }
      expect_outside_untouched();
    }
  }
}

TEST_F(HostileFolders, ProjectRenameAndNewNeverWriteOutside) {
  const std::string leads_out = " leads out of the project folder through a link";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    // Turns the result into plain text, with "ok" for success, so that tools with different result
    // types fit in one table and an unexpected success shows up as a mismatch.
    std::function<std::string()> run;
    std::string error;
  } cases[] = {
      {"rename, metadata linked out",
       [&] {
         fs::remove(project() / "project.json.vpen");
         fs::create_symlink(outside() / "secret.json", project() / "project.json.vpen");
       },
       [p = project().string()] {
         auto r = cli_rename_project({p, "New"});
         return r ? std::string("ok") : r.error();
       },
       "Error renaming project: " + quoted("project.json.vpen") + leads_out},
      {"rename, metadata a pipe", [&] { pipe_at("project.json.vpen"); },
       [p = project().string()] {
         auto r = cli_rename_project({p, "New"});
         return r ? std::string("ok") : r.error();
       },
       "Error renaming project: " + quoted("project.json.vpen") + " is not a regular file"},
      {"new, binds linked out",
       [&] {
         // With its project file in place the folder would be refused as an existing project.
         // Without it the tool gets as far as the linked binds folder, which is what this case is
         // about.
         fs::remove(project() / "project.json.vpen");
         fs::create_directory_symlink(outside(), project() / "binds");
       },
       [d = dir.path().string()] {
         // The expected error has no words before the path, because cli_create_project passes the
         // message on as it is, while cli_rename_project adds its own prefix.
         auto r = cli_create_project("P", d);
         return r ? std::string("ok") : r.error();
       },
       quoted("binds") + leads_out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_project();
    c.arrange();
    auto error = vp::testing::within_time_limit(c.run, pipes);
    ASSERT_TRUE(error) << "the tool waited on a file";
    EXPECT_EQ(*error, c.error);
    // An error alone is not enough: a tool could have written through the link before it failed.
    expect_outside_untouched();
  }
}

}  // namespace
}  // namespace vp::cli
