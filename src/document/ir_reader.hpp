#pragma once
// The strict reader of the document representation. It is strict about node
// kinds, payload shapes and ids and lenient about members it does not know,
// which it skips unread. It accepts more than the writer produces: "type" and
// "data" in either order, the array forms of nodes, elements and attributes,
// a kind given as a one-member object, and elements without attributes (they
// get a fresh version 7 id).
//
// Two entries: from JSON text, where every failure ends in
// " at line L column C" and a key given twice is refused; and from a value
// already in memory, where failures carry no position. Both refuse content
// nested deeper than kMaxContentDepth with the JSON reader's own words.

#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "document/ir_node.hpp"

namespace vp::document {

// One node from a value (consumed: its strings move into the tree).
Result<KvzIrNode> parse_ir_node(Json value);
// One element from a value.
Result<KvzIrElement> parse_ir_element(Json value);

// The same from JSON text; only whitespace may follow the value.
Result<KvzIrNode> parse_ir_node_text(std::string_view text);
Result<KvzIrElement> parse_ir_element_text(std::string_view text);

// A node file's "content". The system writes a bare node, but files made by
// hand or by other tools may hold an element ({"attributes": …, "node": …});
// both load, and the element's own attributes are dropped. An object is taken
// as an element when the first of its members named "type", "data",
// "attributes" or "node" is one of the last two.
Result<KvzIrNode> parse_ir_content(Json value);
Result<KvzIrNode> parse_ir_content_text(std::string_view text);

// The content of a whole node file's text ({"id", "format_version",
// "content"}), read without building the file's JSON tree first; the other
// members are checked for form and skipped. A file without "content" fails
// with "missing field `content`".
Result<KvzIrNode> parse_node_file_content_text(std::string_view text);

}  // namespace vp::document
