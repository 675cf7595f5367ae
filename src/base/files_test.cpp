/*
 * Runs the file functions against a real file system: atomic writes, bounded reads, walks, copies,
 * removals and the containment checks of a project folder. FilesTest gives each test a fresh
 * temporary folder, and InsideTest adds a project folder `p` beside a folder that must stay
 * untouched. Input is put in place with the standard library and system calls, so a test does not
 * lean on the write it checks. Failures are compared by error text, and folder listings show
 * whether a temporary file was left behind. Reads and copies that a pipe could block go through a
 * time limit.
 */
#include "base/files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/testing/file_size_limit.hpp"
#include "base/testing/temp_dir.hpp"
#include "base/testing/time_limit.hpp"
#include "base/utf8.hpp"

namespace vp {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so `dir_` is not shared and the tests can
// run in any order.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vp_files_test_XXXXXX").string();
    // mkdtemp creates the folder and overwrites the six X's in place. It therefore needs the
    // string's writable buffer, and `dir_` can only be set once it has returned.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed cleanup there instead of throwing out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Writes straight to `p`, truncating what is there and creating missing parents. The stream is a
  // temporary object, so it is flushed and closed at the end of its statement, and the next line
  // of a test already sees the bytes.
  static void put(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

  // Names in a folder, to see that no temporary file was left behind.
  static std::vector<std::string> names_in(const fs::path& folder) {
    // The iterator leaves out only `.` and `..`, so a hidden leftover such as
    // `.chapter.json.<digits>.tmp` would show up in the list.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    // The order of a directory iterator is unspecified; sorting makes the result comparable with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(FilesTest, AtomicWriteCreatesAndReplaces) {
  const fs::path target = dir_ / "chapter.json";
  ASSERT_TRUE(write_file_atomic(target, "first"));
  EXPECT_EQ(*read_file(target), "first");
  // The length is given because the text holds a zero byte: 3 + 1 + 3 = 7. Built from the bare
  // literal, the string would end after "sec".
  ASSERT_TRUE(write_file_atomic(target, std::string("sec\0ond", 7)));
  EXPECT_EQ(*read_file(target), std::string("sec\0ond", 7));
  // Empty content is a write like any other: the file must end up with no bytes, not keep the
  // previous ones.
  ASSERT_TRUE(write_file_atomic(target, ""));
  EXPECT_EQ(*read_file(target), "");
  // Three writes must leave a single name, so each temporary file was renamed away.
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"chapter.json"});
}

TEST_F(FilesTest, AtomicWriteKeepsPermissions) {
  const fs::path target = dir_ / "private.json";
  // The mode is set by hand after the file is made, so the process's umask has no say in it. 0640
  // also differs from the 0600 typical of temporary files and from the 0644 that a umask of 022
  // gives.
  put(target, "old");
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(write_file_atomic(target, "new"));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type from st_mode and keeps the permission bits together with setuid,
  // setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FilesTest, AtomicWriteThroughALinkReplacesTheLinkedFile) {
  const fs::path real = dir_ / "real.json";
  const fs::path link = dir_ / "link.json";
  put(real, "old");
  fs::create_symlink(real, link);
  ASSERT_TRUE(write_file_atomic(link, "new"));
  // is_symlink looks at the entry itself. A rename over the link's own name would turn `link.json`
  // into a regular file and leave "old" in `real.json`; the two checks together rule that out.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(*read_file(real), "new");
}

TEST_F(FilesTest, AtomicWriteFailingMidwayKeepsTheOldContent) {
  // A file-size limit makes the write itself fail part-way, which even root
  // cannot get around.
  const fs::path target = dir_ / "book.json";
  // The old content is written before the limit applies, and at 15 bytes it would fit under it
  // anyway.
  put(target, "the old chapter");
  const std::string big(64 * 1024, 'x');

  // 65536 bytes meet a limit of 4096, so the system refuses with EFBIG before the temporary file
  // is complete. That has to come back as the error, with the rename never reached.
  const Status result =
      vp::testing::with_file_size_limit(4096, [&] { return write_file_atomic(target, big); });

  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), os_error_text(EFBIG));
  EXPECT_EQ(*read_file(target), "the old chapter");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"book.json"});
}

// Three ways to fail, each with its own system error: the parent is a file, the parent does not
// exist (an atomic write creates no folders), and the target is itself a folder.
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
  // A file cannot take the place of a folder. The folder has to survive with its content, and the
  // listing of `dir_` at the end shows that no temporary file stayed beside it.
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
  // On Linux a folder can be opened for reading without an error, so a successful open alone does
  // not prove that there is a file to read.
  const auto folder = read_file(dir_);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

TEST_F(FilesTest, OsErrorTextsAreUtf8WithTheNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(std::make_error_code(std::errc::permission_denied)),
            "Permission denied (os error 13)");
  // The range takes in 0, which is no error, and numbers such as 41 and 58 that Linux leaves
  // unassigned, so the fallback text for an unknown code is checked too.
  for (int code = 0; code < 140; ++code) EXPECT_TRUE(is_valid_utf8(os_error_text(code))) << code;
}

TEST_F(FilesTest, CreateDirsMakesAncestorsAndReportsFailures) {
  ASSERT_TRUE(create_dirs(dir_ / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
  EXPECT_TRUE(create_dirs(dir_ / "a"));  // already there
  put(dir_ / "f", "x");
  const Status under_file = create_dirs(dir_ / "f" / "sub");
  ASSERT_FALSE(under_file.has_value());
  // Only the form of the text is checked, not the number, so the test does not fix which system
  // error a folder below a file gives.
  EXPECT_NE(under_file.error().find("(os error"), std::string::npos);
}

TEST_F(FilesTest, WalkListsFoldersBeforeTheirContentsInNameOrder) {
  put(dir_ / "b.txt", "b");
  put(dir_ / "a" / "z.json", "z");
  put(dir_ / "a" / "inner" / "deep.json", "d");
  put(dir_ / "c" / "x.json", "x");
  // One link leads to a folder that is also listed in its own right, the other leads nowhere. If
  // the walk entered links, `a/link_to_c/x.json` would appear in the list below.
  fs::create_directory_symlink(dir_ / "c", dir_ / "a" / "link_to_c");
  fs::create_symlink(dir_ / "gone", dir_ / "broken");

  auto walked = walk_dir(dir_);
  ASSERT_TRUE(walked.has_value()) << walked.error();
  std::vector<std::string> rel;
  for (const auto& e : *walked) rel.push_back(e.relative.generic_string());
  // The contents of `a` come before `b.txt` because each folder is finished before its next
  // sibling. Within `a` the byte order of the names decides: `inner`, `link_to_c`, `z.json`.
  EXPECT_EQ(rel, (std::vector<std::string>{"a", "a/inner", "a/inner/deep.json", "a/link_to_c",
                                           "a/z.json", "b.txt", "broken", "c", "c/x.json"}));
  // Hands out a reference into `walked`, valid as long as that result lives. An unknown name
  // throws, which GoogleTest reports as a failure, so there is always an entry to refer to.
  const auto find = [&](const std::string& r) -> const WalkEntry& {
    for (const auto& e : *walked) {
      if (e.relative.generic_string() == r) return e;
    }
    throw std::runtime_error("missing " + r);
  };
  EXPECT_TRUE(find("a").is_dir());
  // Depth counts the folders between the root and the entry: `a` is 0, `a/inner` is 1, `deep.json`
  // is 2.
  EXPECT_EQ(find("a/inner/deep.json").depth, 2u);
  EXPECT_EQ(find("a/inner/deep.json").path, dir_ / "a" / "inner" / "deep.json");
  EXPECT_TRUE(find("a/link_to_c").is_link());
  EXPECT_EQ(find("a/link_to_c").target_type, fs::file_type::directory);
  EXPECT_EQ(find("broken").target_type, fs::file_type::not_found);
  EXPECT_TRUE(find("b.txt").is_file());

  auto flat = walk_dir(dir_, WalkOptions{.recursive = false});
  ASSERT_TRUE(flat.has_value());
  // The four are `a`, `b.txt`, `broken` and `c`: folders are still listed without recursion, only
  // not entered.
  EXPECT_EQ(flat->size(), 4u);
}

TEST_F(FilesTest, WalkSkipsOrStopsAtAFolderThatCannotBeRead) {
  // Permission bits do not stop root, so the locked folder would be read and both expectations
  // below would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  put(dir_ / "a" / "x.json", "x");
  put(dir_ / "locked" / "y.json", "y");
  ::chmod((dir_ / "locked").c_str(), 0);
  // Both walks run before the mode is restored, and the checks come after it. An ASSERT that
  // returned early in between would leave a locked folder that TearDown could not empty.
  const auto skipped = walk_dir(dir_);
  const auto stopped = walk_dir(dir_, WalkOptions{.on_error = WalkErrors::Stop});
  ::chmod((dir_ / "locked").c_str(), 0755);
  ASSERT_TRUE(skipped.has_value());
  EXPECT_EQ(skipped->size(), 3u);  // a, a/x.json, locked
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), "Permission denied (os error 13)");
}

TEST_F(FilesTest, WalkOfAMissingRootFails) {
  // The default options say Skip, but that covers only what lies below the root; otherwise a
  // missing folder would look like an empty one.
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
  // Opening a pipe for reading waits for a writer, and none ever comes here, so the copy has to
  // pass over it by its type, without opening it.
  ASSERT_EQ(::mkfifo((src / "pipe").c_str(), 0600), 0);

  // The target's path begins with the same characters as the source's, `sea` and `sea.bak`, yet
  // lies beside it. A check for copying into itself that compared plain text instead of whole path
  // components would refuse this copy.
  const fs::path dst = dir_ / "sea.bak" / "20250301_210405";
  // A file already at the target, to be replaced by "node" from the source.
  put(dst / "nodes" / "n1.json", "stale");
  ASSERT_TRUE(copy_tree(src, dst));
  EXPECT_EQ(*read_file(dst / "project.json.vpen"), "{}");
  EXPECT_EQ(*read_file(dst / "nodes" / "n1.json"), "node");
  EXPECT_TRUE(fs::is_directory(dst / "empty"));
  // A link to a file arrives as a regular file holding the linked content, even though that file
  // lies outside the copied folder.
  EXPECT_EQ(*read_file(dst / "file_link"), "outside");
  EXPECT_FALSE(fs::is_symlink(dst / "file_link"));
  // symlink_status does not follow links. A plain exists() would call a copied broken link absent
  // and so miss it.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "folder_link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "broken_link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "pipe")));
}

TEST_F(FilesTest, CopyTreeRefusesToCopyIntoItself) {
  put(dir_ / "p" / "a.txt", "a");
  const Status into_self = copy_tree(dir_ / "p", dir_ / "p" / "backup");
  ASSERT_FALSE(into_self.has_value());
  EXPECT_NE(into_self.error().find("into itself"), std::string::npos);
  // The refusal has to come before the target is created; an empty `backup` would already have
  // changed the source.
  EXPECT_FALSE(fs::exists(dir_ / "p" / "backup"));

  const Status missing = copy_tree(dir_ / "nope", dir_ / "out");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST_F(FilesTest, CopyTreeStopsAtTheFirstFailure) {
  put(dir_ / "p" / "a" / "x.txt", "x");
  // The copy needs a folder `a` where a file stands, so it fails on creating that folder, before
  // `x.txt` has anywhere to go.
  put(dir_ / "out" / "a", "a file where a folder must go");
  const Status result = copy_tree(dir_ / "p", dir_ / "out");
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("(os error"), std::string::npos);
}

// ---- Files that are no regular files, and the size bound --------------------------

// A socket file in the folder (open() refuses one, but stat() does not).
bool make_socket_file(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  // sun_path is a fixed array that needs room for a closing zero, hence `>=`. The zeros come from
  // the `{}` initialisation above, since the copy brings only the characters of the name. A longer
  // path answers false.
  if (name.size() >= sizeof address.sun_path) return false;
  std::copy(name.begin(), name.end(), address.sun_path);
  // bind is what creates the entry in the folder. Closing the descriptor does not remove it, so
  // the socket file stays for the test with nobody listening.
  const bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return made;
}

TEST_F(FilesTest, ReadRefusesPipesDevicesAndSocketsWithoutWaiting) {
  ASSERT_TRUE(testing::make_fifo(dir_ / "pipe.json"));
  fs::create_symlink(dir_ / "pipe.json", dir_ / "to_pipe.json");
  // /dev/zero never reports an end, so a read that accepted it would go on until the size bound.
  fs::create_symlink("/dev/zero", dir_ / "zero.json");
  ASSERT_TRUE(make_socket_file(dir_ / "socket.json"));
  for (const char* name : {"pipe.json", "to_pipe.json", "zero.json", "socket.json"}) {
    SCOPED_TRACE(name);
    const fs::path file = dir_ / name;
    // An empty answer means that the time ran out. The lambda holds its own copy of the path and
    // so does not depend on this loop's variable.
    auto whole =
        testing::within_time_limit([file] { return read_file(file); }, {dir_ / "pipe.json"});
    ASSERT_TRUE(whole) << "read_file waited on the file";
    ASSERT_FALSE(whole->has_value());
    // The text quotes the name that was asked for: `to_pipe.json` is reported under its own name,
    // not that of the pipe it leads to.
    EXPECT_EQ(whole->error(), quoted_path(file) + " is not a regular file");
    auto part = testing::within_time_limit([file] { return read_file_part(file, 0, 16); },
                                           {dir_ / "pipe.json"});
    ASSERT_TRUE(part) << "read_file_part waited on the file";
    ASSERT_FALSE(part->has_value());
    EXPECT_EQ(part->error(), quoted_path(file) + " is not a regular file");
  }
}

TEST_F(FilesTest, ReadRefusesAFileLargerThanTheBound) {
  // A sparse file one byte over the bound takes no room on disk.
  const fs::path big = dir_ / "big.json";
  put(big, "");
  fs::resize_file(big, kMaxReadBytes + 1);
  const auto refused = read_file(big);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), quoted_path(big) + " is too large to read (more than 256 MiB)");

  put(dir_ / "five.txt", "12345");
  // The bound is inclusive: five bytes pass with a limit of 5 and are refused with 4. A limit this
  // small is written out in bytes, not in MiB.
  EXPECT_EQ(read_file(dir_ / "five.txt", 5).value(), "12345");
  EXPECT_EQ(read_file(dir_ / "five.txt", 4).error(),
            quoted_path(dir_ / "five.txt") + " is too large to read (more than 4 bytes)");
}

// A file that holds more than its size said when opened (the kernel's files
// say 0) is read whole, growing the buffer, and the bound still holds.
TEST_F(FilesTest, ReadTakesMoreThanTheSizeGivenOnOpening) {
  const fs::path status = "/proc/self/status";
  // Makes sure of the precondition: if the file gave its real size, the read would never have to
  // grow its buffer and the test would show nothing.
  ASSERT_EQ(fs::file_size(status), 0u);
  const auto whole = read_file(status);
  ASSERT_TRUE(whole.has_value()) << whole.error();
  EXPECT_TRUE(whole->starts_with("Name:"));
  EXPECT_NE(whole->find("\nPid:"), std::string::npos);
  // A buffer enlarged ahead of a read and not cut back to the bytes received would end in zeros.
  EXPECT_EQ(whole->find('\0'), std::string::npos);
  // The stated size of 0 is within any limit, so the refusal can only come from counting the bytes
  // as they arrive.
  EXPECT_EQ(read_file(status, 8).error(),
            quoted_path(status) + " is too large to read (more than 8 bytes)");
}

TEST_F(FilesTest, ReadWithoutFollowingRefusesALinkInTheLastPlace) {
  const std::string text(200000, 'x');  // more than one read's worth
  put(dir_ / "file.json", text);
  fs::create_symlink(dir_ / "file.json", dir_ / "link.json");
  EXPECT_EQ(read_file_no_follow(dir_ / "file.json").value(), text);
  EXPECT_EQ(read_file(dir_ / "link.json").value(), text);
  EXPECT_EQ(read_file_no_follow(dir_ / "link.json").error(),
            quoted_path(dir_ / "link.json") + " is not a regular file");
  put(dir_ / "empty.json", "");
  // An empty file is a successful read with an empty string, not an error.
  EXPECT_EQ(read_file_no_follow(dir_ / "empty.json").value(), "");
}

TEST_F(FilesTest, ReadFilePartGivesTheRangeAndTheWholeSize) {
  put(dir_ / "data.bin", "0123456789");
  // The file has ten bytes. Offset 8 with length 10 gets the two that remain; offsets 10 and 99
  // lie at and past the end and give none; length 0 gives none either. None of these is an error,
  // and `size` is 10 in every case.
  struct Case {
    std::uint64_t offset;
    std::size_t length;
    const char* bytes;
  } cases[] = {{0, 4, "0123"}, {8, 10, "89"}, {10, 1, ""}, {99, 1, ""}, {3, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    auto part = read_file_part(dir_ / "data.bin", c.offset, c.length);
    ASSERT_TRUE(part) << part.error();
    EXPECT_EQ(part->bytes, c.bytes);
    EXPECT_EQ(part->size, 10u);
  }
  EXPECT_EQ(read_file_part(dir_ / "nope", 0, 1).error(), "No such file or directory (os error 2)");
}

// ---- Files of a project folder ------------------------------------------------------

// A project folder "p" beside a folder "elsewhere" that no project operation
// may read or change.
class InsideTest : public FilesTest {
 protected:
  // The base has to run first: root() and elsewhere() are built from `dir_`, which is empty until
  // then.
  void SetUp() override {
    FilesTest::SetUp();
    put(root() / "nodes" / "a.json", "inside");
    put(elsewhere() / "secret.json", "secret");
  }
  fs::path root() const { return dir_ / "p"; }
  fs::path elsewhere() const { return dir_ / "elsewhere"; }
  // The path to pass is the one the refusal names. Reads are refused with the file itself, while
  // writes and removals name its folder, because there the last component is never followed.
  std::string leads_out(const fs::path& path) const {
    return quoted_path(path) + " leads out of the project folder through a link";
  }
};

TEST_F(InsideTest, ReadsFollowOnlyLinksThatStayInside) {
  // A relative link is resolved from the folder that holds it, so this one leads to
  // `nodes/a.json`. By the same rule `../../elsewhere` climbs from `nodes` past `p` and leaves the
  // project.
  fs::create_symlink("a.json", root() / "nodes" / "same.json");
  fs::create_symlink(elsewhere() / "secret.json", root() / "nodes" / "out.json");
  fs::create_symlink("../../elsewhere/secret.json", root() / "nodes" / "relative_out.json");
  fs::create_directory_symlink(elsewhere(), root() / "linked");
  ASSERT_TRUE(testing::make_fifo(root() / "nodes" / "pipe.json"));
  struct Case {
    fs::path file;
    std::string expected;  // the content, or the error text
    bool ok;
  } cases[] = {
      {root() / "nodes" / "a.json", "inside", true},
      {root() / "nodes" / "same.json", "inside", true},
      {root() / "nodes" / "out.json", leads_out(root() / "nodes" / "out.json"), false},
      {root() / "nodes" / "relative_out.json", leads_out(root() / "nodes" / "relative_out.json"),
       false},
      {root() / "linked" / "secret.json", leads_out(root() / "linked" / "secret.json"), false},
      {root() / "nodes" / "pipe.json",
       quoted_path(root() / "nodes" / "pipe.json") + " is not a regular file", false},
      {root() / "nodes" / "missing.json", "No such file or directory (os error 2)", false},
  };
  const fs::path root_path = root();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    auto read = testing::within_time_limit(
        [root_path, file = c.file] { return read_file_inside(root_path, file); },
        {root() / "nodes" / "pipe.json"});
    ASSERT_TRUE(read) << "the read waited on the file";
    ASSERT_EQ(read->has_value(), c.ok);
    // `read` wraps two layers, the time limit's and the read's own result, so the content takes
    // two dereferences and the error text one.
    EXPECT_EQ(c.ok ? **read : read->error(), c.expected);
  }
}

// The comparison answers what comparing a read would, refusals included, and
// across the blocks it reads.
TEST_F(InsideTest, HoldsAnswersWhatComparingARead) {
  std::string big(200000, 'x');
  // The differing byte lies beyond the first 128 KiB, so a comparison that stopped after an early
  // block would take `big_changed` for equal.
  big[150000] = 'y';
  put(root() / "nodes" / "big.json", big);
  fs::create_symlink("a.json", root() / "nodes" / "same.json");
  fs::create_symlink(elsewhere() / "secret.json", root() / "nodes" / "out.json");
  std::string big_changed = big;
  big_changed[150000] = 'x';
  const std::string files[] = {"a.json", "same.json", "out.json", "missing.json", "big.json"};
  // Near misses of both files: same length with one letter changed, one byte short, one byte long,
  // and a prefix ending at 64 KiB. "secret" is exactly what `out.json` leads to, and still must be
  // refused rather than answered with true.
  const std::string expectations[] = {
      "inside", "insidE", "insid",     "inside!", "",
      "secret", big,      big_changed, big + "x", big.substr(0, 65536)};
  for (const std::string& name : files) {
    const fs::path file = root() / "nodes" / name;
    const auto read = read_file_inside(root(), file);
    for (const std::string& expected : expectations) {
      SCOPED_TRACE(name + " against " + std::to_string(expected.size()) + " bytes");
      const auto holds = file_inside_holds(root(), file, expected);
      // A file that cannot be read has to give an error, not `false`; otherwise a caller would
      // take a refused link for changed content.
      ASSERT_EQ(holds.has_value(), read.has_value());
      if (read) {
        EXPECT_EQ(*holds, *read == expected);
      } else {
        EXPECT_EQ(holds.error(), read.error());
      }
    }
  }
}

TEST_F(InsideTest, WritesReplaceALinkAndNeverReachOutside) {
  // The first link leads to an existing file, the second to a missing one. Writing through the
  // second would create `gone.json` in the outside folder, which the listing of elsewhere() below
  // would show.
  fs::create_symlink(elsewhere() / "secret.json", root() / "nodes" / "out.json");
  fs::create_symlink(elsewhere() / "gone.json", root() / "nodes" / "broken.json");
  fs::create_directory_symlink(elsewhere(), root() / "linked");
  struct Case {
    fs::path file;
    std::string error;  // empty: written
  } cases[] = {
      {root() / "nodes" / "a.json", ""},
      {root() / "nodes" / "out.json", ""},
      {root() / "nodes" / "broken.json", ""},
      {root() / "nodes" / "new.json", ""},
      {root() / "linked" / "secret.json", leads_out(root() / "linked")},
      {root() / "linked" / "new.json", leads_out(root() / "linked")},
      {root() / "missing" / "new.json", "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    const Status written = write_file_inside(root(), c.file, "new");
    if (c.error.empty()) {
      ASSERT_TRUE(written) << written.error();
      // Checked before the content, because read_file follows links and would also find "new" if
      // the write had gone through one.
      EXPECT_FALSE(fs::is_symlink(c.file));
      EXPECT_EQ(*read_file(c.file), "new");
    } else {
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error(), c.error);
    }
  }
  EXPECT_EQ(*read_file(elsewhere() / "secret.json"), "secret");
  // A single name shows that neither a new file nor a temporary one was put outside, not even for
  // the two refused writes through `linked`.
  EXPECT_EQ(names_in(elsewhere()), std::vector<std::string>{"secret.json"});
  EXPECT_EQ(names_in(root() / "nodes"),
            (std::vector<std::string>{"a.json", "broken.json", "new.json", "out.json"}));
}

// The caller's work runs while the disk takes the bytes: the new bytes are all
// in the temporary file, the target still holds the old ones, and a write
// that fails before that point never runs it.
TEST_F(InsideTest, WorkMeanwhileRunsOnceBetweenTheBytesAndTheRename) {
  fs::create_directory_symlink(elsewhere(), root() / "linked");
  struct Case {
    fs::path file;
    bool written;
  } cases[] = {
      {root() / "nodes" / "a.json", true},
      {root() / "nodes" / "new.json", true},
      {root() / "linked" / "new.json", false},
      {root() / "missing" / "new.json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    // Empty for `new.json`, which does not exist yet; the callback then must not see it either.
    const std::optional<std::string> before =
        fs::exists(c.file) ? std::optional(*read_file(c.file)) : std::nullopt;
    int runs = 0;
    std::optional<std::string> target_then;
    std::vector<std::string> temporaries_then;
    // Runs in the middle of the write and records what is on disk at that moment: the target as a
    // reader would find it, and the content of each temporary file beside it.
    const Status written = write_file_inside(root(), c.file, "new bytes", [&] {
      ++runs;
      if (fs::exists(c.file)) target_then = *read_file(c.file);
      for (const std::string& name : names_in(c.file.parent_path())) {
        if (is_temporary_name(name)) {
          temporaries_then.push_back(*read_file(c.file.parent_path() / name));
        }
      }
    });
    ASSERT_EQ(written.has_value(), c.written);
    // The two refused cases fail on their folder, before any byte is written, so the count stays
    // at 0.
    EXPECT_EQ(runs, c.written ? 1 : 0);
    if (!c.written) continue;
    EXPECT_EQ(target_then, before);
    // Exactly one temporary file, already holding all nine bytes: the work starts after the last
    // write, not between two of them.
    EXPECT_EQ(temporaries_then, std::vector<std::string>{"new bytes"});
    EXPECT_EQ(*read_file(c.file), "new bytes");
  }
}

TEST_F(InsideTest, WritesKeepThePermissionsOfAFileButNotOfALinkedOne) {
  ::chmod((root() / "nodes" / "a.json").c_str(), 0640);
  ::chmod((elsewhere() / "secret.json").c_str(), 0604);
  // The mode 0604 set on the linked file is an unlikely one for a new file, so finding it on
  // `out.json` afterwards would mean it was taken through the link.
  fs::create_symlink(elsewhere() / "secret.json", root() / "nodes" / "out.json");
  ASSERT_TRUE(write_file_inside(root(), root() / "nodes" / "a.json", "x"));
  ASSERT_TRUE(write_file_inside(root(), root() / "nodes" / "out.json", "x"));
  struct stat st {};
  ASSERT_EQ(::stat((root() / "nodes" / "a.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat((root() / "nodes" / "out.json").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 07777, 0604u);
}

TEST_F(InsideTest, WalksAndRemovalsStayInside) {
  fs::create_directory_symlink(elsewhere(), root() / "linked");
  fs::create_directory_symlink("nodes", root() / "alias");

  const auto out = walk_dir_inside(root(), root() / "linked");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), leads_out(root() / "linked"));
  const auto alias = walk_dir_inside(root(), root() / "alias");
  ASSERT_TRUE(alias) << alias.error();
  ASSERT_EQ(alias->size(), 1u);
  // Entries keep the path that was asked for, `alias/a.json`. Resolving the folder serves only the
  // check and does not turn the paths into `nodes/a.json`.
  EXPECT_EQ(alias->front().path, root() / "alias" / "a.json");

  const Status removed = remove_file_inside(root(), root() / "linked" / "secret.json");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), leads_out(root() / "linked"));
  EXPECT_TRUE(fs::exists(elsewhere() / "secret.json"));
  fs::create_symlink(elsewhere() / "secret.json", root() / "nodes" / "out.json");
  // The same outside file, now reached by a link in the last place: here the folder `nodes` is
  // inside, so the removal is allowed and takes the link alone.
  ASSERT_TRUE(remove_file_inside(root(), root() / "nodes" / "out.json"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "nodes" / "out.json")));
  EXPECT_EQ(*read_file(elsewhere() / "secret.json"), "secret");
}

// ---- Exclusive copies ---------------------------------------------------------------

TEST_F(FilesTest, CopyFileExclusiveCopiesOnlyRegularFilesIntoNewFiles) {
  put(dir_ / "src.json", std::string("bytes\0more", 10));
  ::chmod((dir_ / "src.json").c_str(), 0640);
  ASSERT_TRUE(copy_file_exclusive(dir_ / "src.json", dir_ / "copy.json"));
  EXPECT_EQ(*read_file(dir_ / "copy.json"), std::string("bytes\0more", 10));
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "copy.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  put(dir_ / "victim.txt", "keep");
  fs::create_symlink(dir_ / "victim.txt", dir_ / "link_target.json");
  fs::create_symlink(dir_ / "src.json", dir_ / "link_source.json");
  ASSERT_TRUE(testing::make_fifo(dir_ / "pipe.json"));
  // The first two targets exist already, one as a file and one as a link, and an exclusive create
  // refuses both without following the link. The last two sources are refused for what they are,
  // and must leave no empty target behind.
  struct Case {
    const char* from;
    const char* to;
    std::string error;
  } cases[] = {
      {"src.json", "copy.json", "File exists (os error 17)"},
      {"src.json", "link_target.json", "File exists (os error 17)"},
      {"link_source.json", "new1.json",
       quoted_path(dir_ / "link_source.json") + " is not a regular file"},
      {"pipe.json", "new2.json", quoted_path(dir_ / "pipe.json") + " is not a regular file"},
  };
  const fs::path dir = dir_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    auto copied = testing::within_time_limit(
        [dir, from = std::string(c.from), to = std::string(c.to)] {
          return copy_file_exclusive(dir / from, dir / to);
        },
        {dir_ / "pipe.json"});
    ASSERT_TRUE(copied) << "the copy waited on its source";
    ASSERT_FALSE(copied->has_value());
    EXPECT_EQ(copied->error(), c.error);
  }
  // Had the copy opened `link_target.json` for writing, the link would have led it to this file.
  EXPECT_EQ(*read_file(dir_ / "victim.txt"), "keep");
  EXPECT_FALSE(fs::exists(dir_ / "new1.json"));
  EXPECT_FALSE(fs::exists(dir_ / "new2.json"));
}

// ---- Temporary files ----------------------------------------------------------------

TEST_F(FilesTest, TemporaryNamesAreRecognisedAndNothingElse) {
  // The whole path is passed, folders included, and only its last component is judged. The second
  // target has no extension, which the form does not require.
  EXPECT_TRUE(is_temporary_name(temporary_path_beside(dir_ / "chapter.json")));
  EXPECT_TRUE(is_temporary_name(temporary_path_beside(dir_ / "20250301_210405")));
  for (const char* name : {".chapter.json.0123456789abcdef.tmp", ".x.ffffffffffffffff.tmp"}) {
    EXPECT_TRUE(is_temporary_name(name)) << name;
  }
  // Each name breaks the form in one place, in order: no leading dot, nothing between the dots, no
  // digits, capital digits, 15 digits, 17 digits, a dash for the dot, a capital suffix, something
  // after the suffix; then the bare suffix and the empty name.
  for (const char* name :
       {"chapter.json.0123456789abcdef.tmp", "..0123456789abcdef.tmp", ".chapter.json.tmp",
        ".chapter.json.0123456789ABCDEF.tmp", ".chapter.json.0123456789abcde.tmp",
        ".chapter.json.0123456789abcdefa.tmp", ".chapter.json-0123456789abcdef.tmp",
        ".chapter.json.0123456789abcdef.TMP", ".chapter.json.0123456789abcdef.tmp.json", ".tmp",
        ""}) {
    EXPECT_FALSE(is_temporary_name(name)) << name;
  }
}

TEST_F(FilesTest, LeftoverTemporaryFilesAreRemovedAndNothingElse) {
  const std::string temp = ".a.json.0123456789abcdef.tmp";
  const fs::path p = dir_ / "p";
  put(p / temp, "half");
  put(p / "nodes" / "deep" / temp, "half");
  put(p / "nodes" / "a.json", "kept");
  put(p / "nodes" / ".a.json.tmp", "kept: not our name");
  fs::create_directories(p / "binds" / temp);  // a folder of that name
  put(dir_ / "elsewhere" / temp, "kept: behind a link");
  fs::create_directory_symlink(dir_ / "elsewhere", p / "linked");
  // Has the temporary form and lies inside the folder, but is a link, so its type alone keeps it
  // from being removed.
  fs::create_symlink(p / "nodes" / "a.json", p / "nodes" / ".b.json.0123456789abcdef.tmp");

  auto removed = remove_leftover_temporary_files(p);
  // Sorted because the order of the removed paths is not part of the promise.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<fs::path>{p / temp, p / "nodes" / "deep" / temp}));
  EXPECT_FALSE(fs::exists(p / temp));
  EXPECT_FALSE(fs::exists(p / "nodes" / "deep" / temp));
  EXPECT_TRUE(fs::exists(p / "nodes" / "a.json"));
  EXPECT_TRUE(fs::exists(p / "nodes" / ".a.json.tmp"));
  EXPECT_TRUE(fs::is_directory(p / "binds" / temp));
  EXPECT_TRUE(fs::exists(dir_ / "elsewhere" / temp));
  EXPECT_TRUE(fs::is_symlink(p / "nodes" / ".b.json.0123456789abcdef.tmp"));
}

}  // namespace
}  // namespace vp

namespace vp {
namespace {

namespace fs = std::filesystem;

// Covers a link to a folder and a link to a file inside the tree, and a link given as the path
// itself. All three lead to `outside`, whose `keep.txt` has to survive.
TEST(RemoveTreeNoFollowTest, LinksAreRemovedNotFollowed) {
  vp::testing::TempDir root("vp_remove_tree");
  const fs::path outside = root.path() / "outside";
  fs::create_directories(outside / "deep");
  std::ofstream(outside / "deep" / "keep.txt") << "keep";
  const fs::path tree = root.path() / "tree";
  fs::create_directories(tree / "a" / "b");
  std::ofstream(tree / "a" / "b" / "gone.txt") << "gone";
  fs::create_directory_symlink(outside, tree / "a" / "dir-link");
  fs::create_symlink(outside / "deep" / "keep.txt", tree / "file-link");
  // The path itself a link: only the link goes.
  const fs::path top_link = root.path() / "top-link";
  fs::create_directory_symlink(outside, top_link);

  // Run while `outside` is still whole: following the link here would empty the folder it leads
  // to, which the check on `keep.txt` would show.
  ASSERT_TRUE(remove_tree_no_follow(top_link));
  EXPECT_FALSE(fs::exists(fs::symlink_status(top_link)));
  ASSERT_TRUE(remove_tree_no_follow(tree));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(fs::exists(outside / "deep" / "keep.txt"));
  // The tree went two steps earlier, so the same call now meets a missing path and has to succeed.
  EXPECT_TRUE(remove_tree_no_follow(tree)) << "a missing path is no error";
}

}  // namespace
}  // namespace vp
