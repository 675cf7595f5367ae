#pragma once
// Tests on eight bytes of JSON text at a time, for the readers that scan a
// string's plain run or a pretty-printed file's indentation without looking
// at each byte.

#include <cstdint>

namespace vp::json {

constexpr std::uint64_t kByteOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kByteHighs = 0x8080808080808080ULL;

// The high bit set in each of the eight bytes of `w` that is a quotation
// mark or a backslash (and possibly in a byte above one found).
inline std::uint64_t quotes_or_backslashes(std::uint64_t w) {
  const std::uint64_t quote = w ^ (kByteOnes * '"');
  const std::uint64_t backslash = w ^ (kByteOnes * '\\');
  return ((quote - kByteOnes) & ~quote) | ((backslash - kByteOnes) & ~backslash);
}

// Whether any of the eight bytes in `w` needs a closer look inside a string:
// a quotation mark, a backslash, a control character or a non-ASCII byte.
inline bool word_needs_care(std::uint64_t w) {
  return ((quotes_or_backslashes(w) | (w - kByteOnes * 0x20) | w) & kByteHighs) != 0;
}

// Whether any of the eight bytes in `w` may end a skipped string's plain run:
// a quotation mark, a backslash or a control character. Non-ASCII bytes pass,
// since a skip does not decode them (a Japanese text is all such bytes). A
// byte above one found may be flagged too; the caller looks at each byte then.
inline bool word_stops_skip(std::uint64_t w) {
  return ((quotes_or_backslashes(w) | ((w - kByteOnes * 0x20) & ~w)) & kByteHighs) != 0;
}

// The bytes of `w` that are not spaces, nonzero (the indentation of a
// pretty-printed file is all spaces); zero for eight spaces.
inline std::uint64_t not_spaces(std::uint64_t w) { return w ^ (kByteOnes * ' '); }

}  // namespace vp::json
