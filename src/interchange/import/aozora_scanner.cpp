// The one-pass reading of a line in Aozora notation, and what each
// annotation body stands for. Nothing here runs a regular expression: a line
// of megabytes of brackets costs one walk over it and one look at each body.

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "base/utf8.hpp"
#include "interchange/import/aozora_tokenizer.hpp"
#include "interchange/regex/regex.hpp"

namespace vp::interchange {
namespace {

using K = AozoraTokenKind;

constexpr std::string_view kOpen = "［";
constexpr std::string_view kClose = "］";
constexpr std::string_view kNoteOpen = "［＃";
constexpr std::string_view kGaijiOpen = "※［＃";
constexpr std::string_view kRubyOpen = "《";
constexpr std::string_view kRubyClose = "》";
constexpr std::string_view kBar = "｜";

constexpr std::array<std::string_view, 9> kDotStyles = {"傍点",       "白ゴマ傍点", "丸傍点",
                                                        "白丸傍点",   "黒三角傍点", "白三角傍点",
                                                        "二重丸傍点", "蛇の目傍点", "ばつ傍点"};
constexpr std::array<std::string_view, 5> kLineStyles = {"傍線", "二重傍線", "鎖線", "破線",
                                                         "波線"};

bool one_of(std::string_view word, const auto& words) {
  for (std::string_view w : words) {
    if (w == word) return true;
  }
  return false;
}

bool take_prefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool take_suffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

// A count in ASCII or full-width digits; none past four digits' worth.
std::optional<std::uint32_t> read_digits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t pos = 0; pos < digits.size();) {
    const Utf8Char c = decode_utf8(digits, pos);
    pos += c.length == 0 ? 1 : c.length;
    std::uint32_t d = 0;
    if (c.code_point >= U'0' && c.code_point <= U'9') {
      d = c.code_point - U'0';
    } else if (c.code_point >= 0xFF10 && c.code_point <= 0xFF19) {
      d = c.code_point - 0xFF10;
    } else {
      return std::nullopt;
    }
    value = value * 10 + d;
    if (value > 9999) return std::nullopt;
  }
  return value;
}

// "N字下げ" alone: its count.
std::optional<std::uint32_t> indent_count(std::string_view text) {
  if (!take_suffix(text, "字下げ")) return std::nullopt;
  return read_digits(text);
}

// What comes before the first "、" of a compound note; the rest stays in the
// annotation's text, which is written back whole.
std::string_view head_of(std::string_view body) {
  const std::size_t comma = body.find("、");
  return comma == std::string_view::npos ? body : body.substr(0, comma);
}

std::uint8_t level_of(std::string_view size) {
  if (size == "大") return 1;
  if (size == "中") return 2;
  if (size == "小") return 3;
  return 0;
}

// "(同行|窓)?(大|中|小)見出し": the level and the variant.
std::optional<std::pair<std::uint8_t, std::string_view>> heading_word(std::string_view text) {
  std::string_view variant;
  if (take_prefix(text, "同行")) {
    variant = "同行";
  } else if (take_prefix(text, "窓")) {
    variant = "窓";
  }
  if (!take_suffix(text, "見出し")) return std::nullopt;
  const std::uint8_t level = level_of(text);
  if (level == 0) return std::nullopt;
  return std::pair{level, variant};
}

// A style word of emphasis or side lines, "左に" before it for the left side.
enum class Style { None, Dots, Line };
Style style_of(std::string_view word) {
  take_prefix(word, "左に");
  if (one_of(word, kDotStyles)) return Style::Dots;
  if (one_of(word, kLineStyles)) return Style::Line;
  return Style::None;
}

// The side-line style as the document names it: the plain line is "solid".
std::string_view line_style_name(std::string_view word) { return word == "傍線" ? "solid" : word; }

void set_style(AozoraToken& t, Style style, std::string_view word, K dots, K line) {
  t.kind = style == Style::Dots ? dots : line;
  t.text = style == Style::Dots ? word : line_style_name(word);
}

}  // namespace

std::string_view aozora_note_keyword(std::string_view body) {
  static constexpr std::array<std::string_view, 17> kKeywords = {
      "字下げ", "改ページ", "改丁", "割り注", "見出し",     "区切り線", "画像",   "外字",  "返り点",
      "地付き", "中寄せ",   "傍点", "傍線",   "文字サイズ", "表組み",   "罫囲み", "字上げ"};
  for (std::string_view keyword : kKeywords) {
    if (find_literal(body, keyword) != std::string_view::npos) return keyword;
  }
  return {};
}

AozoraToken classify_aozora_annotation(std::string_view body, std::size_t begin, std::size_t end) {
  AozoraToken t;
  t.kind = K::Note;
  t.text = body;
  t.begin = begin;
  t.end = end;
  const auto is = [&](K kind) {
    t.kind = kind;
    t.text = {};
    return t;
  };

  // ［＃（レ）］
  if (std::string_view inner = body; take_prefix(inner, "（") && take_suffix(inner, "）") &&
                                     !inner.empty() && inner.find("）") == std::string_view::npos) {
    t.kind = K::Kaeriten;
    t.text = inner;
    return t;
  }
  // ［＃挿絵（fig.png）入る］
  if (std::string_view rest = body; take_suffix(rest, "）入る")) {
    const std::size_t open = rest.find("（");
    if (open != std::string_view::npos && open > 0) {
      const std::string_view src = rest.substr(open + std::string_view("（").size());
      if (!src.empty() && src.find("）") == std::string_view::npos &&
          src.find("（") == std::string_view::npos) {
        t.kind = K::Image;
        t.text = src;
        t.second = rest.substr(0, open);
        return t;
      }
    }
  }
  // ［＃「X」に傍点］ and the other forms that quote the text they mark.
  if (body.starts_with("「")) {
    const std::size_t close = body.rfind("」");
    const std::size_t start = std::string_view("「").size();
    if (close == std::string_view::npos || close <= start) return t;
    const std::string_view quoted = body.substr(start, close - start);
    std::string_view suffix = body.substr(close + std::string_view("」").size());
    if (std::string_view word = suffix; take_prefix(word, "に") || take_prefix(word, "の")) {
      const Style style = style_of(word);
      if (style != Style::None && (suffix.starts_with("に") || word.starts_with("左に"))) {
        set_style(t, style, word, K::EmphasisMark, K::SideLineMark);
        t.second = quoted;
        return t;
      }
    }
    if (suffix == "は罫囲み") {
      t.kind = K::BoxMark;
      t.text = {};
      t.second = quoted;
      return t;
    }
    if (take_prefix(suffix, "は")) {
      if (auto heading = heading_word(suffix)) {
        t.kind = K::Heading;
        t.level = heading->first;
        t.variant = heading->second;
        t.text = quoted;
      }
    }
    return t;
  }
  // The block forms: ［＃ここから…］ … ［＃ここで…終わり］.
  if (std::string_view rest = body; take_prefix(rest, "ここから")) {
    const std::string_view head = head_of(rest);
    if (auto count = indent_count(head)) {
      t.kind = K::IndentStart;
      t.text = {};
      t.count = *count;
      // The hanging indent of "…、折り返してN字下げ" is the one compound the
      // document holds as such.
      std::string_view wrap = rest.substr(head.size());
      if (take_prefix(wrap, "、折り返して")) {
        if (auto wrapped = indent_count(wrap)) t.wrap = *wrapped;
      }
      return t;
    }
    if (head == "地付き" || head == "中寄せ") {
      t.kind = K::AlignStart;
      t.text = head == "地付き" ? "right" : "center";
      return t;
    }
    if (rest == "表組み") return is(K::TableStart);
    if (rest == "罫囲み") return is(K::BoxStart);
    if (rest == "割り注") {
      // Pairs on its line when it closes there, as the plain form does.
      t.single_line = true;
      return is(K::WarichuStart);
    }
    if (const Style style = style_of(rest); style != Style::None) {
      set_style(t, style, rest, K::EmphasisStart, K::SideLineStart);
      return t;
    }
    if (auto heading = heading_word(rest)) {
      t.kind = K::HeadingStart;
      t.text = {};
      t.level = heading->first;
      t.variant = heading->second;
      return t;
    }
    return t;
  }
  if (std::string_view rest = body; take_prefix(rest, "ここで") && take_suffix(rest, "終わり")) {
    if (rest == "字下げ") return is(K::IndentEnd);
    if (rest == "地付き" || rest == "中寄せ") return is(K::AlignEnd);
    if (rest == "表組み") return is(K::TableEnd);
    if (rest == "罫囲み") return is(K::BoxEnd);
    if (rest == "割り注") return is(K::WarichuEnd);
    if (const Style style = style_of(rest); style != Style::None) {
      set_style(t, style, rest, K::EmphasisEnd, K::SideLineEnd);
      return t;
    }
    if (auto heading = heading_word(rest)) {
      t.kind = K::HeadingEnd;
      t.text = {};
      t.level = heading->first;
      return t;
    }
    return t;
  }
  // The one-line forms.
  {
    std::string_view head = head_of(body);
    if (!take_prefix(head, "天から")) take_prefix(head, "天より");
    if (auto count = indent_count(head)) {
      t.kind = K::LineIndent;
      t.text = {};
      t.count = *count;
      return t;
    }
  }
  const std::string_view head = head_of(body);
  if (head == "地付き" || head == "中寄せ") {
    t.kind = K::AlignStart;
    t.text = head == "地付き" ? "right" : "center";
    t.single_line = true;
    return t;
  }
  if (head == "改ページ" || head == "改丁" || head == "改段" || head == "改見開き") {
    return is(K::PageBreak);
  }
  if (body == "割り注") {
    t.single_line = true;
    return is(K::WarichuStart);
  }
  if (body == "割り注終わり") return is(K::WarichuEnd);
  if (find_literal(body, "区切り線") != std::string_view::npos) return is(K::Rule);
  {
    std::string_view word = body;
    const bool closing = take_suffix(word, "終わり");
    if (const Style style = style_of(word); style != Style::None) {
      if (closing) {
        set_style(t, style, word, K::EmphasisEnd, K::SideLineEnd);
      } else {
        set_style(t, style, word, K::EmphasisStart, K::SideLineStart);
      }
      t.single_line = true;
      return t;
    }
    if (auto heading = heading_word(word)) {
      t.kind = closing ? K::HeadingEnd : K::HeadingStart;
      t.text = {};
      t.level = heading->first;
      t.variant = heading->second;
      t.single_line = true;
      return t;
    }
  }
  if (std::string_view size = body; take_prefix(size, "文字サイズ") && read_digits(size)) {
    t.kind = K::FontSize;
    t.text = {};
    t.scale = aozora_font_scale(body);
    return t;
  }
  if (std::string_view times = body; take_suffix(times, "倍") && read_digits(times)) {
    t.kind = K::FontSize;
    t.text = {};
    t.scale = aozora_font_scale(body);
    return t;
  }
  return t;
}

namespace {

// The next occurrence of a literal at or after a position, for positions
// that only grow: each byte of the line is searched over once.
class NextOf {
 public:
  NextOf(std::string_view line, std::string_view literal) : line_(line), literal_(literal) {}
  std::size_t at_or_after(std::size_t from) {
    if (!looked_ || (found_ != std::string_view::npos && found_ < from) ||
        (found_ == std::string_view::npos && from < from_)) {
      found_ = find_literal(line_, literal_, from);
      from_ = from;
      looked_ = true;
    }
    return found_;
  }

 private:
  std::string_view line_;
  std::string_view literal_;
  std::size_t found_ = std::string_view::npos;
  std::size_t from_ = 0;
  bool looked_ = false;
};

// The kanji a bare 《reading》 takes as its base: the ideographs (extension
// blocks and compatibility forms too) and 々〆〇ヶ; not the kana iteration
// marks ゝゞ, which end a word rather than stand in one.
bool is_base_kanji(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FFFF) || c == U'々' ||
         c == U'〆' || c == U'〇' || c == U'ヶ';
}

}  // namespace

void tokenize_aozora_notation(std::string_view line, std::vector<AozoraToken>& tokens) {
  tokens.clear();
  if (line.empty()) return;
  // Pair the full-width brackets: where each "［" closes, or npos. An
  // annotation holds what it encloses whole, nested notes and gaiji included.
  thread_local std::vector<std::size_t> opens;
  thread_local std::vector<std::size_t> closes;
  thread_local std::vector<std::size_t> stack;
  opens.clear();
  closes.clear();
  stack.clear();
  for (std::size_t at = find_literal(line, kOpen, 0), shut = find_literal(line, kClose, 0);
       at != std::string_view::npos || shut != std::string_view::npos;) {
    if (at < shut) {
      stack.push_back(opens.size());
      opens.push_back(at);
      closes.push_back(std::string_view::npos);
      at = find_literal(line, kOpen, at + kOpen.size());
    } else {
      if (!stack.empty()) {
        closes[stack.back()] = shut;
        stack.pop_back();
      }
      shut = find_literal(line, kClose, shut + kClose.size());
    }
  }
  std::size_t next_open = 0;  // the first entry of `opens` at or after the position
  const auto close_of = [&](std::size_t at) -> std::size_t {
    while (next_open < opens.size() && opens[next_open] < at) ++next_open;
    if (next_open == opens.size() || opens[next_open] != at) return std::string_view::npos;
    return closes[next_open];
  };
  NextOf ruby_open_after_bar(line, kRubyOpen);
  NextOf ruby_open_after_open(line, kRubyOpen);
  NextOf ruby_close(line, kRubyClose);
  NextOf ruby_close_after_bar(line, kRubyClose);

  std::size_t text_start = 0;
  const auto flush_text = [&](std::size_t until) {
    if (until > text_start) {
      AozoraToken text;
      text.text = line.substr(text_start, until - text_start);
      text.begin = text_start;
      text.end = until;
      tokens.push_back(text);
    }
  };
  const auto emit = [&](AozoraToken token) {
    flush_text(token.begin);
    token.whole = line.substr(token.begin, token.end - token.begin);
    text_start = token.end;
    tokens.push_back(token);
  };
  // The reading of a 《 at `open`: up to the first 》, with no 《 before it.
  const auto reading_end = [&](std::size_t open) -> std::size_t {
    const std::size_t from = open + kRubyOpen.size();
    const std::size_t end = ruby_close.at_or_after(from);
    if (end == std::string_view::npos || end == from) return std::string_view::npos;
    const std::size_t again = ruby_open_after_open.at_or_after(from);
    if (again != std::string_view::npos && again < end) return std::string_view::npos;
    return end;
  };
  const auto make_ruby = [&](std::size_t begin, std::size_t base_begin, std::size_t open,
                             std::size_t end) {
    AozoraToken ruby;
    ruby.kind = K::Ruby;
    ruby.begin = begin;
    ruby.end = end + kRubyClose.size();
    ruby.text = line.substr(base_begin, open - base_begin);
    ruby.second = line.substr(open + kRubyOpen.size(), end - open - kRubyOpen.size());
    return ruby;
  };

  // Where the bare base of a 《 at `open` starts: the run of base kanji
  // before it, and gaiji notes in the run, back through the tokens already
  // made; `open` itself when there is none. Each run is walked once.
  const auto base_start = [&](std::size_t open) {
    std::size_t run = open;
    std::size_t limit = text_start;
    std::size_t k = tokens.size();
    for (;;) {
      while (run > limit) {
        std::size_t before = run - 1;
        while (before > limit && (static_cast<unsigned char>(line[before]) & 0xC0) == 0x80) {
          --before;
        }
        if (!is_base_kanji(decode_utf8(line, before).code_point)) return run;
        run = before;
      }
      // At the start of the text: a gaiji note just before it belongs to the
      // run, and so does the kanji of the text before that.
      if (k == 0 || tokens[k - 1].end != run) return run;
      const AozoraToken& token = tokens[k - 1];
      if (token.kind == K::Gaiji) {
        run = token.begin;
        limit = run;
      } else if (token.kind == K::Text) {
        limit = token.begin;
      } else {
        return run;
      }
      --k;
    }
  };

  NextOf next_gaiji(line, kGaijiOpen);
  NextOf next_note(line, kNoteOpen);
  NextOf next_bar(line, kBar);
  NextOf next_reading(line, kRubyOpen);
  std::size_t pos = 0;
  while (pos < line.size()) {
    // Only these four start a notation: the text between is passed over.
    pos = std::min({next_gaiji.at_or_after(pos), next_note.at_or_after(pos),
                    next_bar.at_or_after(pos), next_reading.at_or_after(pos)});
    if (pos == std::string_view::npos) break;
    const std::string_view rest = line.substr(pos);
    if (rest.starts_with(kGaijiOpen)) {
      const std::size_t bracket = pos + std::string_view("※").size();
      const std::size_t close = close_of(bracket);
      const std::size_t body = bracket + kNoteOpen.size();
      if (close != std::string_view::npos && close > body) {
        AozoraToken gaiji;
        gaiji.kind = K::Gaiji;
        gaiji.begin = pos;
        gaiji.end = close + kClose.size();
        gaiji.text = line.substr(body, close - body);
        emit(gaiji);
        pos = gaiji.end;
        continue;
      }
    } else if (rest.starts_with(kNoteOpen)) {
      const std::size_t close = close_of(pos);
      const std::size_t body = pos + kNoteOpen.size();
      if (close != std::string_view::npos && close > body) {
        emit(classify_aozora_annotation(line.substr(body, close - body), pos,
                                        close + kClose.size()));
        pos = close + kClose.size();
        continue;
      }
    } else if (rest.starts_with(kBar)) {
      const std::size_t base = pos + kBar.size();
      const std::size_t open = ruby_open_after_bar.at_or_after(base);
      const std::size_t shut = ruby_close_after_bar.at_or_after(base);
      if (open != std::string_view::npos && open > base &&
          (shut == std::string_view::npos || shut > open)) {
        if (const std::size_t end = reading_end(open); end != std::string_view::npos) {
          emit(make_ruby(pos, base, open, end));
          pos = end + kRubyClose.size();
          continue;
        }
      }
    } else if (rest.starts_with(kRubyOpen)) {
      const std::size_t run = base_start(pos);
      const std::size_t end = run < pos ? reading_end(pos) : std::string_view::npos;
      if (end != std::string_view::npos) {
        // The base may have begun in tokens already made (gaiji notes): they
        // become part of it.
        while (!tokens.empty() && tokens.back().begin >= run) tokens.pop_back();
        if (!tokens.empty() && tokens.back().end > run) {
          AozoraToken& cut = tokens.back();
          cut.end = run;
          cut.text = line.substr(cut.begin, run - cut.begin);
        }
        text_start = std::min(text_start, run);
        emit(make_ruby(run, run, pos, end));
        pos = end + kRubyClose.size();
        continue;
      }
    }
    pos += std::max<std::size_t>(1, utf8_sequence_length(line, pos));
  }
  flush_text(line.size());
}

}  // namespace vp::interchange
