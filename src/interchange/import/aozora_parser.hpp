#pragma once
// An Aozora Bunko text as document blocks: each line is tokenized and its
// tokens become inline nodes or line flags; the flags open and close the
// block containers (tables, boxes, indentation and alignment blocks, warichu)
// and place the line's paragraph.

#include <cstddef>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "document/ir_node.hpp"
#include "interchange/import/aozora_tokenizer.hpp"
#include "interchange/import/imported_document.hpp"

namespace vp::interchange {

// The root element of the whole text. In strict mode broken notation (a "［＃"
// never closed, a "《" with no "》" after it) fails the parse with a message
// naming the line; an annotation of no form the parser builds is a note and
// fails nothing. Lenient mode takes any text. A long text's lines are
// tokenized on up to `threads` threads (0: as many as the machine has, at
// most eight); the result is the same for any number.
Result<document::KvzIrElement> parse_aozora_lines(std::string_view text, bool strict,
                                                  std::size_t threads = 0,
                                                  RubyNotations notations = RubyNotations::Aozora);

// Strict parse, then the head (title, author), the colophon and the sections.
// `bare_line_feeds` are the lines (numbered from 1, ascending) that ended in a
// line feed alone in a file of CR LF line ends (bare_line_feed_lines); the
// blocks that write them keep them, so that an Aozora export with CR LF line
// ends gives them back.
Result<ImportedDocument> parse_aozora_document(std::string_view text, std::size_t threads = 0,
                                               std::span<const std::size_t> bare_line_feeds = {});

// A short text in lenient mode as a flat list: each paragraph's inline nodes
// as elements of their own, each paragraph followed by a "\n" text element.
document::ElementList parse_aozora_snippet(std::string_view text);

}  // namespace vp::interchange
