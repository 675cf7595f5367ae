#pragma once
// What the text parsers make of a book: sections cut at headings (Aozora text)
// or one body (plain text), with the head's title and author and the colophon.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/ir_node.hpp"

namespace vp::interchange {

struct ImportedSection {
  std::string title;
  document::ElementList blocks;
  std::uint8_t level = 0;  // of the heading that opens it; 0 before the first heading
};

struct ImportedDocument {
  std::vector<ImportedSection> sections;
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> colophon;  // from the last "底本：" to the end
  std::optional<document::KvzIrElement> body;
};

// The lines of a text: cut at each "\n", a "\r" before it removed too; the text
// after the last "\n" is a line only when it is not empty.
std::vector<std::string_view> split_text_lines(std::string_view text);

}  // namespace vp::interchange
