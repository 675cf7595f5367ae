#include "interchange/import/aozora_tokenizer.hpp"

#include <charconv>
#include <limits>

#include "base/utf8.hpp"
#include "interchange/ruby/ruby_patterns.hpp"

namespace vp::interchange {
namespace {

using K = AozoraTokenKind;

#define VP_DOTS "(傍点|丸傍点|白丸傍点|黒三角傍点|白三角傍点|二重丸傍点|蛇の目傍点|ばつ傍点)"

AozoraToken make(K kind, const RegexMatch& m) {
  AozoraToken t;
  t.kind = kind;
  t.begin = m.begin;
  t.end = m.end;
  return t;
}

std::string_view group(std::string_view line, const RegexMatch& m, std::size_t n) {
  return m.group(line, n);
}

// A character count of ASCII or full-width digits. Counts beyond any line
// width (more than four digits' worth) are not taken as counts at all.
std::optional<std::uint32_t> read_count(std::string_view digits) {
  constexpr std::uint32_t kMaxCount = 9999;
  std::uint64_t value = 0;
  std::size_t pos = 0;
  while (pos < digits.size()) {
    const Utf8Char c = decode_utf8(digits, pos);
    pos += c.length;
    unsigned d = 0;
    if (c.code_point >= U'0' && c.code_point <= U'9') {
      d = c.code_point - U'0';
    } else if (c.code_point >= 0xFF10 && c.code_point <= 0xFF19) {
      d = c.code_point - 0xFF10;
    } else {
      return std::nullopt;
    }
    value = value * 10 + d;
    if (value > kMaxCount) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

AozoraToken note_of(std::string_view line, const RegexMatch& m) {
  AozoraToken t = make(K::Note, m);
  // The body between "［＃" and "］".
  const std::string_view whole = m.group(line, 0);
  t.text = whole.substr(6, whole.size() - 9);
  return t;
}

AozoraToken counted(K kind, std::string_view line, const RegexMatch& m) {
  auto count = read_count(m.group(line, 1));
  if (!count) return note_of(line, m);
  AozoraToken t = make(kind, m);
  t.count = *count;
  return t;
}

AozoraToken ruby_token(std::size_t index, std::string_view line, const RegexMatch& m) {
  const RubyMatch pair = RUBY_PATTERNS()[index].pair(line, m);
  AozoraToken t = make(K::Ruby, m);
  t.text = pair.base;
  t.second = pair.reading;
  return t;
}

template <std::size_t I>
AozoraToken ruby_entry(std::string_view line, const RegexMatch& m) {
  return ruby_token(I, line, m);
}

template <std::size_t... I>
void add_ruby_entries(std::vector<AozoraTokenPattern>& out, std::index_sequence<I...>) {
  (out.push_back({&RUBY_PATTERNS()[I], nullptr, RUBY_PATTERNS()[I].required, &ruby_entry<I>}), ...);
}

// The level named by a heading keyword ("は中見出し", "同行大見出し", …), 0 for none.
std::uint8_t heading_level(std::string_view keyword) {
  if (keyword.find("大見出し") != std::string_view::npos) return 1;
  if (keyword.find("中見出し") != std::string_view::npos) return 2;
  if (keyword.find("小見出し") != std::string_view::npos) return 3;
  return 0;
}

AozoraToken catch_all(std::string_view line, const RegexMatch& m) {
  AozoraToken t = note_of(line, m);
  // ［＃「X」は中見出し］: X lies between the first "「" and the last "」", and the
  // level is read from the keyword after it, never from X itself.
  const std::string_view body = t.text;
  const std::size_t open = body.find("「");
  const std::size_t close = body.rfind("」");
  if (open == std::string_view::npos || close == std::string_view::npos) return t;
  const std::size_t start = open + std::string_view("「").size();
  if (close <= start) return t;
  const std::string_view keyword = body.substr(close + std::string_view("」").size());
  if (!keyword.starts_with("は")) return t;
  const std::uint8_t level = heading_level(keyword);
  if (level == 0 || !keyword.ends_with("見出し")) return t;
  AozoraToken h = make(K::Heading, m);
  h.level = level;
  h.text = body.substr(start, close - start);
  return h;
}

// Every annotation's pattern starts with the text it requires: "［＃", or
// "※［＃" for a gaiji note.
struct Annotation {
  const char* source;
  AozoraToken (*convert)(std::string_view, const RegexMatch&);
  const char* required = "［＃";
};

const Annotation kAnnotations[] = {
    {"［＃ここから([０-９0-9]+)字下げ］",
     [](std::string_view l, const RegexMatch& m) { return counted(K::IndentStart, l, m); }},
    {"［＃ここから([０-９0-9]+)字下げ、折り返して([０-９0-9]+)字下げ］",
     [](std::string_view l, const RegexMatch& m) {
       AozoraToken t = counted(K::IndentStart, l, m);
       auto wrap = read_count(m.group(l, 2));
       if (t.kind != K::IndentStart || !wrap) return note_of(l, m);
       t.wrap = *wrap;
       return t;
     }},
    {"［＃([０-９0-9]+)字下げ］",
     [](std::string_view l, const RegexMatch& m) { return counted(K::LineIndent, l, m); }},
    {"［＃ここで字下げ終わり］",
     [](std::string_view, const RegexMatch& m) { return make(K::IndentEnd, m); }},
    {"［＃(ここから地付き|地付き)］",
     [](std::string_view l, const RegexMatch& m) {
       AozoraToken t = make(K::AlignStart, m);
       t.text = "right";
       t.single_line = m.group(l, 1) == "地付き";
       return t;
     }},
    {"［＃ここで地付き終わり］",
     [](std::string_view, const RegexMatch& m) { return make(K::AlignEnd, m); }},
    {"［＃(ここから中寄せ|中寄せ)］",
     [](std::string_view l, const RegexMatch& m) {
       AozoraToken t = make(K::AlignStart, m);
       t.text = "center";
       t.single_line = m.group(l, 1) == "中寄せ";
       return t;
     }},
    {"［＃ここで中寄せ終わり］",
     [](std::string_view, const RegexMatch& m) { return make(K::AlignEnd, m); }},
    {"［＃割り注］",
     [](std::string_view, const RegexMatch& m) { return make(K::WarichuStart, m); }},
    {"［＃割り注終わり］",
     [](std::string_view, const RegexMatch& m) { return make(K::WarichuEnd, m); }},
    {"［＃(改ページ|改丁)］",
     [](std::string_view, const RegexMatch& m) { return make(K::PageBreak, m); }},
    // Neither part may run past a "］": the text before an earlier annotation on
    // the line is never taken into the alternative text.
    {"［＃([^（］]+)（([^）］]+)）入る］",
     [](std::string_view l, const RegexMatch& m) {
       AozoraToken t = make(K::Image, m);
       t.text = group(l, m, 2);
       t.second = group(l, m, 1);
       return t;
     }},
    // A gaiji description may itself hold a gaiji note (one level deep).
    {"※［＃((?:[^］※]|※(?!［＃)|※［＃[^］]*］)+)］",
     [](std::string_view l, const RegexMatch& m) {
       AozoraToken t = make(K::Gaiji, m);
       t.text = group(l, m, 1);
       return t;
     },
     "※［＃"},
    {"［＃（([^）]+)）］",
     [](std::string_view l, const RegexMatch& m) {
       AozoraToken t = make(K::Kaeriten, m);
       t.text = group(l, m, 1);
       return t;
     }},
    // One annotation only: the text between two annotations is no rule.
    {"［＃[^］]*区切り線[^］]*］",
     [](std::string_view, const RegexMatch& m) { return make(K::Rule, m); }},
    {"［＃「([^」]+)」に" VP_DOTS "］",
     [](std::string_view l, const RegexMatch& m) {
       AozoraToken t = make(K::EmphasisMark, m);
       t.text = group(l, m, 2);
       t.second = group(l, m, 1);
       return t;
     }},
    {"［＃ここから" VP_DOTS "］",
     [](std::string_view l, const RegexMatch& m) {
       AozoraToken t = make(K::EmphasisStart, m);
       t.text = group(l, m, 1);
       return t;
     }},
    {"［＃ここで" VP_DOTS "終わり］",
     [](std::string_view, const RegexMatch& m) { return make(K::EmphasisEnd, m); }},
    {"［＃「([^」]+)」に傍線］",
     [](std::string_view l, const RegexMatch& m) {
       AozoraToken t = make(K::SideLineMark, m);
       t.text = "solid";
       t.second = group(l, m, 1);
       return t;
     }},
    {"［＃ここから傍線］",
     [](std::string_view, const RegexMatch& m) {
       AozoraToken t = make(K::SideLineStart, m);
       t.text = "solid";
       return t;
     }},
    {"［＃ここで傍線終わり］",
     [](std::string_view, const RegexMatch& m) { return make(K::SideLineEnd, m); }},
    {"［＃(文字サイズ\\d+|[０-９0-9]+倍)］",
     [](std::string_view l, const RegexMatch& m) {
       AozoraToken t = make(K::FontSize, m);
       t.scale = aozora_font_scale(m.group(l, 1));
       return t;
     }},
    {"［＃ここから表組み］",
     [](std::string_view, const RegexMatch& m) { return make(K::TableStart, m); }},
    {"［＃ここで表組み終わり］",
     [](std::string_view, const RegexMatch& m) { return make(K::TableEnd, m); }},
    {"［＃ここから罫囲み］",
     [](std::string_view, const RegexMatch& m) { return make(K::BoxStart, m); }},
    {"［＃ここで罫囲み終わり］",
     [](std::string_view, const RegexMatch& m) { return make(K::BoxEnd, m); }},
    {"［＃「([^」]+)」は罫囲み］",
     [](std::string_view l, const RegexMatch& m) {
       AozoraToken t = make(K::BoxMark, m);
       t.second = group(l, m, 1);
       return t;
     }},
    {"［＃(?:同行|窓)?(大|中|小)見出し］",
     [](std::string_view l, const RegexMatch& m) {
       AozoraToken t = make(K::HeadingStart, m);
       t.level = heading_level(std::string(m.group(l, 1)) + "見出し");
       return t;
     }},
    {"［＃(?:同行|窓)?(大|中|小)見出し終わり］",
     [](std::string_view l, const RegexMatch& m) {
       AozoraToken t = make(K::HeadingEnd, m);
       t.level = heading_level(std::string(m.group(l, 1)) + "見出し");
       return t;
     }},
    {"［＃([^］]+)］", &catch_all},
};

#undef VP_DOTS

}  // namespace

float aozora_font_scale(std::string_view body) {
  std::string number;
  bool times = body.find("倍") != std::string_view::npos;
  std::string_view strip = times ? "倍" : "文字サイズ";
  for (std::size_t pos = 0; pos < body.size();) {
    if (body.substr(pos).starts_with(strip)) {
      pos += strip.size();
    } else {
      number.push_back(body[pos++]);
    }
  }
  float value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || end != number.data() + number.size() || number.empty()) return 1.0f;
  return times ? value : value / 10.0f;
}

namespace {

// The literal text a pattern starts with: up to its first group, class,
// escape or quantified character.
std::string_view literal_prefix(std::string_view pattern) {
  std::size_t end = pattern.find_first_of("()[]\\.^$|?*+{");
  if (end == std::string_view::npos) return pattern;
  // A quantifier applies to the character before it, which then is not
  // literal text (all of its bytes: it may be a multi-byte character).
  if (end > 0 && std::string_view("?*+{").find(pattern[end]) != std::string_view::npos) {
    do {
      --end;
    } while (end > 0 && (static_cast<unsigned char>(pattern[end]) & 0xC0) == 0x80);
  }
  return pattern.substr(0, end);
}

}  // namespace

const std::vector<AozoraTokenPattern>& AOZORA_TOKEN_PATTERNS() {
  static const std::vector<AozoraTokenPattern> table = [] {
    static std::vector<Regex> compiled;
    for (const Annotation& a : kAnnotations) compiled.push_back(Regex::constant(a.source));
    std::vector<AozoraTokenPattern> out;
    add_ruby_entries(out, std::make_index_sequence<16>{});
    for (std::size_t i = 0; i < compiled.size(); ++i) {
      out.push_back({nullptr, &compiled[i], kAnnotations[i].required, kAnnotations[i].convert,
                     literal_prefix(kAnnotations[i].source)});
    }
    return out;
  }();
  return table;
}

namespace {

// The texts the entries require, each once, and which one each entry needs.
struct RequiredTexts {
  std::vector<std::string_view> texts;
  std::vector<std::size_t> of_entry;
};

const RequiredTexts& required_texts() {
  static const RequiredTexts required = [] {
    RequiredTexts r;
    for (const AozoraTokenPattern& p : AOZORA_TOKEN_PATTERNS()) {
      std::size_t i = 0;
      while (i < r.texts.size() && r.texts[i] != p.required) ++i;
      if (i == r.texts.size()) r.texts.push_back(p.required);
      r.of_entry.push_back(i);
    }
    return r;
  }();
  return required;
}

// The first match of an annotation's pattern at or after the occurrence `at`
// of the text it starts with. Its matches start only at such occurrences, so
// trying them in turn finds what a search of the line would, without running
// the pattern over the text between them: a line holds a few annotations and
// the table some thirty of them.
// `prefix` is the literal text the pattern starts with, `lead` or more of it:
// where it does not stand, the pattern need not run.
std::optional<RegexMatch> match_at_occurrences(const Regex& regex, std::string_view line,
                                               std::size_t at, std::string_view lead,
                                               std::string_view prefix) {
  for (; at != std::string_view::npos; at = find_literal(line, lead, at + lead.size())) {
    if (!line.substr(at).starts_with(prefix)) continue;
    if (auto m = regex.match_at(line, at)) return m;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// Every ruby notation of the table, searched entry by entry.
void tokenize_with_table(std::string_view line, std::vector<AozoraToken>& tokens) {
  const auto& table = AOZORA_TOKEN_PATTERNS();
  const RequiredTexts& required = required_texts();
  tokens.clear();
  if (line.empty()) return;
  // The leftmost match of each entry at or after the position. A match found
  // earlier stays the leftmost as long as it starts at or after the position,
  // so each entry searches again only once the scan has passed its match; a
  // line costs about one search per entry and token instead of one per entry,
  // token and character. An entry whose required text no longer occurs is
  // done without a search: most lines hold 《》 ruby and nothing else, so most
  // entries never run on them.
  constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
  struct Cached {
    RegexMatch match;
    bool found = false;
  };
  // Where each required text occurs next at or after the position (npos: no
  // more), once looked for.
  struct Next {
    std::size_t at = 0;
    bool looked = false;
  };
  // The scratch space of one line, kept from line to line: a book has
  // thousands of lines and only a few tokens on most of them.
  struct Scratch {
    std::vector<Cached> cache;
    std::vector<std::size_t> live;  // the entries that may still match, in table order
    std::vector<Next> next_required;
  };
  thread_local Scratch scratch;
  std::vector<Cached>& cache = scratch.cache;
  std::vector<std::size_t>& live = scratch.live;
  std::vector<Next>& next_required = scratch.next_required;
  cache.resize(table.size());
  for (Cached& c : cache) c.found = false;
  live.resize(table.size());
  for (std::size_t i = 0; i < live.size(); ++i) live[i] = i;
  next_required.assign(required.texts.size(), Next{});
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t best = kNever;
    std::size_t kept = 0;
    for (const std::size_t i : live) {
      Cached& c = cache[i];
      if (!c.found || c.match.begin < pos) {
        const std::size_t r = required.of_entry[i];
        Next& next = next_required[r];
        if (!next.looked || (next.at != std::string_view::npos && next.at < pos)) {
          next = {find_literal(line, required.texts[r], pos), true};
        }
        if (next.at == std::string_view::npos) continue;
        auto found = table[i].ruby ? table[i].ruby->search(line, pos, next.at)
                                   : match_at_occurrences(*table[i].regex, line, next.at,
                                                          required.texts[r], table[i].prefix);
        if (!found) continue;
        c.match = *found;
        c.found = true;
      }
      live[kept++] = i;
      if (best == kNever || c.match.begin < cache[best].match.begin) best = i;
    }
    live.resize(kept);
    if (best == kNever) {
      AozoraToken rest;
      rest.text = line.substr(pos);
      rest.begin = pos;
      rest.end = line.size();
      tokens.push_back(std::move(rest));
      break;
    }
    const RegexMatch& match = cache[best].match;
    // A line with one notation mostly has many (ruby on every other word): room
    // for a token pair every few characters saves regrowing the list, which
    // moves every token again.
    if (tokens.empty()) tokens.reserve(2 + (line.size() - pos) / 16);
    if (match.begin > pos) {
      AozoraToken text;
      text.text = line.substr(pos, match.begin - pos);
      text.begin = pos;
      text.end = match.begin;
      tokens.push_back(std::move(text));
    }
    tokens.push_back(table[best].convert(line, match));
    // An empty match cannot occur (every entry needs its brackets), but the
    // scan must move on whatever happens.
    pos = match.end > pos ? match.end : pos + utf8_sequence_length(line, pos);
  }
}

}  // namespace

// In aozora_scanner.cpp.
bool tokenize_aozora_notation(std::string_view line, std::vector<AozoraToken>& tokens);

bool tokenize_aozora_line(std::string_view line, std::vector<AozoraToken>& tokens,
                          RubyNotations notations) {
  if (notations == RubyNotations::Aozora) return tokenize_aozora_notation(line, tokens);
  tokenize_with_table(line, tokens);
  return true;
}

std::vector<AozoraToken> tokenize_aozora_line(std::string_view line, RubyNotations notations) {
  std::vector<AozoraToken> tokens;
  tokenize_aozora_line(line, tokens, notations);
  return tokens;
}

}  // namespace vp::interchange
