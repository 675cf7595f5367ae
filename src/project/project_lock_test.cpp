/*
 * Tests the lock from the bottom up: the ".lock" file with its operating-system lock, then the
 * manager that keeps one such lock, then the registry of path mutexes and the command bodies that
 * take JSON. The cases that touch the disk work in a fresh temporary folder, and contention comes
 * from a second handle, a forked child or a LockHolder. The forked probe really takes the lock and
 * so creates a missing ".lock", which is why checks that the file is gone come before it.
 */
#include "project/project_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "base/json_kit.hpp"
#include "base/testing/scoped_env.hpp"
#include "logging/log_manager.hpp"
#include "platform/known_folders.hpp"
#include "project/project_commands.hpp"
#include "project/project_layout.hpp"
#include "project/project_lock_manager.hpp"
#include "project/test_support.hpp"

namespace vp::project {
namespace {

namespace fs = std::filesystem;
using testing::LockHolder;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// A project folder: the lock commands only lock folders holding metadata.
fs::path make_project(const TempDir& dir, const std::string& name = "p") {
  const fs::path p = dir / name;
  fs::create_directories(p);
  spit(p / "project.json.vpen", "{}");
  return p;
}

// Whether another process can take the lock of `folder` right now.
bool other_process_can_lock(const fs::path& folder) {
  // The child inherits the parent's descriptors but opens ".lock" anew, so it competes like a
  // stranger.
  pid_t pid = ::fork();
  // _exit ends the child on the spot, so no destructor runs for locks inherited from the parent.
  // Those descriptors share the parent's open file, and unlocking one would free the parent's lock
  // too. The child's own lock ends with the process; its ".lock" file stays.
  if (pid == 0) ::_exit(acquire_project_lock(folder) ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that died from a signal counts as unable to lock.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ProjectLockFile, ExcludesASecondHandleInTheSameProcess) {
  TempDir dir;
  auto first = acquire_project_lock(dir.path());
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->path(), dir / ".lock");

  // The first result is still alive here, so its handle holds the lock while this call opens a
  // second one.
  auto second = acquire_project_lock(dir.path());
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().starts_with(
      "Failed to acquire lock (Project is likely open in another instance): "))
      << second.error();
  // The fixed prefix is followed by the system's own reason, which carries the error number.
  EXPECT_NE(second.error().find("(os error "), std::string::npos) << second.error();

  // From another thread it is refused as well: the lock is the handle's.
  bool refused_in_thread = false;
  // Joined in the same statement, so the flag is read only after the thread has written it.
  std::thread([&] { refused_in_thread = !acquire_project_lock(dir.path()); }).join();
  EXPECT_TRUE(refused_in_thread);
}

TEST(ProjectLockFile, ExcludesAnotherProcessBothWays) {
  TempDir dir;
  {
    // Lives only to the end of this block; its destructor unlocks and closes without deleting.
    auto mine = acquire_project_lock(dir.path());
    ASSERT_TRUE(mine) << mine.error();
    EXPECT_FALSE(other_process_can_lock(dir.path()));
  }
  // Destroying the lock frees it and leaves the empty file behind.
  EXPECT_TRUE(fs::exists(dir / ".lock"));
  EXPECT_TRUE(other_process_can_lock(dir.path()));

  // The probe's lock ended with its process, so the holder finds the file free. Now the roles are
  // swapped and this process is the one refused.
  LockHolder holder(dir.path());
  ASSERT_TRUE(holder.locked());
  auto refused = acquire_project_lock(dir.path());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with(
      "Failed to acquire lock (Project is likely open in another instance): "));
}

TEST(ProjectLockFile, StaleLockOfAKilledProcessDoesNotBlock) {
  TempDir dir;
  LockHolder holder(dir.path());
  ASSERT_TRUE(holder.locked());
  // The file outlives the holder, but its lock does not: the system drops it once the dead
  // process's handle is closed.
  holder.kill();
  ASSERT_TRUE(fs::exists(dir / ".lock"));
  auto lock = acquire_project_lock(dir.path());
  EXPECT_TRUE(lock) << lock.error();
}

TEST(ProjectLockFile, EmptiesTheFileOnlyOnceHeld) {
  TempDir dir;
  // Content from before the lock makes the emptying visible: nine bytes here, none after a
  // successful acquisition.
  spit(dir / ".lock", "left over");
  {
    auto lock = acquire_project_lock(dir.path());
    ASSERT_TRUE(lock) << lock.error();
    EXPECT_EQ(slurp(dir / ".lock"), "");
    // A refused attempt must not touch the holder's file.
    spit(dir / "marker", "");
    EXPECT_FALSE(acquire_project_lock(dir.path()));
  }
  EXPECT_EQ(fs::file_size(dir / ".lock"), 0u);
}

// Whatever stands at ".lock" instead of a plain file is refused without being
// followed, read from, written to or waited on.
TEST(ProjectLockFile, RefusesLinksPipesAndFoldersAndTouchesNothing) {
  // `make` plants the entry at ".lock", given the project folder and a file outside it; `kind` is
  // the phrase from kind_of_entry that the refusal must contain.
  struct Case {
    const char* name;
    std::function<void(const fs::path& project, const fs::path& outside)> make;
    const char* kind;
  };
  const Case cases[] = {
      {"link to an outside file",
       [](const fs::path& p, const fs::path& outside) { fs::create_symlink(outside, p / ".lock"); },
       "a symbolic link"},
      {"link to the metadata",
       [](const fs::path& p, const fs::path&) {
         // A relative target is resolved from the link's own folder, so this leads to the metadata
         // file beside it.
         fs::create_symlink("project.json.vpen", p / ".lock");
       },
       "a symbolic link"},
      {"dangling link",
       [](const fs::path& p, const fs::path& outside) {
         // Creating the lock file through this link would make "created" appear outside the
         // project; the check after the attempt looks for it.
         fs::create_symlink(outside.parent_path() / "created", p / ".lock");
       },
       "a symbolic link"},
      {"pipe without a reader",
       [](const fs::path& p, const fs::path&) {
         // With no reader, a non-blocking open for writing fails at once, so the refusal comes
         // from open_error, which looks the name up with lstat. Without O_NONBLOCK the open would
         // wait for a reader and the test would hang.
         ASSERT_EQ(::mkfifo((p / ".lock").c_str(), 0644), 0);
       },
       "a named pipe"},
      {"folder", [](const fs::path& p, const fs::path&) { fs::create_directory(p / ".lock"); },
       "a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path p = make_project(dir);
    // Replaces the "{}" from make_project with content whose loss the later comparison would show.
    spit(p / "project.json.vpen", R"({"name":"kept"})");
    spit(dir / "notes.txt", "text");
    c.make(p, dir / "notes.txt");

    auto lock = acquire_project_lock(p);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error(), "Failed to create lock file: " + (p / ".lock").string() + " is " +
                                c.kind + ", not a regular file");
    EXPECT_EQ(slurp(dir / "notes.txt"), "text");
    EXPECT_EQ(slurp(p / "project.json.vpen"), R"({"name":"kept"})");
    // symlink_status does not follow links, so even a dangling link named "created" would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "created")));
    // The lock manager refuses the same way, and keeps nothing.
    ProjectLockManager manager;
    // The folder holds its metadata and passes the manager's own check, so this text comes from
    // acquire_project_lock and must arrive unchanged.
    EXPECT_EQ(manager.lock_project_folder(p.string()).error(), lock.error());
    EXPECT_FALSE(manager.held_lock_file());
  }
}

// Unlike the pipe without a reader, this one can be opened for writing, so the refusal has to come
// from the file type check on the open handle.
TEST(ProjectLockFile, RefusesAPipeThatHasAReader) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / ".lock").c_str(), 0644), 0);
  // Non-blocking, because a plain open for reading would wait for a writer. The reader stays open
  // until the attempt is over, or the open would fail as in the case without one.
  const int reader = ::open((dir / ".lock").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto lock = acquire_project_lock(dir.path());
  ::close(reader);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error(), "Failed to create lock file: " + (dir / ".lock").string() +
                              " is a named pipe, not a regular file");
}

// A ".lock" that shares its content with another name is locked as usual, but
// the content belongs to the other name and stays.
TEST(ProjectLockFile, HardLinkedLockFileIsLockedButNeverEmptied) {
  TempDir dir;
  const fs::path p = make_project(dir);
  spit(p / "project.json.vpen", R"({"name":"kept"})");
  // The file now has two names, so its link count is 2 and sole_name is false: the truncation is
  // skipped while the lock is taken as usual.
  fs::create_hard_link(p / "project.json.vpen", p / ".lock");
  {
    auto lock = acquire_project_lock(p);
    ASSERT_TRUE(lock) << lock.error();
    EXPECT_FALSE(other_process_can_lock(p));
    EXPECT_EQ(slurp(p / "project.json.vpen"), R"({"name":"kept"})");
  }
  ProjectLockManager manager;
  ASSERT_TRUE(manager.lock_project_folder(p.string()));
  ASSERT_TRUE(manager.unlock_project_folder());
  // Deleting ".lock" removes just one of the two names; the content lives on under the metadata's
  // name.
  EXPECT_FALSE(fs::exists(p / ".lock"));
  EXPECT_EQ(slurp(p / "project.json.vpen"), R"({"name":"kept"})");
}

TEST(ProjectLockFile, MissingFolderCannotHoldALockFile) {
  TempDir dir;
  auto lock = acquire_project_lock(dir / "missing");
  ASSERT_FALSE(lock);
  // Only the file would be created, never its folder. The open fails with errno 2, and as lstat
  // finds nothing at the path either, open_error falls back to the plain system text.
  EXPECT_EQ(lock.error(), "Failed to create lock file: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(ProjectLockFile, ReleaseWithRemovalDeletesAndFrees) {
  TempDir dir;
  auto lock = acquire_project_lock(dir.path());
  ASSERT_TRUE(lock);
  // The moved-from style call leaves `lock` without a handle, so its destructor at the end of the
  // test has nothing left to close.
  std::move(*lock).release_and_remove();
  // Must come before the next check, whose child process creates the file again.
  EXPECT_FALSE(fs::exists(dir / ".lock"));
  EXPECT_TRUE(other_process_can_lock(dir.path()));
  EXPECT_TRUE(acquire_project_lock(dir.path()));
}

// ---- ProjectLockManager

class CapturingSink : public logging::LogSink {
 public:
  void write(const logging::LogRecord& record) override { records.push_back(record); }
  void flush() override {}
  // Accepts every record, so the counts in the shutdown test are not changed by filtering.
  bool enabled(const logging::LogRecord&) const override { return true; }
  std::vector<logging::LogRecord> records;
};

TEST(ProjectLockManager, LocksUnlocksAndRemovesTheFile) {
  TempDir dir;
  const fs::path a = make_project(dir);
  ProjectLockManager manager;
  ASSERT_TRUE(manager.lock_project_folder(a.string()));
  EXPECT_EQ(manager.held_lock_file(), a / ".lock");
  EXPECT_FALSE(other_process_can_lock(a));

  // The same folder again changes nothing, whichever way it is spelled.
  ASSERT_TRUE(manager.lock_project_folder(a.string() + "/"));
  ASSERT_TRUE(manager.lock_project_folder("file://" + a.string()));
  EXPECT_EQ(manager.held_lock_file(), a / ".lock");

  ASSERT_TRUE(manager.unlock_project_folder());
  EXPECT_FALSE(manager.held_lock_file());
  EXPECT_FALSE(fs::exists(a / ".lock"));
  EXPECT_TRUE(other_process_can_lock(a));
  // Nothing held: still fine.
  EXPECT_TRUE(manager.unlock_project_folder());
}

TEST(ProjectLockManager, LockingAnotherFolderMovesTheLock) {
  TempDir dir;
  const fs::path a = make_project(dir, "a");
  const fs::path b = make_project(dir, "b");
  ProjectLockManager manager;
  ASSERT_TRUE(manager.lock_project_folder(a.string()));
  ASSERT_TRUE(manager.lock_project_folder(b.string()));
  EXPECT_EQ(manager.held_lock_file(), b / ".lock");
  // The move deletes the old folder's file; checked before the probe below puts a new one there.
  EXPECT_FALSE(fs::exists(a / ".lock"));
  EXPECT_TRUE(other_process_can_lock(a));
  EXPECT_FALSE(other_process_can_lock(b));
}

TEST(ProjectLockManager, FailedMoveLeavesNothingReportedAsLocked) {
  TempDir dir;
  const fs::path a = make_project(dir, "a");
  const fs::path b = make_project(dir, "b");
  LockHolder other(b);
  ASSERT_TRUE(other.locked());
  ProjectLockManager manager;
  ASSERT_TRUE(manager.lock_project_folder(a.string()));
  // The lock on `a` is given up before `b` is tried, so a refusal by `b` leaves the manager with
  // neither, and `a` is free for others.
  auto moved = manager.lock_project_folder(b.string());
  ASSERT_FALSE(moved);
  EXPECT_TRUE(moved.error().starts_with(
      "Failed to acquire lock (Project is likely open in another instance): "));
  EXPECT_FALSE(manager.held_lock_file());
  EXPECT_TRUE(other_process_can_lock(a));
}

TEST(ProjectLockManager, RefusesFoldersThatAreNotProjects) {
  TempDir dir;
  const fs::path held = make_project(dir, "held");
  const fs::path plain = dir / "plain";
  fs::create_directories(plain);
  // Locking this folder would empty the file, so the text surviving to the end shows that the
  // refusal came before any open.
  spit(plain / ".lock", "someone else's file");
  spit(dir / "a_file", "x");

  ProjectLockManager manager;
  ASSERT_TRUE(manager.lock_project_folder(held.string()));

  struct Case {
    fs::path folder;
    std::string error;
  };
  // Each refusal comes from a different step of the folder check: no metadata file, no such path,
  // and a path that is not a folder. All three happen before the held lock is given up, unlike a
  // failed move to a real project.
  const Case cases[] = {
      {plain, "Not a project folder (no project.json.vpen): " + plain.string()},
      {dir / "missing", "Failed to create lock file: No such file or directory (os error 2)"},
      {dir / "a_file", "Failed to create lock file: Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    auto r = manager.lock_project_folder(c.folder.string());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    // The refusal touched nothing: the held lock stays, no file appeared.
    EXPECT_EQ(manager.held_lock_file(), held / ".lock");
  }
  EXPECT_EQ(slurp(plain / ".lock"), "someone else's file");
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(ProjectLockManager, ShutdownReleasesAndLogsTwoEntries) {
  auto sink = std::make_shared<CapturingSink>();
  auto log = std::make_shared<logging::LogManager>(
      std::vector<std::shared_ptr<logging::LogSink>>{sink}, logging::make_system_log_clock());
  TempDir dir;
  const fs::path a = make_project(dir);
  ProjectLockManager manager(log);

  // The second round has nothing to release, yet must write the same two entries.
  for (bool holding : {true, false}) {
    SCOPED_TRACE(holding);
    // One sink serves both rounds, so the first round's entries must go before counting again.
    sink->records.clear();
    if (holding) {
      ASSERT_TRUE(manager.lock_project_folder(a.string()));
    }
    ASSERT_TRUE(manager.release_all_project_locks());
    EXPECT_FALSE(manager.held_lock_file());
    EXPECT_FALSE(fs::exists(a / ".lock"));
    ASSERT_EQ(sink->records.size(), 2u);
    EXPECT_EQ(sink->records[0].message, "ProjectLockManager: Releasing all project locks...");
    EXPECT_EQ(sink->records[1].message, "ProjectLockManager: Shutdown complete.");
    for (const auto& r : sink->records) {
      EXPECT_EQ(r.level, logging::LogLevel::Info);
      EXPECT_EQ(r.origin, logging::LogOrigin::Core);
      // get_if gives null when the record is of another kind; the assertion stops the test before
      // the pointer is used.
      const auto* coded = std::get_if<logging::Coded>(&r.kind);
      ASSERT_NE(coded, nullptr);
      EXPECT_EQ(coded->code, 133u);
      EXPECT_EQ(coded->code_name, "AppSystemStatus");
    }
  }
}

TEST(AppIoLocks, OneMutexPerExactPathText) {
  AppIoLocks locks;
  auto a = locks.lock_project_io("/novels/sea");
  // Compares the shared pointers, so equality means the very same mutex and not merely an equal
  // one.
  EXPECT_EQ(a, locks.lock_project_io("/novels/sea"));
  // A trailing slash, letter case, backslashes and a doubled slash each make a new key, since the
  // text is not normalised.
  for (const char* other : {"/novels/sea/", "/Novels/sea", "\\novels\\sea", "/novels//sea"}) {
    SCOPED_TRACE(other);
    EXPECT_NE(a, locks.lock_project_io(other));
  }
  // The per-path mutexes are independent of each other.
  std::lock_guard hold(*a);
  EXPECT_TRUE(locks.lock_project_io("/novels/other")->try_lock());
}

// ---- the command bodies

TEST(LockCommands, ArgumentsAndReplies) {
  TempDir dir;
  const fs::path a = make_project(dir);
  ProjectLockManager manager;

  struct Case {
    const char* args;
    const char* error;
  };
  // An array is answered like an object without the key, while a present value of the wrong type,
  // null included, is named in the message.
  const Case refused[] = {
      {"{}",
       "invalid args `path` for command `cmd_lock_project`: command cmd_lock_project missing "
       "required key path"},
      {"[]",
       "invalid args `path` for command `cmd_lock_project`: command cmd_lock_project missing "
       "required key path"},
      {R"({"path":5})",
       "invalid args `path` for command `cmd_lock_project`: invalid type: integer `5`, expected a "
       "string"},
      {R"({"path":null})",
       "invalid args `path` for command `cmd_lock_project`: invalid type: null, expected a string"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args);
    auto r = cmd_lock_project(Json::parse(c.args), manager);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  // The bad arguments were refused without any folder being locked.
  EXPECT_FALSE(manager.held_lock_file());

  Json args = Json::object();
  args["path"] = a.string();
  auto locked = cmd_lock_project(args, manager);
  ASSERT_TRUE(locked) << locked.error();
  // Success carries no data: the reply is JSON null, for unlocking as well.
  EXPECT_TRUE(locked->is_null());
  EXPECT_EQ(manager.held_lock_file(), a / ".lock");

  auto unlocked = cmd_unlock_project(Json::object(), manager);
  ASSERT_TRUE(unlocked) << unlocked.error();
  EXPECT_TRUE(unlocked->is_null());
  EXPECT_FALSE(fs::exists(a / ".lock"));

  // A well-formed argument for a folder that does not exist passes the argument checks and fails
  // in the manager's folder check.
  args["path"] = (dir / "missing").string();
  auto missing = cmd_lock_project(args, manager);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Failed to create lock file: "));
}

TEST(ProjectCommands, SampleProjectPathAndSupportedVersion) {
  TempDir dir;
  // Below the test's own folder, whatever runtime folder the session has.
  vp::testing::ScopedEnv no_runtime("XDG_RUNTIME_DIR", nullptr);
  const char* old_tmp = std::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer from getenv; afterwards old_tmp only
  // tells whether the variable was set.
  const std::string saved = old_tmp ? old_tmp : "";
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  auto path = cmd_get_sample_project_path(Json::object());
  // The sample project lives in the user's private temporary folder.
  const auto temp = platform::user_temp_dir();
  // Restored before the assertions, because a failing ASSERT leaves the test at once and later
  // tests would inherit the changed TMPDIR.
  if (old_tmp) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_TRUE(path) << path.error();
  ASSERT_TRUE(temp) << temp.error();
  EXPECT_EQ(*path,
            Json("file://" +
                 (*temp / "virako" / "pennwick" / "inmemory_projects" / "sampleproject").string()));
  EXPECT_EQ(*cmd_get_supported_format_version(Json::object()), Json("0.1.0"));
}

}  // namespace
}  // namespace vp::project
