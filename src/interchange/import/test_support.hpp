#pragma once
// Helpers of this module's tests: a short text form of document trees, so that
// a table of cases can state the whole expected structure in one line, and the
// module's temporary folder.

#include <atomic>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "base/testing/temp_dir.hpp"
#include "document/ir_node.hpp"
#include "interchange/import/project_writer.hpp"

namespace vp::interchange::testing {

// Ends the process with status 9 once `n` files of an import are written, as a
// kill would: nothing is taken back and no destructor runs.
inline ImportHooks cut_after(std::size_t n) {
  auto count = std::make_shared<std::atomic<std::size_t>>(0);
  return {.after_file = [count, n](const std::filesystem::path&) {
    if (++*count == n) std::_Exit(9);
  }};
}

class TempDir : public vp::testing::TempDir {
 public:
  TempDir() : vp::testing::TempDir("vp_interchange_import_test") {}
};

using vp::testing::slurp;
using vp::testing::spit;

// "text" for a text node, p(…) for a paragraph, ruby(base|reading), note(…),
// gaiji(…), kaeriten(…), h2(…), indent3[…], align:right[…], warichu(…),
// pagebreak, rule, image(src|alt), em:style(…), sideline:style(…), box[…],
// table[…]; children separated by ",", blocks by " ".
inline std::string render(const document::KvzIrNode& node);

inline std::string render_nodes(std::span<const document::KvzIrNode> nodes) {
  std::string out;
  for (const auto& n : nodes) {
    if (!out.empty()) out += ",";
    out += render(n);
  }
  return out;
}

inline std::string render_blocks(const document::ElementList& blocks) {
  std::string out;
  for (const auto& e : blocks) {
    if (!out.empty()) out += " ";
    out += render(e.node);
  }
  return out;
}

inline std::string render(const document::KvzIrNode& node) {
  using document::KvzIrKind;
  using namespace document;
  switch (node.kind()) {
    case KvzIrKind::Root:
      return "root[" + render_blocks(node.elements()) + "]";
    case KvzIrKind::Paragraph:
      return "p(" + render_nodes(node.nodes()) + ")";
    case KvzIrKind::Text:
      return "\"" + node.text_value() + "\"";
    case KvzIrKind::Ruby: {
      const auto& r = node.fields<RubyData>();
      return "ruby(" + r.base.with_nodes(render_nodes) + "|" + r.text + ")";
    }
    case KvzIrKind::Note:
      return "note(" + node.text_value() + ")";
    case KvzIrKind::Gaiji:
      return "gaiji(" + node.text_value() + ")";
    case KvzIrKind::Kaeriten:
      return "kaeriten(" + node.text_value() + ")";
    case KvzIrKind::Heading: {
      const auto& h = node.fields<HeadingData>();
      return "h" + std::to_string(h.level) + "(" + render_nodes(h.content) + ")";
    }
    case KvzIrKind::Indentation: {
      const auto& i = node.fields<IndentationData>();
      return "indent" + std::to_string(i.chars) + "[" + render_blocks(i.content) + "]";
    }
    case KvzIrKind::Alignment: {
      const auto& a = node.fields<AlignmentData>();
      return "align:" + a.align + "[" + render_blocks(a.content) + "]";
    }
    case KvzIrKind::Warichu:
      return "warichu(" + render_nodes(node.nodes()) + ")";
    case KvzIrKind::PageBreak:
      return "pagebreak";
    case KvzIrKind::Rule:
      return "rule";
    case KvzIrKind::Image: {
      const auto& i = node.fields<ImageData>();
      return "image(" + i.src + "|" + i.alt + ")";
    }
    case KvzIrKind::Emphasis: {
      const auto& s = node.fields<StyleData>();
      return "em:" + s.style + "(" + render(*s.content) + ")";
    }
    case KvzIrKind::SideLine: {
      const auto& s = node.fields<StyleData>();
      return "sideline:" + s.style + "(" + render(*s.content) + ")";
    }
    case KvzIrKind::Box:
      return "box[" + render_blocks(node.elements()) + "]";
    case KvzIrKind::Table:
      return "table[" + render_blocks(node.fields<TableData>().content) + "]";
    default:
      return "?";
  }
}

}  // namespace vp::interchange::testing
