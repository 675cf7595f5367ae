/*
 * Tests the recognition of media kinds on short heads, then the whole check on real files, links
 * and folders. The second test builds its files in a temporary folder and runs one table over
 * them, where an entry is either the path to be returned or the start of a refusal.
 */
#include "assets/absolute_asset_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets/test_support.hpp"
#include "base/paths.hpp"

namespace vp::assets {
namespace {

namespace fs = std::filesystem;
using testing::spit;
using testing::TempDir;

TEST(SniffMediaKind, KnownSignaturesAndOthers) {
  using namespace std::string_literals;
  // The "s" suffix keeps the zero bytes inside a literal. Literals such as "\x1C" and "ftypavif"
  // are split because a hex escape takes in all hex digits that follow, and "f" is one. A null
  // kind means the head must not be recognised.
  const std::pair<std::string, const char*> cases[] = {
      {"\x89PNG\r\n\x1A\n rest", "image"},
      {"\xFF\xD8\xFF\xE0", "image"},
      {"GIF89a", "image"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image"},
      {"\0\0\0\x1C"
       "ftypavif"s,
       "image"},
      {"\xEF\xBB\xBF\n  <svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image"},
      {"<?xml version=\"1.0\"?>\n<svg/>", "image"},
      {"\0\0\0\x18"
       "ftypisom"s,
       "video"},
      {"\0\0\0\x14"
       "ftypqt  "s,
       "video"},
      {"\x1A\x45\xDF\xA3", "video"},
      {"RIFF\x10\0\0\0AVI LIST"s, "video"},
      {"%PDF-1.7", "pdf"},
      {"root:x:0:0:root:/root:/bin/bash\n", nullptr},
      {"PATH=/usr/bin\0HOME=/root\0"s, nullptr},
      {"<?xml version=\"1.0\"?><html/>", nullptr},
      {"%PD", nullptr},
      {"", nullptr},
  };
  for (const auto& [head, kind] : cases) {
    const auto got = sniff_media_kind(head);
    if (kind == nullptr) {
      EXPECT_FALSE(got) << head;
    } else {
      // Stops the test here, because the next line reads the value.
      ASSERT_TRUE(got) << head;
      EXPECT_EQ(*got, kind) << head;
    }
  }
}

TEST(AbsoluteAssetFile, OnlyAbsolutePathsToFilesOfTheRecordsKind) {
  TempDir tmp;
  const fs::path png = tmp.path() / "cover.png";
  spit(png, "\x89PNG\r\n\x1A\nIHDR");
  // The name says PNG but the content does not, so the extension must carry no weight.
  spit(tmp.path() / "notes.png", "root:x:0:0:root:/root:/bin/bash\n");
  // The link's own path is harmless to the text check; it is refused once the link has been
  // followed.
  fs::create_symlink("/proc/self/environ", tmp.path() / "env.png");
  fs::create_symlink(png, tmp.path() / "link.png");
  fs::create_directory(tmp.path() / "folder.png");

  struct Case {
    std::string path;
    const char* type;
    std::string want;  // the file read, or the start of the refusal after "!"
  };
  const std::string dir = path_to_utf8(tmp.path());
  // Accepted rows expect the canonical path, so the direct name and the link both yield the same
  // file, even if the temporary folder is itself reached through a link. The relative paths must
  // be refused by their form, whether or not such a file exists.
  const Case cases[] = {
      {dir + "/cover.png", "image", path_to_utf8(fs::canonical(png))},
      {dir + "/link.png", "image", path_to_utf8(fs::canonical(png))},
      {dir + "/cover.png", "video", "!Asset file"},
      {dir + "/cover.png", "text", "!Asset file"},
      {dir + "/notes.png", "image", "!Asset file"},
      {dir + "/env.png", "image", "!Refusing to read asset file under /proc, /sys or /dev"},
      {"/proc/self/environ", "image", "!Refusing to read asset file under /proc, /sys or /dev"},
      {"/dev/zero", "image", "!Refusing to read asset file under /proc, /sys or /dev"},
      {"/sys/kernel/notes", "image", "!Refusing"},
      {"/dev/../proc/self/environ", "image", "!Refusing"},
      {"etc/passwd", "image", "!An absolute asset path must be absolute: etc/passwd"},
      {"../../etc/passwd", "image", "!An absolute asset path must be absolute"},
      {"", "image", "!An absolute asset path must be absolute"},
      {dir + "/missing.png", "image", "!Asset file"},
      {dir + "/folder.png", "image", "!Asset file"},
  };
  for (const Case& c : cases) {
    auto got = check_absolute_asset_file(c.path, c.type);
    if (c.want.starts_with("!")) {
      ASSERT_FALSE(got) << c.path << " " << c.type;
      // "Asset file" begins the refusals for a missing file, a folder and a wrong kind alike, so
      // those rows check that the path is refused, not which of the three reasons was given.
      EXPECT_TRUE(got.error().starts_with(c.want.substr(1))) << got.error();
    } else {
      ASSERT_TRUE(got) << c.path << ": " << got.error();
      EXPECT_EQ(path_to_utf8(*got), c.want);
    }
  }
}

}  // namespace
}  // namespace vp::assets
