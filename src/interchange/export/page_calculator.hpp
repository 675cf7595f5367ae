#pragma once
// How many pages a text fills at a number of characters a line and lines a
// page, counted from a character total or from a node's document.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "document/ir_node.hpp"

namespace vp::interchange {

// 0 when either size is 0, else the ceiling of lines over lines per page, where
// lines is the ceiling of characters over characters per line. Exact for every
// input, 4294967295 characters included.
std::uint32_t page_count(std::uint32_t char_count, std::uint32_t chars_per_line,
                         std::uint32_t lines_per_page) noexcept;

// The characters one inline node takes on the page: code points of text, the
// base of a ruby (the reading takes no place), one for a gaiji, the content of
// marks and warichu; 0 for everything else. Saturates at the 32-bit limit.
std::uint64_t count_inline_chars(const document::KvzIrNode& node);

// The characters of the paragraphs directly under a root; 0 for any other
// node. Saturates at 4294967295.
std::uint32_t count_document_chars(const document::KvzIrNode& node);

// The node id of a path "nodes/<id>.json" (forward slash, lower case), or
// "Invalid node path format: <rel_path>". The id must be one plain name.
Result<std::string> node_id_from_rel_path(std::string_view rel_path);

}  // namespace vp::interchange
