/*
 * Tests the path helpers against a real temporary folder for resolve_inside and against plain
 * values for the rest. The fixture builds a project folder with a sibling outside it, so that
 * links and ".." have a real place to escape to. The refusal tests compare whole messages, which
 * also pins down which check answers first.
 */
#include "base/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace vp {
namespace {

namespace fs = std::filesystem;

class ResolveInsideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in place with a unique ending, so it needs a writable string,
    // and pattern holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "vp_paths_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    root_ = base_ / "project";
    fs::create_directories(root_ / "resources");
    fs::create_directories(base_ / "outside");
    std::ofstream(root_ / "resources" / "a.png") << "png";
    std::ofstream(base_ / "outside" / "secret.txt") << "secret";
  }
  void TearDown() override {
    // The error_code overload keeps a failed clean-up from throwing out of the teardown. Links are
    // removed themselves, not followed.
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  fs::path base_;
  fs::path root_;
};

TEST_F(ResolveInsideTest, RefusesHostileForms) {
  // The expected texts keep the backslashes of the input, although the checks work on a converted
  // copy. The NUL case passes its length, 16, because a string built from the bare literal would
  // stop at the NUL and become "resources/a".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/etc/passwd", "path is absolute: /etc/passwd"},
      {"\\etc\\passwd", "path is absolute: \\etc\\passwd"},
      {"\\\\server\\share\\x", "path is absolute: \\\\server\\share\\x"},
      {"C:\\Windows\\win.ini", "path is absolute: C:\\Windows\\win.ini"},
      {"c:relative", "path is absolute: c:relative"},
      {"..", "path leaves the folder: .."},
      {"../outside/secret.txt", "path leaves the folder: ../outside/secret.txt"},
      {"resources/../../outside", "path leaves the folder: resources/../../outside"},
      {"resources\\..\\..\\outside", "path leaves the folder: resources\\..\\..\\outside"},
      {std::string("resources/a\0.png", 16), "path contains a NUL byte"},
      {"", "path names the folder itself: "},
      {".", "path names the folder itself: ."},
      {"resources/..", "path names the folder itself: resources/.."},
  };
  for (const auto& [input, text] : cases) {
    const auto result = resolve_inside(root_, input);
    ASSERT_FALSE(result.has_value()) << ::testing::PrintToString(input);
    EXPECT_EQ(result.error(), text);
  }
}

TEST_F(ResolveInsideTest, AcceptsPathsThatStayInside) {
  // "nodes" does not exist, yet "nodes/.." is fine because the pair cancels before the disk is
  // consulted. "..hidden" is an ordinary name, as only a component that is exactly ".." climbs.
  // Names missing on disk are accepted as they are.
  const std::vector<std::pair<std::string, fs::path>> cases = {
      {"resources/a.png", root_ / "resources" / "a.png"},
      {"resources\\a.png", root_ / "resources" / "a.png"},
      {"./resources//a.png", root_ / "resources" / "a.png"},
      {"resources/", root_ / "resources"},
      {"nodes/../resources/new.png", root_ / "resources" / "new.png"},
      {"not/yet/there.json", root_ / "not" / "yet" / "there.json"},
      {"..hidden", root_ / "..hidden"},
      {"\xE7\xB4\xA0\xE6\x9D\x90/\xE7\x94\xBB\xE5\x83\x8F.png",
       root_ / "\xE7\xB4\xA0\xE6\x9D\x90" / "\xE7\x94\xBB\xE5\x83\x8F.png"},
  };
  for (const auto& [input, expected] : cases) {
    const auto result = resolve_inside(root_, input);
    ASSERT_TRUE(result.has_value()) << input << ": " << result.error();
    EXPECT_EQ(*result, expected) << input;
  }
  // With Allow, "." leaves no components to walk, and the answer is the root alone.
  const auto itself = resolve_inside(root_, ".", RootUse::Allow);
  ASSERT_TRUE(itself.has_value());
  EXPECT_EQ(*itself, root_);
}

TEST_F(ResolveInsideTest, RefusesLinksThatLeadOut) {
  fs::create_directory_symlink(base_ / "outside", root_ / "escape");
  fs::create_symlink(base_ / "outside" / "secret.txt", root_ / "secret_link");
  // A relative target counts from the folder holding the link, so "up" leads from resources to the
  // project folder, and "self" below leads to the folder it lies in.
  fs::create_directory_symlink("..", root_ / "resources" / "up");
  fs::create_symlink(base_ / "outside" / "not_there.txt", root_ / "dangling");
  fs::create_directory_symlink(root_ / "resources", root_ / "inner_link");
  fs::create_directory_symlink(".", root_ / "self");

  // "dangling" points outside as well, but its missing target ends the walk before the containment
  // check, hence the different message. "escape/new.txt" does not exist, and is refused because
  // its existing part, "escape", resolves to the outside folder.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"escape/secret.txt", "path leads out of the folder through a link: escape/secret.txt"},
      {"escape/new.txt", "path leads out of the folder through a link: escape/new.txt"},
      {"escape", "path leads out of the folder through a link: escape"},
      {"secret_link", "path leads out of the folder through a link: secret_link"},
      {"dangling", "path passes through a broken link: dangling"},
      {"self", "path names the folder itself: self"},
  };
  for (const auto& [input, text] : refused) {
    const auto result = resolve_inside(root_, input);
    ASSERT_FALSE(result.has_value()) << input;
    EXPECT_EQ(result.error(), text);
  }
  // "resources/up" points at the project folder itself: inside, but the root.
  EXPECT_FALSE(resolve_inside(root_, "resources/up").has_value());
  // Only the final place counts: the route goes through "up" to the root and down again to
  // resources/a.png.
  EXPECT_TRUE(resolve_inside(root_, "resources/up/resources/a.png").has_value());

  // ".." is taken lexically before any link is looked at, so the answer names
  // a place inside the root even where the system would have climbed out.
  const auto lexical = resolve_inside(root_, "resources/up/../outside");
  ASSERT_TRUE(lexical.has_value());
  // "up" is cancelled by the ".." after it, which leaves resources/outside, a name that does not
  // exist and needs no link followed.
  EXPECT_EQ(*lexical, root_ / "resources" / "outside");

  const auto inner = resolve_inside(root_, "inner_link/a.png");
  ASSERT_TRUE(inner.has_value()) << inner.error();
  // The link stays in the answer; its target was only used for the check.
  EXPECT_EQ(*inner, root_ / "inner_link" / "a.png");
}

// The root is canonicalised for the comparison, so a linked root matches its own contents, while
// the answer keeps the spelling the caller gave.
TEST_F(ResolveInsideTest, RootGivenThroughALinkOrNotYetCreated) {
  fs::create_directory_symlink(root_, base_ / "root_link");
  const auto via_link = resolve_inside(base_ / "root_link", "resources/a.png");
  ASSERT_TRUE(via_link.has_value()) << via_link.error();
  EXPECT_EQ(*via_link, base_ / "root_link" / "resources" / "a.png");

  // A root that cannot be resolved ends the work after the text checks, and the plain join is
  // returned.
  const auto missing_root = resolve_inside(base_ / "later", "a/b.json");
  ASSERT_TRUE(missing_root.has_value());
  EXPECT_EQ(*missing_root, base_ / "later" / "a" / "b.json");
}

TEST(NormalizeLexically, Table) {
  // "/" keeps its separator because it has no relative part, whereas "/x/../y/" loses the trailing
  // one. In "../a/.." only the "a" is cancelled, so the leading ".." remains.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a/./b//c/", "a/b/c"}, {"a/b/../c", "a/c"}, {"../a/..", ".."}, {"", "."}, {"./", "."},
      {"/x/../y/", "/y"},     {"/", "/"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(normalize_lexically(input).generic_string(), expected) << input;
  }
}

TEST(IsWithin, ComparesWholeComponents) {
  EXPECT_TRUE(is_within("/a/b", "/a/b"));
  EXPECT_TRUE(is_within("/a/b", "/a/b/c"));
  // The trailing slash gives outer an empty last component, which is_within skips; compared with
  // "c" it would fail.
  EXPECT_TRUE(is_within("/a/b/", "/a/b/c"));
  EXPECT_FALSE(is_within("/a/b", "/a/bc"));
  EXPECT_FALSE(is_within("/a/b", "/a"));
  EXPECT_FALSE(is_within("/a/b", "/x/b"));
}

TEST(PathText, Utf8Conversions) {
  const std::string name = "\xE5\xB0\x8F\xE8\xAA\xAC/\xE7\xAC\xAC\xE4\xB8\x80\xE7\xAB\xA0.json";
  EXPECT_EQ(path_to_utf8(path_from_utf8(name)), name);
  EXPECT_EQ(*path_to_utf8_strict(path_from_utf8(name)), name);

  // The byte FF cannot occur in UTF-8. The lenient conversion puts the three bytes of U+FFFD in
  // its place, and the strict one refuses the whole path.
  const fs::path bad = fs::path(std::string("bad\xFFname"));
  EXPECT_EQ(path_to_utf8(bad), "bad\xEF\xBF\xBDname");
  const auto strict = path_to_utf8_strict(bad);
  ASSERT_FALSE(strict.has_value());
  EXPECT_EQ(strict.error(), "Invalid path encoding");

  EXPECT_EQ(to_forward_slashes("a\\b\\c/d"), "a/b/c/d");
}

}  // namespace
}  // namespace vp
