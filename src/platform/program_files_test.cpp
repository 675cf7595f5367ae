/*
 * Checks the name rule on paths that need not exist, and the mode rule on real files in a
 * temporary folder.
 */
#include "platform/program_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/testing/temp_dir.hpp"

namespace vp::platform {
namespace {

namespace fs = std::filesystem;

TEST(ProgramFile, LaunchersAndScriptsByName) {
  for (const char* name : {"a.desktop", "b.SH", "c.exe", "d.AppImage", "e.py", "f.lnk"}) {
    EXPECT_TRUE(is_program_file(name)) << name;
  }
  // "sh" has no dot, and std::filesystem treats ".exe" as a bare name without an extension, so
  // neither matches the list.
  for (const char* name : {"a.png", "b.psd", "c.clip", "d.mp4", "notes", "sh", ".exe"}) {
    EXPECT_FALSE(is_program_file(name)) << name;
  }
}

TEST(ProgramFile, AnExecutableBitMakesAFileAProgramButNotAFolder) {
  testing::TempDir dir;
  testing::spit(dir / "picture.png", "png");
  EXPECT_FALSE(is_program_file(dir / "picture.png"));
  // One execute bit is enough, here the group's.
  fs::permissions(dir / "picture.png", fs::perms::group_exec, fs::perm_options::add);
  EXPECT_TRUE(is_program_file(dir / "picture.png"));
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(is_program_file(dir / "folder"));
}

}  // namespace
}  // namespace vp::platform
