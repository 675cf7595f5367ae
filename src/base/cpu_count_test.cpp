// A process pinned to a few processors must not count the whole machine.

#include "base/cpu_count.hpp"

#include "base/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sched.h>
#endif

namespace vp {
namespace {

// Checks the processor count from two sides: against the affinity the kernel reports for live
// threads, and against small control group trees written to a temporary folder. The first test
// runs on whatever machine it is given, so it works out its expected number from that machine's
// mask and quota. It gets that quota from cgroup_quota_cores itself, so only the second test, with
// its fixed answers, can show a misread quota.
TEST(UsableCores, FollowTheThreadsAffinity) {
  EXPECT_GE(usable_cores(), 1u);
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one.
  EXPECT_LE(usable_cores(), std::max(1u, std::thread::hardware_concurrency()));
#ifndef _WIN32
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const int available = CPU_COUNT(&allowed);
  // A machine whose control group sets a quota counts no more than it.
  std::ifstream in("/proc/self/cgroup");
  const std::string groups{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // No quota becomes the largest unsigned value, so the minimum below leaves the affinity count as
  // it is: 8 processors with no quota stay 8, with a quota of 2 they give 2.
  const unsigned quota = cgroup_quota_cores("/sys/fs/cgroup", groups).value_or(~0u);
  const auto expected = [&](int cores) { return std::min(static_cast<unsigned>(cores), quota); };
  EXPECT_EQ(usable_cores(), expected(available));
  for (const int pinned : {1, 2}) {
    if (pinned > available) continue;
    SCOPED_TRACE(pinned);
    // On a thread of its own, so that the test's thread keeps its processors.
    unsigned counted = 0;
    bool pinned_ok = false;
    std::thread([&] {
      cpu_set_t few;
      CPU_ZERO(&few);
      // Picks from the processors already allowed, as numbering need not start at 0: from {2, 3,
      // 6}, pinning to two gives {2, 3}.
      for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < pinned; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
          CPU_SET(cpu, &few);
          ++taken;
        }
      }
      // Process id 0 means the calling thread. The result is kept for the test's thread, since
      // ASSERT_TRUE in here would only leave the lambda.
      pinned_ok = ::sched_setaffinity(0, sizeof few, &few) == 0;
      counted = usable_cores();
    }).join();
    ASSERT_TRUE(pinned_ok);
    EXPECT_EQ(counted, expected(pinned));
  }
#endif
}

// A container limited to two processors' time on a larger machine keeps every
// processor in its affinity: only its control group's quota says so.
TEST(UsableCores, FollowAControlGroupsQuota) {
  struct Case {
    const char* what;
    const char* self;                                        // /proc/self/cgroup
    std::vector<std::pair<const char*, const char*>> files;  // below the root
    std::optional<unsigned> cores;
  };
  // Quota over period, rounded up: 250000 / 100000 is 2.5 and gives 3, while 20000 / 100000 is 0.2
  // and gives 1.
  const std::vector<Case> cases = {
      {"version 2, two processors' time", "0::/box\n", {{"box/cpu.max", "200000 100000\n"}}, 2},
      {"version 2, a part of a processor rounds up",
       "0::/box\n",
       {{"box/cpu.max", "150000 100000\n"}},
       2},
      {"version 2, less than one is one", "0::/box\n", {{"box/cpu.max", "20000 100000\n"}}, 1},
      {"version 2, no quota", "0::/box\n", {{"box/cpu.max", "max 100000\n"}}, std::nullopt},
      {"version 2, the limit set on a parent",
       "0::/box/job\n",
       {{"box/cpu.max", "300000 100000\n"}, {"box/job/cpu.max", "max 100000\n"}},
       3},
      {"version 2, the smaller of two",
       "0::/box/job\n",
       {{"cpu.max", "400000 100000\n"}, {"box/job/cpu.max", "100000 100000\n"}},
       1},
      {"version 2 at the root of its namespace", "0::/\n", {{"cpu.max", "200000 100000\n"}}, 2},
      {"version 1, cpu joined with cpuacct",
       "4:memory:/x\n3:cpu,cpuacct:/box\n",
       {{"cpu,cpuacct/box/cpu.cfs_quota_us", "250000\n"},
        {"cpu,cpuacct/box/cpu.cfs_period_us", "100000\n"}},
       3},
      {"version 1, no quota (-1)",
       "2:cpu:/box\n",
       {{"cpu/box/cpu.cfs_quota_us", "-1\n"}, {"cpu/box/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"version 1, cpuacct alone is not the quota",
       "2:cpuacct:/box\n",
       {{"cpuacct/box/cpu.cfs_quota_us", "100000\n"},
        {"cpuacct/box/cpu.cfs_period_us", "100000\n"}},
       std::nullopt},
      {"garbled files", "0::/box\n", {{"box/cpu.max", "two 100000\n"}}, std::nullopt},
      {"no files at all", "0::/box\n", {}, std::nullopt},
      {"an empty or garbled cgroup list", "nonsense\n\n", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir root("vp_cgroup");
    for (const auto& [name, text] : c.files) {
      const auto file = root / name;
      // An output stream creates no folders, and version 1 cases put two files in the same one,
      // which is no error here.
      std::filesystem::create_directories(file.parent_path());
      // The unnamed stream closes at the end of this statement, so the text is on file before it
      // is read back.
      std::ofstream(file) << text;
    }
    EXPECT_EQ(cgroup_quota_cores(root.path(), c.self), c.cores);
  }
}

}  // namespace
}  // namespace vp
