#include "interchange/ruby/ruby_patterns.hpp"

#include <algorithm>
#include <string>

#include "base/utf8.hpp"

namespace vp::interchange {
namespace {

// The run of base characters a bare (unbarred) notation takes as its base:
// the ideographs (the extension blocks and compatibility forms too, which old
// texts use), the iteration and ideographic marks 々〆〇ヶゝゞヽヾ that Aozora
// Bunko books write inside kanji words (時ゝ《とき／″＼》), and the letters.
#define VP_KANJI_RUN                                                                \
  "[\\x{3400}-\\x{4dbf}\\x{4e00}-\\x{9fff}\\x{f900}-\\x{faff}\\x{20000}-\\x{2ffff}" \
  "々〆〇ヶゝゞヽヾ？！ーa-zA-Zａ-ｚＡ-Ｚ]+"
// A reading written as kana alone. The bare parenthesis and bracket notations,
// and the slash notation, demand it: otherwise "Windows(R)", "第3章(上)",
// "配列[i]" or "(1/2)" would read as ruby.
#define VP_KANA_RUN                                                                             \
  "[\\x{3041}-\\x{3096}\\x{309b}-\\x{309f}\\x{30a0}-\\x{30ff}\\x{31f0}-\\x{31ff}\\x{ff65}-\\x{" \
  "ff9f}]+"

struct Entry {
  const char* source;
  const char* required;  // text that every match of `source` contains
  RubyLead lead;
  const char* close;  // see RubyPattern::close
  std::vector<RubyStyle> reads;
};

std::vector<Entry> entries() {
  using S = RubyStyle;
  using L = RubyLead;
  return {
      {"[｜|│]([^《》\\n]+)《([^《》\\n]+)》",
       "《",
       L::Bar,
       "》",
       {S::aozora, S::alphapolis_aozora}},
      {"((?:" VP_KANJI_RUN ")|(?:※［＃[^］]+］))《([^《》\\n]+)》",
       "《",
       L::KanjiRunOrGaiji,
       "》",
       {S::kakuyomu_short}},
      {"[｜|│]([^（）\\n]+)（([^（）\\n]+)）", "（", L::Bar, "）", {S::narou_bar_parentheses_full}},
      {"[｜|│]([^()\\n]+)\\(([^()\\n]+)\\)", "(", L::Bar, ")", {S::narou_bar_parentheses_half}},
      {"((?:" VP_KANJI_RUN "))（(" VP_KANA_RUN ")）",
       "（",
       L::KanjiRun,
       "",
       {S::narou_parentheses_full}},
      {"((?:" VP_KANJI_RUN "))\\((" VP_KANA_RUN ")\\)",
       "(",
       L::KanjiRun,
       "",
       {S::narou_parentheses_half}},
      {"#([^#_\\n]+)__([^#_\\n]+)__#", "__", L::Anywhere, "", {S::alphapolis_hash}},
      {"\\[\\[rb:([^>]+)\\s*>\\s*([^\\]]+)\\]\\]", "[[rb:", L::Required, "", {S::pixiv_old}},
      {"\\[ruby:([^/]+)/([^\\]]+)\\]", "[ruby:", L::Required, "", {S::pixiv_new}},
      {"[｜|│]([^［］\\n]+)［([^＃［］\\n]+)］",
       "［",
       L::Bar,
       "］",
       {S::everystar_bar_bracket_full}},
      {"[｜|│]([^\\[\\]\\n]+)\\[([^\\[\\]\\n]+)\\]",
       "[",
       L::Bar,
       "]",
       {S::everystar_bar_bracket_half}},
      {"((?:" VP_KANJI_RUN "))［(" VP_KANA_RUN ")］",
       "［",
       L::KanjiRun,
       "",
       {S::everystar_bracket_full}},
      {"((?:" VP_KANJI_RUN "))\\[(" VP_KANA_RUN ")\\]",
       "[",
       L::KanjiRun,
       "",
       {S::everystar_bracket_half}},
      {"\\[r:([^/]+)/([^\\]]+)\\]", "[r:", L::Required, "", {S::hameln_tag}},
      // The base stops at parentheses, so "(a) (漢字/かんじ)" reads only the second.
      {"\\(([^/()\\n]+)/(" VP_KANA_RUN ")\\)", "/", L::Anywhere, "", {S::maho_parentheses}},
      {"<ruby>([^<]+)<rt>([^<]+)</rt></ruby>", "<ruby>", L::Required, "", {S::html, S::epub}},
  };
}

#undef VP_KANJI_RUN
#undef VP_KANA_RUN

// The start of the character that ends just before byte `pos` of valid UTF-8.
std::size_t previous_char(std::string_view text, std::size_t pos) {
  do {
    --pos;
  } while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80);
  return pos;
}

// Whether `literal` stands in `text` at byte `pos`; for the few bytes of a
// bracket, compared in place.
bool stands_at(std::string_view text, std::size_t pos, std::string_view literal) {
  if (literal.size() > text.size() - pos) return false;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (text[pos + i] != literal[i]) return false;
  }
  return true;
}

// The first bar ("｜", "|" or "│") at or after `from`.
std::size_t next_bar(std::string_view text, std::size_t from) {
  std::size_t first = std::string_view::npos;
  for (std::string_view bar :
       {std::string_view("｜"), std::string_view("|"), std::string_view("│")}) {
    first = std::min(first, find_literal(text.substr(0, std::min(first, text.size())), bar, from));
  }
  return first;
}

}  // namespace

// The characters of VP_KANJI_RUN; a test holds the two together.
bool is_kanji_run_character(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FFFF) || c == U'々' ||
         c == U'〆' || c == U'〇' || c == U'ヶ' || c == U'ゝ' || c == U'ゞ' || c == U'ヽ' ||
         c == U'ヾ' || c == U'？' || c == U'！' || c == U'ー' || (c >= U'ａ' && c <= U'ｚ') ||
         (c >= U'Ａ' && c <= U'Ｚ');
}

std::optional<RegexMatch> RubyPattern::search(std::string_view text, std::size_t start,
                                              std::size_t required_at) const {
  if (required_at == std::string_view::npos) return std::nullopt;
  switch (lead) {
    case RubyLead::Anywhere:
      return regex.find(text, start);
    case RubyLead::Bar:
      // The pattern runs only at a bar whose base, the text up to the first
      // bracket after it, ends at the opening one: bars are rare, and a
      // pattern run at one that has no ruby would read on to the line end.
      for (std::size_t at = next_bar(text, start); at != std::string_view::npos;
           at = next_bar(text, at + 1)) {
        const std::size_t open = find_literal(text, required, at + 1);
        if (open == std::string_view::npos) return std::nullopt;
        const std::string_view base = text.substr(at, open - at);
        if (find_literal(base, close) != std::string_view::npos ||
            base.find('\n') != std::string_view::npos) {
          continue;
        }
        if (auto m = regex.match_at(text, at)) return m;
      }
      return std::nullopt;
    case RubyLead::Required:
      for (std::size_t at = required_at; at != std::string_view::npos;
           at = find_literal(text, required, at + 1)) {
        if (auto m = regex.match_at(text, at)) return m;
      }
      return std::nullopt;
    case RubyLead::KanjiRun:
    case RubyLead::KanjiRunOrGaiji:
      break;
  }
  // A bare base is the run of base characters right before an occurrence of
  // the required text. The pattern takes that run greedily, and a shorter one
  // would leave a base character, not the bracket, before the reading; so at
  // each occurrence only a match from the start of its run can exist, and the
  // occurrences are tried in turn, leftmost first, without running the
  // pattern over the text between them.
  std::size_t from = start;
  for (std::size_t at = required_at; at != std::string_view::npos;
       at = find_literal(text, required, from)) {
    std::size_t run = at;
    while (run > from) {
      const std::size_t before = previous_char(text, run);
      if (!is_kanji_run_character(decode_utf8(text, before).code_point)) break;
      run = before;
    }
    // A gaiji note as the base starts with "※" and may hold anything but "］",
    // the required text too; where one may begin before the run, search all.
    if (lead == RubyLead::KanjiRunOrGaiji && run > from &&
        find_literal(text.substr(0, run), "※", from) != std::string_view::npos) {
      return regex.find(text, from);
    }
    if (run < at) {
      if (lead == RubyLead::KanjiRunOrGaiji && !close.empty()) {
        // The pattern's own first try at `run`: the whole run, the bracket,
        // then a reading up to the first bracket or line end, which must be
        // `close`.
        const std::size_t reading = at + required.size();
        const std::size_t end = find_literal(text, close, reading);
        const std::string_view inside = end == std::string_view::npos
                                            ? std::string_view()
                                            : text.substr(reading, end - reading);
        if (!inside.empty() && inside.find('\n') == std::string_view::npos &&
            find_literal(inside, required) == std::string_view::npos) {
          RegexMatch m;
          m.begin = run;
          m.end = end + close.size();
          m.group_count = regex.group_count();
          m.groups[0] = {run, at, true};
          m.groups[1] = {reading, end, true};
          return m;
        }
      }
      if (auto m = regex.match_at(text, run)) return m;
    }
    // No match starts at the occurrence itself: the bracket is no base
    // character, and a gaiji note starts with "※".
    from = at + required.size();
  }
  return std::nullopt;
}

RubyMatch RubyPattern::pair(std::string_view text, const RegexMatch& match) const {
  return {match.begin, match.end, match.group(text, 1), match.group(text, 2)};
}

std::optional<RubyMatch> RubyPattern::find(std::string_view text, std::size_t start) const {
  auto match = search(text, start, find_literal(text, required, start));
  if (!match) return std::nullopt;
  return pair(text, *match);
}

const std::vector<RubyPattern>& RUBY_PATTERNS() {
  static const std::vector<RubyPattern> table = [] {
    std::vector<RubyPattern> out;
    for (Entry& e : entries())
      out.push_back({Regex::constant(e.source), e.required, e.lead, e.close, std::move(e.reads)});
    return out;
  }();
  return table;
}

std::optional<RubyMatch> find_first_ruby(std::string_view text, std::size_t start) {
  std::optional<RubyMatch> best;
  for (const RubyPattern& pattern : RUBY_PATTERNS()) {
    auto found = pattern.find(text, start);
    if (found && (!best || found->begin < best->begin)) best = found;
  }
  return best;
}

}  // namespace vp::interchange
