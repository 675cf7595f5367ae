/*
 * Runs the UTF-8 helpers over tables of byte strings and over single texts with known counts,
 * offsets and lengths. One table serves both repair and validation, because a text is valid
 * exactly when repair leaves it unchanged. Encoding is checked by decoding its result again, and
 * escape stripping has a table of its own. The table loops use EXPECT and print the failing input,
 * so one bad row does not hide the rows after it.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vp {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct SanitizeCase {
  std::string input;
  std::string expected;
};

TEST(SanitizeUtf8, OneReplacementPerMaximalSubpart) {
  // In the long row F1 80 80 stops at E1, E1 80 stops at C2, and C2 stops at 62, so seven bytes
  // give three replacements and then b. For E0 80 AF the lead byte demands A0 to BF next, so E0
  // fails alone and the two bytes left over fail one by one. Literals are split before a letter
  // such as a or b because a hex escape would otherwise take it as another digit.
  const std::vector<SanitizeCase> cases = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},  // 日本語
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                                          // emoji
      // The example of the Unicode standard: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + R + R + R + "b" + R + "c" + R + R + "d"},
      {"\xC0\xAF", R + R},                  // overlong lead bytes are never valid
      {"\xE0\x80\xAF", R + R + R},          // overlong three-byte form
      {"\xED\xA0\x80", R + R + R},          // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xF5\x80", R + R},
      {"\xE3\x81", R},  // truncated at the end
      {"\xE3\x81"
       "a",
       R + "a"},
      {"\xF0\x9F\x98"
       "x",
       R + "x"},
      {"\xFF\xFE", R + R},
      {"a\x80"
       "b",
       "a" + R + "b"},
      // Past, inside and at the end of whole words of ASCII.
      {"0123456789\x80", "0123456789" + R},
      {"0123456\x80"
       "9abcdefgh",
       "0123456" + R + "9abcdefgh"},
      {"abcdefgh\xE6\x97\xA5ijklmnop\xE3\x81", "abcdefgh\xE6\x97\xA5ijklmnop" + R},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_utf8(c.input), c.expected) << ::testing::PrintToString(c.input);
    // Equality stands for validity here: a U+FFFD already present in the input is well formed and
    // would come back as it was.
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << ::testing::PrintToString(c.input);
    EXPECT_TRUE(is_valid_utf8(sanitize_utf8(c.input)));
  }
}

TEST(Utf8, CountsPrefixesAndTruncation) {
  // The characters take 1, 3, 4 and 1 bytes, 9 in total, so character counts and byte counts
  // cannot be confused.
  const std::string text =
      "a\xE6\x97\xA5\xF0\x9F\x98\x80"
      "b";  // a 日 😀 b
  EXPECT_EQ(utf8_char_count(text), 4u);
  EXPECT_EQ(utf8_char_count("\xE3\x81"), 1u);
  EXPECT_EQ(utf8_prefix(text, 2), "a\xE6\x97\xA5");
  // Asking for more characters than there are stops at the end of the text.
  EXPECT_EQ(utf8_prefix(text, 10), text);
  EXPECT_EQ(utf8_prefix(text, 0), "");
  // The second character would end at byte 4, past the limit of 3, so the cut falls back to byte
  // 1.
  EXPECT_EQ(utf8_truncate_bytes(text, 3), "a");  // does not cut 日
  EXPECT_EQ(utf8_truncate_bytes(text, 4), "a\xE6\x97\xA5");
  EXPECT_EQ(utf8_truncate_bytes(text, 100), text);
}

TEST(Utf8, IteratesCodePointsWithOffsets) {
  const std::string text =
      "a\xE6\x97\xA5\xFF"
      "b";
  std::vector<Utf8Char> seen;
  // The loop variable refers to the iterator's own current character, which the next step
  // overwrites, so each one is copied out. The text must outlive the loop because Utf8Chars holds
  // just a view of it.
  for (const Utf8Char& c : Utf8Chars(text)) seen.push_back(c);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].code_point, U'a');
  EXPECT_EQ(seen[1].code_point, U'\u65E5');
  EXPECT_EQ(seen[1].offset, 1u);
  EXPECT_EQ(seen[1].length, 3u);
  EXPECT_FALSE(seen[2].valid);
  EXPECT_EQ(seen[2].code_point, U'\uFFFD');
  // 1 byte for a, 3 for the next character and 1 for the invalid byte put b at offset 5.
  EXPECT_EQ(seen[3].offset, 5u);
}

TEST(Utf8, EncodesCodePoints) {
  EXPECT_EQ(encode_utf8(U'A'), "A");
  EXPECT_EQ(encode_utf8(U'\u00E9'), "\xC3\xA9");
  EXPECT_EQ(encode_utf8(U'\u65E5'), "\xE6\x97\xA5");
  EXPECT_EQ(encode_utf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
  EXPECT_EQ(encode_utf8(0xD800), R);
  EXPECT_EQ(encode_utf8(0x110000), R);
  EXPECT_EQ(utf8_encoded_length(U'\U0001F600'), 4u);
  // These values sit on both sides of each change in length, such as U+007F with one byte and
  // U+0080 with two. Surrogates would not survive the round trip, since they are written as
  // U+FFFD.
  for (char32_t cp : {U'\0', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000',
                      U'\U0010FFFF'}) {
    const std::string s = encode_utf8(cp);
    const Utf8Char back = decode_utf8(s, 0);
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.code_point, cp);
    EXPECT_EQ(back.length, s.size());
    // The length function and the encoder choose their ranges separately, so this keeps the two in
    // step.
    EXPECT_EQ(utf8_encoded_length(cp), s.size());
  }
}

struct StripCase {
  std::string input;
  std::string expected;
};

TEST(StripControlSequences, RemovesEscapesAndControlsButKeepsLineFeeds) {
  // Kept as a separate string because a hex escape directly before text such as "cafter" would
  // absorb the leading letters.
  const std::string esc = "\x1b";
  // The row with a NUL passes its length of 8, since construction from a plain literal would stop
  // at the NUL. In the row broken by a control, the digits 1 and 2 are skipped as parameters, BEL
  // ends the sequence without belonging to it, and the main loop then drops BEL as a control,
  // leaving x.
  const std::vector<StripCase> cases = {
      {"plain text\n", "plain text\n"},
      {esc + "[31mred" + esc + "[0m", "red"},
      {"[2025-03-07 09:05:01.042] " + esc + "[35m[CORE]" + esc + "[0m " + esc + "[32m[INF000]" +
           esc + "[0m msg" + esc + "[0m\n",
       "[2025-03-07 09:05:01.042] [CORE] [INF000] msg\n"},
      {"a\tb\rc\n", "abc\n"},
      {std::string("nul\0byte", 8), "nulbyte"},
      {"bell\x07 del\x7f", "bell del"},
      {esc + "[38;5;208mcolour" + esc + "[m", "colour"},
      {esc + "[?25lcursor", "cursor"},
      {esc + "]0;window title\x07rest", "rest"},
      {esc + "]8;;https://example.invalid" + esc + "\\link" + esc + "]8;;" + esc + "\\", "link"},
      {esc + "]unterminated\nnext", "\nnext"},
      {esc + "Pdevice control" + esc + "\\after", "after"},
      {esc + "_app command" + esc + "\\after", "after"},
      {esc + "(Bcharset", "charset"},
      {esc + "7saved" + esc + "8", "saved"},
      {esc + "cafter reset", "after reset"},
      {esc + "[1;2", ""},       // cut off at the end
      {esc + "[12\x07x", "x"},  // broken by a control
      {esc, ""},
      {esc + esc + "[31mx", "x"},
      {"\xC2\x9B"
       "31mC1 CSI",
       "C1 CSI"},                        // U+009B
      {"next\xC2\x85line", "nextline"},  // U+0085 NEL
      {"\xE6\x97\xA5\xE6\x9C\xAC" + esc + "[2K\xE8\xAA\x9E",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"bad\xFFutf8", "bad\xFFutf8"},
      {"\xE2\x80\xAE"
       "bidi stays",
       "\xE2\x80\xAE"
       "bidi stays"},  // not a control character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strip_control_sequences(c.input), c.expected) << ::testing::PrintToString(c.input);
  }
}

}  // namespace
}  // namespace vp
