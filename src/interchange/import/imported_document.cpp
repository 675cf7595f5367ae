/*
 * Cuts text into lines as views into the caller's buffer, which must outlive them.
 */
#include "interchange/import/imported_document.hpp"

namespace vp::interchange {

std::vector<std::string_view> split_text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::size_t end = lf;
    // In "a\r\nb" lf is 2 and end drops to 1; the guard keeps an empty line from looking before
    // start.
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

}  // namespace vp::interchange
