/*
 * Checks who becomes the running instance and who hands its launch over, mostly by calling acquire
 * several times on one socket path inside a single test process. A call ends in one of three ways:
 * an error, a null pointer (handed over) or an instance, and the tests tell these apart. Received
 * stands for the window behind an instance and records the launches it accepts. Cases with a
 * second user fork a child that gives up root, and the child reports back through its exit status
 * or a pipe.
 */
#include "shell/webview/single_instance.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"

namespace vp::shell::webview {
namespace {

// What a window's callback was given. The mutex guards both launches and taking, because the
// callback may run on a thread other than the test's.
struct Received {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<std::vector<std::string>, std::string>> launches;
  bool taking = true;

  // The returned function keeps a pointer to this object, so a Received must outlive the instance
  // that holds its callback. The tests declare it before the instance, which destroys it after.
  SecondInstanceCallback callback() {
    return [this](std::vector<std::string> args, std::string cwd) {
      std::lock_guard lock(mutex);
      // A refused launch is not recorded, so count() stays at the number of launches really taken
      // over.
      if (!taking) return false;
      launches.emplace_back(std::move(args), std::move(cwd));
      cv.notify_all();
      return true;
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return launches.size();
  }
};

TEST(SingleInstance, ASecondLaunchHandsItsArgumentsOver) {
  testing::TempDir dir("vp_single");
  const auto socket = dir / "app.sock";
  Received received;
  // The Result tells whether acquire failed, the pointer inside it whether this process is the
  // instance; both need a check before use.
  auto first = SingleInstance::acquire(socket, {"virako-pennwick"}, "/", received.callback());
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_NE(*first, nullptr);

  auto second = SingleInstance::acquire(socket, {"virako-pennwick", "/projects/saga"},
                                        "/home/writer", nullptr);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, nullptr);  // handed over: this launch ends
  {
    // No wait on cv is needed: a null second result means the callback has already answered true,
    // and it stores the launch before it answers.
    std::lock_guard lock(received.mutex);
    ASSERT_EQ(received.launches.size(), 1u);
    EXPECT_EQ(received.launches[0].first,
              (std::vector<std::string>{"virako-pennwick", "/projects/saga"}));
    EXPECT_EQ(received.launches[0].second, "/home/writer");
  }
  // This resets the unique_ptr inside the Result and so runs the destructor, which has to remove
  // the socket file.
  first->reset();
  EXPECT_FALSE(std::filesystem::exists(socket));
}

// A writer who closes the window and starts the program again while the old
// process still finishes its exit gets a window: the ending instance refuses
// the launch (through its callback, or once its window is gone), the launch
// becomes the instance, and the old one's end leaves the new one's socket.
TEST(SingleInstance, AnEndingInstanceLetsALaunchStandOnItsOwn) {
  for (const bool by_callback : {true, false}) {
    SCOPED_TRACE(by_callback ? "the callback refuses" : "refuse_launches");
    testing::TempDir dir("vp_single_ending");
    const auto socket = dir / "app.sock";
    Received old_window;
    auto ending = SingleInstance::acquire(socket, {}, "/", old_window.callback());
    ASSERT_TRUE(ending.has_value() && *ending != nullptr);
    if (by_callback) {
      // The lock must end with this branch: the callback takes the same mutex while acquire below
      // waits for its answer, so holding it longer would block both.
      std::lock_guard lock(old_window.mutex);
      old_window.taking = false;
    } else {
      (*ending)->refuse_launches();
    }

    Received new_window;
    auto launch = SingleInstance::acquire(socket, {"virako-pennwick", "/projects/saga"}, "/",
                                          new_window.callback());
    ASSERT_TRUE(launch.has_value()) << launch.error();
    ASSERT_NE(*launch, nullptr) << "the launch was handed to an instance that is ending";
    // The old callback recorded nothing, so the launch was not both taken over and started on its
    // own.
    EXPECT_EQ(old_window.count(), 0u);

    ending->reset();  // the old process ends after the new one started
    EXPECT_TRUE(std::filesystem::exists(socket));
    // That the file exists does not show that anyone listens on it. A further launch proves it, by
    // reaching new_window and coming back null.
    auto third = SingleInstance::acquire(socket, {"virako-pennwick"}, "/", nullptr);
    ASSERT_TRUE(third.has_value()) << third.error();
    EXPECT_EQ(*third, nullptr);
    EXPECT_EQ(new_window.count(), 1u);
  }
}

TEST(SingleInstance, ASocketLeftByADeadInstanceIsTakenOver) {
  testing::TempDir dir("vp_single_stale");
  const auto socket = dir / "app.sock";
  // Closing a bound Unix socket leaves its file in the folder, which is the state a killed
  // instance leaves behind. Connecting to it is refused, so acquire has to replace the file
  // instead of failing on the taken path.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);  // bound, never listened: nobody answers
  auto instance = SingleInstance::acquire(socket, {}, "/", nullptr);
  ASSERT_TRUE(instance.has_value()) << instance.error();
  EXPECT_NE(*instance, nullptr);
}

TEST(SingleInstance, AnotherUsersProcessIsNotHeard) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  testing::TempDir dir("vp_single_peer");
  const auto socket = dir / "app.sock";
  ::chmod(dir.path().c_str(), 0755);
  Received received;
  auto first = SingleInstance::acquire(socket, {}, "/", received.callback());
  ASSERT_TRUE(first.has_value() && *first != nullptr);
  // Even with the socket opened up, the peer check keeps the stranger out.
  ::chmod(socket.c_str(), 0777);
  // The child gets a copy of the calling thread alone, so whatever answers on the socket is the
  // parent. It leaves through _exit, which skips destructors, so its copy of first does not tear
  // down the parent's socket.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit status 3 means the change of user failed, 1 that the launch was taken over, 0 that it
    // was not; the parent accepts 0 alone.
    if (::setuid(65534) != 0) ::_exit(3);
    auto stranger = SingleInstance::acquire(socket, {"x", "/evil"}, "/", nullptr);
    // Not taken over: the stranger may not become the instance either (the
    // folder is not its own), so it fails or stands alone.
    ::_exit(stranger.has_value() && *stranger == nullptr ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal has no exit status to compare, so this comes first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::lock_guard lock(received.mutex);
  EXPECT_TRUE(received.launches.empty());
}

TEST(SingleInstance, WithoutARuntimeFolderTheSocketLiesInAPrivateOne) {
  testing::TempDir dir("vp_single_place");
  ::chmod(dir.path().c_str(), 01777);  // as the shared /tmp is
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  testing::ScopedEnv tmp("TMPDIR", dir.path().c_str());
  auto socket = single_instance_socket("com.example.app");
  ASSERT_TRUE(socket.has_value()) << socket.error();
  EXPECT_EQ(socket->filename(), "com.example.app.sock");
  const auto folder = socket->parent_path();
  EXPECT_NE(folder, dir.path());
  struct stat info {};
  // lstat does not follow links, so a symbolic link in the folder's place fails the directory
  // check below.
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, ::getuid());
  // The mask 077 covers the rights of group and others: 0700 leaves 0, while 0755 would leave 055.
  EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(SingleInstance, ALaunchSendsNothingToAnotherUsersListener) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  testing::TempDir dir("vp_single_stranger");
  ::chmod(dir.path().c_str(), 0777);
  const auto socket = dir / "app.sock";
  // Through ready the child says that it listens; through heard it sends the number of bytes it
  // received.
  int ready[2];
  int heard[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(heard), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user listens where the launch looks; it reports how many bytes
    // the launch sent it.
    if (::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
      ::_exit(4);
    }
    ::chmod(socket.c_str(), 0777);
    (void)!::write(ready[1], "r", 1);
    long total = 0;
    pollfd p{fd, POLLIN, 0};
    // The wait is bounded at ten seconds: if no launch connects, the child still reports 0 and
    // ends.
    if (::poll(&p, 1, 10'000) == 1) {
      const int client = ::accept(fd, nullptr, nullptr);
      char buffer[4096];
      // The loop ends when the launch closes its side, so total covers the whole connection.
      for (ssize_t n; (n = ::read(client, buffer, sizeof buffer)) > 0;) total += n;
      ::close(client);
    }
    (void)!::write(heard[1], &total, sizeof total);
    ::_exit(0);
  }
  char r = 0;
  // Blocks until the child listens. Without it the launch could find no socket and become the
  // instance itself.
  ASSERT_EQ(::read(ready[0], &r, 1), 1);
  auto launch =
      SingleInstance::acquire(socket, {"virako-pennwick", "/projects/secret"}, "/", nullptr);
  // Starts at -1 so that an unfilled value cannot pass for the expected 0.
  long total = -1;
  ASSERT_EQ(::read(heard[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], heard[0], heard[1]}) ::close(fd);
  EXPECT_EQ(total, 0);
  ASSERT_FALSE(launch.has_value());
  EXPECT_EQ(launch.error(),
            "The instance socket " + socket.string() + " is held by another user's process");
}

}  // namespace
}  // namespace vp::shell::webview
