#pragma once
// One running instance per user. The first launch listens on a Unix-domain
// socket in the user's private temporary folder (readable by its owner only);
// a later launch connects, hands over its arguments and working folder, and is
// told to end. Both sides check the other's user with SO_PEERCRED: the
// running instance hears only its own user, and a launch sends nothing to a
// listener of another user (its arguments name the writer's files).
// An instance that is ending refuses launches: the launch then becomes the
// instance itself instead of handing its arguments to a window that is going.

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"

namespace vp::shell::webview {

// True when the running instance took the launch over; false when it is
// ending and the launch should stand on its own.
using SecondInstanceCallback =
    std::function<bool(std::vector<std::string> arguments, std::string working_directory)>;

// <identifier>.sock in platform::user_temp_dir(), never in a folder other
// users may write to.
Result<std::filesystem::path> single_instance_socket(std::string_view identifier);

class SingleInstance {
 public:
  // Null: another instance runs and has taken the arguments over; this
  // process should end with status 0. Otherwise this process is the instance.
  // A socket whose listener is another user's process fails the launch.
  static Result<std::unique_ptr<SingleInstance>> acquire(const std::filesystem::path& socket,
                                                         const std::vector<std::string>& arguments,
                                                         const std::string& working_directory,
                                                         SecondInstanceCallback callback);

  // From now on every launch is refused, whatever the callback would answer.
  void refuse_launches() noexcept { refusing_ = true; }

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(std::filesystem::path socket, int fd, SecondInstanceCallback callback);
  bool still_ours() const;
  void serve();
  void answer(int client);

  std::filesystem::path socket_;
  int fd_ = -1;
  SecondInstanceCallback callback_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> refusing_{false};
  // The socket file this instance bound: a refused launch that became the
  // instance binds a new one at the same path, which this one must not remove.
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::thread thread_;
};

}  // namespace vp::shell::webview
