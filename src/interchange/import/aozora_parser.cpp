#include "interchange/import/aozora_parser.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.hpp"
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

// Makes a node right in the slot of the list it is added to. A book has a
// node per word of ruby; building each one aside and moving it in (and then
// destroying the emptied one) was a large part of the parse.
template <class Make>
struct InPlace {
  Make make;
  // Not explicit: the list's emplace converts, and the node is made where it
  // is to stand.
  operator KvzIrNode() { return make(); }
};
template <class Make>
KvzIrNode& add(NodeList& nodes, Make make) {
  return nodes.emplace_back(InPlace<Make>{std::move(make)});
}

std::string font_size_text(float scale) {
  std::array<char, 64> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), scale, std::chars_format::fixed);
  if (ec != std::errc()) return "FONT_SIZE:1";
  return "FONT_SIZE:" + std::string(buffer.data(), end);
}

// Whether a text holds a "［" or a "《". Most text between ruby holds neither,
// and one pass over its bytes costs less than a search for each.
bool holds_open_bracket(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 2; i < text.size(); ++i) {
    if ((bytes[i] == 0xBB && bytes[i - 1] == 0xBC && bytes[i - 2] == 0xEF) ||
        (bytes[i] == 0x8A && bytes[i - 1] == 0x80 && bytes[i - 2] == 0xE3)) {
      return true;
    }
  }
  return false;
}

// Only really broken notation fails the strict parse: a "［＃" that is never
// closed, or a "《" with no "》" after it on its line. Every closed
// annotation became a token of its own, so a "［＃" in text is an open one.
Result<void> validate(const AozoraToken& token, std::size_t line_number) {
  if (token.kind != K::Text || !holds_open_bracket(token.text)) return {};
  const std::string_view text = token.text;
  for (std::size_t at = find_literal(text, "［＃"); at != std::string_view::npos;
       at = find_literal(text, "［＃", at + 1)) {
    if (!text.substr(at).starts_with("［＃］")) {
      return fail(fmt::format("Line {}: Found malformed Aozora note tag: {}", line_number,
                              quoted_token(text)));
    }
  }
  // A reading in 《》 with no base before it is quoted text (a colophon's list
  // of corrections writes 【《かけ》→《か》】); only a 《 that is never closed
  // on its line is a broken ruby.
  const std::size_t open = text.rfind("《");
  if (open != std::string_view::npos && text.find("》", open) == std::string_view::npos) {
    return fail(
        fmt::format("Line {}: Found malformed Aozora ruby: {}", line_number, quoted_token(text)));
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

// The quoted text stands right before its annotation: it is looked for among
// the last nodes of the line only, a window that doubles until it holds the
// text or a few times its length. A line of thousands of marks then costs a
// look at each mark's own words, not at the whole line each time.
std::optional<TargetSpan> find_target(const NodeList& nodes, std::string_view target) {
  if (target.empty() || nodes.empty()) return std::nullopt;
  const std::size_t most_bytes = 4 * target.size() + 256;
  bool saw_ruby = false;
  for (bool with_reading : {true, false}) {
    // Without ruby in the window, the second look would see the same text.
    if (!with_reading && !saw_ruby) break;
    std::size_t window = 1;
    for (;;) {
      const std::size_t from = nodes.size() - std::min(window, nodes.size());
      std::string joined;
      std::vector<std::pair<std::size_t, std::size_t>> spans;
      for (std::size_t k = from; k < nodes.size(); ++k) {
        const KvzIrNode& n = nodes[k];
        const std::size_t begin = joined.size();
        if (n.kind() == KvzIrKind::Text) {
          joined += n.text_value();
        } else if (n.kind() == KvzIrKind::Ruby) {
          saw_ruby = true;
          joined += ruby_base_text(n);
          if (with_reading) joined += "《" + n.fields<document::RubyData>().text + "》";
        } else if (n.kind() == KvzIrKind::Gaiji) {
          joined += "※［＃" + n.text_value() + "］";
        } else {
          joined += '\x1f';  // nothing quoted runs across other nodes
        }
        spans.emplace_back(begin, joined.size());
      }
      const std::size_t at = joined.rfind(target);
      if (at != std::string::npos) {
        const std::size_t end = at + target.size();
        TargetSpan span;
        while (spans[span.first].second <= at) ++span.first;
        span.last = span.first;
        while (spans[span.last].second < end) ++span.last;
        span.head = at - spans[span.first].first;
        span.tail = spans[span.last].second - end;
        span.first += from;
        span.last += from;
        const bool cut_ok = (span.head == 0 || nodes[span.first].kind() == KvzIrKind::Text) &&
                            (span.tail == 0 || nodes[span.last].kind() == KvzIrKind::Text);
        if (cut_ok) return span;
        break;
      }
      if (from == 0 || joined.size() >= most_bytes) break;
      window *= 2;
    }
  }
  return std::nullopt;
}

// Replaces the occurrence of `target` that stands last before the annotation
// by what `wrap` makes of its nodes; false when the target is not on the line
// (the caller keeps the annotation as a note, so no word is added or lost).
template <class Wrap>
bool mark_target(NodeList& nodes, std::string_view target, Wrap wrap) {
  auto span = find_target(nodes, target);
  if (!span) return false;
  const auto at = [&](std::size_t k) { return nodes.begin() + static_cast<std::ptrdiff_t>(k); };
  NodeList inside(std::make_move_iterator(at(span->first)),
                  std::make_move_iterator(at(span->last + 1)));
  NodeList after(std::make_move_iterator(at(span->last + 1)), std::make_move_iterator(nodes.end()));
  nodes.erase(at(span->first), nodes.end());
  const auto cut = [](const KvzIrNode& n, std::size_t from, std::size_t to) {
    return KvzIrNode::text(n.text_value().substr(from, to - from));
  };
  if (span->tail > 0) {
    const std::string& text = inside.back().text_value();
    after.insert(after.begin(), cut(inside.back(), text.size() - span->tail, text.size()));
    inside.back() = cut(inside.back(), 0, text.size() - span->tail);
  }
  if (span->head > 0) {
    nodes.push_back(cut(inside.front(), 0, span->head));
    inside.front() = cut(inside.front(), span->head, inside.front().text_value().size());
  }
  NodeList marked = wrap(std::move(inside));
  for (KvzIrNode& n : marked) nodes.push_back(std::move(n));
  for (KvzIrNode& n : after) nodes.push_back(std::move(n));
  return true;
}

// The body of an annotation as written: "［＃" and "］" taken off.
std::string note_body(const AozoraToken& t) {
  const std::string_view whole = t.whole;
  if (whole.size() < 9) return std::string(t.text);
  return std::string(whole.substr(6, whole.size() - 9));
}

// The marker texts the block forms of marks leave in a line.
bool is_marker_text(std::string_view text) {
  return text.starts_with("EMPHASIS_START:") || text == "EMPHASIS_END" ||
         text.starts_with("SIDELINE_START:") || text == "SIDELINE_END" ||
         text.starts_with("FONT_SIZE:");
}

// How an annotation was written, kept on the element it built so that the
// Aozora export writes it back as it came while the element is unchanged.
void keep_form(KvzIrElement& block, std::string_view key, std::string_view value) {
  if (!value.empty()) block.attributes.extra[std::string(key)] = std::string(value);
}

class Parser {
  struct LineState;
  using LineStatePtr = std::unique_ptr<LineState>;

 public:
  Parser(bool strict, RubyNotations notations) : strict_(strict), notations_(notations) {}

  // The work of one line that depends on nothing before it: its tokens, their
  // check and its inline nodes. Lines are prepared independently (on several
  // threads for a long text) and completed in order; preparing reads only the
  // parser's settings, never what completing builds.
  struct Prepared {
    LineStatePtr state;
    std::optional<std::string> error;
  };
  [[nodiscard]] Prepared prepare(std::string_view text, std::size_t number) const {
    // One list per thread, kept from line to line.
    thread_local std::vector<AozoraToken> tokens;
    const bool may_be_broken = tokenize_aozora_line(text, tokens, notations_);
    if (strict_ && may_be_broken) {
      for (const AozoraToken& t : tokens) {
        if (auto ok = validate(t, number); !ok) return {nullptr, ok.error()};
      }
    }
    auto s = std::make_unique<LineState>();
    s->inline_nodes.reserve(tokens.size());
    for (AozoraToken& t : tokens) take(t, *s);
    end_of_line(*s);
    return {std::move(s), std::nullopt};
  }

  // Places a prepared line in the block structure.
  void complete(Prepared& line, std::size_t number) {
    for (std::string_view keyword : line.state->note_keywords) {
      UnbuiltNotes& notes = unbuilt_[std::string(keyword)];
      if (notes.count++ == 0) notes.first_line = number;
    }
    complete(*line.state);
  }

  KvzIrElement finish() {
    if (indent_) close_indent();
    if (align_) close_align();
    if (warichu_) close_warichu({});
    if (table_) close_table();
    if (box_) close_box();
    return element(KvzIrNode::root(std::move(root_)));
  }

  // The positions among the root's blocks of the headings that open sections.
  [[nodiscard]] const std::vector<std::size_t>& section_heads() const { return section_heads_; }
  [[nodiscard]] const std::map<std::string, UnbuiltNotes>& unbuilt_notes() const {
    return unbuilt_;
  }

 private:
  struct Event {
    AozoraToken token;
    std::size_t at = 0;  // inline nodes before it on the line
  };
  // A mark of the one-line form (［＃傍点］…［＃傍点終わり］) not yet closed.
  struct OpenMark {
    bool emphasis = true;
    std::string_view style;
    std::size_t at = 0;
  };
  struct LineState {
    NodeList inline_nodes;
    std::vector<Event> events;  // container starts and ends, in line order
    std::vector<std::string_view> note_keywords;
    // Each kind pairs with its own last start: an end looks at one entry.
    std::vector<OpenMark> open_emphasis;
    std::vector<OpenMark> open_side_lines;
    // Where each warichu not yet closed on the line began, and how it was written.
    std::vector<std::pair<std::size_t, std::string_view>> open_warichu;
    std::string_view page_break;  // the annotation, when the line has one
    bool rule = false;
    // A warichu block that opens or closes on the line, at a node position.
    std::optional<std::size_t> warichu_start;
    std::string_view warichu_start_whole;
    std::optional<std::size_t> warichu_end;
    std::string_view warichu_end_whole;
    std::optional<std::uint32_t> line_indent;
    std::string_view line_indent_whole;
    std::optional<std::uint8_t> heading;
    std::string_view heading_form;  // "pair" for ［＃中見出し］…［＃中見出し終わり］
    std::string_view heading_variant;  // 同行, 窓
    std::string_view heading_quote;    // the text a trailing annotation quotes
    std::optional<std::size_t> heading_pair_at;
    bool heading_pair_closed = false;
    // A run-in heading: its nodes are the line's first ones, the rest a paragraph.
    std::optional<std::size_t> run_in;
    std::optional<std::uint8_t> heading_block_start;
    std::string_view heading_block_variant;
    bool heading_block_end = false;
    std::optional<std::string> single_align;
    std::string_view single_align_whole;
  };
  struct IndentBlock {
    std::uint32_t chars = 0;
    std::optional<std::uint32_t> wrap;
    std::string_view whole;
    ElementList items;
  };
  struct AlignBlock {
    std::string align;
    std::string_view whole;
    ElementList items;
  };
  struct WarichuBlock {
    std::string_view whole;
    NodeList paragraphs;
  };
  struct HeadingBlock {
    std::uint8_t level = 0;
    std::string_view variant;
  };

  static void as_note(const AozoraToken& t, LineState& s) {
    std::string body = note_body(t);
    if (std::string_view keyword = aozora_note_keyword(body); !keyword.empty()) {
      s.note_keywords.push_back(keyword);
    }
    s.inline_nodes.push_back(KvzIrNode::note(std::move(body)));
  }

  static void take(AozoraToken& t, LineState& s) {
    NodeList& out = s.inline_nodes;
    switch (t.kind) {
      case K::Text:
        add(out, [&] { return KvzIrNode::text_of(t.text); });
        break;
      case K::Ruby:
        add(out, [&] { return KvzIrNode::ruby_of(t.text, t.second); });
        break;
      case K::Note:
        if (t.whole.empty()) {
          out.push_back(KvzIrNode::note(std::string(t.text)));
          if (auto keyword = aozora_note_keyword(t.text); !keyword.empty()) {
            s.note_keywords.push_back(keyword);
          }
        } else {
          as_note(t, s);
        }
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
      case K::SideLineStart:
        if (t.single_line) {
          (t.kind == K::EmphasisStart ? s.open_emphasis : s.open_side_lines)
              .push_back({t.kind == K::EmphasisStart, t.text, out.size()});
        } else {
          out.push_back(
              KvzIrNode::text((t.kind == K::EmphasisStart ? "EMPHASIS_START:" : "SIDELINE_START:") +
                              std::string(t.text)));
        }
        break;
      case K::EmphasisEnd:
      case K::SideLineEnd: {
        const bool emphasis = t.kind == K::EmphasisEnd;
        std::vector<OpenMark>& opens = emphasis ? s.open_emphasis : s.open_side_lines;
        if (t.single_line && !opens.empty() && opens.back().at <= out.size()) {
          const std::string style(opens.back().style);
          for (std::size_t k = opens.back().at; k < out.size(); ++k) {
            out[k] = emphasis ? KvzIrNode::emphasis(style, std::move(out[k]))
                              : KvzIrNode::side_line(style, std::move(out[k]));
          }
          opens.pop_back();
          break;
        }
        out.push_back(KvzIrNode::text(emphasis ? "EMPHASIS_END" : "SIDELINE_END"));
        break;
      }
      case K::FontSize:
        out.push_back(KvzIrNode::text(font_size_text(t.scale)));
        break;
      case K::EmphasisMark:
      case K::SideLineMark: {
        const bool emphasis = t.kind == K::EmphasisMark;
        const bool marked = mark_target(out, t.second, [&](NodeList inside) {
          for (KvzIrNode& n : inside) {
            n = emphasis ? KvzIrNode::emphasis(std::string(t.text), std::move(n))
                         : KvzIrNode::side_line(std::string(t.text), std::move(n));
          }
          return inside;
        });
        if (!marked) as_note(t, s);
        break;
      }
      case K::BoxMark:
        if (!mark_target(out, t.second, [&](NodeList inside) {
              return NodeList{KvzIrNode::box({element(KvzIrNode::paragraph(std::move(inside)))})};
            })) {
          as_note(t, s);
        }
        break;
      case K::Heading: {
        // The heading's text is normally on the line already; only when it is
        // not does the annotation add it.
        const auto span = find_target(out, t.text);
        bool found = span.has_value();
        for (std::size_t k = out.size(); k-- > 0 && !found && out.size() - k <= 8;) {
          found = out[k].kind() == KvzIrKind::Ruby &&
                  out[k].fields<document::RubyData>().text.find(t.text) != std::string::npos;
        }
        if (!found) {
          // Alone on its line the annotation is its own heading; after words
          // it does not quote, it is a note and adds none of its words.
          if (!out.empty()) {
            as_note(t, s);
            break;
          }
          out.push_back(KvzIrNode::text(std::string(t.text)));
        }
        s.heading = t.level;
        s.heading_form = "quoted";
        s.heading_quote = t.text;
        s.heading_variant = t.variant;
        // A run-in or window heading is what stands before its annotation;
        // the words after it are the paragraph it heads.
        if (!t.variant.empty()) s.run_in = out.size();
        break;
      }
      case K::HeadingStart:
        if (t.single_line) {
          s.heading = t.level;
          s.heading_form = "pair";
          s.heading_variant = t.variant;
          s.heading_pair_at = out.size();
        } else {
          s.heading_block_start = t.level;
          s.heading_block_variant = t.variant;
        }
        break;
      case K::HeadingEnd:
        // The end of a pair on its line, or else of a heading block.
        if (t.single_line && s.heading_pair_at) {
          s.heading_pair_closed = true;
          // Words after the pair are the paragraph the heading stands over.
          if (!s.run_in) s.run_in = out.size();
        } else {
          s.heading_block_end = true;
        }
        break;
      case K::LineIndent:
        // Only at the start of its line does it indent the line; elsewhere it
        // is kept where it stands.
        if (!out.empty()) {
          as_note(t, s);
          break;
        }
        s.line_indent = t.count;
        s.line_indent_whole = t.whole;
        break;
      case K::AlignStart:
        if (t.single_line) {
          if (!out.empty()) {
            as_note(t, s);
            break;
          }
          s.single_align = std::string(t.text);
          s.single_align_whole = t.whole;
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
        if (t.single_line) {
          s.open_warichu.emplace_back(out.size(), t.whole);
        } else {
          s.warichu_start = out.size();
          s.warichu_start_whole = t.whole;
        }
        break;
      case K::WarichuEnd:
        if (!s.open_warichu.empty() && s.open_warichu.back().first <= out.size()) {
          // A warichu on the line of its text: its own words, in place.
          const std::size_t at = s.open_warichu.back().first;
          s.open_warichu.pop_back();
          NodeList inside(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(at)),
                          std::make_move_iterator(out.end()));
          out.erase(out.begin() + static_cast<std::ptrdiff_t>(at), out.end());
          out.push_back(KvzIrNode::warichu(std::move(inside)));
        } else if (!s.warichu_end) {
          s.warichu_end = out.size();
          s.warichu_end_whole = t.whole;
        } else {
          as_note(t, s);
        }
        break;
      case K::PageBreak:
        s.page_break = t.whole.empty() ? std::string_view("［＃改ページ］") : t.whole;
        break;
      case K::Rule:
        s.rule = true;
        break;
    }
  }

  // What stays open at the end of its line: a one-line mark becomes the
  // block form's marker where it began, a warichu opens a block there, and
  // a pair heading with nothing after its start opens a heading block.
  static void end_of_line(LineState& s) {
    NodeList& out = s.inline_nodes;
    if (!s.open_emphasis.empty() || !s.open_side_lines.empty()) {
      // Merged in one pass: a line of thousands of open marks is no slower
      // than its nodes.
      std::vector<OpenMark> opens = std::move(s.open_emphasis);
      opens.insert(opens.end(), s.open_side_lines.begin(), s.open_side_lines.end());
      std::stable_sort(opens.begin(), opens.end(),
                       [](const OpenMark& a, const OpenMark& b) { return a.at < b.at; });
      NodeList merged;
      merged.reserve(out.size() + opens.size());
      std::size_t next = 0;
      for (std::size_t k = 0; k <= out.size(); ++k) {
        for (; next < opens.size() && (opens[next].at <= k || k == out.size()); ++next) {
          merged.push_back(
              KvzIrNode::text((opens[next].emphasis ? "EMPHASIS_START:" : "SIDELINE_START:") +
                              std::string(opens[next].style)));
        }
        if (k < out.size()) merged.push_back(std::move(out[k]));
      }
      out = std::move(merged);
    }
    if (!s.open_warichu.empty() && !s.warichu_start) {
      s.warichu_start = s.open_warichu.front().first;
      s.warichu_start_whole = s.open_warichu.front().second;
    }
    if (s.heading_pair_at && !s.heading_pair_closed && *s.heading_pair_at == out.size() &&
        !s.heading_block_start) {
      s.heading_block_start = s.heading;
      s.heading_block_variant = s.heading_variant;
      s.heading.reset();
      s.heading_form = {};
      s.heading_variant = {};
    }
  }

  // The line's paragraph (or heading) as a block: wrapped in an indentation
  // element for ［＃N字下げ］ and in an alignment element for ［＃地付き］ and
  // ［＃中寄せ］.
  KvzIrElement paragraph_block(NodeList nodes, const LineState& s) {
    return line_block(element(KvzIrNode::paragraph(std::move(nodes))), s);
  }
  KvzIrElement line_block(KvzIrElement block, const LineState& s) {
    if (s.line_indent) {
      block = element(
          KvzIrNode::indentation(static_cast<std::int32_t>(*s.line_indent), {std::move(block)}));
      keep_form(block, "aozora_line", s.line_indent_whole);
      keep_form(block, "aozora_chars", std::to_string(*s.line_indent));
    }
    if (s.single_align) {
      block = element(KvzIrNode::alignment(*s.single_align, {std::move(block)}));
      keep_form(block, "aozora_line", s.single_align_whole);
      keep_form(block, "aozora_align", *s.single_align);
    }
    return block;
  }

  KvzIrElement heading_element(NodeList nodes, const LineState& s) {
    // Neighbouring words are one text: a heading's words come back from its
    // export as one run, whichever annotations stood between them.
    NodeList merged;
    merged.reserve(nodes.size());
    for (KvzIrNode& n : nodes) {
      const bool plain = n.kind() == KvzIrKind::Text && !is_marker_text(n.text_value());
      if (plain && !merged.empty() && merged.back().kind() == KvzIrKind::Text &&
          !is_marker_text(merged.back().text_value())) {
        merged.back() = KvzIrNode::text(merged.back().text_value() + n.text_value());
      } else {
        merged.push_back(std::move(n));
      }
    }
    nodes = std::move(merged);
    KvzIrElement heading = element(KvzIrNode::heading(*s.heading, std::move(nodes)));
    keep_form(heading, "aozora_heading", s.heading_form);
    keep_form(heading, "aozora_variant", s.heading_variant);
    keep_form(heading, "aozora_quote", s.heading_quote);
    return heading;
  }

  // A paragraph, or the next paragraph of an open warichu block.
  void place_paragraph(NodeList nodes, const LineState& s) {
    if (warichu_) {
      warichu_->paragraphs.push_back(KvzIrNode::paragraph(std::move(nodes)));
    } else {
      place(paragraph_block(std::move(nodes), s), Rule::Content);
    }
  }

  void complete(LineState& s) {
    if (!s.page_break.empty()) {
      KvzIrElement page = element(KvzIrNode::page_break());
      if (s.page_break != "［＃改ページ］") keep_form(page, "aozora", s.page_break);
      root_.push_back(std::move(page));
    }
    if (s.rule) root_.push_back(element(KvzIrNode::rule()));
    if (s.heading_block_start) {
      heading_block_ = HeadingBlock{*s.heading_block_start, s.heading_block_variant};
    }
    if (heading_block_ && !s.heading && !s.inline_nodes.empty()) {
      s.heading = heading_block_->level;
      s.heading_form = "block";
      s.heading_variant = heading_block_->variant;
    }
    if (s.heading_block_end) heading_block_.reset();
    if (s.heading || !s.events.empty()) {
      std::optional<KvzIrElement> content;
      NodeList rest;
      if (s.heading) {
        NodeList nodes = std::move(s.inline_nodes);
        if (s.run_in && *s.run_in < nodes.size()) {
          rest.assign(
              std::make_move_iterator(nodes.begin() + static_cast<std::ptrdiff_t>(*s.run_in)),
              std::make_move_iterator(nodes.end()));
          nodes.resize(*s.run_in);
        }
        content = line_block(heading_element(std::move(nodes), s), s);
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
        if (!rest.empty()) {
          KvzIrElement paragraph = element(KvzIrNode::paragraph(std::move(rest)));
          keep_form(paragraph, "aozora_run_in", "1");
          place(std::move(paragraph), Rule::Content);
        }
      }
      for (; next < s.events.size(); ++next) apply(s.events[next].token);
      warichu_marks(s, {});
      return;
    }
    if (s.warichu_start || s.warichu_end) {
      warichu_marks(s, std::move(s.inline_nodes));
      return;
    }
    if (!s.inline_nodes.empty()) {
      place_paragraph(std::move(s.inline_nodes), s);
    } else if (s.page_break.empty() && !s.rule && !s.single_align && !s.heading_block_start &&
               !s.heading_block_end) {
      place(element(KvzIrNode::paragraph({})), Rule::Blank);
    }
  }

  // A line that opens or closes a warichu block: the words before the start
  // stay outside, those after it are its first line; the words before the
  // end are its last line, those after it stand outside again.
  void warichu_marks(const LineState& s, NodeList nodes) {
    const auto cut = [&](std::size_t at) {
      at = std::min(at, nodes.size());
      NodeList after(std::make_move_iterator(nodes.begin() + static_cast<std::ptrdiff_t>(at)),
                     std::make_move_iterator(nodes.end()));
      nodes.resize(at);
      return after;
    };
    std::optional<std::size_t> start = s.warichu_start;
    if (s.warichu_end && (!start || *s.warichu_end <= *start) && warichu_) {
      NodeList after = cut(*s.warichu_end);
      if (!nodes.empty()) warichu_->paragraphs.push_back(KvzIrNode::paragraph(std::move(nodes)));
      close_warichu(s.warichu_end_whole);
      nodes = std::move(after);
      if (start) *start -= std::min(*start, *s.warichu_end);
    }
    if (start) {
      NodeList after = cut(*start);
      if (!nodes.empty()) place_paragraph(std::move(nodes), s);
      // A warichu opened while one is open ends the first one there.
      if (warichu_) close_warichu({});
      warichu_ = WarichuBlock{s.warichu_start_whole, {}};
      if (!after.empty()) warichu_->paragraphs.push_back(KvzIrNode::paragraph(std::move(after)));
      return;
    }
    if (!nodes.empty()) place_paragraph(std::move(nodes), s);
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
        indent_ = IndentBlock{t.count, t.wrap, t.whole, {}};
        break;
      case K::IndentEnd:
        if (indent_) close_indent();
        break;
      case K::AlignStart:
        if (align_) close_align();
        align_ = AlignBlock{std::string(t.text), t.whole, {}};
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
    keep_form(block, "aozora_open", indent_->whole);
    keep_form(block, "aozora_chars", std::to_string(indent_->chars));
    root_.push_back(std::move(block));
    indent_.reset();
  }
  void close_align() {
    KvzIrElement block = element(KvzIrNode::alignment(align_->align, std::move(align_->items)));
    keep_form(block, "aozora_open", align_->whole);
    keep_form(block, "aozora_align", align_->align);
    root_.push_back(std::move(block));
    align_.reset();
  }
  void close_warichu(std::string_view close) {
    KvzIrElement block = element(KvzIrNode::warichu(std::move(warichu_->paragraphs)));
    if (warichu_->whole != "［＃割り注］") keep_form(block, "aozora_open", warichu_->whole);
    if (close != "［＃割り注終わり］") keep_form(block, "aozora_close", close);
    warichu_.reset();
    place(std::move(block), Rule::Blank);
  }

  bool strict_;
  RubyNotations notations_;
  ElementList root_;
  std::vector<std::size_t> section_heads_;
  std::map<std::string, UnbuiltNotes> unbuilt_;
  std::optional<ElementList> table_;
  std::optional<ElementList> box_;
  std::optional<IndentBlock> indent_;
  std::optional<AlignBlock> align_;
  std::optional<WarichuBlock> warichu_;
  std::optional<HeadingBlock> heading_block_;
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
  std::vector<std::string_view> lines;  // of the text parsed
  KvzIrElement root;
  std::vector<std::size_t> section_heads;
  std::map<std::string, UnbuiltNotes> unbuilt_notes;
};

// Line `i` (from 0) prepared, or the reason it could not be.
Parser::Prepared prepare_line(const Parser& parser, const std::vector<std::string_view>& lines,
                              std::size_t i) {
  try {
    return parser.prepare(lines[i], i + 1);
  } catch (const std::exception& e) {
    return {nullptr, fmt::format("Line {}: {}", i + 1, e.what())};
  }
}

// Prepares every line on `threads` threads (more than one), which take ranges
// of about kBytesPerRange bytes of lines in turn, and completes them in order
// on the calling thread as their ranges are done: the completing overlaps the
// preparing of the ranges after. The first failing line's reason, if any.
std::optional<std::string> prepare_and_complete_lines(Parser& parser,
                                                      const std::vector<std::string_view>& lines,
                                                      std::size_t threads) {
  constexpr std::size_t kBytesPerRange = 16 * 1024;
  std::vector<Parser::Prepared> prepared(lines.size());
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
  // Each range stops at its first failing line: the lines after it are never
  // completed, the parse fails there. Preparing reads nothing that completing
  // changes, so the two run side by side.
  const auto prepare_range = [&](std::size_t k) {
    for (std::size_t i = starts[k]; i < starts[k + 1]; ++i) {
      prepared[i] = prepare_line(parser, lines, i);
      if (prepared[i].error) return;
    }
  };
  std::optional<std::string> error;
  const auto complete_range = [&](std::size_t k) {
    for (std::size_t i = starts[k]; i < starts[k + 1]; ++i) {
      if (prepared[i].error) {
        error = std::move(prepared[i].error);
        return false;
      }
      parser.complete(prepared[i], i + 1);
      prepared[i].state.reset();
    }
    return true;
  };
  run_pieces_in_turn_then(starts.size() - 1, threads, prepare_range, complete_range);
  return error;
}

Result<ParsedLines> parse_lines(std::string_view text, bool strict, std::size_t threads,
                                RubyNotations notations) {
  Parser parser(strict, notations);
  std::vector<std::string_view> lines = split_text_lines(text);
  if (const std::size_t used = threads_for_text(text.size(), threads); used == 1) {
    // Each line is completed right after it is prepared, while what it made
    // is still in the cache; completing a book's lines after all of them had
    // been prepared missed it at every line.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      Parser::Prepared line = prepare_line(parser, lines, i);
      if (line.error) return fail(std::move(*line.error));
      parser.complete(line, i + 1);
    }
  } else {
    if (auto error = prepare_and_complete_lines(parser, lines, used)) {
      return fail(std::move(*error));
    }
  }
  std::vector<std::size_t> heads = parser.section_heads();
  auto unbuilt = parser.unbuilt_notes();
  KvzIrElement root = parser.finish();
  return ParsedLines{std::move(lines), std::move(root), std::move(heads), std::move(unbuilt)};
}

}  // namespace

Result<KvzIrElement> parse_aozora_lines(std::string_view text, bool strict, std::size_t threads,
                                        RubyNotations notations) {
  auto parsed = parse_lines(text, strict, threads, notations);
  if (!parsed) return fail(parsed.error());
  return std::move(parsed->root);
}

Result<ImportedDocument> parse_aozora_document(std::string_view text, std::size_t threads) {
  auto parsed = parse_lines(text, true, threads, RubyNotations::Aozora);
  if (!parsed) return fail(parsed.error());
  ImportedDocument doc;
  doc.unbuilt_notes = std::move(parsed->unbuilt_notes);

  const std::vector<std::string_view>& lines = parsed->lines;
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
  auto root = parse_aozora_lines(text, false, 0, RubyNotations::Every);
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
