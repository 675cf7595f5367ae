#pragma once
// How many processors work may be spread over.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vp {

// The processors the calling thread may run on: its affinity, as taskset or a
// container limits it, and no more than the processor time its control group
// allows (a container given two processors' time on a larger machine keeps
// every processor in its affinity), not the machine's count, which would start
// more threads than can run at once. At least one; the machine's count where
// neither can be read.
unsigned usable_cores();

// The whole processors a control group's quota comes to, rounded up, read
// from the group of `self_cgroup` (the text of /proc/self/cgroup) and its
// ancestors below `root` (normally /sys/fs/cgroup): version 2's "cpu.max",
// or version 1's "cpu.cfs_quota_us" over "cpu.cfs_period_us". None where no
// group sets a quota or the files cannot be read.
std::optional<unsigned> cgroup_quota_cores(const std::filesystem::path& root,
                                           std::string_view self_cgroup);

}  // namespace vp
