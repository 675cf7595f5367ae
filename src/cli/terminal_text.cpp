#include "cli/terminal_text.hpp"

#include "base/utf8.hpp"

namespace vp::cli {

std::string terminal_line(std::string_view text) {
  // Repairing the bytes first also turns a lone C1 byte (0x9B would start a
  // control sequence on an 8-bit terminal) into U+FFFD.
  const std::string clean = strip_control_sequences(sanitize_utf8(text));
  std::string out;
  out.reserve(clean.size());
  for (const char c : clean) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace vp::cli
