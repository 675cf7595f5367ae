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

}  // namespace
}  // namespace vp::cli
