#include "commands/app/layer_commands.hpp"

#include <atomic>

#include "platform/program_start.hpp"

namespace vp::commands {
namespace {
std::atomic<bool> setup_claimed{false};
std::atomic<bool> setup_published{false};
std::uint64_t setup_value = 0;

constexpr std::uint32_t ceil_div(std::uint32_t a, std::uint32_t b) noexcept {
  // a / b rounded up without a + b - 1, which overflows near the top.
  return a / b + (a % b != 0 ? 1u : 0u);
}
}  // namespace

void set_setup_completed_ms(std::uint64_t millis) {
  if (setup_claimed.exchange(true)) return;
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

std::uint32_t page_count(std::uint32_t char_count, std::uint32_t chars_per_line,
                         std::uint32_t lines_per_page) noexcept {
  if (chars_per_line == 0 || lines_per_page == 0) return 0;
  return ceil_div(ceil_div(char_count, chars_per_line), lines_per_page);
}

std::vector<ExportFormat> list_export_formats() {
  return {
      {.id = "txt", .extensions = {"txt"}, .label = "Plain Text (.txt)"},
      {.id = "aozora", .extensions = {"txt"}, .label = "Aozora Bunko (.txt)"},
      {.id = "rtf", .extensions = {"rtf"}, .label = "Rich Text Format (.rtf)"},
  };
}

std::string greeting(std::string_view name) {
  std::string text = "Hello, ";
  text += name;
  text += "! You've been greeted from C++!";
  return text;
}

}  // namespace vp::commands
