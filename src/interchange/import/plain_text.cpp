/*
 * Wraps the lines of a text in paragraphs under one root, and gives any imported document back as
 * a single root element.
 */
#include "interchange/import/plain_text.hpp"

#include <string>

namespace vp::interchange {

using document::ElementList;
using document::KvzIrElement;
using document::KvzIrNode;

ImportedDocument parse_plain_text(std::string_view text) {
  ElementList paragraphs;
  for (std::string_view line : split_text_lines(text)) {
    document::NodeList nodes;
    if (!line.empty()) nodes.push_back(KvzIrNode::text(std::string(line)));
    paragraphs.push_back(KvzIrElement::with_fresh_id(KvzIrNode::paragraph(std::move(nodes))));
  }
  ImportedDocument doc;
  // Made after the paragraphs, so that the root's id sorts after theirs.
  doc.body = KvzIrElement::with_fresh_id(KvzIrNode::root(std::move(paragraphs)));
  return doc;
}

KvzIrElement flatten_imported_sections(const ImportedDocument& document) {
  // A body wins even if sections are present; with neither, the result is an empty root.
  if (document.body) return *document.body;
  ElementList blocks;
  for (const ImportedSection& section : document.sections) {
    blocks.insert(blocks.end(), section.blocks.begin(), section.blocks.end());
  }
  return KvzIrElement::with_fresh_id(KvzIrNode::root(std::move(blocks)));
}

}  // namespace vp::interchange
