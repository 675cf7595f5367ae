#pragma once
// Plain text is imported one paragraph per line, with no notation at all.

#include <string_view>

#include "document/ir_node.hpp"
#include "interchange/import/imported_document.hpp"

namespace vp::interchange {

// The whole text in the document's body: one paragraph per line, each holding
// the line unchanged (an empty line gives an empty paragraph).
ImportedDocument parse_plain_text(std::string_view text);

// The document's content as one root element: a copy of the body (same ids),
// or a new root over a copy of every section's blocks.
document::KvzIrElement flatten_imported_sections(const ImportedDocument& document);

}  // namespace vp::interchange
