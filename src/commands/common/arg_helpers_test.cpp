/*
 * Pins down the exact texts and edge cases of the argument helpers. The tests need no files or
 * fixtures, since the helpers work on values alone: system errors are made by hand and paths are
 * only compared.
 */
#include "commands/common/arg_helpers.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/os_error.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;

TEST(ArgHelpers, OptionalArguments) {
  EXPECT_EQ(require_bind_id(std::string("b1")).value(), "b1");
  // An empty text counts as given. Only nullopt is an absent argument, and the same holds for the
  // parent id below.
  EXPECT_EQ(require_bind_id(std::string()).value(), "");
  EXPECT_EQ(require_bind_id(std::nullopt).error(), "bind_id is required");

  EXPECT_EQ(parent_or_root(std::string("n1")), "n1");
  EXPECT_EQ(parent_or_root(std::string()), "");
  EXPECT_EQ(parent_or_root(std::nullopt), "root");

  EXPECT_EQ(require_local_path(std::string("/out")).value(), "/out");
  EXPECT_EQ(require_local_path(std::nullopt).error(),
            "Local path is not specified for target 'local'");
}

TEST(ArgHelpers, SystemErrorsKeepThePrefixAndTheSystemText) {
  const std::error_code missing(ENOENT, std::generic_category());
  // The wording of a system error depends on the platform, so it is fetched rather than written
  // out. The check that it is not empty keeps the comparisons below from passing on the prefix
  // alone.
  const std::string text = os_error_text(missing);
  ASSERT_FALSE(text.empty());
  // One unexpected value serves all three helpers, because it converts to an expected of a path as
  // well as to one of void.
  auto unexpected = std::unexpected(missing);

  EXPECT_EQ(project_path_canonicalize_error(unexpected).error(),
            "Failed to canonicalize project path: " + text);
  EXPECT_EQ(source_path_canonicalize_error(unexpected).error(),
            "Failed to canonicalize source path: " + text);
  EXPECT_EQ(exports_dir_error(unexpected).error(), "Failed to create exports directory: " + text);

  EXPECT_EQ(project_path_canonicalize_error(fs::path("/p")).value(), fs::path("/p"));
  EXPECT_EQ(source_path_canonicalize_error(fs::path("/s")).value(), fs::path("/s"));
  EXPECT_TRUE(exports_dir_error(FsResult<void>{}).has_value());
}

TEST(ArgHelpers, PrefixRemoval) {
  struct Case {
    fs::path path;
    fs::path prefix;
    std::optional<fs::path> rest;
  };
  const std::vector<Case> cases = {
      {"/p/proj/resources/a.png", "/p/proj", fs::path("resources/a.png")},
      {"/p/proj/resources/a.png", "/p/proj/", fs::path("resources/a.png")},
      {"/p/proj", "/p/proj", fs::path()},
      // A folder whose name merely starts like the project's is not inside it.
      {"/p/project2/a.png", "/p/proj", std::nullopt},
      {"/q/a.png", "/p/proj", std::nullopt},
      {"/p", "/p/proj", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string() + " - " + c.prefix.string());
    // The optionals are compared whole, so the empty path for "/p/proj" below itself is not
    // mistaken for the nullopt of a failed match.
    EXPECT_EQ(strip_path_prefix(c.path, c.prefix), c.rest);
  }
  EXPECT_EQ(prefix_not_found_error(std::nullopt).error(), "prefix not found");
  EXPECT_EQ(prefix_not_found_error(fs::path("a/b")).value(), fs::path("a/b"));
}

TEST(ArgHelpers, NormalizePathSeparators) {
  // The doubled backslashes are C++ escapes: "a\\\\b\\" is a, two backslashes, b and one more. The
  // last row shows that replacing single bytes leaves multi-byte text intact, since in UTF-8 every
  // byte of such a character is 0x80 or higher and cannot be a backslash.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\Users\\a\\b.png", "C:/Users/a/b.png"},
      {"\\\\server\\share", "//server/share"},
      {"", ""},
      {"resources/a.png", "resources/a.png"},
      {"a\\\\b\\", "a//b/"},
      {"画像\\表紙.png", "画像/表紙.png"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(normalize_path_separators(in), out) << in;
  }
}

}  // namespace
}  // namespace vp::commands
