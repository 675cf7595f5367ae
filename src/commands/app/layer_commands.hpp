#pragma once
// The commands this layer answers without another subsystem: start-up times,
// the legal texts, the page count, the export formats and the greeting.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace vp::commands {

// When the shell's set-up hook finished, in milliseconds since 1970: written
// once at the end of the hook (later calls change nothing), none until then.
void set_setup_completed_ms(std::uint64_t millis);
std::optional<std::uint64_t> setup_completed_ms();

// [program start, set-up completed], each 0 while unset.
Json startup_timestamps();

// Pages for `char_count` characters at `chars_per_line` × `lines_per_page`:
// 0 when either size is 0, else the ceiling of lines over lines per page,
// where lines is the ceiling of characters over characters per line. Exact
// for every input, 4294967295 characters included.
std::uint32_t page_count(std::uint32_t char_count, std::uint32_t chars_per_line,
                         std::uint32_t lines_per_page) noexcept;

struct ExportFormat {
  std::string id;
  std::vector<std::string> extensions;
  std::string label;
};

// "txt", "aozora", "rtf", in this order.
std::vector<ExportFormat> list_export_formats();

// "Hello, {name}! You've been greeted from C++!"
std::string greeting(std::string_view name);

}  // namespace vp::commands
