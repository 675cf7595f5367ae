#include "interchange/export/exporters.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "interchange/export/text_encoding.hpp"

namespace vp::interchange {

using document::ElementList;
using document::KvzIrKind;
using document::KvzIrNode;
using document::NodeList;

namespace {

// ---- Shared pieces -----------------------------------------------------------

// The one content node of a mark, null for other kinds.
const KvzIrNode* mark_content(const KvzIrNode& node) {
  switch (node.kind()) {
    case KvzIrKind::Bold:
    case KvzIrKind::Italic:
    case KvzIrKind::Underline:
      return &node.inner();
    case KvzIrKind::Color:
    case KvzIrKind::BackgroundColor:
      return &*node.fields<document::ColorData>().content;
    case KvzIrKind::Emphasis:
    case KvzIrKind::SideLine:
      return &*node.fields<document::StyleData>().content;
    case KvzIrKind::FontSize:
      return &*node.fields<document::FontSizeData>().content;
    case KvzIrKind::FontFamily:
      return &*node.fields<document::FontFamilyData>().content;
    default:
      return nullptr;
  }
}

// The child blocks of a block container, null for other kinds.
const ElementList* child_blocks(const KvzIrNode& node) {
  switch (node.kind()) {
    case KvzIrKind::Root:
    case KvzIrKind::Box:
      return &node.elements();
    case KvzIrKind::Indentation:
      return &node.fields<document::IndentationData>().content;
    case KvzIrKind::Alignment:
      return &node.fields<document::AlignmentData>().content;
    case KvzIrKind::Table:
      return &node.fields<document::TableData>().content;
    case KvzIrKind::Block:
      return &node.fields<document::BlockData>().children;
    default:
      return nullptr;
  }
}

// What the Aozora import leaves of a block annotation it keeps as text.
struct Marker {
  enum class Kind { EmphasisStart, EmphasisEnd, SideLineStart, SideLineEnd, FontScale } kind;
  std::string value;  // the style word, or the scale
};

std::optional<Marker> marker_of(const KvzIrNode& node) {
  if (node.kind() != KvzIrKind::Text) return std::nullopt;
  const std::string_view t = node.text_value();
  if (t.starts_with("EMPHASIS_START:")) {
    return Marker{Marker::Kind::EmphasisStart, std::string(t.substr(15))};
  }
  if (t == "EMPHASIS_END") return Marker{Marker::Kind::EmphasisEnd, {}};
  if (t.starts_with("SIDELINE_START:")) {
    return Marker{Marker::Kind::SideLineStart, std::string(t.substr(15))};
  }
  if (t == "SIDELINE_END") return Marker{Marker::Kind::SideLineEnd, {}};
  if (t.starts_with("FONT_SIZE:")) {
    return Marker{Marker::Kind::FontScale, std::string(t.substr(10))};
  }
  return std::nullopt;
}

// m limited to -3..3, then 1.25^m in single precision.
float font_scale(std::int8_t level) {
  const int m = std::clamp<int>(level, -3, 3);
  return std::pow(1.25f, static_cast<float>(m));
}

long round_half_away(float value) { return std::lround(value); }

// The characters a reading in 《》 with no "｜" takes as its base, as the
// Aozora import reads them.
bool is_bare_ruby_kanji(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FFFF) || c == U'々' ||
         c == U'〆' || c == U'〇' || c == U'ヶ';
}

// The annotation word of an emphasis or side-line style: the import's style
// names are the words themselves ("白丸傍点", "左に二重傍線"), but for the
// plain side line, "solid". A style of no Aozora word is the plain mark.
std::string mark_word(KvzIrKind kind, std::string_view style) {
  if (kind == KvzIrKind::Emphasis) return style.ends_with("傍点") ? std::string(style) : "傍点";
  if (style.ends_with("線")) return std::string(style);
  return "傍線";
}

std::string full_width_digits(long value) {
  static constexpr std::string_view digits[] = {"０", "１", "２", "３", "４",
                                                "５", "６", "７", "８", "９"};
  std::string out;
  for (char c : std::to_string(value)) out += digits[c - '0'];
  return out;
}

// What the three writers' walks share: the buffer, the ruby notation, the
// walk of an inline list, and containers met inside a line, whose text stays
// on that line. What each node becomes is the writer's own `inline_node`.
template <class Writer>
class Walk {
 public:
  Walk(std::string& out, RubyStyle style) : out_(out), style_(style) {}

 protected:
  // The ruby in the export's notation; when `shortest`, in Aozora notation
  // without the "｜" where the base needs none.
  [[nodiscard]] std::string ruby_notation(const KvzIrNode& node, bool shortest) const {
    const auto& ruby = node.fields<document::RubyData>();
    if (style_ == RubyStyle::aozora && shortest && reads_without_bar(node)) {
      return format_ruby_text(RubyStyle::kakuyomu_short, ruby.base.text(), ruby.text);
    }
    return format_ruby_text(style_, ruby.base.text(), ruby.text);
  }

  // Whether the ruby, written without "｜" where the line stands now, reads
  // back as the same ruby: its base is a run of kanji (gaiji notes in it
  // too) that the text before does not continue.
  [[nodiscard]] bool reads_without_bar(const KvzIrNode& node) const {
    const auto& ruby = node.fields<document::RubyData>();
    if (ruby.text.empty() || ruby.base.empty()) return false;
    if (const NodeList* nodes = ruby.base.list()) {
      for (const auto& n : *nodes) {
        if (n.kind() != KvzIrKind::Text) return false;
      }
    }
    const std::string base = ruby.base.text();
    if (base.empty()) return false;
    for (std::size_t at = 0; at < base.size();) {
      if (std::string_view(base).substr(at).starts_with("※［＃")) {
        const std::size_t close = base.find("］", at);
        if (close == std::string::npos) return false;
        at = close + std::string_view("］").size();
        continue;
      }
      const Utf8Char c = decode_utf8(base, at);
      if (!c.valid || !is_bare_ruby_kanji(c.code_point)) return false;
      at += c.length;
    }
    // What stands before on the line.
    const std::string_view line = std::string_view(out_).substr(out_.rfind('\n') + 1);
    if (line.empty()) return true;
    if (line.ends_with("］")) {
      const std::size_t note = line.rfind("［＃");
      return note == std::string_view::npos || !line.substr(0, note).ends_with("※");
    }
    std::size_t last = line.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(line[last]) & 0xC0) == 0x80) --last;
    const Utf8Char before = decode_utf8(line, last);
    return !is_bare_ruby_kanji(before.code_point) && line.substr(last) != "｜";
  }

  void inlines(const NodeList& nodes) {
    for (const auto& n : nodes) self().inline_node(n);
  }

  void children_inline(const KvzIrNode& node) {
    if (const ElementList* children = child_blocks(node)) {
      for (const auto& e : *children) self().inline_node(e.node);
    }
  }

  std::string& out_;
  RubyStyle style_;

 private:
  Writer& self() { return static_cast<Writer&>(*this); }
};

// ---- Plain text ----------------------------------------------------------------

class PlainWriter : public Walk<PlainWriter> {
 public:
  PlainWriter(std::string& out, RubyStyle style, OutputEncoding encoding)
      : Walk(out, style), encoding_(encoding) {}

  void block(const KvzIrNode& node) {
    switch (node.kind()) {
      case KvzIrKind::Paragraph:
        inlines(node.nodes());
        return;
      case KvzIrKind::Root:
      case KvzIrKind::Indentation:
      case KvzIrKind::Alignment:
      case KvzIrKind::Table:
      case KvzIrKind::Box:
        for (const auto& e : *child_blocks(node)) {
          block(e.node);
          out_ += '\n';
        }
        return;
      case KvzIrKind::Block:
        for (const auto& e : *child_blocks(node)) block(e.node);
        return;
      case KvzIrKind::Warichu:
        warichu_lines(node);
        return;
      default:
        inline_node(node);
    }
  }

 private:
  friend class Walk;

  // A warichu standing as a block holds one paragraph a line.
  void warichu_lines(const KvzIrNode& node) {
    bool first = true;
    for (const auto& n : node.nodes()) {
      if (!first) out_ += '\n';
      first = false;
      inline_node(n);
    }
  }

  void inline_node(const KvzIrNode& node) {
    if (const KvzIrNode* content = mark_content(node)) {
      inline_node(*content);
      return;
    }
    switch (node.kind()) {
      case KvzIrKind::Text:
        if (!marker_of(node)) out_ += node.text_value();
        return;
      case KvzIrKind::Ruby:
        out_ += ruby_notation(node, true);
        return;
      case KvzIrKind::Gaiji:
        if (auto c = named_character(node.text_value())) {
          out_ += *c;
        } else {
          // The character it describes is not in the text: its note is.
          out_ += fmt::format("※［＃{}］", node.text_value());
        }
        return;
      case KvzIrKind::Heading:
        inlines(node.fields<document::HeadingData>().content);
        return;
      case KvzIrKind::Paragraph:
      case KvzIrKind::Warichu:
        inlines(node.nodes());
        return;
      default:
        // Containers met inside a line keep their text on that line.
        children_inline(node);
        return;
    }
  }

  // The character a gaiji note names by its code point ("U+5641"), when the
  // text's encoding holds it.
  [[nodiscard]] std::optional<std::string> named_character(std::string_view note) const {
    const std::size_t at = note.find("U+");
    if (at == std::string_view::npos) return std::nullopt;
    std::uint32_t code = 0;
    const char* first = note.data() + at + 2;
    const auto [end, ec] = std::from_chars(first, note.data() + note.size(), code, 16);
    const auto digits = end - first;
    if (ec != std::errc() || digits < 4 || digits > 6 || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return std::nullopt;
    }
    std::string character = encode_utf8(static_cast<char32_t>(code));
    if (encoding_ != OutputEncoding::utf8 && !encode_output_text(character, encoding_)) {
      return std::nullopt;
    }
    return character;
  }

  OutputEncoding encoding_;
};

// ---- Aozora text -------------------------------------------------------------

class AozoraWriter : public Walk<AozoraWriter> {
 public:
  using Walk::Walk;

  // Where the text holds the line feeds the blocks kept as bare (ascending
  // offsets into the text written so far).
  [[nodiscard]] std::vector<std::size_t> bare_line_feeds() const {
    std::vector<std::size_t> out;
    for (const auto& [start, lines] : bare_) {
      std::size_t at = start;
      std::size_t line = 0;
      for (const std::uint32_t wanted : numbers(lines)) {
        for (; at < out_.size(); ++at) {
          if (out_[at] != '\n') continue;
          if (line++ == wanted) break;
        }
        if (at >= out_.size()) break;
        out.push_back(at++);
      }
    }
    std::ranges::sort(out);
    return out;
  }

  void block(const KvzIrNode& node, const document::KvzIrAttributes* attributes = nullptr) {
    const Following following = std::exchange(following_, Following{});
    if (const std::string_view lines = kept(attributes, "aozora_lf"); !lines.empty()) {
      bare_.emplace_back(out_.size(), lines);
    }
    // The words after a run-in heading are on its line: they count on.
    if ((node.kind() == KvzIrKind::Paragraph || node.kind() == KvzIrKind::Heading) &&
        kept(attributes, "aozora_run_in") != "1") {
      take_bars(kept(attributes, "aozora_bars"));
    }
    switch (node.kind()) {
      case KvzIrKind::Root:
        block_lines(node.elements());
        return;
      case KvzIrKind::Paragraph:
        line_inlines(node.nodes(), attributes);
        return;
      case KvzIrKind::Indentation: {
        const auto& data = node.fields<document::IndentationData>();
        if (data.chars <= 0) {
          joined_lines(data.content);
          return;
        }
        const bool unchanged = kept(attributes, "aozora_chars") == std::to_string(data.chars);
        const std::string_view line = unchanged ? kept(attributes, "aozora_line") : "";
        const std::string_view open = unchanged ? kept(attributes, "aozora_open") : "";
        // An indented heading line: the block form would put the heading
        // inside a container, where it no longer opens a section. A line
        // inside a block keeps the line form too: a block form there would
        // end the block around it. A block that came so stays one.
        if (data.content.size() == 1 &&
            (!line.empty() ||
             (open.empty() && (is_heading_line(data.content) || indent_depth_ > 0)))) {
          line_form(line.empty() ? fmt::format("［＃{}字下げ］", data.chars) : std::string(line),
                    data.content.front());
          return;
        }
        if (!open.empty()) {
          out_ += open;
        } else if (const std::string_view wrap = kept(attributes, "wrap_chars"); !wrap.empty()) {
          out_ += fmt::format("［＃ここから{}字下げ、折り返して{}字下げ］", data.chars, wrap);
        } else {
          out_ += fmt::format("［＃ここから{}字下げ］", data.chars);
        }
        out_ += '\n';
        ++indent_depth_;
        block_lines(data.content);
        --indent_depth_;
        close_block(attributes, following, node.kind(), "［＃ここで字下げ終わり］");
        return;
      }
      case KvzIrKind::Alignment: {
        const auto& data = node.fields<document::AlignmentData>();
        // Left is where a line starts anyway; only right and centre have a
        // notation the import reads back.
        std::string_view word;
        if (data.align == "right") word = "地付き";
        if (data.align == "center") word = "中寄せ";
        if (word.empty()) {
          joined_lines(data.content);
          return;
        }
        const bool unchanged = kept(attributes, "aozora_align") == data.align;
        const std::string_view line = unchanged ? kept(attributes, "aozora_line") : "";
        const std::string_view open = unchanged ? kept(attributes, "aozora_open") : "";
        if (data.content.size() == 1 &&
            (!line.empty() || (open.empty() && is_heading_line(data.content)))) {
          line_form(line.empty() ? fmt::format("［＃{}］", word) : std::string(line),
                    data.content.front());
          return;
        }
        out_ += open.empty() ? fmt::format("［＃ここから{}］", word) : std::string(open);
        out_ += '\n';
        block_lines(data.content);
        close_block(attributes, following, node.kind(), fmt::format("［＃ここで{}終わり］", word));
        return;
      }
      case KvzIrKind::Table:
      case KvzIrKind::Box: {
        const bool table = node.kind() == KvzIrKind::Table;
        const std::string_view open = kept(attributes, "aozora_open");
        out_ += open.empty() ? (table ? "［＃ここから表組み］" : "［＃ここから罫囲み］") : open;
        out_ += '\n';
        block_lines(*child_blocks(node));
        close_block(attributes, following, node.kind(),
                    table ? "［＃ここで表組み終わり］" : "［＃ここで罫囲み終わり］");
        return;
      }
      case KvzIrKind::Block:
        for (const auto& e : *child_blocks(node)) block(e.node);
        return;
      case KvzIrKind::PageBreak: {
        // 改丁 and the other breaks come back as they were written.
        const std::string_view kept_form = kept(attributes, "aozora");
        out_ += kept_form.empty() ? "［＃改ページ］" : kept_form;
        return;
      }
      case KvzIrKind::Rule:
        out_ += "［＃区切り線］";
        return;
      case KvzIrKind::Warichu: {
        // The import makes one paragraph of each line between the two
        // annotations; writing them so gives the same warichu back.
        const std::string_view open = kept(attributes, "aozora_open");
        const std::string_view close = kept(attributes, "aozora_close");
        out_ += open.empty() ? "［＃割り注］" : open;
        out_ += '\n';
        for (const auto& n : node.nodes()) {
          inline_node(n);
          out_ += '\n';
        }
        out_ += close.empty() ? "［＃割り注終わり］" : close;
        return;
      }
      case KvzIrKind::Heading:
        heading(node, attributes);
        return;
      default:
        inline_node(node);
    }
  }

 private:
  friend class Walk;
  // The text an element kept of how its annotation was written, or empty.
  static std::string_view kept(const document::KvzIrAttributes* attributes,
                               const std::string& key) {
    if (!attributes) return {};
    auto found = attributes->extra.find(key);
    return found == attributes->extra.end() ? std::string_view() : found->second;
  }

  // What stands after the block being written, where the list it is in is
  // known: the next element, or nothing at the end of the list.
  struct Following {
    bool known = false;
    const document::KvzIrElement* next = nullptr;
  };
  Following following_;

  // The end of a block form: the annotation the source closed it with, or
  // none where the source closed it by opening the next block of its kind
  // (or by the end of what holds it) and the block still stands so.
  void close_block(const document::KvzIrAttributes* attributes, const Following& following,
                   KvzIrKind kind, std::string_view usual) {
    if (kept(attributes, "aozora_unclosed") == "1" && following.known) {
      const document::KvzIrElement* next = following.next;
      const bool by_form = kind == KvzIrKind::Table || kind == KvzIrKind::Box;
      if (next == nullptr || (next->node.kind() == kind &&
                              (by_form || !kept(&next->attributes, "aozora_open").empty()))) {
        // The block's last line already ended.
        if (out_.ends_with('\n')) out_.pop_back();
        return;
      }
    }
    const std::string_view close = kept(attributes, "aozora_close");
    out_ += close.empty() ? usual : close;
  }

  // Each child block on its own line, each followed by a line feed; a run-in
  // heading shares its line with the paragraph it heads.
  void block_lines(const ElementList& elements) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      following_ = {true, i + 1 < elements.size() ? &elements[i + 1] : nullptr};
      block(elements[i].node, &elements[i].attributes);
      const bool run_in = i + 1 < elements.size() && is_heading_node(elements[i].node) &&
                          kept(&elements[i + 1].attributes, "aozora_run_in") == "1";
      if (!run_in) out_ += '\n';
    }
  }

  // A line form's annotation, then its line. A heading of the block form
  // has its words on the line after its opening annotation: the line form
  // goes there.
  void line_form(std::string annotation, const document::KvzIrElement& line) {
    if (line.node.kind() == KvzIrKind::Heading &&
        kept(&line.attributes, "aozora_heading") == "block") {
      line_prefix_ += annotation;
    } else {
      out_ += annotation;
    }
    block(line.node, &line.attributes);
  }

  // Child blocks as lines of the enclosing list, without a final line feed.
  void joined_lines(const ElementList& elements) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) out_ += '\n';
      block(elements[i].node, &elements[i].attributes);
    }
  }

  void heading(const KvzIrNode& node, const document::KvzIrAttributes* attributes) {
    const auto& data = node.fields<document::HeadingData>();
    std::string quoted;
    // The text as the import looks for a quote in it: ruby with its reading
    // too, a gaiji as its note.
    std::string searched;
    std::string searched_with_readings;
    bool quotable = true;
    for (const auto& n : data.content) {
      if (n.kind() == KvzIrKind::Text && !marker_of(n)) {
        quoted += n.text_value();
        searched += n.text_value();
        searched_with_readings += n.text_value();
      } else if (n.kind() == KvzIrKind::Ruby) {
        const std::string base = n.fields<document::RubyData>().base.text();
        quoted += base;
        searched += base;
        searched_with_readings += base + "《" + n.fields<document::RubyData>().text + "》";
      } else if (n.kind() == KvzIrKind::Gaiji) {
        quotable = false;
        searched += fmt::format("※［＃{}］", n.text_value());
        searched_with_readings += fmt::format("※［＃{}］", n.text_value());
      } else {
        quotable = false;
        searched += '\x1f';
        searched_with_readings += '\x1f';
      }
    }
    const std::string word = fmt::format("{}{}見出し", kept(attributes, "aozora_variant"),
                                         data.level == 1   ? "大"
                                         : data.level == 2 ? "中"
                                                           : "小");
    const std::string_view form = kept(attributes, "aozora_heading");
    if (form == "block") {
      out_ += fmt::format("［＃ここから{}］\n", word);
      out_ += std::exchange(line_prefix_, {});
      inlines(data.content);
      out_ += fmt::format("\n［＃ここで{}終わり］", word);
      return;
    }
    // The trailing annotation quotes what it quoted when it came, while the
    // heading still holds it.
    const std::string_view quote = kept(attributes, "aozora_quote");
    if (form == "quoted" && !quote.empty() &&
        (searched.find(quote) != std::string::npos ||
         searched_with_readings.find(quote) != std::string::npos)) {
      // Notes that stood after the annotation, while the heading ends with
      // them.
      std::size_t after = 0;
      if (const std::string_view kept_after = kept(attributes, "aozora_after");
          !kept_after.empty()) {
        std::from_chars(kept_after.data(), kept_after.data() + kept_after.size(), after);
      }
      const std::size_t n = data.content.size();
      if (after >= n ||
          !std::all_of(data.content.end() - static_cast<std::ptrdiff_t>(after), data.content.end(),
                       [](const KvzIrNode& c) { return c.kind() == KvzIrKind::Note; })) {
        after = 0;
      }
      for (std::size_t k = 0; k < n - after; ++k) inline_node(data.content[k]);
      out_ += fmt::format("［＃「{}」は{}］", quote, word);
      for (std::size_t k = n - after; k < n; ++k) inline_node(data.content[k]);
      return;
    }
    // A heading holding notes or marks cannot be quoted whole: its run goes
    // between the pair form's two annotations.
    if (form == "pair" || !quotable || quoted.empty() || quoted.find("」") != std::string::npos) {
      // The text the pair's start stood after, while the heading still
      // begins with it.
      std::size_t lead = 0;
      if (const std::string_view kept_lead = kept(attributes, "aozora_lead"); !kept_lead.empty()) {
        std::from_chars(kept_lead.data(), kept_lead.data() + kept_lead.size(), lead);
      }
      const bool leads = lead > 0 && !data.content.empty() &&
                         data.content.front().kind() == KvzIrKind::Text &&
                         data.content.front().text_value().size() > lead;
      if (leads) {
        const std::string& first = data.content.front().text_value();
        out_ += std::string_view(first).substr(0, lead);
        out_ += fmt::format("［＃{}］", word);
        out_ += std::string_view(first).substr(lead);
        for (std::size_t k = 1; k < data.content.size(); ++k) inline_node(data.content[k]);
      } else {
        out_ += fmt::format("［＃{}］", word);
        inlines(data.content);
      }
      out_ += fmt::format("［＃{}終わり］", word);
      return;
    }
    inlines(data.content);
    out_ += fmt::format("［＃「{}」は{}］", quoted, word);
  }

  // A heading alone in the wrappers of its line, which the line form of the
  // indentation or alignment annotation writes back as it came.
  static bool is_heading_line(const ElementList& elements) {
    return elements.size() == 1 && is_heading_node(elements.front().node);
  }
  static bool is_heading_node(const KvzIrNode& node) {
    if (node.kind() == KvzIrKind::Heading) return true;
    if (node.kind() == KvzIrKind::Indentation) {
      return is_heading_line(node.fields<document::IndentationData>().content);
    }
    return false;
  }

  void inline_node(const KvzIrNode& node) {
    switch (node.kind()) {
      case KvzIrKind::Text:
        if (auto marker = marker_of(node)) {
          write_marker(*marker);
        } else {
          out_ += node.text_value();
        }
        return;
      case KvzIrKind::Ruby:
        out_ += ruby_notation(node, !barred(ruby_ordinal_++));
        return;
      case KvzIrKind::Bold:
        wrapped("［＃太字］", node.inner(), "［＃太字終わり］");
        return;
      case KvzIrKind::Italic:
        wrapped("［＃斜体］", node.inner(), "［＃斜体終わり］");
        return;
      case KvzIrKind::Underline:
        wrapped("［＃下線］", node.inner(), "［＃下線終わり］");
        return;
      case KvzIrKind::Color:
      case KvzIrKind::BackgroundColor:
      case KvzIrKind::FontFamily:
        inline_node(*mark_content(node));
        return;
      case KvzIrKind::Emphasis:
      case KvzIrKind::SideLine: {
        const auto& data = node.fields<document::StyleData>();
        const std::string word = mark_word(node.kind(), data.style);
        // The left side is marked ［＃「X」の左に傍点］.
        retroactive_mark(*data.content, word.starts_with("左に") ? "の" + word : "に" + word, word);
        return;
      }
      case KvzIrKind::FontSize: {
        const auto& data = node.fields<document::FontSizeData>();
        const int m = std::clamp<int>(data.level, -3, 3);
        if (m == 0) {
          inline_node(*data.content);
        } else if (m > 0) {
          wrapped(fmt::format("［＃{}段階大きな文字］", full_width_digits(m)), *data.content,
                  "［＃大きな文字終わり］");
        } else {
          wrapped(fmt::format("［＃{}段階小さな文字］", full_width_digits(-m)), *data.content,
                  "［＃小さな文字終わり］");
        }
        return;
      }
      case KvzIrKind::Note:
        out_ += fmt::format("［＃{}］", node.text_value());
        return;
      case KvzIrKind::Gaiji:
        out_ += fmt::format("※［＃{}］", node.text_value());
        return;
      case KvzIrKind::Kaeriten:
        out_ += fmt::format("［＃（{}）］", node.text_value());
        return;
      case KvzIrKind::Heading:
        heading(node, nullptr);
        return;
      case KvzIrKind::Warichu:
        out_ += "［＃割り注］";
        inlines(node.nodes());
        out_ += "［＃割り注終わり］";
        return;
      case KvzIrKind::Paragraph:
        inlines(node.nodes());
        return;
      case KvzIrKind::Image: {
        const auto& data = node.fields<document::ImageData>();
        out_ += fmt::format("［＃{}（{}）入る］", data.alt, data.src);
        return;
      }
      case KvzIrKind::Video: {
        const auto& data = node.fields<document::VideoData>();
        out_ += fmt::format("［＃動画（{}/{}）入る］", data.provider, data.src);
        return;
      }
      case KvzIrKind::Box: {
        // A box inside a line is the import's reading of ［＃「X」は罫囲み］:
        // one paragraph around the quoted run.
        const auto& elements = node.elements();
        if (elements.size() == 1 && elements[0].node.kind() == KvzIrKind::Paragraph &&
            elements[0].node.nodes().size() == 1) {
          retroactive_mark(elements[0].node.nodes()[0], "は罫囲み", {});
          return;
        }
        // A run of several nodes (ruby and the text after it): the quote
        // names their words, ruby by its base or as the source quoted it.
        if (elements.size() == 1 && elements[0].node.kind() == KvzIrKind::Paragraph) {
          // The import keeps the quote only where it held the reading.
          const bool with_readings = !kept(&elements[0].attributes, "aozora_quote").empty();
          if (auto quote = quote_of(elements[0].node.nodes(), with_readings)) {
            inlines(elements[0].node.nodes());
            out_ += fmt::format("［＃「{}」は罫囲み］", *quote);
            return;
          }
        }
        for (const auto& e : elements) inline_node(e.node);
        return;
      }
      default:
        children_inline(node);
        return;
    }
  }

  // A paragraph's nodes. The marks that came in the one-line pair form
  // ("aozora_pairs": the node ranges "2-5") and the warichu that came as
  // ［＃ここから割り注］ ("aozora_warichu": their nodes) are written so again,
  // while those nodes still hold them.
  void line_inlines(const NodeList& nodes, const document::KvzIrAttributes* attributes) {
    const std::vector<std::uint32_t> pairs = numbers(kept(attributes, "aozora_pairs"));
    const std::vector<std::uint32_t> here = numbers(kept(attributes, "aozora_warichu"));
    const std::vector<std::uint32_t> marks = numbers(kept(attributes, "aozora_marks"));
    const std::vector<std::uint32_t> ruby_marks = numbers(kept(attributes, "aozora_marks_ruby"));
    std::size_t next_pair = 0;
    const std::vector<std::uint32_t> after_notes = numbers(kept(attributes, "aozora_marks_notes"));
    for (std::size_t i = 0; i < nodes.size();) {
      if (const std::size_t end = mark_after_notes(nodes, i, after_notes); end > i) {
        i = end;
        continue;
      }
      if (const std::size_t end = written_mark(nodes, i, marks, ruby_marks); end > i) {
        i = end;
        continue;
      }
      while (next_pair + 1 < pairs.size() && pairs[next_pair] < i) next_pair += 2;
      if (next_pair + 1 < pairs.size() && pairs[next_pair] == i) {
        const std::size_t end = pairs[next_pair + 1];
        if (const std::optional<std::string> word = pair_word(nodes, i, end, true)) {
          out_ += fmt::format("［＃{}］", *word);
          for (std::size_t k = i; k < end; ++k) inline_node(*mark_content(nodes[k]));
          out_ += fmt::format("［＃{}終わり］", *word);
          i = end;
          continue;
        }
      }
      if (nodes[i].kind() == KvzIrKind::Warichu && std::ranges::binary_search(here, i)) {
        out_ += "［＃ここから割り注］";
        inlines(nodes[i].nodes());
        out_ += "［＃ここで割り注終わり］";
      } else {
        inline_node(nodes[i]);
      }
      ++i;
    }
  }

  // A retroactive mark at node `i` whose annotation stood after the notes
  // that follow its run (kept as "first-end-notes"): the run, the notes,
  // then the annotation. The node after them, or `i`.
  std::size_t mark_after_notes(const NodeList& nodes, std::size_t i,
                               const std::vector<std::uint32_t>& kept_marks) {
    for (std::size_t k = 0; k + 2 < kept_marks.size(); k += 3) {
      if (kept_marks[k] != i) continue;
      const std::size_t end = kept_marks[k + 1];
      const std::size_t last = end + kept_marks[k + 2];
      if (end <= i || last > nodes.size() || !pair_word(nodes, i, end, false)) return i;
      for (std::size_t n = end; n < last; ++n) {
        if (nodes[n].kind() != KvzIrKind::Note) return i;
      }
      NodeList contents;
      for (std::size_t n = i; n < end; ++n) contents.push_back(*mark_content(nodes[n]));
      const auto quote = quote_of(contents, false);
      if (!quote) return i;
      for (const KvzIrNode& c : contents) inline_node(c);
      for (std::size_t n = end; n < last; ++n) inline_node(nodes[n]);
      const std::string word =
          mark_word(nodes[i].kind(), nodes[i].fields<document::StyleData>().style);
      out_ += fmt::format("［＃「{}」{}{}］", *quote, word.starts_with("左に") ? "の" : "に", word);
      return last;
    }
    return i;
  }

  // A retroactive mark over several nodes that starts at node `i` (one of
  // the kept ranges; `ruby_marks` quoted its ruby with the reading), written
  // with one annotation: the node after it, or `i` when there is none.
  std::size_t written_mark(const NodeList& nodes, std::size_t i,
                           const std::vector<std::uint32_t>& marks,
                           const std::vector<std::uint32_t>& ruby_marks) {
    for (const bool with_readings : {false, true}) {
      const std::vector<std::uint32_t>& ranges = with_readings ? ruby_marks : marks;
      std::size_t end = i;
      for (std::size_t k = 0; k + 1 < ranges.size(); k += 2) {
        if (ranges[k] == i) end = ranges[k + 1];
      }
      if (end <= i + 1 || !pair_word(nodes, i, end, false)) continue;
      NodeList contents;
      for (std::size_t k = i; k < end; ++k) contents.push_back(*mark_content(nodes[k]));
      const auto quote = quote_of(contents, with_readings);
      if (!quote) continue;
      for (const KvzIrNode& c : contents) inline_node(c);
      const std::string word =
          mark_word(nodes[i].kind(), nodes[i].fields<document::StyleData>().style);
      out_ += fmt::format("［＃「{}」{}{}］", *quote, word.starts_with("左に") ? "の" : "に", word);
      return end;
    }
    return i;
  }

  // The annotation word of the marks [from, to) when they are all of one
  // kind and style, the run a pair form gives back (`alone`: with no mark of
  // the style beside it, which the pair would take in).
  static std::optional<std::string> pair_word(const NodeList& nodes, std::size_t from,
                                              std::size_t to, bool alone) {
    if (from >= to || to > nodes.size()) return std::nullopt;
    const KvzIrKind kind = nodes[from].kind();
    if (kind != KvzIrKind::Emphasis && kind != KvzIrKind::SideLine) return std::nullopt;
    const std::string& style = nodes[from].fields<document::StyleData>().style;
    for (std::size_t k = from; k < to; ++k) {
      if (nodes[k].kind() != kind || nodes[k].fields<document::StyleData>().style != style) {
        return std::nullopt;
      }
    }
    // A mark next to the run of the same style would be read into it.
    const auto same = [&](std::size_t k) {
      return nodes[k].kind() == kind && nodes[k].fields<document::StyleData>().style == style;
    };
    if (alone && ((from > 0 && same(from - 1)) || (to < nodes.size() && same(to)))) {
      return std::nullopt;
    }
    return mark_word(kind, style);
  }

  // The numbers of a kept list ("2-5,7-9" or "3,8"), in order.
  static std::vector<std::uint32_t> numbers(std::string_view list) {
    std::vector<std::uint32_t> out;
    for (std::size_t at = 0; at < list.size();) {
      std::uint32_t value = 0;
      const auto [end, ec] = std::from_chars(list.data() + at, list.data() + list.size(), value);
      if (ec != std::errc()) break;
      out.push_back(value);
      at = static_cast<std::size_t>(end - list.data()) + 1;
    }
    return out;
  }

  // Whether a run can stand in the quote of a retroactive annotation: a "」"
  // would end it early, but for those inside the gaiji notes it holds.
  static bool fits_quote(std::string_view run) {
    if (run.empty() || run.find('\n') != std::string_view::npos) return false;
    for (std::size_t at = 0; at < run.size();) {
      const std::size_t close = run.find("」", at);
      if (close == std::string_view::npos) return true;
      const std::size_t note = run.rfind("※［＃", close);
      if (note == std::string_view::npos || note < at) return false;
      const std::size_t end = run.find("］", close);
      if (end == std::string_view::npos) return false;
      at = end;
    }
    return true;
  }

  // The quote of a run that a retroactive annotation finds again: its text,
  // ruby by its base (or with its reading), gaiji as their notes; nothing
  // when it holds other nodes or a "」".
  static std::optional<std::string> quote_of(const NodeList& nodes, bool with_readings) {
    std::string bases;
    std::string readings;
    for (const auto& n : nodes) {
      if (n.kind() == KvzIrKind::Text && !marker_of(n)) {
        bases += n.text_value();
        readings += n.text_value();
      } else if (n.kind() == KvzIrKind::Ruby) {
        const auto& ruby = n.fields<document::RubyData>();
        bases += ruby.base.text();
        readings += ruby.base.text() + "《" + ruby.text + "》";
      } else if (n.kind() == KvzIrKind::Gaiji) {
        bases += fmt::format("※［＃{}］", n.text_value());
        readings += fmt::format("※［＃{}］", n.text_value());
      } else {
        return std::nullopt;
      }
    }
    if (!fits_quote(bases)) return std::nullopt;
    return with_readings ? readings : bases;
  }

  void wrapped(std::string_view open, const KvzIrNode& content, std::string_view close) {
    out_ += open;
    inline_node(content);
    out_ += close;
  }

  // Aozora marks a run after the fact: the text, then ［＃「text」に傍点］;
  // the import gives the run back as the mark's content. Content the quote
  // cannot hold goes into the block form instead.
  void retroactive_mark(const KvzIrNode& content, std::string_view suffix,
                        std::string_view block_word) {
    std::optional<std::string> quoted;
    if (content.kind() == KvzIrKind::Text && !marker_of(content)) quoted = content.text_value();
    if (content.kind() == KvzIrKind::Ruby) {
      quoted = content.fields<document::RubyData>().base.text();
    }
    if (content.kind() == KvzIrKind::Gaiji) quoted = fmt::format("※［＃{}］", content.text_value());
    if (quoted && fits_quote(*quoted)) {
      inline_node(content);
      out_ += fmt::format("［＃「{}」{}］", *quoted, suffix);
      return;
    }
    if (block_word.empty()) {
      inline_node(content);
      return;
    }
    // What a quote cannot hold goes between the one-line form's annotations,
    // which pair on their line and give the same mark back.
    wrapped(fmt::format("［＃{}］", block_word), content,
            fmt::format("［＃{}終わり］", block_word));
  }

  // The ruby that came with "｜" in the line being written, by their order
  // in it (the import's "aozora_bars": "0,3").
  void take_bars(std::string_view list) {
    bars_ = numbers(list);
    ruby_ordinal_ = 0;
  }
  [[nodiscard]] bool barred(std::uint32_t ordinal) const {
    return std::ranges::binary_search(bars_, ordinal);
  }
  std::vector<std::uint32_t> bars_;
  std::uint32_t ruby_ordinal_ = 0;

  // How many indentation blocks are open around the line being written: they
  // do not nest in Aozora text, and an indentation inside one takes the line
  // form.
  int indent_depth_ = 0;
  // Line forms waiting for the line of a block-form heading.
  std::string line_prefix_;
  // The blocks that kept bare line feeds: where each began, and which of its
  // lines (from 0) end in one.
  std::vector<std::pair<std::size_t, std::string_view>> bare_;

  void write_marker(const Marker& marker) {
    switch (marker.kind) {
      case Marker::Kind::EmphasisStart:
        out_ += fmt::format("［＃ここから{}］", mark_word(KvzIrKind::Emphasis, marker.value));
        return;
      case Marker::Kind::EmphasisEnd:
        out_ += "［＃ここで傍点終わり］";
        return;
      case Marker::Kind::SideLineStart:
        out_ += fmt::format("［＃ここから{}］", mark_word(KvzIrKind::SideLine, marker.value));
        return;
      case Marker::Kind::SideLineEnd:
        out_ += "［＃ここで傍線終わり］";
        return;
      case Marker::Kind::FontScale: {
        // The import reads N倍 as N and 文字サイズN as N / 10.
        char* end = nullptr;
        const float scale = std::strtof(marker.value.c_str(), &end);
        const float tenths = scale * 10.0f;
        if (end == marker.value.c_str() || *end != '\0' || !(scale >= 0.0f) || scale > 1e6f) {
          out_ += fmt::format("［＃{}］", marker.value);
        } else if (scale == std::floor(scale)) {
          out_ += fmt::format("［＃{}倍］", static_cast<long>(scale));
        } else {
          out_ += fmt::format("［＃文字サイズ{}］", std::lround(tenths));
        }
        return;
      }
    }
  }
};

// ---- RTF -------------------------------------------------------------------------

class RtfWriter : public Walk<RtfWriter> {
 public:
  using Walk::Walk;

  void block(const KvzIrNode& node) {
    switch (node.kind()) {
      case KvzIrKind::Root:
      case KvzIrKind::Table:
      case KvzIrKind::Box:
      case KvzIrKind::Block:
        for (const auto& e : *child_blocks(node)) block(e.node);
        return;
      case KvzIrKind::Paragraph:
        inlines(node.nodes());
        out_ += "\\par\n";
        return;
      case KvzIrKind::Indentation: {
        const auto& data = node.fields<document::IndentationData>();
        const auto twips = static_cast<std::int32_t>(static_cast<std::int64_t>(data.chars) * 240);
        out_ += fmt::format("\\pard\\li{}\\f0\\fs24\n", twips);
        for (const auto& e : data.content) block(e.node);
        out_ += "\\pard\\f0\\fs24\n";
        return;
      }
      case KvzIrKind::Alignment: {
        const auto& data = node.fields<document::AlignmentData>();
        const std::string_view a = data.align == "right"    ? "\\qr"
                                   : data.align == "center" ? "\\qc"
                                                            : "\\ql";
        out_ += fmt::format("\\pard{}\\f0\\fs24\n", a);
        for (const auto& e : data.content) block(e.node);
        out_ += "\\pard\\ql\\f0\\fs24\n";
        return;
      }
      case KvzIrKind::PageBreak:
        out_ += "\\page\n";
        return;
      case KvzIrKind::Rule:
        out_ += "\\line\n--------------------------------\n\\line\n";
        return;
      case KvzIrKind::Warichu:
        // One paragraph a line, as the import builds it.
        text("（");
        out_ += "\\fs16 ";
        for (std::size_t i = 0; i < node.nodes().size(); ++i) {
          if (i > 0) out_ += "\\line\n";
          inline_node(node.nodes()[i]);
        }
        out_ += "\\fs24 ";
        text("）");
        out_ += "\\par\n";
        return;
      default:
        inline_node(node);
    }
  }

  // Escapes into the buffer, keeping track of the fallback length in force.
  void text(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
      const auto c = static_cast<unsigned char>(s[pos]);
      if (c < 0x80) {
        switch (c) {
          case '\\':
            out_ += "\\\\";
            break;
          case '{':
            out_ += "\\{";
            break;
          case '}':
            out_ += "\\}";
            break;
          case '\n':
            out_ += "\\line\n";
            break;
          default:
            out_ += static_cast<char>(c);
        }
        ++pos;
        continue;
      }
      const Utf8Char ch = decode_utf8(s, pos);
      pos += ch.length == 0 ? 1 : ch.length;
      const char32_t cp = ch.valid ? ch.code_point : U'\uFFFD';
      const std::string fallback = cp932_bytes(cp);
      const int length = fallback.empty() ? 1 : static_cast<int>(fallback.size());
      if (length != uc_) {
        out_ += fmt::format("\\uc{}", length);
        uc_ = length;
      }
      // Written by hand: a format call for each character was a third of
      // the whole RTF export.
      auto unit = [&](std::uint16_t u) {
        char digits[8];
        const auto end =
            std::to_chars(digits, digits + sizeof digits, static_cast<std::int16_t>(u)).ptr;
        out_ += "\\u";
        out_.append(digits, end);
      };
      if (cp > 0xFFFF) {
        const char32_t v = cp - 0x10000;
        unit(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
        out_ += '?';
        unit(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
        out_ += '?';
        continue;
      }
      unit(static_cast<std::uint16_t>(cp));
      if (fallback.empty()) {
        out_ += '?';
      } else {
        static constexpr char kHex[] = "0123456789abcdef";
        for (unsigned char b : fallback) {
          const char escaped[] = {'\\', '\'', kHex[b >> 4], kHex[b & 0xF]};
          out_.append(escaped, sizeof escaped);
        }
      }
    }
  }

  // Back to the prologue's one-byte fallback.
  void reset_fallback() {
    if (uc_ != 1) out_ += "\\uc1 ";
    uc_ = 1;
  }

 private:
  friend class Walk;

  void inline_node(const KvzIrNode& node) {
    switch (node.kind()) {
      case KvzIrKind::Text:
        if (auto marker = marker_of(node)) {
          write_marker(*marker);
        } else {
          text(node.text_value());
        }
        return;
      case KvzIrKind::Ruby:
        // Word processors show the notation as it is typed: with its bar.
        text(ruby_notation(node, false));
        return;
      case KvzIrKind::Bold:
        out_ += "\\b ";
        inline_node(node.inner());
        out_ += "\\b0 ";
        return;
      case KvzIrKind::Italic:
        out_ += "\\i ";
        inline_node(node.inner());
        out_ += "\\i0 ";
        return;
      case KvzIrKind::Underline:
      case KvzIrKind::Emphasis:
        out_ += "\\ul ";
        inline_node(*mark_content(node));
        out_ += "\\ulnone ";
        return;
      case KvzIrKind::Color:
      case KvzIrKind::BackgroundColor:
      case KvzIrKind::SideLine:
      case KvzIrKind::FontFamily:
        inline_node(*mark_content(node));
        return;
      case KvzIrKind::Note: {
        // The group ends the fallback length set inside it.
        const int before = uc_;
        out_ += "{\\*\\comment ";
        text(node.text_value());
        out_ += "}";
        uc_ = before;
        return;
      }
      case KvzIrKind::Heading: {
        const auto& data = node.fields<document::HeadingData>();
        const std::string_view size = data.level == 1 ? "32" : data.level == 2 ? "28" : "26";
        out_ += fmt::format("\\par\\b\\fs{} ", size);
        inlines(data.content);
        out_ += "\\b0\\fs24\\par\n";
        return;
      }
      case KvzIrKind::Gaiji:
        text(fmt::format("※［＃{}］", node.text_value()));
        return;
      case KvzIrKind::Kaeriten:
        text(fmt::format("［＃（{}）］", node.text_value()));
        return;
      case KvzIrKind::Warichu:
        text("（");
        out_ += "\\fs16 ";
        inlines(node.nodes());
        out_ += "\\fs24 ";
        text("）");
        return;
      case KvzIrKind::Paragraph:
        inlines(node.nodes());
        return;
      case KvzIrKind::Image: {
        const auto& data = node.fields<document::ImageData>();
        text(fmt::format("［＃{}（{}）入る］", data.alt, data.src));
        return;
      }
      case KvzIrKind::Video: {
        const auto& data = node.fields<document::VideoData>();
        text(fmt::format("［＃動画（{}/{}）入る］", data.provider, data.src));
        return;
      }
      case KvzIrKind::FontSize: {
        const auto& data = node.fields<document::FontSizeData>();
        out_ += fmt::format("\\fs{} ", round_half_away(24.0f * font_scale(data.level)));
        inline_node(*data.content);
        out_ += "\\fs24 ";
        return;
      }
      default:
        children_inline(node);
        return;
    }
  }

  void write_marker(const Marker& marker) {
    switch (marker.kind) {
      case Marker::Kind::EmphasisStart:
        out_ += "\\ul ";
        return;
      case Marker::Kind::EmphasisEnd:
        out_ += "\\ulnone ";
        return;
      case Marker::Kind::SideLineStart:
      case Marker::Kind::SideLineEnd:
      case Marker::Kind::FontScale:
        // No end follows a scale, and side lines have no RTF form here.
        return;
    }
  }

  int uc_ = 1;
};

void drop_final_line_feed(std::string& text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
}

}  // namespace

void write_plain_text(const KvzIrNode& root, std::string& out, RubyStyle style,
                      OutputEncoding encoding) {
  PlainWriter(out, style, encoding).block(root);
}

void write_aozora_text(const KvzIrNode& root, std::string& out, RubyStyle style,
                       std::vector<std::size_t>* bare_line_feeds) {
  AozoraWriter writer(out, style);
  writer.block(root);
  if (bare_line_feeds) *bare_line_feeds = writer.bare_line_feeds();
}

std::string with_crlf_line_ends(std::string_view text,
                                std::span<const std::size_t> bare_line_feeds) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  auto bare = bare_line_feeds.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      while (bare != bare_line_feeds.end() && *bare < i) ++bare;
      if (bare == bare_line_feeds.end() || *bare != i) out += '\r';
    }
    out += text[i];
  }
  return out;
}

void write_rtf_body(const KvzIrNode& root, std::string& out, RubyStyle style) {
  RtfWriter writer(out, style);
  writer.block(root);
  writer.reset_fallback();
}

std::string escape_rtf_text(std::string_view text) {
  std::string out;
  RtfWriter writer(out, RubyStyle::aozora);
  writer.text(text);
  writer.reset_fallback();
  return out;
}

Result<std::string> PlainTextExporter::render(const KvzIrNode& root) const {
  std::string out;
  write_plain_text(root, out, style_, encoding_);
  drop_final_line_feed(out);
  return out;
}

Result<std::string> AozoraExporter::render(const KvzIrNode& root) const {
  std::vector<std::size_t> bare;
  return render_with_bare_line_feeds(root, bare);
}

Result<std::string> AozoraExporter::render_with_bare_line_feeds(
    const KvzIrNode& root, std::vector<std::size_t>& bare_line_feeds) const {
  std::string out;
  write_aozora_text(root, out, style_, &bare_line_feeds);
  // An imported book ends as its file did; a new one without a line feed.
  const bool line_feed_kept = root.kind() == KvzIrKind::Root && !root.elements().empty() &&
                              root.elements().back().attributes.extra.contains("aozora_line_feed");
  if (!line_feed_kept) {
    drop_final_line_feed(out);
    std::erase_if(bare_line_feeds, [&](std::size_t at) { return at >= out.size(); });
  }
  return out;
}

Result<std::string> RtfExporter::render(const KvzIrNode& root) const {
  std::string out =
      "{\\rtf1\\ansi\\ansicpg932\\deff0\\deflang1041\n"
      "{\\fonttbl{\\f0\\fnil\\fcharset128 MS Mincho;}}\n"
      "\\viewkind4\\uc1\\pard\\f0\\fs24\n";
  write_rtf_body(root, out, style_);
  out += "\n}";
  return out;
}

std::unique_ptr<Exporter> make_exporter(std::string_view format, std::optional<RubyStyle> style,
                                        OutputEncoding encoding) {
  if (format == "txt") {
    return std::make_unique<PlainTextExporter>(style.value_or(RubyStyle::narou_parentheses_half),
                                               encoding);
  }
  if (format == "aozora")
    return std::make_unique<AozoraExporter>(style.value_or(RubyStyle::aozora));
  if (format == "rtf") return std::make_unique<RtfExporter>(style.value_or(RubyStyle::aozora));
  return nullptr;
}

}  // namespace vp::interchange
