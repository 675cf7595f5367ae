// A process pinned to a few processors must not count the whole machine.

#include "base/cpu_count.hpp"

#include <gtest/gtest.h>

#include <thread>

#ifndef _WIN32
#include <sched.h>
#endif

namespace vp {
namespace {

TEST(UsableCores, FollowTheThreadsAffinity) {
  EXPECT_GE(usable_cores(), 1u);
  EXPECT_LE(usable_cores(), std::max(1u, std::thread::hardware_concurrency()));
#ifndef _WIN32
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const int available = CPU_COUNT(&allowed);
  EXPECT_EQ(usable_cores(), static_cast<unsigned>(available));
  for (const int pinned : {1, 2}) {
    if (pinned > available) continue;
    SCOPED_TRACE(pinned);
    // On a thread of its own, so that the test's thread keeps its processors.
    unsigned counted = 0;
    bool pinned_ok = false;
    std::thread([&] {
      cpu_set_t few;
      CPU_ZERO(&few);
      for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < pinned; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
          CPU_SET(cpu, &few);
          ++taken;
        }
      }
      pinned_ok = ::sched_setaffinity(0, sizeof few, &few) == 0;
      counted = usable_cores();
    }).join();
    ASSERT_TRUE(pinned_ok);
    EXPECT_EQ(counted, static_cast<unsigned>(pinned));
  }
#endif
}

}  // namespace
}  // namespace vp
