#pragma once
// For the runtime's own tests. A broken wake-up makes a blocking call never
// return; run through finishes_within, such a test fails within seconds with a
// message instead of hanging the whole suite.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

namespace vp::runtime::testing {

// Generous on purpose: this limit only catches calls that never return; it does
// not measure anything.
inline constexpr std::chrono::seconds kHangLimit{20};

// Runs `fn` on a thread of its own and waits for it. When it has not finished
// within kHangLimit the process is aborted: the stuck thread still refers to the
// test's objects, so carrying on would be unsafe.
template <class F>
auto finishes_within(F&& fn, const char* what = "blocking call") {
  auto future = std::async(std::launch::async, std::forward<F>(fn));
  if (future.wait_for(kHangLimit) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return within %lld s\n", what,
                 static_cast<long long>(kHangLimit.count()));
    std::abort();
  }
  return future.get();
}

// Polls `condition` until it holds; aborts the same way when it never does.
// For waiting until another thread has reached a blocking call.
template <class Condition>
void eventually(Condition condition, const char* what = "condition") {
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "%s never became true\n", what);
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace vp::runtime::testing
