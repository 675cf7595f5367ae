#include "cli/terminal_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vp::cli {
namespace {

TEST(TerminalLine, DropsWhatDrivesTheTerminalAndKeepsTheLineWhole) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"plain D:\\p\\a.json 第一章", "plain D:\\p\\a.json 第一章"},
      {"\x1b[2J\x1b[Hcleared", "cleared"},
      {"\x1b]0;title\x07named", "named"},
      {"a\tb\rc\x7f", "abc"},
      {"two\nlines\n", "two\\nlines\\n"},
      // C1 controls as UTF-8 and as a lone byte (not UTF-8: shown as U+FFFD).
      {"x\xc2\x9b"
       "31my",
       "xy"},
      {"x\x9b"
       "31my",
       "x\xEF\xBF\xBD"
       "31my"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_line(c.in), c.out) << c.in;
}

TEST(TerminalWidth, WideCharactersTakeTwoColumnsAndMarksNone) {
  struct Case {
    std::string text;
    std::size_t width;
  };
  const std::vector<Case> cases = {
      {"", 0},           {"Feature", 7},      {"本文", 4},
      {"ルビ", 4},       {"ｶﾅ", 2},  // halfwidth kana
      {"ＡＢ", 4},                   // fullwidth Latin
      {"\u3000", 2},                 // ideographic space
      {"か\u3099", 2},               // a combining voiced mark
      {"✅ YES", 6},      {"❌ NO", 5},         {"📊", 2},
      {"\U00020B9F", 2},                       // beyond the basic plane
      {"e\u0301", 1},    {"\u2026\u25CB", 2},  // ambiguous: one column each
      {"a\u200Bb", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_width(c.text), c.width) << c.text;
}

TEST(TerminalWidth, PaddingFillsColumnsAndKeepsWiderTextWhole) {
  EXPECT_EQ(pad_to_width("本文", 6), "本文  ");
  EXPECT_EQ(pad_to_width("abc", 5), "abc  ");
  EXPECT_EQ(pad_to_width("文字背景色", 9), "文字背景色");
  EXPECT_EQ(pad_to_width("", 2), "  ");
}

}  // namespace
}  // namespace vp::cli
