#include "base/cpu_count.hpp"

#include <algorithm>
#include <cerrno>
#include <thread>

#ifndef _WIN32
#include <sched.h>
#endif

namespace vp {

unsigned usable_cores() {
  const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
#ifndef _WIN32
  // A machine with more processors than the fixed set holds needs a larger
  // one; the call fails with EINVAL while the set is too small.
  for (int size = CPU_SETSIZE; size <= (1 << 16); size *= 4) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, set);
    const bool read = ::sched_getaffinity(0, bytes, set) == 0;
    const int code = errno;
    const int count = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read) return count > 0 ? static_cast<unsigned>(count) : machine;
    if (code != EINVAL) break;
  }
#endif
  return machine;
}

}  // namespace vp
