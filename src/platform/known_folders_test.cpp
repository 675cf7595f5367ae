/*
 * Runs the folder lookups under changed environment variables, with a fixture that remembers each
 * old value and puts it back in TearDown. Most tests only compare paths. The last one works on
 * real folders below a temporary root, taking user_temp_dir through its runtime folder, its
 * fallback and its refusal of a link.
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <unistd.h>

#include "base/testing/temp_dir.hpp"

namespace vp::platform {
namespace {

namespace fs = std::filesystem;

// Each test sets the variables it needs; the old values come back afterwards.
class KnownFoldersTest : public ::testing::Test {
 protected:
  void set(const char* name, const char* value) {
    // Only the first call for a name saves the old value; a later one would save a value the test
    // itself had set.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      // nullopt records that the variable did not exist, so TearDown removes it rather than
      // setting it to an empty text.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(KnownFoldersTest, DataFolderFollowsXdgDataHome) {
  set("XDG_DATA_HOME", "/tmp/vp-xdg");
  EXPECT_EQ(*app_data_dir(), fs::path("/tmp/vp-xdg") / std::string(kAppIdentifier));
  EXPECT_EQ(*app_log_dir(), fs::path("/tmp/vp-xdg") / std::string(kAppIdentifier) / "logs");
}

TEST_F(KnownFoldersTest, DataFolderDefaultsBelowHome) {
  set("HOME", "/home/writer");
  // Unset, empty and relative values must all lead to the same default below HOME.
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/path"}) {
    set("XDG_DATA_HOME", xdg);
    EXPECT_EQ(*app_data_dir(), fs::path("/home/writer/.local/share") / std::string(kAppIdentifier));
  }
}

TEST_F(KnownFoldersTest, HomeFallsBackToThePasswordDatabase) {
  set("HOME", nullptr);
  set("XDG_DATA_HOME", nullptr);
  const auto home = home_dir();
  ASSERT_TRUE(home.has_value()) << home.error();
  EXPECT_TRUE(home->is_absolute());
  // With XDG_DATA_HOME unset as well, the data folder has to go through the same password lookup.
  EXPECT_EQ(*app_data_dir(), *home / ".local" / "share" / std::string(kAppIdentifier));
}

TEST_F(KnownFoldersTest, TemporaryFolders) {
  set("TMPDIR", "/var/tmp/vp");
  EXPECT_EQ(*temp_dir(), fs::path("/var/tmp/vp"));
  set("TMPDIR", "not-absolute");
  EXPECT_EQ(*temp_dir(), fs::path("/tmp"));
  set("TMPDIR", nullptr);
  EXPECT_EQ(*temp_dir(), fs::path("/tmp"));
}

TEST_F(KnownFoldersTest, UserTempFolderIsPrivate) {
  vp::testing::TempDir root("vp_user_temp");
  const fs::path runtime = root.path() / "runtime";
  fs::create_directory(runtime);
  // Replacing the mode gives exactly 0700 whatever the umask was, which the private-folder check
  // requires.
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  set("XDG_RUNTIME_DIR", runtime.c_str());
  EXPECT_EQ(*user_temp_dir(), runtime);
  EXPECT_EQ(*app_temp_dir(), runtime / "virako" / "pennwick");

  // A runtime folder others may enter is not used; the fallback is made private.
  fs::permissions(runtime, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);
  set("TMPDIR", root.path().c_str());
  const fs::path fallback = root.path() / ("virako-pennwick-" + std::to_string(::getuid()));
  EXPECT_EQ(*user_temp_dir(), fallback);
  // Masking with perms::all leaves the nine rwx bits, so this demands 0700 exactly.
  EXPECT_EQ(fs::status(fallback).permissions() & fs::perms::all, fs::perms::owner_all);

  // Opened up afterwards: closed again.
  fs::permissions(fallback, fs::perms::all, fs::perm_options::replace);
  EXPECT_EQ(*user_temp_dir(), fallback);
  EXPECT_EQ(fs::status(fallback).permissions() & fs::perms::all, fs::perms::owner_all);

  // A link put in its place is refused, not followed.
  set("XDG_RUNTIME_DIR", nullptr);
  // This plain remove works because user_temp_dir left the folder empty.
  fs::remove(fallback);
  // The link leads to a real folder of the same user, so only looking at the link itself can tell
  // it apart.
  fs::create_directory_symlink(runtime, fallback);
  const auto refused = user_temp_dir();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "The temporary folder " + fallback.string() + " is not a folder");
}

}  // namespace
}  // namespace vp::platform
