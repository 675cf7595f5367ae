#include "interchange/regex/regex.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vp::interchange {
namespace {

TEST(Regex, UnicodeClassesGroupsAndPositions) {
  const Regex re = Regex::constant("(\\d+)(字)?下げ");
  const std::string text = "前１２字下げと3下げ";
  auto first = re.find(text);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->group(text, 0), "１２字下げ");
  EXPECT_EQ(first->group(text, 1), "１２");
  EXPECT_EQ(first->group(text, 2), "字");
  auto second = re.find(text, first->end);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->group(text, 1), "3");
  EXPECT_FALSE(second->groups[1].set);
  EXPECT_EQ(second->group(text, 2), "");
  EXPECT_FALSE(re.find(text, second->end).has_value());
  EXPECT_FALSE(re.match_at(text, 0).has_value());
  EXPECT_TRUE(re.match_at(text, first->begin).has_value());
  EXPECT_TRUE(Regex::constant("\\s").find("\u3000").has_value());
}

TEST(Regex, RunawayPatternsStopAtTheLimitAsNoMatch) {
  const Regex re = Regex::constant("(a+)+$");
  const std::string hostile = std::string(64, 'a') + "b";
  EXPECT_FALSE(re.find(hostile).has_value());
  EXPECT_TRUE(re.find("aaa").has_value());
}

TEST(Regex, BadPatternsAreRefusedWithTheEngineMessage) {
  auto broken = Regex::compile("(unclosed");
  ASSERT_FALSE(broken.has_value());
  EXPECT_NE(broken.error().find("does not compile at offset 9"), std::string::npos)
      << broken.error();
  auto many = Regex::compile("(a)(b)(c)(d)(e)(f)(g)");
  ASSERT_FALSE(many.has_value());
  EXPECT_NE(many.error().find("has 7 capture groups"), std::string::npos);
}

TEST(Regex, FindLiteralAgreesWithAPlainSearch) {
  // Candidates that end as the literal does but differ further in: "yab" for
  // "xab", "㐊" (E4 80 8A) for "《" (E3 80 8A).
  const std::string text = "かな《よみ》と［＃注］、かな《よみ》ab yab 㐊 xab";
  for (std::string_view literal :
       {"《", "［＃", "ab", "b", "かな《", "》と", "x", "《《", "", "xab", "wxab", "㐊"}) {
    for (std::size_t from = 0; from <= text.size() + 1; ++from) {
      SCOPED_TRACE(std::string(literal) + " from " + std::to_string(from));
      EXPECT_EQ(find_literal(text, literal, from), std::string_view(text).find(literal, from));
    }
  }
}

TEST(Regex, LiteralAtAgreesWithStartsWith) {
  // Up to the text's end, where only part of a literal may stand: the text
  // ends in "［", the first half of "［＃", and the last literal is the
  // whole text and one character more.
  const std::string text = "※［＃注］｜本《ほん》［";
  for (std::string_view literal :
       {"※［＃", "［＃", "［", "｜", "《", "》", "", "※［＃注］｜本《ほん》［＃"}) {
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
      SCOPED_TRACE(std::string(literal) + " at " + std::to_string(pos));
      EXPECT_EQ(literal_at(text, pos, literal),
                std::string_view(text).substr(pos).starts_with(literal));
    }
  }
}

}  // namespace
}  // namespace vp::interchange
