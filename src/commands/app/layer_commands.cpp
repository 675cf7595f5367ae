/*
 * Holds the set-up time in a plain integer guarded by two atomics, so that one thread can write it
 * once while others read, and builds the two small replies.
 */
#include "commands/app/layer_commands.hpp"

#include <atomic>

#include "platform/program_start.hpp"

namespace vp::commands {
namespace {
std::atomic<bool> setup_claimed{false};
std::atomic<bool> setup_published{false};
std::uint64_t setup_value = 0;
}  // namespace

void set_setup_completed_ms(std::uint64_t millis) {
  if (setup_claimed.exchange(true)) return;
  // Only the first caller gets here; the release store after the write lets a reader that sees the
  // flag also see the value.
  setup_value = millis;
  setup_published.store(true, std::memory_order_release);
}

std::optional<std::uint64_t> setup_completed_ms() {
  if (!setup_published.load(std::memory_order_acquire)) return std::nullopt;
  return setup_value;
}

Json startup_timestamps() {
  return Json::array({platform::program_start_ms().value_or(0), setup_completed_ms().value_or(0)});
}

std::string greeting(std::string_view name) {
  std::string text = "Hello, ";
  text += name;
  text += "! You've been greeted from C++!";
  return text;
}

}  // namespace vp::commands
