#pragma once
// Recognising ruby written in any of the notations of ruby_style.hpp. The table
// is ordered: readers try the entries in turn, and an entry whose notation is a
// prefix-free variant of another comes first (the barred forms before the bare
// ones).

#include <cstddef>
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

struct RubyPattern {
  Regex regex;
  // The styles whose output this entry reads.
  std::vector<RubyStyle> reads;

  // First ruby at or after `start`. `text` must be valid UTF-8 (see Regex::find).
  std::optional<RubyMatch> find(std::string_view text, std::size_t start = 0) const;
  // The base and reading of a match of `regex` over `text`.
  RubyMatch pair(std::string_view text, const RegexMatch& match) const;
};

// The sixteen entries, compiled once per process on first use and shared
// read-only by every thread.
const std::vector<RubyPattern>& RUBY_PATTERNS();

// The earliest ruby at or after `start` over the whole table; at one position
// the entry that comes first in the table wins.
std::optional<RubyMatch> find_first_ruby(std::string_view text, std::size_t start = 0);

}  // namespace vp::interchange
