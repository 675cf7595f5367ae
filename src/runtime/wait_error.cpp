/*
 * Maps wait outcomes to the texts shown to people; the broadcast overload adds the number of lost
 * messages for a lag and otherwise reuses the fixed text.
 */
#include "runtime/wait_error.hpp"

#include <fmt/format.h>

namespace vp::runtime {

std::string_view describe(WaitError error) {
  switch (error) {
    case WaitError::closed:
      return "channel closed";
    case WaitError::stopped:
      return "wait cancelled";
    case WaitError::timeout:
      return "wait timed out";
    case WaitError::full:
      return "channel full";
    case WaitError::empty:
      return "channel empty";
    case WaitError::lagged:
      return "receiver lagged";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "unknown wait error";
}

std::string describe(const BroadcastError& error) {
  if (error.kind == WaitError::lagged) {
    return fmt::format("receiver lagged behind by {} message(s)", error.missed);
  }
  return std::string(describe(error.kind));
}

}  // namespace vp::runtime
