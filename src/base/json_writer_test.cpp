#include "base/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/json_reader.hpp"

namespace vp::json {
namespace {

TEST(JsonWriter, FloatsAlwaysShowFractionOrExponent) {
  const std::vector<std::pair<double, std::string>> cases = {
      {2.0, "2.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {100.0, "100.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {1e300, "1e300"},
      {1e21, "1e21"},
      {1e16, "1e16"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {12345678901234567.0, "1.2345678901234568e16"},
      {1.2345678901234568e17, "1.2345678901234568e17"},
      {123456.789, "123456.789"},
      {0.001, "0.001"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {9007199254740993.0, "9007199254740992.0"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(format_float(value), text) << text;
    EXPECT_EQ(to_compact(Json(value)), text) << text;
    // What is written reads back as the same double.
    const auto back = parse(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(back->get<double>(), value) << text;
    EXPECT_TRUE(back->is_number_float()) << text;
  }
}

TEST(JsonWriter, NonFiniteFloatsAreWrittenAsNull) {
  EXPECT_EQ(to_compact(Json::array({std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity()})),
            "[null,null]");
}

const char* const kDocument =
    R"({"a":1,"b":[1,2,{"c":null}],"d":{},"e":[],"f":"日本\n\u0001\u001f\"\\/\b\f\r\t)"
    "\x7f"
    R"(","g":2.0,"h":-0.0,"i":1e300,"j":0.1,"k":[[]],"l":true,"m":-7,"n":18446744073709551615})";

TEST(JsonWriter, PrettyFormUsesTwoSpacesAndNoFinalLineBreak) {
  const auto doc = parse(kDocument);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  const std::string expected =
      "{\n"
      "  \"a\": 1,\n"
      "  \"b\": [\n"
      "    1,\n"
      "    2,\n"
      "    {\n"
      "      \"c\": null\n"
      "    }\n"
      "  ],\n"
      "  \"d\": {},\n"
      "  \"e\": [],\n"
      "  \"f\": \"日本\\n\\u0001\\u001f\\\"\\\\/\\b\\f\\r\\t\x7f\",\n"
      "  \"g\": 2.0,\n"
      "  \"h\": -0.0,\n"
      "  \"i\": 1e300,\n"
      "  \"j\": 0.1,\n"
      "  \"k\": [\n"
      "    []\n"
      "  ],\n"
      "  \"l\": true,\n"
      "  \"m\": -7,\n"
      "  \"n\": 18446744073709551615\n"
      "}";
  EXPECT_EQ(to_pretty(*doc), expected);
  EXPECT_EQ(to_pretty(Json::object()), "{}");
  EXPECT_EQ(to_pretty(Json::array()), "[]");
  EXPECT_EQ(to_pretty(Json("x")), "\"x\"");
}

TEST(JsonWriter, CompactFormHasNoWhitespace) {
  const auto doc = parse(kDocument);
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(to_compact(*doc), kDocument);
}

TEST(JsonWriter, RoundTripsThroughTheReader) {
  const auto doc = parse(kDocument);
  ASSERT_TRUE(doc.has_value());
  const auto again = parse(to_pretty(*doc));
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(*again, *doc);
  EXPECT_EQ(to_compact(*again), kDocument);
  // Every member order survives, not only sorted keys.
  const auto ordered = parse(R"({"z":1,"a":{"y":2,"b":3}})");
  EXPECT_EQ(to_compact(*ordered), R"({"z":1,"a":{"y":2,"b":3}})");
}

TEST(JsonWriter, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const Json value = std::string(
      "a\xff"
      "b\xe3\x81"
      "c");
  const std::string text = to_compact(value);
  EXPECT_EQ(text,
            "\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\"");
  EXPECT_TRUE(parse(text).has_value());
}

}  // namespace
}  // namespace vp::json
