#pragma once
// Work over a long text shared by a few short-lived threads, all joined before
// the call returns. The text is cut into pieces that the threads take in turn,
// so that a thread slowed by other work on the machine holds up no more than
// one piece; a short text costs no thread at all.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace vp::interchange {

// How many threads work on a text of `bytes` bytes: one per 128 KB, at most
// `most` (0: the machine's cores, at most eight).
inline std::size_t threads_for_text(std::size_t bytes, std::size_t most) {
  constexpr std::size_t kBytesPerThread = 128 * 1024;
  constexpr std::size_t kMaxThreads = 8;
  if (most == 0) {
    most = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), kMaxThreads);
  }
  return std::clamp<std::size_t>(bytes / kBytesPerThread, 1, most);
}

// Calls work(k) for every k below `count`: on the calling thread and on up to
// threads - 1 more, each taking the next k in turn. Where no thread can be
// started, the threads there share the pieces.
template <class Work>
void run_pieces_in_turn(std::size_t count, std::size_t threads, const Work& work) {
  std::atomic<std::size_t> next{0};
  const auto take = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < count;) work(k);
  };
  std::vector<std::jthread> workers;
  for (std::size_t t = 1; t < std::min(threads, count); ++t) {
    try {
      workers.emplace_back(take);
    } catch (const std::system_error&) {
      break;
    }
  }
  take();
}

}  // namespace vp::interchange
