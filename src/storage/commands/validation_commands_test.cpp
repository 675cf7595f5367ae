/*
 * Runs the validation and migration commands on temporary project folders through DirectValidation
 * and checks both the replies and what is left on disk. A command gets its folder either from the
 * path argument built by validation_args or by asking the backend, which OpenProject answers and
 * counts, so the tests can tell which way was taken. validation_reply turns a result into one
 * string, with errors marked by "ERR ", so successes and failures compare alike. Tests that repair
 * or migrate work in steps on one folder: later expectations rely on what earlier calls wrote.
 */
#include "storage/commands/validation_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/paths.hpp"
#include "project/project_lock.hpp"
#include "project/project_metadata.hpp"
#include "project/project_version.hpp"
#include "storage/integrity_test_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using integrity_testing::TempProject;

// The text must be valid JSON, because the parse result is dereferenced without a check.
Json args(std::string_view text) { return *json::parse(text); }

Json validation_args(const fs::path& folder) {
  Json a = Json::object();
  a["path"] = path_to_utf8(folder);
  return a;
}

// The open project as the broker would report it, counting the questions.
struct OpenProject {
  // Empty means that no project is open, which is an answer and not an error.
  std::optional<fs::path> folder;
  int asked = 0;
  // The backend keeps a pointer to this object, so the object must outlive it. Each call makes a
  // new backend, but all of them add to the same counter, so a test may use a fresh one per
  // command and still read the total.
  DirectValidation backend() {
    return DirectValidation([this]() -> Result<std::optional<fs::path>> {
      ++asked;
      return folder;
    });
  }
};

// An error becomes "ERR " and its message, a success its compact JSON. Exact comparisons therefore
// also fix the order of the members in the reply.
std::string validation_reply(const Result<Json>& r) {
  return r ? json::to_compact(*r) : "ERR " + r.error();
}

TEST(ValidationCommands, WithoutAProjectEveryAnswerIsEmpty) {
  OpenProject none;
  const std::string empty_report =
      R"({"total_files":0,"issues_found":0,"fixed_files":0,"results":[]})";
  // An absent project is a success with an empty report here, not an error, so the interface may
  // ask before anything is open.
  EXPECT_EQ(validation_reply(check_project_data(Json::object(), none.backend())), empty_report);
  EXPECT_EQ(validation_reply(repair_project_data(Json::object(), none.backend())), empty_report);
  EXPECT_EQ(
      validation_reply(check_node_data(args(R"({"nodeId":"x/y","dryRun":true})"), none.backend())),
      empty_report);
  EXPECT_EQ(validation_reply(cmd_check_migration_needed(Json::object(), none.backend())), "null");
  EXPECT_EQ(validation_reply(cmd_migrate_project(Json::object(), none.backend())),
            R"({"from_version":"","to_version":"","steps":[],"backup_path":null,"dry_run":false})");
  // Five commands ran without a path, and each asked for the open project exactly once.
  EXPECT_EQ(none.asked, 5);
}

// The migration answers by stored version, asked of the open project and of
// an unopened folder through `path`.
TEST(ValidationCommands, MigrationCheckAndMigrateByVersion) {
  // Both ways of naming the folder must give the same answers; only the count of questions at the
  // end of the loop differs.
  for (const bool by_path : {false, true}) {
    SCOPED_TRACE(by_path ? "path" : "open project");
    // One version below the supported 0.1.0, the supported one itself, and one above it.
    for (const std::string version : {"0.0.9", "0.1.0", "0.2.0"}) {
      SCOPED_TRACE(version);
      TempProject p;
      p.project_file(version);
      p.node("chapter", {});
      OpenProject open;
      if (!by_path) open.folder = p.root();
      const Json a = by_path ? validation_args(p.root()) : Json::object();

      const std::string check = validation_reply(cmd_check_migration_needed(a, open.backend()));
      if (version == "0.1.0") {
        EXPECT_EQ(check, "null");
      } else {
        // The plan names the stored version on both sides: for 0.0.9 it reads from 0.0.9 to 0.0.9,
        // with no changes. The real target appears only in the report of the migration itself.
        EXPECT_EQ(check, R"({"from_version":")" + version + R"(","to_version":")" + version +
                             R"(","changes":[],"requires_confirmation":false})");
      }

      auto migrated = cmd_migrate_project(a, open.backend());
      if (version == "0.2.0") {
        EXPECT_EQ(validation_reply(migrated),
                  "ERR Project version 0.2.0 is newer than the app supports (0.1.0). Please update "
                  "the app.");
        // A newer project is refused before a backup is made, and its stored version stays as it
        // was.
        EXPECT_FALSE(fs::exists(p.base() / "novel.bak"));
        EXPECT_EQ(project::read_project_version(p.root()), "0.2.0");
      } else if (version == "0.1.0") {
        // Migrating a current project succeeds without doing anything: both versions are 0.1.0 and
        // no backup folder appears.
        EXPECT_EQ(
            validation_reply(migrated),
            R"({"from_version":"0.1.0","to_version":"0.1.0","steps":[],"backup_path":null,"dry_run":false})");
        EXPECT_FALSE(fs::exists(p.base() / "novel.bak"));
      } else {
        ASSERT_TRUE(migrated) << migrated.error();
        EXPECT_EQ((*migrated)["from_version"], "0.0.9");
        EXPECT_EQ((*migrated)["to_version"], "0.1.0");
        // No conversion steps exist for this version, so the migration amounts to the backup and
        // the new version number.
        EXPECT_EQ((*migrated)["steps"], Json::array());
        EXPECT_EQ((*migrated)["dry_run"], false);
        const fs::path backup = path_from_utf8((*migrated)["backup_path"].get<std::string>());
        // The backup is a folder of its own inside novel.bak, which lies beside the project and
        // not within it.
        EXPECT_EQ(backup.parent_path().filename(), "novel.bak");
        EXPECT_TRUE(fs::exists(backup / "nodes/chapter.json"));
        // The backup holds the old version; the project now the current one,
        // so it is not offered a migration again.
        EXPECT_EQ(project::read_project_version(backup), "0.0.9");
        EXPECT_EQ(project::read_project_version(p.root()), "0.1.0");
        EXPECT_EQ(validation_reply(cmd_check_migration_needed(a, open.backend())), "null");
      }
      // With a path nobody is asked. Otherwise each command asks once: the check and the migration
      // make 2, and the second check after a real migration from 0.0.9 makes 3.
      EXPECT_EQ(open.asked, by_path ? 0 : (version == "0.0.9" ? 3 : 2));
    }
  }
}

// Versions that resemble 0.1.0 without being equal to it, by a missing part, a trailing space, a
// word or another last number, must all yield a plan. Null would tell the interface that the
// project is current.
TEST(ValidationCommands, MigrationCheckOfOddVersionsIsNeverNull) {
  for (const std::string version : {"0.1", "0.1.0 ", "none", "0.1.5"}) {
    TempProject p;
    p.project_file(version);
    EXPECT_NE(
        validation_reply(cmd_check_migration_needed(validation_args(p.root()), DirectValidation{})),
        "null")
        << version;
  }
}

// A named folder is repaired for real: the unreadable project file is kept
// beside a fresh one that names the folder, and the answer says what was
// fixed and that nothing is left. A folder another program holds is refused
// and left as it was.
TEST(ValidationCommands, RepairOfANamedFolderRenewsAnUnreadableProjectFile) {
  TempProject damaged;
  // JSON cut off after a key, as a half-written file would look.
  damaged.write("project.json.vpen", "{ \"version\": ");
  OpenProject open;

  {
    // The lock lives until the end of this block. The repair below needs it released, since it
    // takes the same lock itself.
    auto held = project::acquire_project_lock(damaged.root());
    ASSERT_TRUE(held) << held.error();
    auto refused = repair_project_data(validation_args(damaged.root()), open.backend());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Could not acquire project lock: ")) << refused.error();
    EXPECT_EQ(damaged.read("project.json.vpen"), "{ \"version\": ");
  }

  auto repaired = repair_project_data(validation_args(damaged.root()), open.backend());
  ASSERT_TRUE(repaired) << repaired.error();
  // The report describes the state after the repair: the mended file counts under fixed_files and
  // no longer as an issue.
  EXPECT_EQ((*repaired)["issues_found"], 0);
  EXPECT_EQ((*repaired)["fixed_files"], 1);
  EXPECT_EQ((*repaired)["results"][0]["status"], "FIXED");
  auto fresh = project::parse_project_metadata(damaged.read("project.json.vpen"));
  ASSERT_TRUE(fresh) << fresh.error();
  // The old name could not be read, so the folder's name takes its place.
  EXPECT_EQ(fresh->name, path_to_utf8(damaged.root().filename()));
  EXPECT_EQ(fresh->version, project::kSupportedFormatVersion);
  // Exactly one copy is expected. The refused attempt above must not have set anything aside, and
  // the copy must hold the damaged bytes unchanged.
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(damaged.root())) {
    const std::string name = path_to_utf8(entry.path().filename());
    if (name.starts_with("project.json.vpen.broken-")) {
      ++kept;
      EXPECT_EQ(damaged.read(name), "{ \"version\": ");
    }
  }
  EXPECT_EQ(kept, 1);
  // The repair gives its lock back and leaves no lock file behind.
  EXPECT_FALSE(fs::exists(damaged.root() / ".lock"));
  EXPECT_EQ(open.asked, 0);

  // A folder in good order is left alone.
  auto again = repair_project_data(validation_args(damaged.root()), open.backend());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ((*again)["fixed_files"], 0);
  EXPECT_EQ((*again)["results"][0]["status"], "OK");
}

// The interface asks about the folder it is about to open while another one
// (or none) is open in the broker: the answers are about the named folder.
TEST(ValidationCommands, PathExaminesAnUnopenedFolderAndLeavesItAlone) {
  TempProject opened;
  // The open project is sound and the named one damaged, so a reply about the wrong folder would
  // show in the issue count.
  opened.project_file("0.1.0");
  TempProject damaged;
  damaged.write("project.json.vpen", "{ \"version\": ");
  OpenProject open;
  open.folder = opened.root();

  const Json a = validation_args(damaged.root());
  auto checked = check_project_data(a, open.backend());
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ((*checked)["issues_found"], 1);
  EXPECT_EQ((*checked)["results"][0]["details"], "Invalid JSON");
  EXPECT_EQ((*checked)["results"][0]["file"], path_to_utf8(damaged / "project.json.vpen"));
  EXPECT_EQ(damaged.read("project.json.vpen"), "{ \"version\": ");
  // A project file that cannot be read gives no version to compare, and the migration check then
  // answers null instead of an error.
  EXPECT_EQ(validation_reply(cmd_check_migration_needed(a, open.backend())), "null");
  EXPECT_EQ(open.asked, 0);

  // Without the path the open project answers.
  auto own = check_project_data(Json::object(), open.backend());
  ASSERT_TRUE(own);
  EXPECT_EQ((*own)["issues_found"], 0);
  // The first question of this test: the calls with a path before it asked none.
  EXPECT_EQ(open.asked, 1);

  // "file://" in front of the folder is removed; an empty path means the open project.
  Json prefixed = Json::object();
  prefixed["path"] = "file://" + path_to_utf8(damaged.root());
  EXPECT_EQ(validation_reply(check_project_data(prefixed, open.backend())),
            validation_reply(checked));
  // The empty path falls back to the open project, so the reply equals the one given without any
  // path.
  EXPECT_EQ(validation_reply(check_project_data(args(R"({"path":""})"), open.backend())),
            validation_reply(own));
}

// Before an open the page asks without the asset records; a damaged bind is
// found either way, a damaged record only by the whole check.
TEST(ValidationCommands, AssetRecordsLeftOutOnlyWhenAsked) {
  TempProject p;
  p.project_file("0.1.0");
  // A record cut off after its key, so that reading it counts as one issue.
  p.write("AssetMetadata/a.json", R"({"id": )");
  TempProject bind;
  bind.project_file("0.1.0");
  bind.write("binds/main.json", R"({"id": )");
  // One call and its expected counts. The folder is held by reference, so the projects must
  // outlive the table; records is the JSON text of the assetRecords argument, or null to leave the
  // argument out.
  struct Case {
    const TempProject& folder;
    const char* records;
    int files;
    int issues;
  };
  // The project file is always counted. In the first folder the damaged record makes 2 files and 1
  // issue, and leaving the records out brings that to 1 and 0. The damaged bind is still counted
  // with the records left out, hence 2 and 1 again.
  const Case cases[] = {
      {p, nullptr, 2, 1},
      {p, "true", 2, 1},
      {p, "false", 1, 0},
      {bind, "false", 2, 1},
  };
  for (const Case& c : cases) {
    Json a = validation_args(c.folder.root());
    if (c.records != nullptr) a["assetRecords"] = *json::parse(c.records);
    auto report = check_project_data(a, DirectValidation{});
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ((*report)["total_files"], c.files) << (c.records ? c.records : "none");
    EXPECT_EQ((*report)["issues_found"], c.issues) << (c.records ? c.records : "none");
  }
  // A string is refused as a wrong type and not read as false. Only the prefix is compared, as the
  // wording of the message does not matter here.
  EXPECT_EQ(
      validation_reply(check_project_data(args(R"({"assetRecords":"no"})"), DirectValidation{}))
          .substr(0, 4),
      "ERR ");
}

// The commands differ on a folder without a project file: the migration check sees nothing to
// migrate and answers null, while the project check and the migration itself fail.
TEST(ValidationCommands, FolderWithoutProjectFile) {
  TempProject p;
  const Json a = validation_args(p.root());
  EXPECT_EQ(validation_reply(cmd_check_migration_needed(a, DirectValidation{})), "null");
  EXPECT_EQ(validation_reply(check_project_data(a, DirectValidation{})),
            "ERR project.json.vpen not found");
  const std::string migrated = validation_reply(cmd_migrate_project(a, DirectValidation{}));
  EXPECT_TRUE(migrated.starts_with("ERR Cannot read project.json.vpen: ")) << migrated;
}

TEST(ValidationCommands, CheckNodeData) {
  TempProject p;
  p.project_file("0.1.0");
  p.node("good", {});
  // The content is a plain string where an object with a type is expected: valid JSON, but a wrong
  // schema.
  p.write("nodes/bad.json", R"({"format_version":1,"content":"plain"})");
  // This file lies beside the nodes folder, so the id "../secret" would name an existing file if
  // it were simply joined to the folder. The refusal below is thus about the id and not about a
  // missing file.
  p.write("secret.json", R"({"type":"root","data":[]})");
  OpenProject open;
  open.folder = p.root();
  auto node = [&](std::string_view text) {
    return validation_reply(check_node_data(args(text), open.backend()));
  };

  // The path goes through the JSON writer to get the same quoting and escapes as in the reply.
  EXPECT_EQ(node(R"({"nodeId":"good","dryRun":true})"),
            R"({"total_files":1,"issues_found":0,"fixed_files":0,"results":[{"file":)" +
                Json(path_to_utf8(p / "nodes/good.json")).dump() +
                R"(,"status":"OK","details":null}]})");
  // A dry run reports and changes nothing; without it the damaged file is
  // kept aside and a sound one written in its place.
  const std::string before = p.read("nodes/bad.json");
  auto dry = check_node_data(args(R"({"nodeId":"bad","dryRun":true})"), open.backend());
  ASSERT_TRUE(dry) << dry.error();
  EXPECT_EQ((*dry)["issues_found"], 1);
  EXPECT_EQ((*dry)["fixed_files"], 0);
  EXPECT_EQ((*dry)["results"][0]["details"],
            "Invalid schema: Node JSON missing 'type' inside content");
  EXPECT_EQ(p.read("nodes/bad.json"), before);
  auto mended = check_node_data(args(R"({"nodeId":"bad","dryRun":false})"), open.backend());
  ASSERT_TRUE(mended) << mended.error();
  EXPECT_EQ((*mended)["issues_found"], 0);
  EXPECT_EQ((*mended)["fixed_files"], 1);
  EXPECT_EQ((*mended)["results"][0]["status"], "FIXED");
  std::string kept;
  for (const auto& e : std::filesystem::directory_iterator(p / "nodes")) {
    // The copy's name ends in a time stamp, so it is found by its prefix.
    if (e.path().filename().string().starts_with("bad.json.broken-")) kept = e.path().filename();
  }
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(p.read(std::filesystem::path("nodes") / kept), before);
  // The repaired file must pass a check of its own, which shows that the file written in its place
  // is readable and fits the schema.
  EXPECT_EQ(
      validation_reply(check_node_data(args(R"({"nodeId":"bad","dryRun":true})"), open.backend()))
          .find("ERROR"),
      std::string::npos);

  // A missing node is an entry in a successful report, not an error of the command.
  auto missing = check_node_data(args(R"({"nodeId":"nope","dryRun":true})"), open.backend());
  ASSERT_TRUE(missing);
  EXPECT_TRUE(
      (*missing)["results"][0]["details"].get<std::string>().starts_with("Could not read file: "));
  // An empty id is not refused: it names the file nodes/.json, and the report speaks of that file.
  auto empty = check_node_data(args(R"({"nodeId":"","dryRun":true})"), open.backend());
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)["results"][0]["file"], path_to_utf8(p / "nodes/.json"));

  // The second id passes through two layers of escapes: the C++ literal holds two backslashes, and
  // the JSON parser turns them into the one backslash that the command sees.
  for (const char* id : {"../secret", "a\\\\b", "c:d"}) {
    const std::string r = node(std::string(R"({"nodeId":")") + id + R"(","dryRun":true})");
    EXPECT_TRUE(r.starts_with("ERR Invalid node id ")) << r;
  }
  EXPECT_EQ(node(R"({"nodeId":"c:d","dryRun":true})"),
            R"(ERR Invalid node id "c:d": a node id cannot contain "/", "\" or ":")");
  // The node's file name follows the one rule for file names: no control
  // character either, a NUL included.
  for (const char* id : {R"(a\u0000b)", R"(a\nb)", R"(\u007f)"}) {
    const std::string r = node(std::string(R"({"nodeId":")") + id + R"(","dryRun":true})");
    EXPECT_TRUE(r.starts_with("ERR Invalid node id ")) << r;
    EXPECT_TRUE(r.ends_with(": a node id cannot contain a control character")) << r;
  }

  // Argument errors are refused before anything is looked at.
  const int asked = open.asked;
  EXPECT_TRUE(node(R"({"dryRun":true})")
                  .starts_with("ERR invalid args `nodeId` for command `check_node_data`"));
  EXPECT_TRUE(node(R"({"nodeId":"good","dryRun":"yes"})").starts_with("ERR invalid args `dryRun`"));
  EXPECT_TRUE(
      node(R"({"nodeId":"good","dryRun":true,"path":5})").starts_with("ERR invalid args `path`"));
  // The count has not moved, so the arguments were checked before the backend was asked for the
  // open project.
  EXPECT_EQ(open.asked, asked);

  // The node of an unopened folder.
  TempProject other;
  // This folder has a node but no project file, and the check of a single node works without one.
  // The project p is still the open one, so the path must win over it.
  other.node("good", {});
  Json a = validation_args(other.root());
  a["nodeId"] = "good";
  a["dryRun"] = true;
  auto r = check_node_data(a, open.backend());
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["results"][0]["file"], path_to_utf8(other / "nodes/good.json"));
}

// A failure to learn the open project must not pass for "no project". The migration check in
// particular has to return the error and not its usual null.
TEST(ValidationCommands, AnErrorOfTheOpenProjectQuestionIsTheCommandsError) {
  const DirectValidation closed(
      []() -> Result<std::optional<fs::path>> { return fail("channel closed"); });
  EXPECT_EQ(validation_reply(check_project_data(Json::object(), closed)), "ERR channel closed");
  EXPECT_EQ(validation_reply(cmd_check_migration_needed(Json::object(), closed)),
            "ERR channel closed");
}

}  // namespace
}  // namespace vp::storage
