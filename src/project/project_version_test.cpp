#include "project/project_version.hpp"

#include <gtest/gtest.h>

#include "base/json_kit.hpp"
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

std::string metadata_with_version(const std::string& version_json) {
  return "{\n  \"id\": \"i\",\n  \"software\": \"virako-pennwick\",\n  \"version\": " + version_json +
         ",\n  \"name\": \"Sea\",\n  \"created_at\": \"c\",\n  \"updated_at\": \"u\"\n}";
}

// A small project with nested content, in <dir>/sea.
fs::path make_project(const TempDir& dir, const std::string& version_json) {
  const fs::path p = dir / "sea";
  fs::create_directories(p / "nodes");
  fs::create_directories(p / "binds" / "deep" / "er");
  spit(p / "project.json.vpen", metadata_with_version(version_json));
  spit(p / "nodes" / "n1.json", "{\"id\":\"n1\"}");
  spit(p / "binds" / "deep" / "er" / "x.bin", std::string("\0\1\2", 3));
  spit(p / ".lock", "");
  return p;
}

TEST(VersionNumbers, ReadsTheDigitOnlyParts) {
  using V = std::vector<std::uint32_t>;
  EXPECT_EQ(version_numbers("0.1.0"), (V{0, 1, 0}));
  EXPECT_EQ(version_numbers("1.x.3"), (V{1, 3}));
  EXPECT_EQ(version_numbers("+2.-1..4294967295.4294967296"), (V{2, 4294967295u}));
  EXPECT_EQ(version_numbers("0.1.0-beta"), (V{0, 1}));
  EXPECT_EQ(version_numbers("beta"), V{});
  EXPECT_EQ(version_numbers(""), V{});
}

TEST(VersionNumbers, NewerComparesMajorAndMinorOnly) {
  for (const char* v : {"0.2.0", "1.0", "0.10", "2", "+0.+2"}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(is_newer_than_supported(v), std::string_view(v) != "2");
  }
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
  EXPECT_EQ(json::to_compact(migration_check_to_json(no_migration_plan("0.0.9"))),
            R"({"from_version":"0.0.9","to_version":"0.0.9","changes":[],"requires_confirmation":false})");
}

TEST(MigrateProject, OlderVersionIsBackedUpInFullThenStamped) {
  TempDir dir;
  const fs::path p = make_project(dir, "\"0.0.9\"");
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
  auto again = migrate_project(p, false, false, fixed_clock());
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->backup_path.has_value());
}

TEST(MigrateProject, SecondRunInTheSameSecondReusesTheBackup) {
  TempDir dir;
  const fs::path p = make_project(dir, "\"0.0.9\"");
  ASSERT_TRUE(migrate_project(p, false, false, fixed_clock()));
  // Put the old version back and change a file: the existing backup is kept as it is.
  spit(p / "project.json.vpen", metadata_with_version("\"0.0.8\""));
  spit(p / "nodes" / "n1.json", "changed");
  auto second = migrate_project(p, false, false, fixed_clock());
  ASSERT_TRUE(second) << second.error();
  const fs::path backup = dir / "sea.bak" / "20250301_210405";
  EXPECT_EQ(second->backup_path, backup.string());
  EXPECT_EQ(slurp(backup / "nodes" / "n1.json"), "{\"id\":\"n1\"}");
}

TEST(MigrateProject, DryRunAndNoBackup) {
  {
    TempDir dir;
    const fs::path p = make_project(dir, "\"0.0.9\"");
    const std::string before = slurp(p / "project.json.vpen");
    auto dry = migrate_project(p, true, false, fixed_clock());
    ASSERT_TRUE(dry) << dry.error();
    EXPECT_EQ(*dry, (MigrationReport{"0.0.9", "0.1.0", {}, std::nullopt, true}));
    EXPECT_FALSE(fs::exists(dir / "sea.bak"));
    EXPECT_EQ(slurp(p / "project.json.vpen"), before);
  }
  {
    TempDir dir;
    const fs::path p = make_project(dir, "\"0.1.0-beta\"");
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
  const Case cases[] = {
      {"\"0.1.0\"", nullptr, false},
      {"\"0.0.9\"", nullptr, true},
      {"\"0.1.5\"", nullptr, true},
      {"\"0.2.0\"",
       "Project version 0.2.0 is newer than the app supports (0.1.0). Please update the app.", false},
      {"\"1.0\"", "Project version 1.0 is newer than the app supports (0.1.0). Please update the app.",
       false},
      {"1", "version field not found or not a string", false},
      {nullptr, "Cannot read project.json.vpen: No such file or directory (os error 2)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version_json ? c.version_json : "(none)");
    for (bool dry_run : {false, true}) {
      TempDir dir;
      const fs::path p = make_project(dir, c.version_json ? c.version_json : "\"x\"");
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
      EXPECT_EQ(fs::exists(dir / "sea.bak"), c.backup && !dry_run);
    }
  }
}

TEST(MigrateProject, RelativeAndTrailingSeparatorPathsBackUpBesideTheFolder) {
  TempDir dir;
  const fs::path p = make_project(dir, "\"0.0.9\"");
  auto r = migrate_project(p.string() + "/", false, false, fixed_clock());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->backup_path, (dir / "sea.bak" / "20250301_210405").string());
  EXPECT_TRUE(fs::exists(dir / "sea.bak" / "20250301_210405" / "nodes" / "n1.json"));
}

}  // namespace
}  // namespace vp::project
