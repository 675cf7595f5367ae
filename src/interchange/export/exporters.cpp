#include "interchange/export/exporters.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The text of a ruby's base: its text nodes, in order.
std::string ruby_base_text(const document::RubyData& ruby) {
  std::string base;
  for (const auto& n : ruby.base) {
    if (n.kind() == KvzIrKind::Text) base += n.text_value();
  }
  return base;
}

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

constexpr std::string_view kDotStyles[] = {"傍点",       "丸傍点",     "白丸傍点",   "黒三角傍点",
                                           "白三角傍点", "二重丸傍点", "蛇の目傍点", "ばつ傍点"};

bool is_dot_style(std::string_view style) {
  for (auto s : kDotStyles) {
    if (s == style) return true;
  }
  return false;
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
  [[nodiscard]] std::string ruby_notation(const KvzIrNode& node) const {
    const auto& ruby = node.fields<document::RubyData>();
    return format_ruby_text(style_, ruby_base_text(ruby), ruby.text);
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
  using Walk::Walk;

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
        out_ += ruby_notation(node);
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
};

// ---- Aozora text -------------------------------------------------------------

class AozoraWriter : public Walk<AozoraWriter> {
 public:
  using Walk::Walk;

  void block(const KvzIrNode& node) {
    switch (node.kind()) {
      case KvzIrKind::Root:
        block_lines(node.elements());
        return;
      case KvzIrKind::Paragraph:
        inlines(node.nodes());
        return;
      case KvzIrKind::Indentation: {
        const auto& data = node.fields<document::IndentationData>();
        if (data.chars <= 0) {
          joined_lines(data.content);
          return;
        }
        if (is_heading_line(data.content)) {
          // An indented heading line: the block form would put the heading
          // inside a container, where it no longer opens a section.
          out_ += fmt::format("［＃{}字下げ］", data.chars);
          block(data.content.front().node);
          return;
        }
        out_ += fmt::format("［＃ここから{}字下げ］\n", data.chars);
        block_lines(data.content);
        out_ += "［＃ここで字下げ終わり］";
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
        if (is_heading_line(data.content)) {
          out_ += fmt::format("［＃{}］", word);
          block(data.content.front().node);
          return;
        }
        out_ += fmt::format("［＃ここから{}］\n", word);
        block_lines(data.content);
        out_ += fmt::format("［＃ここで{}終わり］", word);
        return;
      }
      case KvzIrKind::Table:
        out_ += "［＃ここから表組み］\n";
        block_lines(*child_blocks(node));
        out_ += "［＃ここで表組み終わり］";
        return;
      case KvzIrKind::Box:
        out_ += "［＃ここから罫囲み］\n";
        block_lines(node.elements());
        out_ += "［＃ここで罫囲み終わり］";
        return;
      case KvzIrKind::Block:
        for (const auto& e : *child_blocks(node)) block(e.node);
        return;
      case KvzIrKind::PageBreak:
        out_ += "［＃改ページ］";
        return;
      case KvzIrKind::Rule:
        out_ += "［＃区切り線］";
        return;
      case KvzIrKind::Warichu: {
        // The import makes one paragraph of each line between the two
        // annotations; writing them so gives the same warichu back.
        out_ += "［＃割り注］\n";
        for (const auto& n : node.nodes()) {
          inline_node(n);
          out_ += '\n';
        }
        out_ += "［＃割り注終わり］";
        return;
      }
      default:
        inline_node(node);
    }
  }

 private:
  friend class Walk;
  // Each child block on its own line, each followed by a line feed.
  void block_lines(const ElementList& elements) {
    for (const auto& element : elements) {
      block(element.node);
      out_ += '\n';
    }
  }

  // Child blocks as lines of the enclosing list, without a final line feed.
  void joined_lines(const ElementList& elements) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) out_ += '\n';
      block(elements[i].node);
    }
  }

  // A heading alone in the wrappers of its line, which the line form of the
  // indentation or alignment annotation writes back as it came.
  static bool is_heading_line(const ElementList& elements) {
    if (elements.size() != 1) return false;
    const KvzIrNode& only = elements.front().node;
    if (only.kind() == KvzIrKind::Heading) return true;
    if (only.kind() == KvzIrKind::Indentation) {
      return is_heading_line(only.fields<document::IndentationData>().content);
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
        out_ += ruby_notation(node);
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
      case KvzIrKind::Emphasis: {
        const auto& data = node.fields<document::StyleData>();
        // Both arms are views: a std::string arm would make the result a temporary.
        const std::string_view word =
            is_dot_style(data.style) ? std::string_view{data.style} : std::string_view{"傍点"};
        retroactive_mark(*data.content, fmt::format("に{}", word), word);
        return;
      }
      case KvzIrKind::SideLine:
        retroactive_mark(*node.fields<document::StyleData>().content, "に傍線", "傍線");
        return;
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
      case KvzIrKind::Heading: {
        const auto& data = node.fields<document::HeadingData>();
        std::string quoted;
        bool quotable = true;
        for (const auto& n : data.content) {
          if (n.kind() == KvzIrKind::Text && !marker_of(n)) {
            quoted += n.text_value();
          } else if (n.kind() == KvzIrKind::Ruby) {
            quoted += ruby_base_text(n.fields<document::RubyData>());
          } else {
            quotable = false;
          }
        }
        const std::string_view level = data.level == 1 ? "大" : data.level == 2 ? "中" : "小";
        // A heading holding notes or marks cannot be quoted whole: its run
        // goes between the block form's two annotations.
        if (!quotable || quoted.empty() || quoted.find("」") != std::string::npos) {
          out_ += fmt::format("［＃{}見出し］", level);
          inlines(data.content);
          out_ += fmt::format("［＃{}見出し終わり］", level);
          return;
        }
        inlines(data.content);
        out_ += fmt::format("［＃「{}」は{}見出し］", quoted, level);
        return;
      }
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
        for (const auto& e : elements) inline_node(e.node);
        return;
      }
      default:
        children_inline(node);
        return;
    }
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
      quoted = ruby_base_text(content.fields<document::RubyData>());
    }
    if (quoted && !quoted->empty() && quoted->find("」") == std::string::npos &&
        quoted->find('\n') == std::string::npos) {
      inline_node(content);
      out_ += fmt::format("［＃「{}」{}］", *quoted, suffix);
      return;
    }
    if (block_word.empty()) {
      inline_node(content);
      return;
    }
    wrapped(fmt::format("［＃ここから{}］", block_word), content,
            fmt::format("［＃ここで{}終わり］", block_word));
  }

  void write_marker(const Marker& marker) {
    switch (marker.kind) {
      case Marker::Kind::EmphasisStart:
        out_ += fmt::format("［＃ここから{}］", is_dot_style(marker.value) ? marker.value : "傍点");
        return;
      case Marker::Kind::EmphasisEnd:
        out_ += "［＃ここで傍点終わり］";
        return;
      case Marker::Kind::SideLineStart:
        out_ += "［＃ここから傍線］";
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
        text(ruby_notation(node));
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

void write_plain_text(const KvzIrNode& root, std::string& out, RubyStyle style) {
  PlainWriter(out, style).block(root);
}

void write_aozora_text(const KvzIrNode& root, std::string& out, RubyStyle style) {
  AozoraWriter(out, style).block(root);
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
  write_plain_text(root, out, style_);
  drop_final_line_feed(out);
  return out;
}

Result<std::string> AozoraExporter::render(const KvzIrNode& root) const {
  std::string out;
  write_aozora_text(root, out, style_);
  drop_final_line_feed(out);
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

std::unique_ptr<Exporter> make_exporter(std::string_view format, std::optional<RubyStyle> style) {
  if (format == "txt") {
    return std::make_unique<PlainTextExporter>(style.value_or(RubyStyle::narou_parentheses_half));
  }
  if (format == "aozora")
    return std::make_unique<AozoraExporter>(style.value_or(RubyStyle::aozora));
  if (format == "rtf") return std::make_unique<RtfExporter>(style.value_or(RubyStyle::aozora));
  return nullptr;
}

}  // namespace vp::interchange
