#include "interchange/import/aozora_parser.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "interchange/import/aozora_tokenizer.hpp"
#include "interchange/import/parallel_ranges.hpp"
#include "interchange/import/unicode_text.hpp"
#include "interchange/regex/regex.hpp"

namespace vp::interchange {
namespace {

using document::ElementList;
using document::KvzIrAttributes;
using document::KvzIrElement;
using document::KvzIrKind;
using document::KvzIrNode;
using document::NodeList;
using K = AozoraTokenKind;

KvzIrElement element(KvzIrNode node) { return KvzIrElement::with_fresh_id(std::move(node)); }

std::string font_size_text(float scale) {
  std::array<char, 64> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), scale, std::chars_format::fixed);
  if (ec != std::errc()) return "FONT_SIZE:1";
  return "FONT_SIZE:" + std::string(buffer.data(), end);
}

// The keywords of known annotations, in the order a suspicious note is tested.
constexpr std::array<std::string_view, 16> kSuspiciousKeywords = {
    "字下げ", "改ページ", "改丁",   "割り注", "見出し", "区切り線",   "画像",   "外字",
    "返り点", "地付き",   "中寄せ", "傍点",   "傍線",   "文字サイズ", "表組み", "罫囲み"};

// `notes_on_line` tells whether "［＃" occurs on the token's line at all: on
// most lines it does not, and their text needs no search for it.
Result<void> validate(const AozoraToken& token, std::size_t line_number, bool notes_on_line) {
  if (token.kind == K::Note) {
    for (std::string_view keyword : kSuspiciousKeywords) {
      if (token.text.find(keyword) == std::string::npos) continue;
      if (keyword == "字下げ" && token.text.find("折り返して") != std::string::npos) continue;
      return fail(fmt::format(
          "Line {}: Found suspicious Aozora note (possible malformed tag): ［＃{}］. Contains "
          "keyword '{}' but was not parsed as such.",
          line_number, token.text, keyword));
    }
  } else if (token.kind == K::Text) {
    if ((!notes_on_line || find_literal(token.text, "［＃") == std::string_view::npos) &&
        find_literal(token.text, "《") == std::string_view::npos) {
      return {};
    }
    std::string cleaned(token.text);
    for (std::string_view empty : {std::string_view("《》"), std::string_view("［＃］")}) {
      for (std::size_t at; (at = cleaned.find(empty)) != std::string::npos;) {
        cleaned.erase(at, empty.size());
      }
    }
    if (cleaned.find("［＃") != std::string::npos) {
      return fail(
          fmt::format("Line {}: Found malformed Aozora note tag: {}", line_number, token.text));
    }
    // A reading in 《》 with no base before it is quoted text (a colophon's list
    // of corrections writes 【《かけ》→《か》】); only a 《 that is never closed
    // on its line is a broken ruby.
    const std::size_t open = cleaned.rfind("《");
    if (open != std::string::npos && cleaned.find("》", open) == std::string::npos) {
      return fail(fmt::format("Line {}: Found malformed Aozora ruby: {}", line_number, token.text));
    }
  }
  return {};
}

std::string ruby_base_text(const KvzIrNode& ruby) {
  std::string out;
  for (const KvzIrNode& n : ruby.fields<document::RubyData>().base) {
    if (n.kind() == KvzIrKind::Text) out += n.text_value();
  }
  return out;
}

// Where a quoted target (of ［＃「X」に傍点］ and the like) stands among the line's
// inline nodes so far: the nodes from `first` to `last`, with `head` bytes of
// the first and `tail` bytes of the last outside it (only text nodes are ever
// cut). A target may quote ruby as written (「薦《こも》つくこ」) or by its base.
struct TargetSpan {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t head = 0;
  std::size_t tail = 0;
};

std::optional<TargetSpan> find_target(const NodeList& nodes, std::string_view target) {
  if (target.empty()) return std::nullopt;
  for (bool with_reading : {true, false}) {
    std::string joined;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const KvzIrNode& n : nodes) {
      const std::size_t begin = joined.size();
      if (n.kind() == KvzIrKind::Text) {
        joined += n.text_value();
      } else if (n.kind() == KvzIrKind::Ruby) {
        joined += ruby_base_text(n);
        if (with_reading) joined += "《" + n.fields<document::RubyData>().text + "》";
      } else {
        joined += '\x1f';  // nothing quoted runs across other nodes
      }
      spans.emplace_back(begin, joined.size());
    }
    const std::size_t at = joined.rfind(target);
    if (at == std::string::npos) continue;
    const std::size_t end = at + target.size();
    TargetSpan span;
    while (spans[span.first].second <= at) ++span.first;
    span.last = span.first;
    while (spans[span.last].second < end) ++span.last;
    span.head = at - spans[span.first].first;
    span.tail = spans[span.last].second - end;
    const bool cut_ok = (span.head == 0 || nodes[span.first].kind() == KvzIrKind::Text) &&
                        (span.tail == 0 || nodes[span.last].kind() == KvzIrKind::Text);
    if (cut_ok) return span;
  }
  return std::nullopt;
}

// Replaces the occurrence of `target` that stands last before the annotation
// by what `wrap` makes of its nodes. When the target is not on the line, a
// text node with it is wrapped and appended instead, so the annotation's text
// is kept either way.
template <class Wrap>
void mark_target(NodeList& nodes, std::string_view target, Wrap wrap) {
  auto span = find_target(nodes, target);
  if (!span) {
    NodeList marked = wrap(NodeList{KvzIrNode::text(std::string(target))});
    nodes.insert(nodes.end(), marked.begin(), marked.end());
    return;
  }
  NodeList before(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(span->first));
  NodeList inside(nodes.begin() + static_cast<std::ptrdiff_t>(span->first),
                  nodes.begin() + static_cast<std::ptrdiff_t>(span->last) + 1);
  NodeList after(nodes.begin() + static_cast<std::ptrdiff_t>(span->last) + 1, nodes.end());
  const auto cut = [](const KvzIrNode& n, std::size_t from, std::size_t to) {
    return KvzIrNode::text(n.text_value().substr(from, to - from));
  };
  if (span->tail > 0) {
    const std::string& text = inside.back().text_value();
    after.insert(after.begin(), cut(inside.back(), text.size() - span->tail, text.size()));
    inside.back() = cut(inside.back(), 0, text.size() - span->tail);
  }
  if (span->head > 0) {
    before.push_back(cut(inside.front(), 0, span->head));
    inside.front() = cut(inside.front(), span->head, inside.front().text_value().size());
  }
  NodeList marked = wrap(std::move(inside));
  nodes = std::move(before);
  nodes.insert(nodes.end(), marked.begin(), marked.end());
  nodes.insert(nodes.end(), after.begin(), after.end());
}

class Parser {
  struct LineState;
  using LineStatePtr = std::unique_ptr<LineState>;

 public:
  explicit Parser(bool strict) : strict_(strict) {}

  // The work of one line that depends on nothing before it: its tokens, their
  // check and its inline nodes. Lines are prepared independently (on several
  // threads for a long text) and completed in order.
  struct Prepared {
    LineStatePtr state;
    std::optional<std::string> error;
  };
  [[nodiscard]] Prepared prepare(std::string_view text, std::size_t number) const {
    // One list per thread, kept from line to line.
    thread_local std::vector<AozoraToken> tokens;
    tokenize_aozora_line(text, tokens);
    if (strict_) {
      const bool notes = find_literal(text, "［＃") != std::string_view::npos;
      for (const AozoraToken& t : tokens) {
        if (auto ok = validate(t, number, notes); !ok) return {nullptr, ok.error()};
      }
    }
    auto s = std::make_unique<LineState>();
    s->inline_nodes.reserve(tokens.size());
    for (AozoraToken& t : tokens) take(t, *s);
    return {std::move(s), std::nullopt};
  }

  // Places a prepared line in the block structure.
  void complete(Prepared& line) { complete(*line.state); }

  KvzIrElement finish() {
    if (indent_) close_indent();
    if (align_) close_align();
    if (warichu_) root_.push_back(element(KvzIrNode::warichu(std::exchange(*warichu_, {}))));
    warichu_.reset();
    if (table_) close_table();
    if (box_) close_box();
    return element(KvzIrNode::root(std::move(root_)));
  }

  // The positions among the root's blocks of the headings that open sections.
  [[nodiscard]] const std::vector<std::size_t>& section_heads() const { return section_heads_; }

 private:
  struct Event {
    AozoraToken token;
    std::size_t at = 0;  // inline nodes before it on the line
  };
  struct LineState {
    NodeList inline_nodes;
    std::vector<Event> events;  // container starts and ends, in line order
    bool page_break = false;
    bool rule = false;
    bool warichu_start = false;
    bool warichu_end = false;
    std::optional<std::uint32_t> line_indent;
    std::optional<std::uint8_t> heading;
    std::optional<std::string> single_align;
  };
  struct IndentBlock {
    std::uint32_t chars = 0;
    std::optional<std::uint32_t> wrap;
    ElementList items;
  };
  struct AlignBlock {
    std::string align;
    ElementList items;
  };

  static void take(AozoraToken& t, LineState& s) {
    NodeList& out = s.inline_nodes;
    switch (t.kind) {
      case K::Text:
        out.push_back(KvzIrNode::text(std::string(t.text)));
        break;
      case K::Ruby: {
        NodeList base;
        base.reserve(1);
        base.push_back(KvzIrNode::text(std::string(t.text)));
        out.push_back(KvzIrNode::ruby(std::move(base), std::string(t.second)));
        break;
      }
      case K::Note:
        out.push_back(KvzIrNode::note(std::string(t.text)));
        break;
      case K::Gaiji:
        out.push_back(KvzIrNode::gaiji(std::string(t.text)));
        break;
      case K::Kaeriten:
        out.push_back(KvzIrNode::kaeriten(std::string(t.text)));
        break;
      case K::Image:
        out.push_back(KvzIrNode::image(std::string(t.text), std::string(t.second)));
        break;
      case K::EmphasisStart:
        out.push_back(KvzIrNode::text("EMPHASIS_START:" + std::string(t.text)));
        break;
      case K::EmphasisEnd:
        out.push_back(KvzIrNode::text("EMPHASIS_END"));
        break;
      case K::SideLineStart:
        out.push_back(KvzIrNode::text("SIDELINE_START:" + std::string(t.text)));
        break;
      case K::SideLineEnd:
        out.push_back(KvzIrNode::text("SIDELINE_END"));
        break;
      case K::FontSize:
        out.push_back(KvzIrNode::text(font_size_text(t.scale)));
        break;
      case K::EmphasisMark:
        mark_target(out, t.second, [&](NodeList inside) {
          for (KvzIrNode& n : inside) n = KvzIrNode::emphasis(std::string(t.text), std::move(n));
          return inside;
        });
        break;
      case K::SideLineMark:
        mark_target(out, t.second, [&](NodeList inside) {
          for (KvzIrNode& n : inside) n = KvzIrNode::side_line(std::string(t.text), std::move(n));
          return inside;
        });
        break;
      case K::BoxMark:
        mark_target(out, t.second, [&](NodeList inside) {
          return NodeList{KvzIrNode::box({element(KvzIrNode::paragraph(std::move(inside)))})};
        });
        break;
      case K::Heading: {
        // The heading's text is normally on the line already; only when it is
        // not does the annotation add it.
        bool found = find_target(out, t.text).has_value();
        for (const KvzIrNode& n : out) {
          if (found) break;
          found = n.kind() == KvzIrKind::Ruby &&
                  n.fields<document::RubyData>().text.find(t.text) != std::string::npos;
        }
        if (!found) out.push_back(KvzIrNode::text(std::string(t.text)));
        s.heading = t.level;
        break;
      }
      case K::HeadingStart:
        s.heading = t.level;
        break;
      case K::HeadingEnd:
        break;
      case K::LineIndent:
        s.line_indent = t.count;
        break;
      case K::AlignStart:
        if (t.single_line) {
          s.single_align = std::string(t.text);
        } else {
          s.events.push_back({t, out.size()});
        }
        break;
      case K::IndentStart:
      case K::IndentEnd:
      case K::AlignEnd:
      case K::TableStart:
      case K::TableEnd:
      case K::BoxStart:
      case K::BoxEnd:
        s.events.push_back({t, out.size()});
        break;
      case K::WarichuStart:
        s.warichu_start = true;
        break;
      case K::WarichuEnd:
        s.warichu_end = true;
        break;
      case K::PageBreak:
        s.page_break = true;
        break;
      case K::Rule:
        s.rule = true;
        break;
    }
  }

  // The line's paragraph (or heading) as a block: wrapped in an indentation
  // element for ［＃N字下げ］ and in an alignment element for ［＃地付き］ and
  // ［＃中寄せ］.
  KvzIrElement paragraph_block(NodeList nodes, const LineState& s) {
    return line_block(KvzIrNode::paragraph(std::move(nodes)), s);
  }
  KvzIrElement line_block(KvzIrNode node, const LineState& s) {
    KvzIrElement block = element(std::move(node));
    if (s.line_indent) {
      block = element(
          KvzIrNode::indentation(static_cast<std::int32_t>(*s.line_indent), {std::move(block)}));
    }
    if (s.single_align) block = element(KvzIrNode::alignment(*s.single_align, {std::move(block)}));
    return block;
  }

  void complete(LineState& s) {
    if (s.page_break) root_.push_back(element(KvzIrNode::page_break()));
    if (s.rule) root_.push_back(element(KvzIrNode::rule()));
    if (s.heading || !s.events.empty()) {
      std::optional<KvzIrElement> content;
      if (s.heading) {
        content = line_block(KvzIrNode::heading(*s.heading, std::move(s.inline_nodes)), s);
      } else if (!s.inline_nodes.empty()) {
        content = paragraph_block(std::move(s.inline_nodes), s);
      }
      // Text standing after a start annotation belongs to the block it opens;
      // text before an end annotation to the block it closes.
      std::size_t next = 0;
      for (; next < s.events.size() && s.events[next].at == 0; ++next) apply(s.events[next].token);
      if (content) {
        // Only a heading outside every container opens a section.
        const bool at_root = place(std::move(*content), Rule::Content);
        if (s.heading && at_root) section_heads_.push_back(root_.size() - 1);
      }
      for (; next < s.events.size(); ++next) apply(s.events[next].token);
      warichu_flags(s);
      return;
    }
    warichu_flags(s);
    if (!s.inline_nodes.empty()) {
      if (warichu_) {
        warichu_->push_back(KvzIrNode::paragraph(std::move(s.inline_nodes)));
      } else {
        place(paragraph_block(std::move(s.inline_nodes), s), Rule::Content);
      }
    } else if (!s.page_break && !s.rule && !s.warichu_start && !s.warichu_end && !s.single_align) {
      place(element(KvzIrNode::paragraph({})), Rule::Blank);
    }
  }

  void warichu_flags(const LineState& s) {
    if (s.warichu_start) {
      // A warichu opened while one is open ends the first one there.
      if (warichu_) close_warichu();
      warichu_.emplace();
    }
    if (s.warichu_end && warichu_) close_warichu();
  }

  void apply(const AozoraToken& t) {
    switch (t.kind) {
      case K::TableStart:
        if (table_) close_table();
        table_.emplace();
        break;
      case K::TableEnd:
        if (table_) close_table();
        break;
      case K::BoxStart:
        if (box_) close_box();
        box_.emplace();
        break;
      case K::BoxEnd:
        if (box_) close_box();
        break;
      case K::IndentStart:
        if (indent_) close_indent();
        indent_ = IndentBlock{t.count, t.wrap, {}};
        break;
      case K::IndentEnd:
        if (indent_) close_indent();
        break;
      case K::AlignStart:
        if (align_) close_align();
        align_ = AlignBlock{std::string(t.text), {}};
        break;
      case K::AlignEnd:
        if (align_) close_align();
        break;
      default:
        break;
    }
  }

  enum class Rule {
    Content,  // a paragraph, a heading
    Blank,    // the empty paragraph of a blank line, a warichu
  };

  // Places a block in the innermost open container; true when it went to the
  // root.
  bool place(KvzIrElement block, Rule rule) {
    if (table_) {
      table_->push_back(std::move(block));
    } else if (box_) {
      box_->push_back(std::move(block));
    } else if (indent_) {
      indent_->items.push_back(std::move(block));
    } else if (align_ && rule == Rule::Content) {
      align_->items.push_back(std::move(block));
    } else {
      root_.push_back(std::move(block));
      return true;
    }
    return false;
  }

  void close_table() {
    root_.push_back(element(KvzIrNode::table(std::move(*table_))));
    table_.reset();
  }
  void close_box() {
    root_.push_back(element(KvzIrNode::box(std::move(*box_))));
    box_.reset();
  }
  void close_indent() {
    KvzIrElement block = element(KvzIrNode::indentation(static_cast<std::int32_t>(indent_->chars),
                                                        std::move(indent_->items)));
    // The hanging indent of "…、折り返してN字下げ" rides along as an attribute.
    if (indent_->wrap) block.attributes.extra["wrap_chars"] = std::to_string(*indent_->wrap);
    root_.push_back(std::move(block));
    indent_.reset();
  }
  void close_align() {
    root_.push_back(element(KvzIrNode::alignment(align_->align, std::move(align_->items))));
    align_.reset();
  }
  void close_warichu() {
    KvzIrElement block = element(KvzIrNode::warichu(std::move(*warichu_)));
    warichu_.reset();
    place(std::move(block), Rule::Blank);
  }

  bool strict_;
  ElementList root_;
  std::vector<std::size_t> section_heads_;
  std::optional<ElementList> table_;
  std::optional<ElementList> box_;
  std::optional<IndentBlock> indent_;
  std::optional<AlignBlock> align_;
  std::optional<NodeList> warichu_;
};

// A section's title: the text of its heading, ruby counted by its base (the
// words as printed, not their reading).
std::string heading_title(const KvzIrNode& heading) {
  std::string title;
  for (const KvzIrNode& n : heading.fields<document::HeadingData>().content) {
    if (n.kind() == KvzIrKind::Text) {
      title += n.text_value();
    } else if (n.kind() == KvzIrKind::Ruby) {
      title += ruby_base_text(n);
    }
  }
  return title.empty() ? "無題" : title;
}

// The heading of a heading line's block, inside the wrappers of an indented
// or aligned line.
const KvzIrNode& line_heading(const KvzIrNode& block) {
  if (block.kind() == KvzIrKind::Indentation) {
    return line_heading(block.fields<document::IndentationData>().content.front().node);
  }
  if (block.kind() == KvzIrKind::Alignment) {
    return line_heading(block.fields<document::AlignmentData>().content.front().node);
  }
  return block;
}

struct ParsedLines {
  KvzIrElement root;
  std::vector<std::size_t> section_heads;
};

// Prepares every line, a long text's on several threads, which take ranges of
// about kBytesPerRange bytes of lines in turn.
std::vector<Parser::Prepared> prepare_lines(const Parser& parser,
                                            const std::vector<std::string_view>& lines,
                                            std::size_t bytes, std::size_t most_threads) {
  constexpr std::size_t kBytesPerRange = 16 * 1024;
  std::vector<Parser::Prepared> prepared(lines.size());
  const std::size_t threads = threads_for_text(bytes, most_threads);
  // Each range stops at its first failing line: the lines after it are never
  // completed, the parse fails there.
  const auto prepare_range = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      try {
        prepared[i] = parser.prepare(lines[i], i + 1);
      } catch (const std::exception& e) {
        prepared[i].error = fmt::format("Line {}: {}", i + 1, e.what());
      }
      if (prepared[i].error) return;
    }
  };
  if (threads == 1) {
    prepare_range(0, lines.size());
    return prepared;
  }
  std::vector<std::size_t> starts{0};
  std::size_t in_range = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    in_range += lines[i].size() + 1;
    if (in_range >= kBytesPerRange) {
      starts.push_back(i + 1);
      in_range = 0;
    }
  }
  if (starts.back() != lines.size()) starts.push_back(lines.size());
  run_pieces_in_turn(starts.size() - 1, threads,
                     [&](std::size_t k) { prepare_range(starts[k], starts[k + 1]); });
  return prepared;
}

Result<ParsedLines> parse_lines(std::string_view text, bool strict, std::size_t threads) {
  Parser parser(strict);
  const std::vector<std::string_view> lines = split_text_lines(text);
  std::vector<Parser::Prepared> prepared = prepare_lines(parser, lines, text.size(), threads);
  for (Parser::Prepared& line : prepared) {
    if (line.error) return fail(std::move(*line.error));
    parser.complete(line);
  }
  std::vector<std::size_t> heads = parser.section_heads();
  return ParsedLines{parser.finish(), std::move(heads)};
}

}  // namespace

Result<KvzIrElement> parse_aozora_lines(std::string_view text, bool strict, std::size_t threads) {
  auto parsed = parse_lines(text, strict, threads);
  if (!parsed) return fail(parsed.error());
  return std::move(parsed->root);
}

Result<ImportedDocument> parse_aozora_document(std::string_view text, std::size_t threads) {
  auto parsed = parse_lines(text, true, threads);
  if (!parsed) return fail(parsed.error());
  ImportedDocument doc;

  const std::vector<std::string_view> lines = split_text_lines(text);
  std::size_t i = 0;
  const auto next_non_blank = [&]() -> std::optional<std::string_view> {
    while (i < lines.size() && is_white_space_only(lines[i])) ++i;
    if (i == lines.size()) return std::nullopt;
    return lines[i++];
  };
  if (auto first = next_non_blank(); first && first->find("［＃") == std::string_view::npos) {
    doc.title = std::string(*first);
  }
  if (auto second = next_non_blank(); second && second->find("［＃") == std::string_view::npos) {
    doc.author = std::string(*second);
  }
  if (const std::size_t at = text.rfind("底本："); at != std::string_view::npos) {
    doc.colophon = std::string(text.substr(at));
  }

  // A heading outside every container stays the first block of the section
  // it opens, so the section's node holds its text; the section's title and
  // level are read from it.
  ImportedSection current{"はじめに", {}, 0};
  auto& blocks = std::get<ElementList>(parsed->root.node.payload());
  auto head = parsed->section_heads.begin();
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (head != parsed->section_heads.end() && *head == k) {
      ++head;
      if (!current.blocks.empty()) doc.sections.push_back(std::move(current));
      const KvzIrNode& heading = line_heading(blocks[k].node);
      current = ImportedSection{
          heading_title(heading), {}, heading.fields<document::HeadingData>().level};
    }
    current.blocks.push_back(std::move(blocks[k]));
  }
  if (!current.blocks.empty()) doc.sections.push_back(std::move(current));
  return doc;
}

ElementList parse_aozora_snippet(std::string_view text) {
  auto root = parse_aozora_lines(text, false);
  if (!root) return {element(KvzIrNode::text(std::string(text)))};
  ElementList out;
  for (KvzIrElement& block : std::get<ElementList>(root->node.payload())) {
    if (block.node.kind() == KvzIrKind::Paragraph) {
      for (const KvzIrNode& n : block.node.nodes()) out.push_back(element(n));
      out.push_back(element(KvzIrNode::text("\n")));
    } else {
      out.push_back(std::move(block));
    }
  }
  return out;
}

}  // namespace vp::interchange
