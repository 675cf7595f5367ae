#include "base/files.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os_error.hpp"
#include "base/utf8.hpp"

namespace vp {
namespace {

namespace fs = std::filesystem;

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vp_files_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static void put(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

  // Names in a folder, to see that no temporary file was left behind.
  static std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(FilesTest, AtomicWriteCreatesAndReplaces) {
  const fs::path target = dir_ / "chapter.json";
  ASSERT_TRUE(write_file_atomic(target, "first"));
  EXPECT_EQ(*read_file(target), "first");
  ASSERT_TRUE(write_file_atomic(target, std::string("sec\0ond", 7)));
  EXPECT_EQ(*read_file(target), std::string("sec\0ond", 7));
  ASSERT_TRUE(write_file_atomic(target, ""));
  EXPECT_EQ(*read_file(target), "");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"chapter.json"});
}

TEST_F(FilesTest, AtomicWriteKeepsPermissions) {
  const fs::path target = dir_ / "private.json";
  put(target, "old");
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(write_file_atomic(target, "new"));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FilesTest, AtomicWriteThroughALinkReplacesTheLinkedFile) {
  const fs::path real = dir_ / "real.json";
  const fs::path link = dir_ / "link.json";
  put(real, "old");
  fs::create_symlink(real, link);
  ASSERT_TRUE(write_file_atomic(link, "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(*read_file(real), "new");
}

TEST_F(FilesTest, AtomicWriteFailingMidwayKeepsTheOldContent) {
  // A file-size limit makes the write itself fail part-way, which even root
  // cannot get around.
  const fs::path target = dir_ / "book.json";
  put(target, "the old chapter");
  const std::string big(64 * 1024, 'x');

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status result = write_file_atomic(target, big);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), os_error_text(EFBIG));
  EXPECT_EQ(*read_file(target), "the old chapter");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"book.json"});
}

TEST_F(FilesTest, AtomicWriteWhereNoTemporaryFileCanBeMade) {
  put(dir_ / "plain.txt", "not a folder");
  const Status under_file = write_file_atomic(dir_ / "plain.txt" / "x.json", "data");
  ASSERT_FALSE(under_file.has_value());
  EXPECT_EQ(under_file.error(), "Not a directory (os error 20)");

  const Status no_folder = write_file_atomic(dir_ / "missing" / "x.json", "data");
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error(), "No such file or directory (os error 2)");

  fs::create_directory(dir_ / "folder");
  put(dir_ / "folder" / "inside.txt", "kept");
  const Status over_folder = write_file_atomic(dir_ / "folder", "data");
  ASSERT_FALSE(over_folder.has_value());
  EXPECT_EQ(over_folder.error(), "Is a directory (os error 21)");
  EXPECT_EQ(*read_file(dir_ / "folder" / "inside.txt"), "kept");

  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"folder", "plain.txt"}));
}

TEST_F(FilesTest, ReadFileErrors) {
  const auto missing = read_file(dir_ / "nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  const auto folder = read_file(dir_);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

TEST_F(FilesTest, OsErrorTextsAreUtf8WithTheNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(std::make_error_code(std::errc::permission_denied)),
            "Permission denied (os error 13)");
  for (int code = 0; code < 140; ++code) EXPECT_TRUE(is_valid_utf8(os_error_text(code))) << code;
}

TEST_F(FilesTest, CreateDirsMakesAncestorsAndReportsFailures) {
  ASSERT_TRUE(create_dirs(dir_ / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
  EXPECT_TRUE(create_dirs(dir_ / "a"));  // already there
  put(dir_ / "f", "x");
  const Status under_file = create_dirs(dir_ / "f" / "sub");
  ASSERT_FALSE(under_file.has_value());
  EXPECT_NE(under_file.error().find("(os error"), std::string::npos);
}

TEST_F(FilesTest, WalkListsFoldersBeforeTheirContentsInNameOrder) {
  put(dir_ / "b.txt", "b");
  put(dir_ / "a" / "z.json", "z");
  put(dir_ / "a" / "inner" / "deep.json", "d");
  put(dir_ / "c" / "x.json", "x");
  fs::create_directory_symlink(dir_ / "c", dir_ / "a" / "link_to_c");
  fs::create_symlink(dir_ / "gone", dir_ / "broken");

  auto walked = walk_dir(dir_);
  ASSERT_TRUE(walked.has_value()) << walked.error();
  std::vector<std::string> rel;
  for (const auto& e : *walked) rel.push_back(e.relative.generic_string());
  EXPECT_EQ(rel, (std::vector<std::string>{"a", "a/inner", "a/inner/deep.json", "a/link_to_c",
                                           "a/z.json", "b.txt", "broken", "c", "c/x.json"}));
  const auto find = [&](const std::string& r) -> const WalkEntry& {
    for (const auto& e : *walked) {
      if (e.relative.generic_string() == r) return e;
    }
    throw std::runtime_error("missing " + r);
  };
  EXPECT_TRUE(find("a").is_dir());
  EXPECT_EQ(find("a/inner/deep.json").depth, 2u);
  EXPECT_EQ(find("a/inner/deep.json").path, dir_ / "a" / "inner" / "deep.json");
  EXPECT_TRUE(find("a/link_to_c").is_link());
  EXPECT_EQ(find("a/link_to_c").target_type, fs::file_type::directory);
  EXPECT_EQ(find("broken").target_type, fs::file_type::not_found);
  EXPECT_TRUE(find("b.txt").is_file());

  auto flat = walk_dir(dir_, WalkOptions{.recursive = false});
  ASSERT_TRUE(flat.has_value());
  EXPECT_EQ(flat->size(), 4u);
}

TEST_F(FilesTest, WalkSkipsOrStopsAtAFolderThatCannotBeRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  put(dir_ / "a" / "x.json", "x");
  put(dir_ / "locked" / "y.json", "y");
  ::chmod((dir_ / "locked").c_str(), 0);
  const auto skipped = walk_dir(dir_);
  const auto stopped = walk_dir(dir_, WalkOptions{.on_error = WalkErrors::Stop});
  ::chmod((dir_ / "locked").c_str(), 0755);
  ASSERT_TRUE(skipped.has_value());
  EXPECT_EQ(skipped->size(), 3u);  // a, a/x.json, locked
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), "Permission denied (os error 13)");
}

TEST_F(FilesTest, WalkOfAMissingRootFails) {
  const auto walked = walk_dir(dir_ / "missing");
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error(), "No such file or directory (os error 2)");
}

TEST_F(FilesTest, CopyTreeCopiesFilesAndPassesOverWhatCannotBeCopied) {
  const fs::path src = dir_ / "sea";
  put(src / "project.json.vpen", "{}");
  put(src / "nodes" / "n1.json", "node");
  fs::create_directories(src / "empty");
  put(dir_ / "outside.txt", "outside");
  fs::create_symlink(dir_ / "outside.txt", src / "file_link");
  fs::create_directory_symlink(dir_, src / "folder_link");
  fs::create_symlink(dir_ / "gone", src / "broken_link");
  ASSERT_EQ(::mkfifo((src / "pipe").c_str(), 0600), 0);

  const fs::path dst = dir_ / "sea.bak" / "20250301_210405";
  put(dst / "nodes" / "n1.json", "stale");
  ASSERT_TRUE(copy_tree(src, dst));
  EXPECT_EQ(*read_file(dst / "project.json.vpen"), "{}");
  EXPECT_EQ(*read_file(dst / "nodes" / "n1.json"), "node");
  EXPECT_TRUE(fs::is_directory(dst / "empty"));
  EXPECT_EQ(*read_file(dst / "file_link"), "outside");
  EXPECT_FALSE(fs::is_symlink(dst / "file_link"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "folder_link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "broken_link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "pipe")));
}

TEST_F(FilesTest, CopyTreeRefusesToCopyIntoItself) {
  put(dir_ / "p" / "a.txt", "a");
  const Status into_self = copy_tree(dir_ / "p", dir_ / "p" / "backup");
  ASSERT_FALSE(into_self.has_value());
  EXPECT_NE(into_self.error().find("into itself"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "p" / "backup"));

  const Status missing = copy_tree(dir_ / "nope", dir_ / "out");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST_F(FilesTest, CopyTreeStopsAtTheFirstFailure) {
  put(dir_ / "p" / "a" / "x.txt", "x");
  put(dir_ / "out" / "a", "a file where a folder must go");
  const Status result = copy_tree(dir_ / "p", dir_ / "out");
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("(os error"), std::string::npos);
}

}  // namespace
}  // namespace vp
