/*
 * Checks how versions are read and compared, when a migration is offered, and what a migration
 * leaves on disk. The migration tests build a small project in a temporary folder, run
 * migrate_project with a clock fixed at one moment so the backup's name is known, then compare the
 * report, the backup and the project itself. The tests of a copy that fails part-way also check
 * that the metadata file is unchanged and that no partial backup stays behind. Some cases rely on
 * POSIX features such as pipes, permission bits and the numeric user id.
 */
#include "project/project_version.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "base/files.hpp"
#include "base/json_kit.hpp"
#include "base/paths.hpp"
#include "base/testing/file_size_limit.hpp"
#include "base/testing/time_limit.hpp"
#include "platform/clock.hpp"
#include "project/project_metadata.hpp"
#include "project/test_support.hpp"

namespace vp::project {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// 2025-03-01T21:04:05+09:00: backups are named 20250301_210405.
platform::ManualClock fixed_clock() {
  return platform::ManualClock(SysTime{std::chrono::seconds{1740830645}}, std::chrono::hours{9});
}

// Takes the version as raw JSON, so a caller can pass a quoted string or a bare 1. The layout
// matches the pretty writer's exactly, because tests compare a stamped file with this text byte by
// byte.
std::string metadata_with_version(const std::string& version_json) {
  return "{\n  \"id\": \"i\",\n  \"software\": \"virako-pennwick\",\n  \"version\": " +
         version_json +
         ",\n  \"name\": \"Sea\",\n  \"created_at\": \"c\",\n  \"updated_at\": \"u\"\n}";
}

// A small project with nested content, in <dir>/sea.
fs::path make_versioned_project(const TempDir& dir, const std::string& version_json) {
  const fs::path p = dir / "sea";
  fs::create_directories(p / "nodes");
  fs::create_directories(p / "binds" / "deep" / "er");
  spit(p / "project.json.vpen", metadata_with_version(version_json));
  spit(p / "nodes" / "n1.json", "{\"id\":\"n1\"}");
  // The length is given because the first byte is zero, which would otherwise end the string at
  // once.
  spit(p / "binds" / "deep" / "er" / "x.bin", std::string("\0\1\2", 3));
  spit(p / ".lock", "");
  return p;
}

TEST(VersionNumbers, ReadsTheDigitOnlyParts) {
  using V = std::vector<std::uint32_t>;
  EXPECT_EQ(version_numbers("0.1.0"), (V{0, 1, 0}));
  EXPECT_EQ(version_numbers("1.x.3"), (V{1, 3}));
  // The plus sign is allowed and gives 2; "-1" and the empty part are passed over; 4294967295 is
  // the largest unsigned 32-bit value and is kept, while 4294967296 overflows and is dropped.
  EXPECT_EQ(version_numbers("+2.-1..4294967295.4294967296"), (V{2, 4294967295u}));
  EXPECT_EQ(version_numbers("0.1.0-beta"), (V{0, 1}));
  EXPECT_EQ(version_numbers("beta"), V{});
  EXPECT_EQ(version_numbers(""), V{});
}

TEST(VersionNumbers, NewerComparesMajorAndMinorOnly) {
  // Parts compare as numbers, so "0.10" is newer than 0.1 because 10 is greater than 1. "2" gives
  // a single number, too few to compare, and so does not count as newer.
  for (const char* v : {"0.2.0", "1.0", "0.10", "2", "+0.+2"}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(is_newer_than_supported(v), std::string_view(v) != "2");
  }
  // A higher patch number such as 0.1.7 is not looked at, and "x" yields no numbers at all.
  for (const char* v : {"0.1.0", "0.1.7", "0.1.0-beta", "0.0.9", "x", "0.1.5"}) {
    SCOPED_TRACE(v);
    EXPECT_FALSE(is_newer_than_supported(v));
  }
}

TEST(MigrationCheck, PlansOnlyForReadableOtherVersions) {
  struct Case {
    const char* file;  // nullptr: no metadata file
    bool plan;
  };
  // Newer versions get a plan as well: the check offers, and it is migrate_project that refuses
  // them. An unreadable version gives no plan instead of an error.
  const Case cases[] = {
      {"{\"version\":\"0.1.0\"}", false}, {"{\"version\":\"0.0.9\"}", true},
      {"{\"version\":\"0.2.0\"}", true},  {"{\"version\":\"1.0\"}", true},
      {"{\"version\":1}", false},         {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(none)");
    TempDir dir;
    if (c.file) spit(dir / "project.json.vpen", c.file);
    auto check = check_migration_needed(dir.path());
    ASSERT_EQ(check.has_value(), c.plan);
    if (check) {
      auto stored = read_project_version(dir.path());
      ASSERT_TRUE(stored);
      EXPECT_EQ(*check, no_migration_plan(*stored));
    }
  }
  EXPECT_EQ(
      json::to_compact(migration_check_to_json(no_migration_plan("0.0.9"))),
      R"({"from_version":"0.0.9","to_version":"0.0.9","changes":[],"requires_confirmation":false})");
}

TEST(MigrateProject, OlderVersionIsBackedUpInFullThenStamped) {
  TempDir dir;
  const fs::path p = make_versioned_project(dir, "\"0.0.9\"");
  const std::string before = slurp(p / "project.json.vpen");

  auto report = migrate_project(p, false, false, fixed_clock());
  ASSERT_TRUE(report) << report.error();
  const fs::path backup = dir / "sea.bak" / "20250301_210405";
  EXPECT_EQ(*report, (MigrationReport{"0.0.9", "0.1.0", {}, backup.string(), false}));
  EXPECT_EQ(json::to_compact(migration_report_to_json(*report)),
            R"({"from_version":"0.0.9","to_version":"0.1.0","steps":[],"backup_path":")" +
                backup.string() + R"(","dry_run":false})");

  // The backup is the folder as it was, the live lock left out.
  EXPECT_EQ(slurp(backup / "project.json.vpen"), before);
  EXPECT_EQ(slurp(backup / "nodes" / "n1.json"), "{\"id\":\"n1\"}");
  EXPECT_EQ(slurp(backup / "binds" / "deep" / "er" / "x.bin"), std::string("\0\1\2", 3));
  EXPECT_FALSE(fs::exists(backup / ".lock"));

  // Only the version changed in the project itself, and it is not offered again.
  EXPECT_EQ(slurp(p / "project.json.vpen"), metadata_with_version("\"0.1.0\""));
  EXPECT_FALSE(check_migration_needed(p));
  // The stored version now equals the supported one, so this run returns before it would make a
  // backup.
  auto again = migrate_project(p, false, false, fixed_clock());
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->backup_path.has_value());
}

TEST(MigrateProject, SecondRunInTheSameSecondMakesABackupOfItsOwn) {
  TempDir dir;
  const fs::path p = make_versioned_project(dir, "\"0.0.9\"");
  ASSERT_TRUE(migrate_project(p, false, false, fixed_clock()));
  // Put the old version back and change a file: the existing backup is never
  // taken for the new one, nor changed.
  const fs::path first = dir / "sea.bak" / "20250301_210405";
  // The fixed clock gives every run the same stamp, so the second run finds the plain name taken
  // and uses _2, and the third finds both taken and uses _3.
  for (const char* name : {"20250301_210405_2", "20250301_210405_3"}) {
    SCOPED_TRACE(name);
    spit(p / "project.json.vpen", metadata_with_version("\"0.0.8\""));
    // Writing the expected folder name as content shows which run each backup came from.
    spit(p / "nodes" / "n1.json", name);
    auto again = migrate_project(p, false, false, fixed_clock());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->backup_path, (dir / "sea.bak" / name).string());
    EXPECT_EQ(slurp(dir / "sea.bak" / name / "nodes" / "n1.json"), name);
    EXPECT_EQ(slurp(first / "nodes" / "n1.json"), "{\"id\":\"n1\"}");
  }
}

TEST(MigrateProject, DryRunAndNoBackup) {
  {
    TempDir dir;
    const fs::path p = make_versioned_project(dir, "\"0.0.9\"");
    const std::string before = slurp(p / "project.json.vpen");
    // The dry run returns before any folder is made, so even the ".bak" root must be absent.
    auto dry = migrate_project(p, true, false, fixed_clock());
    ASSERT_TRUE(dry) << dry.error();
    EXPECT_EQ(*dry, (MigrationReport{"0.0.9", "0.1.0", {}, std::nullopt, true}));
    EXPECT_FALSE(fs::exists(dir / "sea.bak"));
    EXPECT_EQ(slurp(p / "project.json.vpen"), before);
  }
  {
    TempDir dir;
    // "0.1.0-beta" differs from the supported text but reads as 0 and 1, so it is not newer and is
    // stamped like an older version.
    const fs::path p = make_versioned_project(dir, "\"0.1.0-beta\"");
    auto no_backup = migrate_project(p, false, true, fixed_clock());
    ASSERT_TRUE(no_backup) << no_backup.error();
    EXPECT_EQ(*no_backup, (MigrationReport{"0.1.0-beta", "0.1.0", {}, std::nullopt, false}));
    EXPECT_FALSE(fs::exists(dir / "sea.bak"));
    EXPECT_EQ(slurp(p / "project.json.vpen"), metadata_with_version("\"0.1.0\""));
  }
}

TEST(MigrateProject, ResultsByStoredVersion) {
  struct Case {
    const char* version_json;  // nullptr: no metadata file
    const char* error;         // nullptr: succeeds
    bool backup;
  };
  // 0.1.5 is migrated and not refused, because only major and minor numbers decide what is newer.
  // The refusals apply to dry runs as well, as the version is read and compared before the dry-run
  // exit.
  const Case cases[] = {
      {"\"0.1.0\"", nullptr, false},
      {"\"0.0.9\"", nullptr, true},
      {"\"0.1.5\"", nullptr, true},
      {"\"0.2.0\"",
       "Project version 0.2.0 is newer than the app supports (0.1.0). Please update the app.",
       false},
      {"\"1.0\"",
       "Project version 1.0 is newer than the app supports (0.1.0). Please update the app.", false},
      {"1", "version field not found or not a string", false},
      {nullptr, "Cannot read project.json.vpen: No such file or directory (os error 2)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version_json ? c.version_json : "(none)");
    for (bool dry_run : {false, true}) {
      TempDir dir;
      const fs::path p = make_versioned_project(dir, c.version_json ? c.version_json : "\"x\"");
      if (!c.version_json) fs::remove(p / "project.json.vpen");
      const std::string before = c.version_json ? slurp(p / "project.json.vpen") : "";
      auto r = migrate_project(p, dry_run, false, fixed_clock());
      if (c.error) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
        if (c.version_json) {
          EXPECT_EQ(slurp(p / "project.json.vpen"), before);
        }
      } else {
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->dry_run, dry_run);
        EXPECT_EQ(r->to_version, "0.1.0");
        EXPECT_EQ(r->backup_path.has_value(), c.backup && !dry_run);
        EXPECT_TRUE(r->steps.empty());
      }
      // Holds for failures too: an unreadable or newer version is refused before the backup root
      // is created.
      EXPECT_EQ(fs::exists(dir / "sea.bak"), c.backup && !dry_run);
    }
  }
}

TEST(MigrateProject, RelativeAndTrailingSeparatorPathsBackUpBesideTheFolder) {
  TempDir dir;
  const fs::path p = make_versioned_project(dir, "\"0.0.9\"");
  // A path ending in a separator has no last component. Taken as it stands, it would put the copy
  // in sea/project.bak; migrate_project first makes it absolute and clean, so the name sea and its
  // real parent are found.
  auto r = migrate_project(p.string() + "/", false, false, fixed_clock());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->backup_path, (dir / "sea.bak" / "20250301_210405").string());
  EXPECT_TRUE(fs::exists(dir / "sea.bak" / "20250301_210405" / "nodes" / "n1.json"));
}

// The names below a folder, at every depth, "/"-separated; links are listed
// with what they point to.
std::vector<std::string> tree_of(const fs::path& folder) {
  // A folder that cannot be walked gives an empty list, which matches none of the lists expected
  // below.
  std::vector<std::string> names;
  auto entries = walk_dir(folder);
  if (!entries) return names;
  for (const WalkEntry& e : *entries) {
    std::string name = e.relative.generic_string();
    if (e.is_link()) name += " -> " + fs::read_symlink(e.path).string();
    names.push_back(std::move(name));
  }
  return names;
}

TEST(MigrateProject, LinksOutOfTheProjectAreNeitherFollowedNorWrittenThrough) {
  struct Case {
    const char* name;
    // Builds the hostile part of the project `p`, with `outside` a folder
    // beside it that holds "secret.json"; answers the expected error ("" for
    // a migration that succeeds).
    std::function<std::string(const fs::path& p, const fs::path& outside)> arrange;
    std::vector<std::string> backup;  // what the backup holds when made
  };
  // OUTSIDE stands for the temporary folder's path, known only at run time, and is replaced before
  // comparing. The links in the project reappear in the backup as links, so nothing under their
  // targets is copied.
  const Case cases[] = {
      {"node file linked out",
       [](const fs::path& p, const fs::path& outside) {
         fs::create_symlink(outside / "secret.json", p / "nodes" / "x.json");
         return std::string();
       },
       {"binds", "binds/deep", "binds/deep/er", "binds/deep/er/x.bin", "nodes", "nodes/n1.json",
        "nodes/x.json -> OUTSIDE/secret.json", "project.json.vpen"}},
      {"nodes folder linked out",
       [](const fs::path& p, const fs::path& outside) {
         fs::remove_all(p / "nodes");
         fs::create_directory_symlink(outside, p / "nodes");
         return std::string();
       },
       {"binds", "binds/deep", "binds/deep/er", "binds/deep/er/x.bin", "nodes -> OUTSIDE",
        "project.json.vpen"}},
      {"metadata file linked out",
       [](const fs::path& p, const fs::path& outside) {
         // The moved file has the same text as the secret.json it replaces, so the check that the
         // outside file is unchanged works for this case as well.
         fs::rename(p / "project.json.vpen", outside / "secret.json");
         fs::create_symlink(outside / "secret.json", p / "project.json.vpen");
         return "Cannot read project.json.vpen: " + quoted_path(p / "project.json.vpen") +
                " leads out of the project folder through a link";
       },
       {}},
      {"backup folder linked out",
       [](const fs::path& p, const fs::path& outside) {
         // The link is refused before the copy starts, since writing through it would fill the
         // outside folder.
         fs::create_directory_symlink(outside, p.parent_path() / "sea.bak");
         return "Cannot make the backup: " + quoted_path(p.parent_path() / "sea.bak") +
                " is a symbolic link; backups are only written into a real folder";
       },
       {}},
      {"metadata file a pipe",
       [](const fs::path& p, const fs::path&) {
         fs::remove(p / "project.json.vpen");
         // Opening a pipe with no writer for reading can block for good, which is why the
         // migration below runs under a time limit.
         EXPECT_TRUE(vp::testing::make_fifo(p / "project.json.vpen"));
         return "Cannot read project.json.vpen: " + quoted_path(p / "project.json.vpen") +
                " is not a regular file";
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path p = make_versioned_project(dir, "\"0.0.9\"");
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    const std::string secret = metadata_with_version("\"0.0.9\"");
    spit(outside / "secret.json", secret);
    const std::string error = c.arrange(p, outside);

    // The answer has two layers: the outer one is false if the time ran out, the inner one is the
    // migration's own result.
    auto report = vp::testing::within_time_limit(
        [p] { return migrate_project(p, false, false, fixed_clock()); }, {p / "project.json.vpen"});
    ASSERT_TRUE(report) << "the migration waited on a file";
    EXPECT_EQ(slurp(outside / "secret.json"), secret);
    EXPECT_EQ(tree_of(outside), std::vector<std::string>{"secret.json"});
    const fs::path backup = dir / "sea.bak" / "20250301_210405";
    if (!error.empty()) {
      ASSERT_FALSE(report->has_value());
      EXPECT_EQ(report->error(), error);
      EXPECT_FALSE(fs::exists(backup));
      continue;
    }
    ASSERT_TRUE(report->has_value()) << report->error();
    std::vector<std::string> expected = c.backup;
    for (std::string& line : expected) {
      if (auto at = line.find("OUTSIDE"); at != std::string::npos) {
        line.replace(at, 7, outside.string());
      }
    }
    EXPECT_EQ(tree_of(backup), expected);
  }
}

TEST(MigrateProject, ABackupThatCannotBeCompletedIsRemovedAndNothingIsStamped) {
  // A file-size limit makes the copy of the big file fail part-way, as a full
  // disk would; even root cannot get around it.
  TempDir dir;
  const fs::path p = make_versioned_project(dir, "\"0.0.9\"");
  // At 64 KiB this is the one file above the 4096-byte limit, so the small files can be copied and
  // only this one fails.
  spit(p / "resources" / "big.bin", std::string(64 * 1024, 'x'));
  const std::string before = slurp(p / "project.json.vpen");

  auto failed = vp::testing::with_file_size_limit(
      4096, [&] { return migrate_project(p, false, false, fixed_clock()); });

  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Cannot back up " + quoted_path(p / "resources" / "big.bin") +
                                ": File too large (os error 27)");
  EXPECT_TRUE(fs::is_empty(dir / "sea.bak"));  // neither the dated name nor the copy
  EXPECT_EQ(slurp(p / "project.json.vpen"), before);

  // The next run makes the whole backup under the dated name.
  auto again = migrate_project(p, false, false, fixed_clock());
  ASSERT_TRUE(again) << again.error();
  const fs::path backup = dir / "sea.bak" / "20250301_210405";
  EXPECT_EQ(again->backup_path, backup.string());
  EXPECT_EQ(slurp(backup / "resources" / "big.bin"), std::string(64 * 1024, 'x'));
}

TEST(MigrateProject, AnUnreadableFolderFailsTheBackupNamingIt) {
  // Permission bits do not hold root back, so the folder would be readable and the backup would
  // succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempDir dir;
  const fs::path p = make_versioned_project(dir, "\"0.0.9\"");
  const std::string before = slurp(p / "project.json.vpen");
  ::chmod((p / "nodes").c_str(), 0);
  // The mode is put back before the first assertion, because a failing ASSERT leaves the test at
  // once and the folder would stay closed to the clean-up.
  auto failed = migrate_project(p, false, false, fixed_clock());
  ::chmod((p / "nodes").c_str(), 0755);
  ASSERT_FALSE(failed);
  // The folder itself can be created in the copy; listing its contents is what fails, so the
  // message names the folder and not a file in it.
  EXPECT_EQ(failed.error(),
            "Cannot back up " + quoted_path(p / "nodes") + ": Permission denied (os error 13)");
  EXPECT_TRUE(fs::is_empty(dir / "sea.bak"));
  EXPECT_EQ(slurp(p / "project.json.vpen"), before);
}

TEST(MigrateProject, LeftoversOfKilledRunsAreRemovedByTheNextRun) {
  TempDir dir;
  const fs::path p = make_versioned_project(dir, "\"0.0.9\"");
  // The names to be removed carry sixteen hexadecimal digits before .tmp; .n1.json.tmp below has
  // none, so it counts as the project's own file and is even copied to the backup.
  const std::string temp_file = ".project.json.vpen.0123456789abcdef.tmp";
  spit(p / temp_file, "half a file");
  spit(p / "nodes" / ".n1.json.fedcba9876543210.tmp", "half a node");
  spit(p / "nodes" / ".n1.json.tmp", "not ours: kept");
  // Stamped a second before the fixed clock, as an earlier run would have left it; the finished
  // backup next to it has a plain dated name and must survive.
  const fs::path unfinished = dir / "sea.bak" / ".20250301_210404.0123456789abcdef.tmp";
  spit(unfinished / "nodes" / "n1.json", "part of a copy");
  spit(dir / "sea.bak" / "20250228_000000" / "project.json.vpen", "an older backup");

  // A dry run touches nothing.
  ASSERT_TRUE(migrate_project(p, true, false, fixed_clock()));
  EXPECT_TRUE(fs::exists(p / temp_file));
  EXPECT_TRUE(fs::exists(unfinished));

  auto report = migrate_project(p, false, false, fixed_clock());
  ASSERT_TRUE(report) << report.error();
  EXPECT_FALSE(fs::exists(p / temp_file));
  EXPECT_FALSE(fs::exists(p / "nodes" / ".n1.json.fedcba9876543210.tmp"));
  EXPECT_EQ(slurp(p / "nodes" / ".n1.json.tmp"), "not ours: kept");
  EXPECT_FALSE(fs::exists(unfinished));
  EXPECT_EQ(slurp(dir / "sea.bak" / "20250228_000000" / "project.json.vpen"), "an older backup");
  EXPECT_EQ(tree_of(dir / "sea.bak" / "20250301_210405"),
            (std::vector<std::string>{"binds", "binds/deep", "binds/deep/er", "binds/deep/er/x.bin",
                                      "nodes", "nodes/.n1.json.tmp", "nodes/n1.json",
                                      "project.json.vpen"}));
}

}  // namespace
}  // namespace vp::project
