/*
 * Trims, lower-cases and shortens UTF-8 text. Trimming walks forward by decoded characters, and
 * lower-casing goes through an ICU string and back.
 */
#include "interchange/import/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "base/utf8.hpp"

namespace vp::interchange {
namespace {

// Sets length on both outcomes, since the callers step by it. An invalid sequence is not white
// space.
bool white_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const Utf8Char c = decode_utf8(text, pos);
  length = c.length;
  return c.valid && u_isUWhiteSpace(static_cast<UChar32>(c.code_point));
}

}  // namespace

bool is_white_space_only(std::string_view text) { return trim_white_space(text).empty(); }

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t length = 0;
  while (begin < text.size() && white_at(text, begin, length)) begin += length;
  // Starting at begin makes all-white text give an empty view; for "a b " end moves to 1, then to
  // 3.
  std::size_t end = begin;
  // The end of the last character that is not white space.
  for (std::size_t pos = begin; pos < text.size(); pos += length) {
    if (!white_at(text, pos, length)) end = pos + length;
  }
  return text.substr(begin, end - begin);
}

std::string to_lower_unicode(std::string_view text) {
  // ICU would put U+FFFD in place of broken bytes, so such text leaves here.
  if (!is_valid_utf8(text)) return std::string(text);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string quoted_token(std::string_view text) {
  constexpr std::size_t kMostChars = 80;
  std::size_t pos = 0;
  for (std::size_t chars = 0; pos < text.size() && chars < kMostChars; ++chars) {
    // At least one byte, so that the loop moves on whatever length is reported.
    pos += std::max<std::size_t>(1, utf8_sequence_length(text, pos));
  }
  if (pos >= text.size()) return std::string(text);
  return std::string(text.substr(0, pos)) + "…";
}

}  // namespace vp::interchange
