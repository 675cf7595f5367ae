/*
 * Keeps one running instance per socket path. acquire() first offers the launch's arguments and
 * working directory to whoever listens on the Unix socket, and becomes the listener itself when
 * nobody takes them. The exchange is one JSON object, ended by closing the sending side, and then
 * a short text answer. The listener accepts clients on its own thread in serve(), and answer()
 * passes each message to the callback. Both ends compare the peer's user id with their own before
 * any data is sent or read.
 */
#include "shell/webview/single_instance.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/json_kit.hpp"
#include "base/os_error.hpp"
#include "platform/known_folders.hpp"

namespace vp::shell::webview {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxMessage = std::size_t{1} << 20;
constexpr std::string_view kTaken = "ok\n";
constexpr std::string_view kEnding = "ending\n";

Result<sockaddr_un> address_of(const fs::path& socket) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string text = socket.string();
  // `>=` leaves room for the closing zero byte, which is copied along with the text.
  if (text.size() >= sizeof addr.sun_path) {
    return fail(fmt::format("The instance socket path {} is too long", text));
  }
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a peer that has already closed would raise SIGPIPE and by
    // default end the process. A send may take just part of the bytes, hence the loop.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string read_all(int fd, std::size_t limit) {
  std::string out;
  char buffer[4096];
  // Reads until the peer closes its sending side, the receive timeout passes or the limit is
  // exceeded. The limit is tested before each read, so the result can be longer than it by up to
  // one buffer.
  while (out.size() <= limit) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Taken: a running instance accepted the launch. NoAnswer: nobody listens, or the answer was
// something else. Stranger: the listener belongs to another user and was sent nothing.
enum class HandOver { Taken, NoAnswer, Stranger };

HandOver hand_over(const sockaddr_un& addr, const std::vector<std::string>& arguments,
                   const std::string& working_directory) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return HandOver::NoAnswer;
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  HandOver outcome = HandOver::NoAnswer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    // The check comes before the send, so another user's process does not learn the arguments.
    // After the send, the sending side is shut down: the listener reads to the end of the stream
    // and would otherwise wait for its timeout.
    if (!peer_is_this_user(fd)) {
      outcome = HandOver::Stranger;
    } else if (Json message{{"args", arguments}, {"cwd", working_directory}};
               send_all(fd, json::to_compact(message))) {
      ::shutdown(fd, SHUT_WR);
      // Anything but "ok" (an ending instance says "ending") leaves the
      // launch to stand on its own.
      if (read_all(fd, 16) == kTaken) outcome = HandOver::Taken;
    }
  }
  ::close(fd);
  return outcome;
}

}  // namespace

Result<fs::path> single_instance_socket(std::string_view identifier) {
  auto folder = platform::user_temp_dir();
  if (!folder) return fail(std::move(folder.error()));
  return *folder / fmt::format("{}.sock", identifier);
}

// A null pointer in a successful result means that a running instance took the launch; a non-null
// one makes this process the listener. The second attempt is for a launch that loses a race: its
// bind reports EADDRINUSE, and it then offers its arguments to the winner.
Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(
    const fs::path& socket, const std::vector<std::string>& arguments,
    const std::string& working_directory, SecondInstanceCallback callback) {
  auto addr = address_of(socket);
  if (!addr) return fail(addr.error());
  for (int attempt = 0; attempt < 2; ++attempt) {
    switch (hand_over(*addr, arguments, working_directory)) {
      case HandOver::Taken:
        return std::unique_ptr<SingleInstance>();
      case HandOver::Stranger:
        return fail(fmt::format("The instance socket {} is held by another user's process",
                                socket.string()));
      case HandOver::NoAnswer:
        break;
    }
    // Nobody answers: a socket left by an instance that died is removed.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
      return fail(fmt::format("Cannot create the instance socket: {}", os_error_text(errno)));
    ::unlink(socket.c_str());
    // The mask applies while bind() creates the socket file, which leaves group and others without
    // access to it. It belongs to the whole process, so it is put back at once.
    const mode_t old_mask = ::umask(0077);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
    ::umask(old_mask);
    if (bound == 0 && ::listen(fd, 8) == 0) {
      return std::unique_ptr<SingleInstance>(new SingleInstance(socket, fd, std::move(callback)));
    }
    // Saved first, because close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    // Another launch bound it first: try handing over to that one.
    if (error != EADDRINUSE) {
      return fail(fmt::format("Cannot listen on {}: {}", socket.string(), os_error_text(error)));
    }
  }
  return fail(fmt::format("Cannot listen on {}", socket.string()));
}

SingleInstance::SingleInstance(fs::path socket, int fd, SecondInstanceCallback callback)
    : socket_(std::move(socket)), fd_(fd), callback_(std::move(callback)) {
  // Remembers which file was bound, so that still_ours() can later tell it from another socket at
  // the same path. The thread starts last, when the other members are set.
  struct stat info {};
  if (::lstat(socket_.c_str(), &info) == 0) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  thread_ = std::thread([this] { serve(); });
}

bool SingleInstance::still_ours() const {
  struct stat info {};
  return ::lstat(socket_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

// The join waits for a poll of up to 50 ms, or for a client being answered, and only then is the
// descriptor closed that the thread uses. The callback runs on that thread, so it must not destroy
// this object: a thread cannot join itself. A launch that was told `ending` may have put its own
// socket at this path by now, and still_ours() keeps that one from being removed.
SingleInstance::~SingleInstance() {
  stopping_ = true;
  thread_.join();
  ::close(fd_);
  if (still_ours()) ::unlink(socket_.c_str());
}

void SingleInstance::serve() {
  while (!stopping_) {
    pollfd p{fd_, POLLIN, 0};
    // The short timeout brings the loop back to the stopping_ test even when no client comes.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    answer(client);
    ::close(client);
  }
}

void SingleInstance::answer(int client) {
  if (!peer_is_this_user(client))
    return;  // another user's process gets nothing, not even an answer
  timeval timeout{5, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // A message that is cut off or is no JSON object gets no answer. The sender then reads an empty
  // reply, which counts as NoAnswer.
  auto message = json::parse(read_all(client, kMaxMessage));
  if (!message || !message->is_object()) return;
  std::vector<std::string> arguments;
  for (const Json& a : message->value("args", Json::array())) {
    if (a.is_string()) arguments.push_back(a.get<std::string>());
  }
  std::string cwd = message->value("cwd", "");
  // While refusing_ is set the callback is not called at all. With no callback given, a launch
  // counts as taken.
  const bool taken = !refusing_ && (!callback_ || callback_(std::move(arguments), std::move(cwd)));
  send_all(client, taken ? kTaken : kEnding);
}

}  // namespace vp::shell::webview
