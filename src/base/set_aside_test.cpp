/*
 * Sets the same file name aside three times at one fixed moment, so the stamps clash and the
 * numbered names must step in.
 */
#include "base/set_aside.hpp"

#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"

namespace vp {
namespace {

namespace fs = std::filesystem;

TEST(SetAside, EachDamageKeepsItsOwnCopy) {
  testing::TempDir dir("vp_set_aside");
  const fs::path file = dir / "app_state.json";
  const SysTime noon = from_unix_millis(1'767'268'800'000);  // 2026-01-01 12:00:00 UTC
  const struct {
    std::string bytes;
    std::string expected_name;
  } cases[] = {
      {"{", "app_state.json.bad-20260101_120000"},
      {"[", "app_state.json.bad-20260101_120000-2"},
      {"x", "app_state.json.bad-20260101_120000-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected_name);
    testing::spit(file, c.bytes);
    auto aside = set_damaged_file_aside(file, noon);
    ASSERT_TRUE(aside.has_value()) << aside.error();
    EXPECT_EQ(*aside, dir / c.expected_name);
    EXPECT_FALSE(fs::exists(file));
  }
  // Read back only after all three renames, so a later one that overwrote an earlier copy would
  // show.
  for (const auto& c : cases) EXPECT_EQ(testing::slurp(dir / c.expected_name), c.bytes);
  // With no source file the rename fails, and the failure comes back as an error value.
  EXPECT_FALSE(set_damaged_file_aside(dir / "missing.json", noon).has_value());
}

}  // namespace
}  // namespace vp
