#pragma once
// Recognising ruby written in any of the notations of ruby_style.hpp. The table
// is ordered: readers try the entries in turn, and an entry whose notation is a
// prefix-free variant of another comes first (the barred forms before the bare
// ones).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "interchange/regex/regex.hpp"
#include "interchange/ruby/ruby_style.hpp"

namespace vp::interchange {

// A ruby pair found in a text: the whole notation [begin, end) and the two
// parts as views into the searched text.
struct RubyMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string_view base;
  std::string_view reading;
};

// Where a match can begin, relative to the text every match requires.
enum class RubyLead : std::uint8_t {
  Anywhere,         // nothing is known
  Bar,              // the match starts with a bar "｜", "|" or "│"
  Required,         // the match starts with the required text
  KanjiRun,         // the base is a run of kanji-run characters right before it
  KanjiRunOrGaiji,  // that, or a gaiji note "※［＃…］" as the base
};

struct RubyPattern {
  Regex regex;
  // A text every match contains, literally: where it does not occur at or
  // after a position, no match starts there.
  std::string_view required;
  RubyLead lead = RubyLead::Anywhere;
  // The bracket that closes the reading, for the barred notations (whose
  // base runs up to the opening bracket) and for the kanji-run notation whose
  // reading is any text up to it (漢字《かんじ》, nearly every ruby of an Aozora
  // Bunko book): such a match is read without running the pattern.
  std::string_view close;
  // The styles whose output this entry reads.
  std::vector<RubyStyle> reads;

  // The first match of `regex` at or after `start`: the same as
  // regex.find(text, start), found with less work. `required_at` is
  // find_literal(text, required, start), for callers that keep it from one
  // search to the next.
  std::optional<RegexMatch> search(std::string_view text, std::size_t start,
                                   std::size_t required_at) const;
  // First ruby at or after `start`. `text` must be valid UTF-8 (see Regex::find).
  std::optional<RubyMatch> find(std::string_view text, std::size_t start = 0) const;
  // The base and reading of a match of `regex` over `text`.
  RubyMatch pair(std::string_view text, const RegexMatch& match) const;
};

// The sixteen entries, compiled once per process on first use and shared
// read-only by every thread.
const std::vector<RubyPattern>& RUBY_PATTERNS();

// The base characters of the bare notations: ideographs, iteration marks and
// letters.
bool is_kanji_run_character(char32_t c);

// The earliest ruby at or after `start` over the whole table; at one position
// the entry that comes first in the table wins.
std::optional<RubyMatch> find_first_ruby(std::string_view text, std::size_t start = 0);

}  // namespace vp::interchange
