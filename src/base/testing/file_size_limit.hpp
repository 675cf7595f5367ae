#pragma once
// For tests of writes that fail part-way, as on a full disk: a file-size limit
// makes every write past it fail with "File too large", which even root cannot
// get around.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <type_traits>

namespace vp::testing {

// What `call` answers while no file may grow beyond `bytes`. The signal such a
// write raises is ignored meanwhile, so the write fails instead of the process.
template <class F>
std::invoke_result_t<F> with_file_size_limit(rlim_t bytes, F call) {
  rlimit saved{};
  EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = bytes;
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto result = call();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);
  return result;
}

}  // namespace vp::testing
