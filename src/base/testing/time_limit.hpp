#pragma once
// For tests of calls that must never wait on a file (a pipe in place of a
// project file, a device behind a link): the call runs on a thread of its own
// and is given up on after a while, so that a fault shows as a failed test
// instead of a test run that never ends. The while is long: a passing call on
// a loaded machine under a sanitizer must never reach it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vp::testing {

// A named pipe that no one ever writes to: opening it for reading waits for
// ever, reading it too. False when it could not be made.
inline bool make_fifo(const std::filesystem::path& path) {
  return ::mkfifo(path.c_str(), 0600) == 0;
}

// What `call` answered, or none when it had not returned after `limit`. A call
// still running then is set free by opening each of `pipes` for writing and
// closing it again (a reader waiting on the pipe sees its end), so the thread
// can be joined; one that does not end even so is left running, detached. The
// call must own what it uses (capture by value): it may outlive the test.
template <class F>
std::optional<std::invoke_result_t<F>> within_time_limit(
    F call, std::vector<std::filesystem::path> pipes = {},
    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  using R = std::invoke_result_t<F>;
  struct State {
    std::mutex mutex;
    std::condition_variable done_cv;
    std::optional<R> value;
    bool done = false;
  };
  auto state = std::make_shared<State>();
  std::thread worker([state, call = std::move(call)]() mutable {
    R value = call();
    std::lock_guard lock(state->mutex);
    state->value.emplace(std::move(value));
    state->done = true;
    state->done_cv.notify_all();
  });
  const auto finished = [&](std::chrono::milliseconds wait) {
    std::unique_lock lock(state->mutex);
    return state->done_cv.wait_for(lock, wait, [&] { return state->done; });
  };
  const bool in_time = finished(limit);
  bool ended = in_time;
  for (int round = 0; !ended && round < 100; ++round) {
    for (const auto& pipe : pipes) {
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
    ended = finished(std::chrono::milliseconds(50));
  }
  if (ended) {
    worker.join();
  } else {
    worker.detach();
  }
  if (!in_time) return std::nullopt;
  return std::move(state->value);
}

}  // namespace vp::testing
