#include "base/cpu_count.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sched.h>
#endif

namespace vp {
namespace {

namespace fs = std::filesystem;

// The first line of a small kernel file. Control-group files say they are
// empty, so they are read to their end rather than by their size.
std::optional<std::string> first_line(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

std::optional<std::int64_t> number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<unsigned> cores_of(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  return static_cast<unsigned>(std::max<std::int64_t>(1, (quota + period - 1) / period));
}

// "max 100000" (no quota) or "<quota> <period>".
std::optional<unsigned> version2_quota(const fs::path& group) {
  const auto line = first_line(group / "cpu.max");
  if (!line) return std::nullopt;
  const std::string_view text = *line;
  const auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto quota = number(text.substr(0, space));
  const auto period = number(text.substr(space + 1));
  if (!quota || !period) return std::nullopt;
  return cores_of(*quota, *period);
}

std::optional<unsigned> version1_quota(const fs::path& group) {
  const auto quota = first_line(group / "cpu.cfs_quota_us");
  const auto period = first_line(group / "cpu.cfs_period_us");
  if (!quota || !period) return std::nullopt;
  const auto q = number(*quota);
  const auto p = number(*period);
  if (!q || !p) return std::nullopt;
  return cores_of(*q, *p);
}

// The smallest quota of `path`'s group and of every group above it: a
// container's processes sit in a group below the one its limit is set on.
template <typename Read>
std::optional<unsigned> smallest_up_from(const fs::path& mount, std::string_view path, Read read) {
  std::optional<unsigned> smallest;
  fs::path relative = fs::path(path).relative_path();
  for (;;) {
    if (const auto cores = read(mount / relative); cores && (!smallest || *cores < *smallest))
      smallest = cores;
    if (relative.empty()) break;
    relative = relative.has_parent_path() ? relative.parent_path() : fs::path();
  }
  return smallest;
}

std::optional<unsigned> min_of(std::optional<unsigned> a, std::optional<unsigned> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

std::optional<unsigned> cgroup_quota_cores(const fs::path& root, std::string_view self_cgroup) {
  std::optional<unsigned> cores;
  // Lines of "<id>:<controllers>:<path>"; version 2's has no controllers.
  while (!self_cgroup.empty()) {
    const auto end = self_cgroup.find('\n');
    const std::string_view line = self_cgroup.substr(0, end);
    self_cgroup = end == std::string_view::npos ? std::string_view{} : self_cgroup.substr(end + 1);
    const auto first = line.find(':');
    const auto second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (controllers.empty()) {
      cores = min_of(cores, smallest_up_from(root, path, version2_quota));
      continue;
    }
    bool has_cpu = false;
    for (std::string_view rest = controllers; !rest.empty();) {
      const auto comma = rest.find(',');
      has_cpu = has_cpu || rest.substr(0, comma) == "cpu";
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    // Version 1 mounts the controller under its own name, or joined with
    // cpuacct.
    if (has_cpu) {
      for (const char* mount : {"cpu", "cpu,cpuacct", "cpuacct,cpu"})
        cores = min_of(cores, smallest_up_from(root / mount, path, version1_quota));
    }
  }
  return cores;
}

unsigned usable_cores() {
  const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
  unsigned affinity = machine;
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
    if (read) {
      if (count > 0) affinity = static_cast<unsigned>(count);
      break;
    }
    if (code != EINVAL) break;
  }
  // The quota cannot change while the program runs, so it is read once.
  static const std::optional<unsigned> quota = [] {
    std::ifstream in("/proc/self/cgroup");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return cgroup_quota_cores("/sys/fs/cgroup", text);
  }();
  if (quota) return std::max(1u, std::min(affinity, *quota));
#endif
  return affinity;
}

}  // namespace vp
