#include "interchange/import/aozora_parser.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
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
Result<void> validate(const AozoraToken& token, std::string_view line, std::size_t line_number) {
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
  // on its line is a broken ruby. The 》 may stand in a later token: a
  // reading with no base may hold a gaiji note (Violon《※［＃…］オロン》).
  const std::size_t open = text.rfind("《");
  if (open != std::string_view::npos && text.find("》", open) == std::string_view::npos &&
      line.find("》", token.end) == std::string_view::npos) {
    return fail(
        fmt::format("Line {}: Found malformed Aozora ruby: {}", line_number, quoted_token(text)));
  }
  return {};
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
          joined += n.fields<document::RubyData>().base.text();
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
// by what `wrap` makes of its nodes: where they now stand, or nothing when
// the target is not on the line (the caller keeps the annotation as a note,
// so no word is added or lost).
template <class Wrap>
std::optional<std::pair<std::size_t, std::size_t>> mark_target(NodeList& nodes,
                                                               std::string_view target, Wrap wrap) {
  auto span = find_target(nodes, target);
  if (!span) return std::nullopt;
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
  const std::size_t first = nodes.size();
  for (KvzIrNode& n : marked) nodes.push_back(std::move(n));
  const std::size_t end = nodes.size();
  for (KvzIrNode& n : after) nodes.push_back(std::move(n));
  return std::pair{first, end};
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

  // The lines (numbered from 1, first exclusive, second inclusive) of the
  // book's legend.
  void set_legend(std::pair<std::size_t, std::size_t> lines) { legend_ = lines; }

  // The work of one line that depends on nothing before it: its tokens, their
  // check and its inline nodes. Lines are prepared independently (on several
  // threads for a long text) and completed in order; preparing reads only the
  // parser's settings, never what completing builds.
  struct Prepared {
    LineStatePtr state;
    std::optional<std::string> error;
  };
  [[nodiscard]] Prepared prepare(std::string_view text, std::size_t number) const {
    if (number > legend_.first && number <= legend_.second) {
      // The legend shows the notation as the writer types it: its examples
      // are its words, not annotations of the body.
      auto s = std::make_unique<LineState>();
      if (!text.empty()) s->inline_nodes.push_back(KvzIrNode::text_of(text));
      return {std::move(s), std::nullopt};
    }
    // One list per thread, kept from line to line.
    thread_local std::vector<AozoraToken> tokens;
    const bool may_be_broken = tokenize_aozora_line(text, tokens, notations_);
    if (strict_ && may_be_broken) {
      for (const AozoraToken& t : tokens) {
        if (auto ok = validate(t, text, number); !ok) return {nullptr, ok.error()};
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
    if (next_bare_ < bare_lines_.size()) follow_line(number);
  }

  // The lines (numbered from 1, ascending) whose line end the book's file
  // wrote as a bare line feed among CR LF ones.
  void set_bare_line_feeds(std::span<const std::size_t> lines) { bare_lines_ = lines; }

  // Each bare line feed as the top-level block that writes its line and the
  // line's place among that block's lines (from 0).
  [[nodiscard]] const std::vector<std::pair<std::size_t, std::size_t>>& bare_line_feeds() const {
    return bare_;
  }

  KvzIrElement finish() {
    // The warichu stands inside the containers open around it.
    if (warichu_) close_warichu({});
    while (!open_.empty()) close_innermost(false, {});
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
    std::size_t heading_quote_at = 0;  // the nodes before that annotation
    std::optional<std::size_t> heading_pair_at;
    bool heading_pair_closed = false;
    // A run-in heading: its nodes are the line's first ones, the rest a paragraph.
    std::optional<std::size_t> run_in;
    std::optional<std::uint8_t> heading_block_start;
    std::string_view heading_block_variant;
    bool heading_block_end = false;
    std::optional<std::string> single_align;
    std::string_view single_align_whole;
    // The line's ruby written with "｜", by their order on the line: the
    // export writes the bar back there even where the base needs none.
    std::string bars;
    std::uint32_t rubies = 0;
    // Where the marks of the one-line pair form (［＃傍点］…［＃傍点終わり］)
    // stand among the line's nodes ("2-5": nodes 2 to 4), and the warichu
    // written ［＃ここから割り注］…［＃ここで割り注終わり］ (by their node).
    std::string pairs;
    std::string warichu_here;
    // The retroactive marks that wrap several nodes, by the same ranges;
    // those whose quote wrote the ruby with its reading apart.
    std::string marks;
    std::string marks_quoting_ruby;
    // Marks written after notes that follow their run: "first-end-notes".
    std::string marks_after_notes;
  };
  // A block container the text opened and has not closed: a table, a box,
  // an indentation or an alignment block (the kind of its start token).
  // Containers nest in the order they were opened.
  struct OpenBlock {
    K kind = K::IndentStart;
    std::uint32_t chars = 0;
    std::optional<std::uint32_t> wrap;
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
    bool placed = false;  // its first line is a heading already
  };

  // A later line of a heading block (a blank one too) is a line of the one
  // heading the block is: added to it after a line feed. False when the line
  // is a heading of its own (the first one, or one with annotations of its
  // own).
  bool add_heading_line(LineState& s) {
    if (!heading_block_->placed || !s.events.empty() || s.single_align || s.run_in ||
        (s.line_indent && s.inline_nodes.empty())) {
      return false;
    }
    ElementList& list = open_.empty() ? root_ : open_.back().items;
    if (list.empty() || list.back().node.kind() != KvzIrKind::Heading) return false;
    const auto form = list.back().attributes.extra.find("aozora_heading");
    if (form == list.back().attributes.extra.end() || form->second != "block") return false;
    NodeList& content = std::get<document::HeadingData>(list.back().node.payload()).content;
    if (!s.bars.empty()) {
      // The line's ruby count on from those of the heading's lines before.
      std::size_t before = 0;
      for (const KvzIrNode& n : content) before += n.kind() == KvzIrKind::Ruby ? 1 : 0;
      std::string& bars = list.back().attributes.extra["aozora_bars"];
      for (std::size_t at = 0; at < s.bars.size();) {
        std::size_t ordinal = 0;
        const auto [end, ec] =
            std::from_chars(s.bars.data() + at, s.bars.data() + s.bars.size(), ordinal);
        if (ec != std::errc()) break;
        if (!bars.empty()) bars += ',';
        bars += std::to_string(before + ordinal);
        at = static_cast<std::size_t>(end - s.bars.data()) + 1;
      }
    }
    // The line break is a node of its own, as the editor's is. A heading's
    // line indents only inside the heading: its annotation is a note there.
    content.push_back(KvzIrNode::text("\n"));
    if (s.line_indent && s.line_indent_whole.size() >= 9) {
      const std::string_view whole = s.line_indent_whole;
      content.push_back(KvzIrNode::note(std::string(whole.substr(6, whole.size() - 9))));
    }
    for (KvzIrNode& n : s.inline_nodes) {
      const KvzIrNode& last = content.back();
      if (last.kind() == KvzIrKind::Text && n.kind() == KvzIrKind::Text &&
          last.text_value() != "\n" && !is_marker_text(n.text_value()) &&
          !is_marker_text(last.text_value())) {
        content.back() = KvzIrNode::text(content.back().text_value() + n.text_value());
      } else {
        content.push_back(std::move(n));
      }
    }
    return true;
  }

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
        if (literal_at(t.whole, 0, "｜")) {
          if (!s.bars.empty()) s.bars += ',';
          s.bars += std::to_string(s.rubies);
        }
        ++s.rubies;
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
          if (opens.back().at < out.size()) {
            if (!s.pairs.empty()) s.pairs += ',';
            s.pairs += fmt::format("{}-{}", opens.back().at, out.size());
          }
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
        const auto marked = mark_target(out, t.second, [&](NodeList inside) {
          for (KvzIrNode& n : inside) {
            n = emphasis ? KvzIrNode::emphasis(std::string(t.text), std::move(n))
                         : KvzIrNode::side_line(std::string(t.text), std::move(n));
          }
          return inside;
        });
        if (!marked) {
          as_note(t, s);
          break;
        }
        if (marked->second < out.size() &&
            std::all_of(out.begin() + static_cast<std::ptrdiff_t>(marked->second), out.end(),
                        [](const KvzIrNode& n) { return n.kind() == KvzIrKind::Note; })) {
          // Notes stood between the run and its annotation
          // (10［＃「10」は縦中横］［＃「10」に丸傍点］).
          if (!s.marks_after_notes.empty()) s.marks_after_notes += ',';
          s.marks_after_notes +=
              fmt::format("{}-{}-{}", marked->first, marked->second, out.size() - marked->second);
        } else if (marked->second - marked->first > 1) {
          // One annotation over several nodes (ruby and the text after it).
          std::string& list =
              t.second.find("《") != std::string_view::npos ? s.marks_quoting_ruby : s.marks;
          if (!list.empty()) list += ',';
          list += fmt::format("{}-{}", marked->first, marked->second);
        }
        break;
      }
      case K::BoxMark:
        if (!mark_target(out, t.second, [&](NodeList inside) {
              KvzIrElement boxed = element(KvzIrNode::paragraph(std::move(inside)));
              // A quote of ruby with its reading is written so again.
              if (t.second.find("《") != std::string_view::npos) {
                keep_form(boxed, "aozora_quote", t.second);
              }
              return NodeList{KvzIrNode::box({std::move(boxed)})};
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
        s.heading_quote_at = out.size();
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
          if (s.open_warichu.back().second == "［＃ここから割り注］" &&
              t.whole == "［＃ここで割り注終わり］") {
            if (!s.warichu_here.empty()) s.warichu_here += ',';
            s.warichu_here += std::to_string(at);
          }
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
    KvzIrElement paragraph = element(KvzIrNode::paragraph(std::move(nodes)));
    keep_form(paragraph, "aozora_bars", s.bars);
    keep_form(paragraph, "aozora_pairs", s.pairs);
    keep_form(paragraph, "aozora_warichu", s.warichu_here);
    keep_form(paragraph, "aozora_marks", s.marks);
    keep_form(paragraph, "aozora_marks_ruby", s.marks_quoting_ruby);
    keep_form(paragraph, "aozora_marks_notes", s.marks_after_notes);
    return line_block(std::move(paragraph), s);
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

  // The pairs of a line ("2-5,7-9") that stand at or after node `from`,
  // counted from there.
  static std::string shifted_pairs(std::string_view pairs, std::size_t from) {
    std::string out;
    for (std::size_t at = 0; at < pairs.size();) {
      std::size_t begin = 0;
      std::size_t end = 0;
      const char* const last = pairs.data() + pairs.size();
      auto [dash, ec] = std::from_chars(pairs.data() + at, last, begin);
      if (ec != std::errc() || dash == last) break;
      auto [next, ec2] = std::from_chars(dash + 1, last, end);
      if (ec2 != std::errc()) break;
      if (begin >= from) {
        if (!out.empty()) out += ',';
        out += fmt::format("{}-{}", begin - from, end - from);
      }
      at = static_cast<std::size_t>(next - pairs.data()) + 1;
    }
    return out;
  }

  KvzIrElement heading_element(NodeList nodes, const LineState& s) {
    // Notes standing after the annotation that quotes the heading come
    // back after it.
    std::size_t after = 0;
    if (s.heading_form == "quoted" && s.heading_quote_at < nodes.size()) {
      after = nodes.size() - s.heading_quote_at;
      for (std::size_t k = s.heading_quote_at; k < nodes.size(); ++k) {
        if (nodes[k].kind() != KvzIrKind::Note) after = 0;
      }
    }
    // The text before a pair heading's start (a full-width space that
    // indents it) is the heading's too, and is written back before it.
    std::size_t lead = 0;
    if (s.heading_form == "pair" && s.heading_pair_at) {
      for (std::size_t k = 0; k < *s.heading_pair_at && k < nodes.size(); ++k) {
        if (nodes[k].kind() != KvzIrKind::Text || is_marker_text(nodes[k].text_value())) {
          lead = 0;
          break;
        }
        lead += nodes[k].text_value().size();
      }
    }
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
    keep_form(heading, "aozora_bars", s.bars);
    if (lead > 0) keep_form(heading, "aozora_lead", std::to_string(lead));
    if (after > 0) keep_form(heading, "aozora_after", std::to_string(after));
    return heading;
  }

  // A paragraph, or the next paragraph of an open warichu block.
  void place_paragraph(NodeList nodes, const LineState& s) {
    if (warichu_) {
      warichu_->paragraphs.push_back(KvzIrNode::paragraph(std::move(nodes)));
    } else {
      place(paragraph_block(std::move(nodes), s));
    }
  }

  void complete(LineState& s) {
    if (!s.page_break.empty()) {
      KvzIrElement page = element(KvzIrNode::page_break());
      if (s.page_break != "［＃改ページ］") keep_form(page, "aozora", s.page_break);
      place(std::move(page));
    }
    if (s.rule) place(element(KvzIrNode::rule()));
    if (s.heading_block_start) {
      heading_block_ = HeadingBlock{*s.heading_block_start, s.heading_block_variant};
    }
    if (heading_block_ && !s.heading && !s.inline_nodes.empty()) {
      s.heading = heading_block_->level;
      s.heading_form = "block";
      s.heading_variant = heading_block_->variant;
      if (add_heading_line(s)) {
        if (s.heading_block_end) heading_block_.reset();
        return;
      }
      heading_block_->placed = true;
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
      if (!content && stray_end(s)) return;
      // Text standing after a start annotation belongs to the block it opens;
      // text before an end annotation to the block it closes.
      std::size_t next = 0;
      for (; next < s.events.size() && s.events[next].at == 0; ++next) apply(s.events[next].token);
      if (content) {
        // Only a heading outside every container opens a section.
        const bool at_root = place(std::move(*content));
        if (s.heading && at_root) section_heads_.push_back(root_.size() - 1);
        if (!rest.empty()) {
          KvzIrElement paragraph = element(KvzIrNode::paragraph(std::move(rest)));
          keep_form(paragraph, "aozora_run_in", "1");
          keep_form(paragraph, "aozora_pairs", shifted_pairs(s.pairs, *s.run_in));
          keep_form(paragraph, "aozora_marks", shifted_pairs(s.marks, *s.run_in));
          keep_form(paragraph, "aozora_marks_ruby", shifted_pairs(s.marks_quoting_ruby, *s.run_in));
          place(std::move(paragraph));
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
               !s.heading_block_end && !(heading_block_ && add_heading_line(s))) {
      place(element(KvzIrNode::paragraph({})));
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

  static K start_of(K end) {
    switch (end) {
      case K::TableEnd:
        return K::TableStart;
      case K::BoxEnd:
        return K::BoxStart;
      case K::IndentEnd:
        return K::IndentStart;
      default:
        return K::AlignStart;
    }
  }
  [[nodiscard]] bool is_open(K start) const {
    return std::ranges::any_of(open_, [&](const OpenBlock& b) { return b.kind == start; });
  }

  void apply(const AozoraToken& t) {
    switch (t.kind) {
      case K::TableStart:
      case K::BoxStart:
      case K::IndentStart:
      case K::AlignStart:
        // A block of a kind already open ends it (and what it holds open).
        if (is_open(t.kind)) close_kind(t.kind, false, {});
        open_.push_back(OpenBlock{t.kind, t.count, t.wrap, std::string(t.text), t.whole, {}});
        break;
      case K::TableEnd:
      case K::BoxEnd:
      case K::IndentEnd:
      case K::AlignEnd:
        if (is_open(start_of(t.kind))) close_kind(start_of(t.kind), true, t.whole);
        break;
      default:
        break;
    }
  }

  // An end annotation on a line of its own that closes no block: kept as the
  // note it is, so that the line comes back.
  bool stray_end(const LineState& s) {
    if (s.events.size() != 1 || !s.inline_nodes.empty() || s.heading) return false;
    const AozoraToken& t = s.events.front().token;
    const bool end = t.kind == K::TableEnd || t.kind == K::BoxEnd || t.kind == K::IndentEnd ||
                     t.kind == K::AlignEnd;
    if (!end || is_open(start_of(t.kind)) || t.whole.empty()) return false;
    place(element(KvzIrNode::paragraph({KvzIrNode::note(note_body(t))})));
    return true;
  }

  // Places a block in the innermost open container, where it stands in the
  // text; true when it went to the root.
  bool place(KvzIrElement block) {
    if (open_.empty()) {
      root_.push_back(std::move(block));
      return true;
    }
    open_.back().items.push_back(std::move(block));
    return false;
  }

  void close_kind(K start, bool closed, std::string_view close) {
    while (!open_.empty() && open_.back().kind != start) close_innermost(false, {});
    if (!open_.empty()) close_innermost(closed, close);
  }

  // Closes the innermost container, by its end annotation `close` or, when
  // not `closed`, by none (another block's start, the end of the text).
  void close_innermost(bool closed, std::string_view close) {
    OpenBlock b = std::move(open_.back());
    open_.pop_back();
    std::string_view usual;
    KvzIrElement block;
    switch (b.kind) {
      case K::TableStart:
        block = element(KvzIrNode::table(std::move(b.items)));
        usual = "［＃ここで表組み終わり］";
        if (b.whole != "［＃ここから表組み］") keep_form(block, "aozora_open", b.whole);
        break;
      case K::BoxStart:
        block = element(KvzIrNode::box(std::move(b.items)));
        usual = "［＃ここで罫囲み終わり］";
        if (b.whole != "［＃ここから罫囲み］") keep_form(block, "aozora_open", b.whole);
        break;
      case K::IndentStart:
        block =
            element(KvzIrNode::indentation(static_cast<std::int32_t>(b.chars), std::move(b.items)));
        // The hanging indent of "…、折り返してN字下げ" rides along as an attribute.
        if (b.wrap) block.attributes.extra["wrap_chars"] = std::to_string(*b.wrap);
        keep_form(block, "aozora_open", b.whole);
        keep_form(block, "aozora_chars", std::to_string(b.chars));
        usual = "［＃ここで字下げ終わり］";
        break;
      default:
        block = element(KvzIrNode::alignment(b.align, std::move(b.items)));
        keep_form(block, "aozora_open", b.whole);
        keep_form(block, "aozora_align", b.align);
        usual = b.align == "center" ? "［＃ここで中寄せ終わり］" : "［＃ここで地付き終わり］";
        break;
    }
    if (!closed) {
      keep_form(block, "aozora_unclosed", "1");
    } else if (close != usual) {
      keep_form(block, "aozora_close", close);
    }
    // An indentation or alignment block that holds a heading alone sets the
    // heading off as its line forms do: outside every other container it
    // opens a section too.
    const bool heading_alone = is_heading_wrapper(block.node);
    if (place(std::move(block)) && heading_alone) section_heads_.push_back(root_.size() - 1);
  }

  static bool is_heading_wrapper(const KvzIrNode& node) {
    if (node.kind() == KvzIrKind::Heading) return true;
    const ElementList* content = nullptr;
    if (node.kind() == KvzIrKind::Indentation) {
      content = &node.fields<document::IndentationData>().content;
    } else if (node.kind() == KvzIrKind::Alignment) {
      content = &node.fields<document::AlignmentData>().content;
    }
    return content != nullptr && content->size() == 1 && is_heading_wrapper(content->front().node);
  }

  void close_warichu(std::string_view close) {
    KvzIrElement block = element(KvzIrNode::warichu(std::move(warichu_->paragraphs)));
    if (warichu_->whole != "［＃割り注］") keep_form(block, "aozora_open", warichu_->whole);
    if (close != "［＃割り注終わり］") keep_form(block, "aozora_close", close);
    warichu_.reset();
    place(std::move(block));
  }

  // The top-level block a completed line belongs to: the block it placed or
  // added to, or the container still open around it (it takes the next place
  // in the root once it closes). Followed only while bare line feeds remain.
  void follow_line(std::size_t number) {
    const bool open = !open_.empty() || warichu_.has_value();
    const std::size_t top = open || root_.empty() ? root_.size() : root_.size() - 1;
    line_in_top_ = top == top_ ? line_in_top_ + 1 : 0;
    top_ = top;
    if (bare_lines_[next_bare_] == number) {
      bare_.emplace_back(top, line_in_top_);
      ++next_bare_;
    }
  }

  bool strict_;
  RubyNotations notations_;
  std::pair<std::size_t, std::size_t> legend_{0, 0};
  std::span<const std::size_t> bare_lines_;
  std::size_t next_bare_ = 0;
  std::size_t top_ = std::numeric_limits<std::size_t>::max();
  std::size_t line_in_top_ = 0;
  std::vector<std::pair<std::size_t, std::size_t>> bare_;
  ElementList root_;
  std::vector<std::size_t> section_heads_;
  std::map<std::string, UnbuiltNotes> unbuilt_;
  std::vector<OpenBlock> open_;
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
      title += n.fields<document::RubyData>().base.text();
    }
  }
  // A heading of several lines is titled in one.
  for (std::size_t at = title.find('\n'); at != std::string::npos; at = title.find('\n', at)) {
    title.replace(at, 1, "　");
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

// A head line's words as printed: ruby by its base, annotations left out.
std::string head_words(std::string_view line) {
  std::string words;
  for (const AozoraToken& t : tokenize_aozora_line(line)) {
    if (t.kind == K::Text || t.kind == K::Ruby) words += t.text;
    if (t.kind == K::Gaiji) words += t.whole;
  }
  return words;
}

// A translator's line: "…訳", "…編訳", "…訳註", "…　やく".
bool is_translator_line(std::string_view line) {
  return line.find("訳") != std::string_view::npos || line.ends_with("やく");
}

// The head of an Aozora Bunko book is its lines before the first blank one:
// the title, then a subtitle (or the original title), the author, and a
// translator last.
void read_head(const std::vector<std::string_view>& lines, ImportedDocument& doc) {
  std::size_t i = 0;
  while (i < lines.size() && is_white_space_only(lines[i])) ++i;
  std::vector<std::string_view> head;
  constexpr std::size_t kMostHeadLines = 8;
  for (; i < lines.size() && !is_white_space_only(lines[i]) && head.size() < kMostHeadLines; ++i) {
    if (lines[i].find("［＃") != std::string_view::npos) break;
    head.push_back(lines[i]);
  }
  if (head.empty()) return;
  // Lines that no blank line ends are no head but the text itself: only the
  // first two are read, as title and author.
  if (i == lines.size() || !is_white_space_only(lines[i]))
    head.resize(std::min<std::size_t>(head.size(), 2));
  doc.title = head_words(head.front());
  if (head.size() == 1) return;
  std::size_t author = head.size() - 1;
  if (head.size() >= 3 && is_translator_line(head.back())) {
    doc.translator = head_words(head.back());
    --author;
  }
  doc.author = head_words(head[author]);
  if (author >= 2) doc.subtitle = head_words(head[1]);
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

// A line of hyphens only, as the legend opens and closes with.
bool is_dashed_line(std::string_view line) {
  constexpr std::size_t kFewest = 10;
  return line.size() >= kFewest && line.find_first_not_of('-') == std::string_view::npos;
}

// The legend an Aozora Bunko book opens with, between two dashed lines near
// its head, under its title 【テキスト中に現れる記号について】: the lines from
// the first dashed line through the second, numbered from 1 (first
// exclusive), or {0, 0}. Dashed lines that set off anything else are text.
std::pair<std::size_t, std::size_t> legend_lines(const std::vector<std::string_view>& lines) {
  constexpr std::size_t kHeadLines = 40;
  constexpr std::size_t kMostLegendLines = 400;
  for (std::size_t i = 0; i < std::min(lines.size(), kHeadLines); ++i) {
    if (!is_dashed_line(lines[i])) continue;
    if (i + 1 == lines.size() || lines[i + 1].find("記号") == std::string_view::npos) break;
    for (std::size_t j = i + 1; j < std::min(lines.size(), i + kMostLegendLines); ++j) {
      if (is_dashed_line(lines[j])) return {i, j + 1};
    }
    break;
  }
  return {0, 0};
}

Result<ParsedLines> parse_lines(std::string_view text, bool strict, std::size_t threads,
                                RubyNotations notations, bool with_legend,
                                std::span<const std::size_t> bare_line_feeds = {}) {
  Parser parser(strict, notations);
  parser.set_bare_line_feeds(bare_line_feeds);
  std::vector<std::string_view> lines = split_text_lines(text);
  if (with_legend) parser.set_legend(legend_lines(lines));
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
  // The file's last line feed, which no line holds, is the last block's.
  if (auto& blocks = std::get<ElementList>(root.node.payload());
      text.ends_with('\n') && !blocks.empty()) {
    keep_form(blocks.back(), "aozora_line_feed", "1");
  }
  // A bare line feed is kept by the block that writes its line, as that
  // block's lines counted from 0 ("aozora_lf": "0,3"): the block keeps it
  // wherever it moves, and a block written anew has none.
  if (auto& blocks = std::get<ElementList>(root.node.payload());
      !parser.bare_line_feeds().empty()) {
    for (const auto& [top, line] : parser.bare_line_feeds()) {
      if (top >= blocks.size()) continue;
      std::string& kept = blocks[top].attributes.extra["aozora_lf"];
      if (!kept.empty()) kept += ',';
      kept += std::to_string(line);
    }
  }
  return ParsedLines{std::move(lines), std::move(root), std::move(heads), std::move(unbuilt)};
}

}  // namespace

Result<KvzIrElement> parse_aozora_lines(std::string_view text, bool strict, std::size_t threads,
                                        RubyNotations notations) {
  auto parsed = parse_lines(text, strict, threads, notations, notations == RubyNotations::Aozora);
  if (!parsed) return fail(parsed.error());
  return std::move(parsed->root);
}

Result<ImportedDocument> parse_aozora_document(std::string_view text, std::size_t threads,
                                               std::span<const std::size_t> bare_line_feeds) {
  auto parsed = parse_lines(text, true, threads, RubyNotations::Aozora, true, bare_line_feeds);
  if (!parsed) return fail(parsed.error());
  ImportedDocument doc;
  doc.unbuilt_notes = std::move(parsed->unbuilt_notes);

  read_head(parsed->lines, doc);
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
