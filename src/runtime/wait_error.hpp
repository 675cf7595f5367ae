#pragma once
// Why a wait, a send or a try on one of the runtime's primitives ended without
// its value. Every blocking call reports one of these instead of throwing, so a
// caller can tell "the other side is gone" from "I was asked to stop".

#include <cstdint>
#include <string>
#include <string_view>

namespace vp::runtime {

enum class WaitError {
  closed,   // the other side is gone, or the primitive was closed, and nothing is left
  stopped,  // the caller's stop token was triggered while it waited
  timeout,  // the time limit ran out first
  full,     // a try_send found a bounded channel at capacity
  empty,    // a try_recv found nothing waiting (the channel is still open)
  lagged,   // a broadcast subscriber fell behind and lost the oldest messages
};

// Short fixed texts; "channel closed" is the text the rest of the system shows
// when a queue's other end has gone away.
std::string_view describe(WaitError error);

// A broadcast receive that failed; `missed` counts the messages a lagging
// subscriber lost (zero for every other kind).
struct BroadcastError {
  WaitError kind = WaitError::closed;
  std::uint64_t missed = 0;

  friend bool operator==(const BroadcastError&, const BroadcastError&) = default;
};

std::string describe(const BroadcastError& error);

}  // namespace vp::runtime
