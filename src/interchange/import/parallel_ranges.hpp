#pragma once
// Work over a long text shared by a few short-lived threads; every piece is
// done before the call returns. The text is cut into pieces that the threads take in turn,
// so that a thread slowed by other work on the machine holds up no more than
// one piece; a short text costs no thread at all.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/cpu_count.hpp"

namespace vp::interchange {

// How many threads work on a text of `bytes` bytes: one per 128 KB, at most
// `most` (0: the machine's cores, at most eight).
inline std::size_t threads_for_text(std::size_t bytes, std::size_t most) {
  constexpr std::size_t kBytesPerThread = 128 * 1024;
  constexpr std::size_t kMaxThreads = 8;
  if (most == 0) {
    most = std::min<std::size_t>(std::max(1u, usable_cores()), kMaxThreads);
  }
  return std::clamp<std::size_t>(bytes / kBytesPerThread, 1, most);
}

// Calls work(k) for every k below `count`: on the calling thread and on up to
// threads - 1 more, each taking the next k in turn, and returns once every
// call has returned. Where no thread can be started, the threads there share
// the pieces.
//
// The call waits only for pieces being worked on, never for a helper to start
// or to end: on a loaded machine a new thread may get no processor for many
// milliseconds, long after the caller has done every piece itself. A helper
// that comes late finds no piece left and ends on its own; it touches only
// the shared counters, never `work` or anything else of the caller's.
template <class Work>
void run_pieces_in_turn(std::size_t count, std::size_t threads, const Work& work) {
  struct Shared {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
  };
  const auto shared = std::make_shared<Shared>();
  const Work* job = &work;
  const auto take = [count](Shared& s, const Work* w) {
    for (std::size_t k; (k = s.next.fetch_add(1)) < count;) {
      (*w)(k);
      if (s.done.fetch_add(1) + 1 == count) s.done.notify_all();
    }
  };
  for (std::size_t t = 1; t < std::min(threads, count); ++t) {
    try {
      std::thread([shared, job, take] { take(*shared, job); }).detach();
    } catch (const std::system_error&) {
      break;
    }
  }
  take(*shared, job);
  for (std::size_t done = shared->done.load(); done < count; done = shared->done.load()) {
    shared->done.wait(done);
  }
}

// The same, and after(k) on the calling thread for every k in order, each
// once work(k) has returned: the caller follows the pieces as they are done,
// and works on pieces itself while the next one to follow is not done yet.
// Once after(k) returns false (or throws) it is called no more and no further
// piece is begun; the call returns (or passes the exception on) when the
// pieces begun are done, so that none outlives what it works on.
template <class Work, class After>
void run_pieces_in_turn_then(std::size_t count, std::size_t threads, const Work& work,
                             const After& after) {
  struct Shared {
    explicit Shared(std::size_t count) : done(count) {}
    std::atomic<std::size_t> next{0};
    std::vector<std::atomic<bool>> done;
  };
  const auto shared = std::make_shared<Shared>(count);
  const Work* job = &work;
  // Does the next piece; false when none is left.
  const auto take_one = [count](Shared& s, const Work* w) {
    const std::size_t k = s.next.fetch_add(1);
    if (k >= count) return false;
    (*w)(k);
    s.done[k].store(true, std::memory_order_release);
    s.done[k].notify_all();
    return true;
  };
  for (std::size_t t = 1; t < std::min(threads, count); ++t) {
    try {
      std::thread([shared, job, take_one] {
        while (take_one(*shared, job)) {
        }
      }).detach();
    } catch (const std::system_error&) {
      break;
    }
  }
  std::size_t begun = count;
  bool following = true;
  std::exception_ptr failure;
  for (std::size_t k = 0; k < begun; ++k) {
    while (!shared->done[k].load(std::memory_order_acquire)) {
      if (!take_one(*shared, job)) shared->done[k].wait(false, std::memory_order_acquire);
    }
    if (!following) continue;
    try {
      following = after(k);
    } catch (...) {
      failure = std::current_exception();
      following = false;
    }
    // No piece is begun from here on; those begun already are waited for.
    if (!following) begun = std::min(count, shared->next.exchange(count));
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vp::interchange
