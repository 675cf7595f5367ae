#include "interchange/ruby/ruby_patterns.hpp"

#include <string>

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
  std::vector<RubyStyle> reads;
};

std::vector<Entry> entries() {
  using S = RubyStyle;
  return {
      {"[｜|│]([^《》\\n]+)《([^《》\\n]+)》", {S::aozora, S::alphapolis_aozora}},
      {"((?:" VP_KANJI_RUN ")|(?:※［＃[^］]+］))《([^《》\\n]+)》", {S::kakuyomu_short}},
      {"[｜|│]([^（）\\n]+)（([^（）\\n]+)）", {S::narou_bar_parentheses_full}},
      {"[｜|│]([^()\\n]+)\\(([^()\\n]+)\\)", {S::narou_bar_parentheses_half}},
      {"((?:" VP_KANJI_RUN "))（(" VP_KANA_RUN ")）", {S::narou_parentheses_full}},
      {"((?:" VP_KANJI_RUN "))\\((" VP_KANA_RUN ")\\)", {S::narou_parentheses_half}},
      {"#([^#_\\n]+)__([^#_\\n]+)__#", {S::alphapolis_hash}},
      {"\\[\\[rb:([^>]+)\\s*>\\s*([^\\]]+)\\]\\]", {S::pixiv_old}},
      {"\\[ruby:([^/]+)/([^\\]]+)\\]", {S::pixiv_new}},
      {"[｜|│]([^［］\\n]+)［([^＃［］\\n]+)］", {S::everystar_bar_bracket_full}},
      {"[｜|│]([^\\[\\]\\n]+)\\[([^\\[\\]\\n]+)\\]", {S::everystar_bar_bracket_half}},
      {"((?:" VP_KANJI_RUN "))［(" VP_KANA_RUN ")］", {S::everystar_bracket_full}},
      {"((?:" VP_KANJI_RUN "))\\[(" VP_KANA_RUN ")\\]", {S::everystar_bracket_half}},
      {"\\[r:([^/]+)/([^\\]]+)\\]", {S::hameln_tag}},
      // The base stops at parentheses, so "(a) (漢字/かんじ)" reads only the second.
      {"\\(([^/()\\n]+)/(" VP_KANA_RUN ")\\)", {S::maho_parentheses}},
      {"<ruby>([^<]+)<rt>([^<]+)</rt></ruby>", {S::html, S::epub}},
  };
}

#undef VP_KANJI_RUN
#undef VP_KANA_RUN

}  // namespace

RubyMatch RubyPattern::pair(std::string_view text, const RegexMatch& match) const {
  return {match.begin, match.end, match.group(text, 1), match.group(text, 2)};
}

std::optional<RubyMatch> RubyPattern::find(std::string_view text, std::size_t start) const {
  auto match = regex.find(text, start);
  if (!match) return std::nullopt;
  return pair(text, *match);
}

const std::vector<RubyPattern>& RUBY_PATTERNS() {
  static const std::vector<RubyPattern> table = [] {
    std::vector<RubyPattern> out;
    for (Entry& e : entries()) out.push_back({Regex::constant(e.source), std::move(e.reads)});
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
