/*
 * Checks ascii_escaped against exact expected texts, and by parsing a document before and after
 * escaping and comparing the two values.
 */
#include "base/json_ascii.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/json_parser.hpp"

namespace vp::json {
namespace {

TEST(JsonAscii, WritesEveryCharacterOutsideAsciiAsItsEscape) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"title":"plain"})", R"({"title":"plain"})"},
      {R"({"title":"第一章"})", R"({"title":"\u7b2c\u4e00\u7ae0"})"},
      {R"(["é","\n","😺"])", R"(["\u00e9","\n","\ud83d\ude3a"])"},
      {"{\"名\":\"a\\\"b\"}", R"({"\u540d":"a\"b"})"},
      {"[\"\xff\"]", R"(["\ufffd"])"},
      {"[\"\xe7\xac\"]", R"(["\ufffd"])"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(ascii_escaped(text), escaped) << text;
}

TEST(JsonAscii, ReadsBackAsTheSameValue) {
  const std::string text =
      R"({"id":"b","name":"五千章の本","nodes":{"n":{"title":"吾輩は猫である。😺"}},"n":1.5})";
  auto before = parse(text);
  auto after = parse(ascii_escaped(text));
  // Both results must hold a value before the comparison dereferences them, so a failure here ends
  // the test.
  ASSERT_TRUE(before) << before.error();
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(*after, *before);
}

}  // namespace
}  // namespace vp::json
