// The one-pass reading of a line in Aozora notation, and what each
// annotation body stands for. Nothing here runs a regular expression: a line
// of megabytes of brackets costs one walk over it and one look at each body.

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The next of a line's sorted positions at or after a position; positions
// mostly grow, and a cursor follows them. The tokenizer asks at every
// notation it passes, so the forward step is inlined, and the positions are
// read through a pointer of its own: through the vector they were loaded
// again after every token written.
class NextIn {
 public:
  explicit NextIn(const std::vector<std::size_t>& positions)
      : at_(positions.data()), size_(positions.size()) {}
  [[gnu::always_inline]] std::size_t at_or_after(std::size_t from) {
    if (k_ > 0 && at_[k_ - 1] >= from) [[unlikely]] {
      back_to(from);
    }
    while (k_ < size_ && at_[k_] < from) ++k_;
    return k_ < size_ ? at_[k_] : std::string_view::npos;
  }

 private:
  void back_to(std::size_t from) {
    k_ = static_cast<std::size_t>(std::lower_bound(at_, at_ + k_, from) - at_);
  }

  const std::size_t* at_;
  std::size_t size_;
  std::size_t k_ = 0;
};

// Where each notation's brackets stand on a line, found in one pass over its
// bytes instead of a search for each: a line of ruby holds a pair every few
// words. "《" and "》" end in a byte (8A, 8B) that few characters end in, and
// "［", "］", "＃" and "｜" begin with one (EF) that few characters begin
// with; the bytes around each of those are checked.
struct BracketPlaces {
  std::vector<std::size_t> ruby_opens;   // 《
  std::vector<std::size_t> ruby_closes;  // 》
  std::vector<std::size_t> opens;        // ［
  std::vector<std::size_t> closes;       // ］
  std::vector<std::size_t> note_opens;   // ［＃
  std::vector<std::size_t> bars;         // ｜
};

// Flattened: the lists' appends were left out of line, a call per bracket.
[[gnu::flatten]] void find_brackets(std::string_view line, BracketPlaces& out) {
  out.ruby_opens.clear();
  out.ruby_closes.clear();
  out.opens.clear();
  out.closes.clear();
  out.note_opens.clear();
  out.bars.clear();
  const auto* b = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  const auto look = [&](std::size_t at) {
    if (b[at] == 0xEF) {
      if (at + 2 >= n) return;
      if (b[at + 1] == 0xBC && b[at + 2] == 0xBB) {
        out.opens.push_back(at);
        if (at + 5 < n && b[at + 3] == 0xEF && b[at + 4] == 0xBC && b[at + 5] == 0x83) {
          out.note_opens.push_back(at);
        }
      } else if (b[at + 1] == 0xBC && b[at + 2] == 0xBD) {
        out.closes.push_back(at);
      } else if (b[at + 1] == 0xBD && b[at + 2] == 0x9C) {
        out.bars.push_back(at);
      }
    } else if (at >= 2 && b[at - 1] == 0x80 && b[at - 2] == 0xE3) {
      (b[at] == 0x8A ? out.ruby_opens : out.ruby_closes).push_back(at - 2);
    }
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen places at a time, each against the bytes two before and two
  // after it, so that only whole brackets are ever looked at: a kanji ending
  // in 8A or a full-width letter cost a branch that went wrong as often as not.
  // The first two places have no two bytes before them, the last two none
  // after: the loop below takes those.
  for (; i < 2 && i < n; ++i) {
    if (b[i] == 0xEF) look(i);
  }
  const auto bytes_of = [](int byte) { return _mm_set1_epi8(static_cast<char>(byte)); };
  const __m128i e3 = bytes_of(0xE3);
  const __m128i x80 = bytes_of(0x80);
  const __m128i x8a = bytes_of(0x8A);
  const __m128i x8b = bytes_of(0x8B);
  const __m128i ef = bytes_of(0xEF);
  const __m128i bc = bytes_of(0xBC);
  const __m128i bd = bytes_of(0xBD);
  const __m128i bb = bytes_of(0xBB);
  const __m128i x9c = bytes_of(0x9C);
  const auto load = [&](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
  };
  const auto places = [](__m128i a, __m128i b2) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(a, b2)));
  };
  const auto record = [&](unsigned mask, std::size_t shift, std::vector<std::size_t>& list) {
    for (; mask != 0; mask &= mask - 1) {
      list.push_back(i + static_cast<std::size_t>(__builtin_ctz(mask)) - shift);
    }
  };
  for (; i + 18 <= n; i += 16) {
    const __m128i here = load(i);
    const __m128i ruby =
        _mm_and_si128(_mm_cmpeq_epi8(load(i - 2), e3), _mm_cmpeq_epi8(load(i - 1), x80));
    const __m128i wide = _mm_cmpeq_epi8(here, ef);
    const __m128i next = load(i + 1);
    const __m128i after = load(i + 2);
    const __m128i wide_bc = _mm_and_si128(wide, _mm_cmpeq_epi8(next, bc));
    const unsigned ruby_opens = places(ruby, _mm_cmpeq_epi8(here, x8a));
    const unsigned ruby_closes = places(ruby, _mm_cmpeq_epi8(here, x8b));
    const unsigned opens = places(wide_bc, _mm_cmpeq_epi8(after, bb));
    const unsigned closes = places(wide_bc, _mm_cmpeq_epi8(after, bd));
    const unsigned bars =
        places(_mm_and_si128(wide, _mm_cmpeq_epi8(next, bd)), _mm_cmpeq_epi8(after, x9c));
    if ((ruby_opens | ruby_closes | opens | closes | bars) == 0) continue;
    record(ruby_opens, 2, out.ruby_opens);
    record(ruby_closes, 2, out.ruby_closes);
    record(closes, 0, out.closes);
    record(bars, 0, out.bars);
    for (unsigned mask = opens; mask != 0; mask &= mask - 1)
      look(i + static_cast<std::size_t>(__builtin_ctz(mask)));
  }
#endif
  for (; i < n; ++i) {
    if (b[i] == 0x8A || b[i] == 0x8B || b[i] == 0xEF) look(i);
  }
}

// The kanji a bare 《reading》 takes as its base: the ideographs (extension
// blocks and compatibility forms too) and 々〆〇ヶ; not the kana iteration
// marks ゝゞ, which end a word rather than stand in one.
bool is_base_kanji(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FFFF) || c == U'々' ||
         c == U'〆' || c == U'〇' || c == U'ヶ';
}

}  // namespace

bool tokenize_aozora_notation(std::string_view line, std::vector<AozoraToken>& tokens) {
  tokens.clear();
  if (line.empty()) return false;
  // Pair the full-width brackets: where each "［" closes, or npos. An
  // annotation holds what it encloses whole, nested notes and gaiji included.
  thread_local std::vector<std::size_t> opens;
  thread_local std::vector<std::size_t> closes;
  thread_local std::vector<std::size_t> stack;
  opens.clear();
  closes.clear();
  stack.clear();
  thread_local BracketPlaces places;
  find_brackets(line, places);
  const auto pair_brackets = [&](const std::vector<std::size_t>& open_places) {
    opens.clear();
    closes.clear();
    stack.clear();
    NextIn next_open_bracket(open_places);
    NextIn next_close_bracket(places.closes);
    for (std::size_t at = next_open_bracket.at_or_after(0),
                     shut = next_close_bracket.at_or_after(0);
         at != std::string_view::npos || shut != std::string_view::npos;) {
      if (at < shut) {
        stack.push_back(opens.size());
        opens.push_back(at);
        closes.push_back(std::string_view::npos);
        at = next_open_bracket.at_or_after(at + kOpen.size());
      } else {
        if (!stack.empty()) {
          closes[stack.back()] = shut;
          stack.pop_back();
        }
        shut = next_close_bracket.at_or_after(shut + kClose.size());
      }
    }
  };
  pair_brackets(places.opens);
  // A note may quote the book's own printed "［" (［＃「［「風」」は底本では…］),
  // which no "］" closes: when an annotation is left open so, only the
  // annotations' brackets are paired.
  if (places.opens.size() != places.note_opens.size()) {
    bool note_left_open = false;
    for (std::size_t k = 0; k < opens.size() && !note_left_open; ++k) {
      note_left_open =
          closes[k] == std::string_view::npos &&
          std::binary_search(places.note_opens.begin(), places.note_opens.end(), opens[k]);
    }
    if (note_left_open) pair_brackets(places.note_opens);
  }
  std::size_t next_open = 0;  // the first entry of `opens` at or after the position
  const auto close_of = [&](std::size_t at) -> std::size_t {
    while (next_open < opens.size() && opens[next_open] < at) ++next_open;
    if (next_open == opens.size() || opens[next_open] != at) return std::string_view::npos;
    return closes[next_open];
  };
  NextIn ruby_open_after_bar(places.ruby_opens);
  NextIn ruby_open_after_open(places.ruby_opens);
  NextIn ruby_close(places.ruby_closes);
  NextIn ruby_close_after_bar(places.ruby_closes);

  // A fresh token costs its whole size in zeros, written by a string
  // instruction slow to start (a third of the tokenizer's time at one text
  // and one ruby token a word): text and ruby tokens are copied from these
  // instead, made once per line, and only their own fields set.
  const AozoraToken blank_text;
  AozoraToken blank_ruby;
  blank_ruby.kind = K::Ruby;

  // The bytes [begin, end) of the line, both within it: substr's check of
  // `begin` kept it from being inlined, and every token takes a few.
  const auto bytes = [&](std::size_t begin, std::size_t end) {
    return std::string_view(line.data() + begin, end - begin);
  };
  std::size_t text_start = 0;
  const auto flush_text = [&](std::size_t until) {
    if (until > text_start) {
      AozoraToken& text = tokens.emplace_back(blank_text);
      text.text = bytes(text_start, until);
      text.begin = text_start;
      text.end = until;
    }
  };
  // Tokens are large: each is copied once, into its place in the list.
  const auto emit = [&](const AozoraToken& token) {
    flush_text(token.begin);
    AozoraToken& placed = tokens.emplace_back(token);
    placed.whole = bytes(token.begin, token.end);
    text_start = token.end;
  };
  // The reading of a 《 at `open`: up to the first 》, with no 《 before it.
  // `opens` finds the next 《; each caller keeps its own positions growing.
  const auto reading_end = [&](std::size_t open, NextIn& opens) -> std::size_t {
    const std::size_t from = open + kRubyOpen.size();
    const std::size_t end = ruby_close.at_or_after(from);
    if (end == std::string_view::npos || end == from) return std::string_view::npos;
    const std::size_t again = opens.at_or_after(from);
    if (again != std::string_view::npos && again < end) return std::string_view::npos;
    return end;
  };
  // Made in its place in the list: a ruby token made aside was written
  // field by field and read back whole at once, which stalls the copy.
  const auto emit_ruby = [&](std::size_t begin, std::size_t base_begin, std::size_t open,
                             std::size_t end) {
    flush_text(begin);
    AozoraToken& ruby = tokens.emplace_back(blank_ruby);
    ruby.begin = begin;
    ruby.end = end + kRubyClose.size();
    ruby.text = bytes(base_begin, open);
    ruby.second = bytes(open + kRubyOpen.size(), end);
    ruby.whole = bytes(begin, ruby.end);
    text_start = ruby.end;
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
        // Nearly every base is kanji of three bytes: read those straight.
        if (run - limit >= 3) {
          const auto b0 = static_cast<unsigned char>(line[run - 3]);
          const auto b1 = static_cast<unsigned char>(line[run - 2]);
          const auto b2 = static_cast<unsigned char>(line[run - 1]);
          if ((b0 & 0xF0) == 0xE0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
            const char32_t c =
                (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | (b2 & 0x3F);
            if (!is_base_kanji(c)) return run;
            run -= 3;
            continue;
          }
        }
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

  NextIn next_note(places.note_opens);
  NextIn next_bar(places.bars);
  NextIn next_reading(places.ruby_opens);
  // A gaiji note is a note with "※" before it: the one search finds both.
  constexpr std::size_t kMark = kGaijiOpen.size() - kNoteOpen.size();
  const auto next_note_or_gaiji = [&](std::size_t from) {
    const std::size_t note = next_note.at_or_after(from);
    if (note != std::string_view::npos && note >= from + kMark &&
        literal_at(line, note - kMark, kGaijiOpen.substr(0, kMark))) {
      return note - kMark;
    }
    return note;
  };
  std::size_t pos = 0;
  while (pos < line.size()) {
    // Only these four start a notation: the text between is passed over.
    pos = std::min(
        {next_note_or_gaiji(pos), next_bar.at_or_after(pos), next_reading.at_or_after(pos)});
    if (pos == std::string_view::npos) break;
    if (literal_at(line, pos, kGaijiOpen)) {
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
    } else if (literal_at(line, pos, kNoteOpen)) {
      const std::size_t close = close_of(pos);
      const std::size_t body = pos + kNoteOpen.size();
      if (close != std::string_view::npos && close > body) {
        emit(classify_aozora_annotation(line.substr(body, close - body), pos,
                                        close + kClose.size()));
        pos = close + kClose.size();
        continue;
      }
    } else if (literal_at(line, pos, kBar)) {
      const std::size_t base = pos + kBar.size();
      const std::size_t open = ruby_open_after_bar.at_or_after(base);
      const std::size_t shut = ruby_close_after_bar.at_or_after(base);
      if (open != std::string_view::npos && open > base &&
          (shut == std::string_view::npos || shut > open)) {
        if (const std::size_t end = reading_end(open, ruby_open_after_open);
            end != std::string_view::npos) {
          emit_ruby(pos, base, open, end);
          pos = end + kRubyClose.size();
          continue;
        }
      }
    } else if (literal_at(line, pos, kRubyOpen)) {
      const std::size_t run = base_start(pos);
      // The search that found this 《 finds the next one too: a reading runs
      // on to it, and the loop goes on from no further than there.
      const std::size_t end = run < pos ? reading_end(pos, next_reading) : std::string_view::npos;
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
        emit_ruby(run, run, pos, end);
        pos = end + kRubyClose.size();
        continue;
      }
    }
    pos += std::max<std::size_t>(1, utf8_sequence_length(line, pos));
  }
  flush_text(line.size());
  // The brackets' places are known already: whether one stands in text is a
  // walk over them, not another pass over the line's bytes.
  NextIn note_in_text(places.note_opens);
  NextIn reading_in_text(places.ruby_opens);
  for (const AozoraToken& t : tokens) {
    if (t.kind != K::Text) continue;
    if (note_in_text.at_or_after(t.begin) < t.end || reading_in_text.at_or_after(t.begin) < t.end) {
      return true;
    }
  }
  return false;
}

}  // namespace vp::interchange
