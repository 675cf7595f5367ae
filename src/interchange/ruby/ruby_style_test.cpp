/*
 * Checks the style table from outside, against expectations written out by hand. One table of
 * cases drives the round trip from style to name, from name and both JSON forms back to style, and
 * on to the written notation. The other tests cover parts that are empty or hold markup, and the
 * JSON values that must be refused together with the text of their errors.
 */
#include "interchange/ruby/ruby_style.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vp::interchange {
namespace {

struct StyleCase {
  RubyStyle style;
  std::string name;
  std::string written;  // format_ruby_text(style, "漢字", "かんじ")
};

// Must stay in the enumeration's declaration order, because the test compares entry i with
// all_ruby_styles()[i].
const StyleCase kStyles[] = {
    {RubyStyle::aozora, "aozora", "｜漢字《かんじ》"},
    {RubyStyle::narou_parentheses_full, "narou_parentheses_full", "漢字（かんじ）"},
    {RubyStyle::narou_parentheses_half, "narou_parentheses_half", "漢字(かんじ)"},
    {RubyStyle::narou_bar_parentheses_full, "narou_bar_parentheses_full", "｜漢字（かんじ）"},
    {RubyStyle::narou_bar_parentheses_half, "narou_bar_parentheses_half", "｜漢字(かんじ)"},
    {RubyStyle::kakuyomu_short, "kakuyomu_short", "漢字《かんじ》"},
    {RubyStyle::alphapolis_hash, "alphapolis_hash", "#漢字__かんじ__#"},
    {RubyStyle::alphapolis_aozora, "alphapolis_aozora", "｜漢字《かんじ》"},
    {RubyStyle::pixiv_old, "pixiv_old", "[[rb:漢字 > かんじ]]"},
    {RubyStyle::pixiv_new, "pixiv_new", "[ruby:漢字/かんじ]"},
    {RubyStyle::everystar_bracket_full, "everystar_bracket_full", "漢字［かんじ］"},
    {RubyStyle::everystar_bracket_half, "everystar_bracket_half", "漢字[かんじ]"},
    {RubyStyle::everystar_bar_bracket_full, "everystar_bar_bracket_full", "｜漢字［かんじ］"},
    {RubyStyle::everystar_bar_bracket_half, "everystar_bar_bracket_half", "｜漢字[かんじ]"},
    {RubyStyle::hameln_tag, "hameln_tag", "[r:漢字/かんじ]"},
    {RubyStyle::maho_parentheses, "maho_parentheses", "(漢字/かんじ)"},
    {RubyStyle::html, "html", "<ruby>漢字<rt>かんじ</rt></ruby>"},
    {RubyStyle::epub, "epub", "<ruby>漢字<rt>かんじ</rt></ruby>"},
    {RubyStyle::strip, "strip", "漢字"},
};

TEST(RubyStyle, EveryStyleHasItsNameAndWritesItsNotation) {
  // Fatal on purpose: the loop below indexes kStyles up to kRubyStyleCount and would run past a
  // shorter table.
  ASSERT_EQ(std::size(kStyles), kRubyStyleCount);
  for (std::size_t i = 0; i < kRubyStyleCount; ++i) {
    const StyleCase& c = kStyles[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(all_ruby_styles()[i], c.style);
    EXPECT_EQ(ruby_style_name(c.style), c.name);
    EXPECT_EQ(ruby_style_from_name(c.name), c.style);
    EXPECT_EQ(ruby_style_from_json(Json(c.name)), c.style);
    // Joining the name into JSON source works because no style name holds a quote or a backslash.
    EXPECT_EQ(ruby_style_from_json(Json::parse("{\"" + c.name + "\":null}")), c.style);
    EXPECT_EQ(format_ruby_text(c.style, "漢字", "かんじ"), c.written);
  }
}

TEST(RubyStyle, PartsGoInUnchanged) {
  // An empty part does not drop the marks around it, so the brackets are still written.
  EXPECT_EQ(format_ruby_text(RubyStyle::aozora, "漢字", ""), "｜漢字《》");
  EXPECT_EQ(format_ruby_text(RubyStyle::aozora, "", "よみ"), "｜《よみ》");
  // Markup characters come out raw here, since escaping is left to the caller.
  EXPECT_EQ(format_ruby_text(RubyStyle::html, " <b> ", "&"), "<ruby> <b> <rt>&</rt></ruby>");
  EXPECT_EQ(format_ruby_text(RubyStyle::strip, "漢字", "anything at all"), "漢字");
}

TEST(RubyStyle, RefusalsQuoteTheValueAndListTheNames) {
  // Spelled out instead of joined from all_ruby_styles(), so a changed order or separator in the
  // error text fails the test.
  const std::string all_names =
      "aozora, narou_parentheses_full, narou_parentheses_half, narou_bar_parentheses_full, "
      "narou_bar_parentheses_half, kakuyomu_short, alphapolis_hash, alphapolis_aozora, "
      "pixiv_old, pixiv_new, everystar_bracket_full, everystar_bracket_half, "
      "everystar_bar_bracket_full, everystar_bar_bracket_half, hameln_tag, maho_parentheses, "
      "html, epub, strip";
  struct Refused {
    Json value;
    std::string named;  // what the error must quote
  };
  // Three unknown names, one of them empty and one as an object key, then values of the wrong
  // shape. The object with two keys is refused although both keys are valid names.
  const Refused cases[] = {
      {Json("Aozora"), "\"Aozora\""},
      {Json(""), "\"\""},
      {Json::parse(R"({"nope":null})"), "\"nope\""},
      {Json(3), "number"},
      {Json::array({"aozora"}), "array"},
      {Json::parse(R"({"aozora":1})"), "object"},
      {Json::parse(R"({"aozora":null,"html":null})"), "object"},
      {Json(nullptr), "null"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto style = ruby_style_from_json(c.value);
    // Fatal, because error() may be read only when there is no value.
    ASSERT_FALSE(style.has_value());
    // None of the JSON type names occurs in the list of styles, so finding "number" proves that
    // the type itself was named.
    EXPECT_NE(style.error().find(c.named), std::string::npos) << style.error();
    EXPECT_NE(style.error().find(all_names), std::string::npos) << style.error();
  }
  EXPECT_EQ(ruby_style_from_name("HTML"), std::nullopt);
}

}  // namespace
}  // namespace vp::interchange
