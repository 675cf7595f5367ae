#pragma once
// What the text parsers make of a book: sections cut at headings (Aozora text)
// or one body (plain text), with the head's title and author and the colophon.

#include <cstddef>
#include <cstdint>
#include <map>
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

// Notes that name a keyword of a form the parser builds but are not written
// as one: kept as notes, and counted so that the report can say so.
struct UnbuiltNotes {
  std::uint64_t count = 0;
  std::size_t first_line = 0;
  friend bool operator==(const UnbuiltNotes&, const UnbuiltNotes&) = default;
};

struct ImportedDocument {
  std::vector<ImportedSection> sections;
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  std::optional<std::string> author;
  std::optional<std::string> translator;
  std::optional<std::string> colophon;  // from the last "底本：" to the end
  std::optional<document::KvzIrElement> body;
  // By keyword (字下げ, 見出し, …).
  std::map<std::string, UnbuiltNotes> unbuilt_notes;
};

// The lines of a text: cut at each "\n", a "\r" before it removed too; the text
// after the last "\n" is a line only when it is not empty.
std::vector<std::string_view> split_text_lines(std::string_view text);

}  // namespace vp::interchange
