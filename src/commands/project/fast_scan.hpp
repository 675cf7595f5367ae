#pragma once
// The byte loops the node readers share: the indentation of a pretty-printed
// file (most of its bytes) passed many bytes at a time, and a string that
// holds no escape found to its end without the scanner's copy. Both keep the
// scanner's position, so what they read is refused or accepted exactly as
// json::parse would.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/json_scanner.hpp"
#include "base/json_words.hpp"
#include "base/utf8.hpp"

namespace vp::commands {

class FastScan {
 public:
  explicit FastScan(std::string_view input) : in_(input), s_(input) {}

 protected:
  static bool blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

  std::uint64_t word_at(std::size_t at) const {
    std::uint64_t w = 0;
    std::memcpy(&w, in_.data() + at, sizeof w);
    return w;
  }

  // The scanner's next byte, past any blanks.
  int peek() {
    const std::size_t n = in_.size();
    std::size_t at = s_.offset();
    // Most tokens follow one another at once or after one space (a colon's).
    if (at < n && !blank(in_[at])) return static_cast<unsigned char>(in_[at]);
    if (at + 1 < n && in_[at] == ' ' && !blank(in_[at + 1])) {
      s_.rewind(at + 1);
      return static_cast<unsigned char>(in_[at + 1]);
    }
#if defined(__SSE2__)
    // A line break and the next line's indentation, spaces alone, told apart
    // by one comparison for every 16 bytes; any other blank goes on below.
    if (at < n && in_[at] == '\n') {
      ++at;
      while (at + 16 <= n) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_.data() + at));
        const auto spaces =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' '))));
        if (spaces == 0xFFFF) {
          at += 16;
          continue;
        }
        at += static_cast<std::size_t>(std::countr_one(spaces));
        if (!blank(in_[at])) {
          s_.rewind(at);
          return static_cast<unsigned char>(in_[at]);
        }
        break;
      }
    }
#endif
    while (at < n) {
#if defined(__SSE2__)
      if (at + 16 <= n) {
        // A line break and the next line's indentation in one go.
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_.data() + at));
        const __m128i blanks =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')),
                                      _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))),
                         _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t')),
                                      _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r'))));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(blanks));
        if (mask == 0xFFFF) {
          at += 16;
          continue;
        }
        at += static_cast<std::size_t>(std::countr_one(mask));
        break;
      }
#else
      if (at + 8 <= n) {
        const std::uint64_t other = json::not_spaces(word_at(at));
        if (other == 0) {
          at += 8;
          continue;
        }
        if constexpr (std::endian::native == std::endian::little) {
          at += static_cast<std::size_t>(std::countr_zero(other)) / 8;
        }
      }
#endif
      if (at >= n || !blank(in_[at])) break;
      ++at;
    }
    s_.rewind(at);
    return s_.peek();
  }

  // Where a string that holds no escape and only valid UTF-8 ends (at its
  // closing quote), from `at` after its opening quote; none for any other,
  // which the scanner reads.
  std::optional<std::size_t> plain_string_end(std::size_t at) const {
    const std::size_t n = in_.size();
    while (at < n) {
#if defined(__SSE2__)
      if (at + 16 <= n) {
        // Quotation marks, backslashes, control characters and non-ASCII
        // bytes (signed, below 0x20) stop the run.
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_.data() + at));
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')),
                                                       _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))),
                                          _mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
        if (mask == 0) {
          at += 16;
          continue;
        }
        at += static_cast<std::size_t>(std::countr_zero(mask));
      }
#else
      if (at + 8 <= n && !json::word_needs_care(word_at(at))) {
        at += 8;
        continue;
      }
#endif
      const auto c = static_cast<unsigned char>(in_[at]);
      if (c == '"') return at;
      if (c == '\\' || c < 0x20) return std::nullopt;
      if (c < 0x80) {
        ++at;
        continue;
      }
      // Japanese text is a run of three-byte characters: those that need no
      // closer look (no overlong form, no surrogate) are passed in place.
      const std::size_t run = at;
      at = three_byte_run_end(at);
      if (at != run) continue;
      const Utf8Char ch = decode_utf8(in_, at);
      if (!ch.valid) return std::nullopt;
      at += ch.length;
    }
    return std::nullopt;
  }

  // Past the three-byte characters from `at` led by E1..EC or EE..EF (whose
  // two following bytes may be any continuation bytes); E0, ED and the rest
  // are left to decode_utf8.
  std::size_t three_byte_run_end(std::size_t at) const {
    const auto* p = reinterpret_cast<const unsigned char*>(in_.data());
    const std::size_t n = in_.size();
    while (at + 3 <= n) {
      const unsigned b0 = p[at];
      if (b0 < 0xE1 || b0 > 0xEF || b0 == 0xED) break;
      if ((p[at + 1] & 0xC0) != 0x80 || (p[at + 2] & 0xC0) != 0x80) break;
      at += 3;
    }
    return at;
  }

  std::string_view in_;
  json::Scanner s_;
};

}  // namespace vp::commands
