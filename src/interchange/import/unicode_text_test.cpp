/*
 * Checks trimming, the white-space test and lower-casing on ASCII, Japanese and accented text.
 */
#include "interchange/import/unicode_text.hpp"

#include <gtest/gtest.h>

namespace vp::interchange {
namespace {

TEST(UnicodeText, WhiteSpaceAndLowerCase) {
  const std::pair<std::string, std::string> trims[] = {
      {"", ""}, {" \t", ""}, {"\u3000本文\u3000 ", "本文"}, {"a b", "a b"}, {"\u00a0x\u2003", "x"},
  };
  for (const auto& [in, out] : trims) EXPECT_EQ(trim_white_space(in), out) << in;
  EXPECT_TRUE(is_white_space_only("\u3000 \t"));
  EXPECT_FALSE(is_white_space_only("\u3000字"));
  EXPECT_EQ(to_lower_unicode("PlainText"), "plaintext");
  // İ becomes i with a combining dot, and a lone Σ becomes σ, not the word-final ς.
  EXPECT_EQ(to_lower_unicode("ÄÖ İ Σ"), "äö i̇ σ");
  EXPECT_EQ(to_lower_unicode("ＡＯＺＯＲＡ"), "ａｏｚｏｒａ");
}

}  // namespace
}  // namespace vp::interchange
