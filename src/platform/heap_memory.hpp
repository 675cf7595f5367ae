#pragma once
// How the long-running application keeps the C library's allocator from
// holding on to memory it no longer uses. Its commands run on many short-lived
// and pooled threads; glibc gives each an arena of its own and keeps what is
// freed there for reuse by that arena, so a session of large replies grew
// without bound while the live heap stayed small. Elsewhere these do nothing.

namespace vp::platform {

// Limits the allocator to a few arenas. Call once, before other threads
// start; the command-line tools, which run on one thread, need not call it.
void limit_heap_arenas();

// Hands free memory at the top of the heap and whole free pages inside it
// back to the system (after a large transient use, such as a long reply).
void return_free_heap_memory();

}  // namespace vp::platform
