#pragma once
// Helpers shared by the tests of this module and of those that lock project
// folders: the common temporary folder and file helpers under this module's
// own prefix, and another process holding a folder's lock.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"
#include "project/project_lock.hpp"

namespace vp::project::testing {

class TempDir : public vp::testing::TempDir {
 public:
  TempDir() : vp::testing::TempDir("vp_project_test") {}
};

using vp::testing::slurp;
using vp::testing::spit;

// A child process that takes the lock of `folder`, reports through a pipe and
// then holds it until it is killed.
class LockHolder {
 public:
  explicit LockHolder(const std::filesystem::path& folder) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      auto lock = acquire_project_lock(folder);
      char status = lock ? 'y' : 'n';
      (void)!::write(fds[1], &status, 1);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char status = 0;
    EXPECT_EQ(::read(fds[0], &status, 1), 1);
    ::close(fds[0]);
    locked_ = status == 'y';
  }
  ~LockHolder() { kill(); }

  bool locked() const { return locked_; }
  // Ends the child the hard way: the lock dies with it, the file stays.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

}  // namespace vp::project::testing
