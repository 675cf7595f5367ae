#pragma once
// The writer of the document representation: a tree becomes the JSON value
// that node files keep as their "content". Members come out in a fixed order
// ("type" before "data", "attributes" before "node", "id" before "extra",
// payload fields in their declared order), so the same tree always prints to
// the same bytes.

#include <cstddef>

#include "base/json.hpp"

#include "base/result.hpp"
#include "document/ir_node.hpp"

namespace vp::document {

// The deepest nesting of JSON arrays and objects that a document's content
// may have. The writer refuses deeper trees and the reader deeper values, with
// the same text, so that whatever is written loads again: node files put the
// content one level below their envelope, and the envelope must still fit the
// JSON text reader's limit of 127 levels.
inline constexpr std::size_t kMaxContentDepth = 126;

// The text of the depth refusal, the JSON text reader's own words.
inline constexpr std::string_view kDepthLimitText = "recursion limit exceeded";

// {"type": …, "data": …}; "data" is left out for PageBreak and Rule. Fails only
// when the tree nests deeper than kMaxContentDepth.
Result<Json> ir_node_to_json(const KvzIrNode& node);

// {"attributes": {"id": …, "extra": {…}}, "node": …}.
Result<Json> ir_node_to_value(const KvzIrElement& element);

// The same writers for a value that will sit `depth` levels deep (1 for a
// value of its own), for callers that embed the result in a larger document.
Result<Json> ir_node_to_json_at(const KvzIrNode& node, std::size_t depth);
Result<Json> ir_node_to_value_at(const KvzIrElement& element, std::size_t depth);

}  // namespace vp::document
