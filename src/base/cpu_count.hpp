#pragma once
// How many processors work may be spread over.

namespace vp {

// The processors the calling thread may run on: its affinity, as taskset or a
// container limits it, and not the machine's count, which would start more
// threads than can run at once. At least one; the machine's count where the
// affinity cannot be read.
unsigned usable_cores();

}  // namespace vp
