/*
 * Keeps a number that is written once and may be read from any thread.
 */
#include "platform/program_start.hpp"

#include <atomic>

namespace vp::platform {
namespace {
std::atomic<bool> claimed{false};
std::atomic<bool> published{false};
std::uint64_t value = 0;
}  // namespace

void set_program_start_ms(std::uint64_t millis) {
  if (claimed.exchange(true)) return;
  value = millis;
  // Pairs with the acquire load: whoever sees true also sees the finished value.
  published.store(true, std::memory_order_release);
}

std::optional<std::uint64_t> program_start_ms() {
  if (!published.load(std::memory_order_acquire)) return std::nullopt;
  return value;
}

}  // namespace vp::platform
