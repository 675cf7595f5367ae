/*
 * Checks the text that the JSON writers give, character by character, and that the reader takes it
 * back. The first tests compare floats, one shared document and broken UTF-8 with text spelled out
 * by hand. The later ones hold append_pretty_reusing to the plain pretty writer, whose output is
 * the expected text for the same value and level. Equal output cannot show whether anything was
 * reused, so one test alters the previous text and looks for the alterations in the result.
 */
#include "base/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "base/json_reader.hpp"

namespace vp::json {
namespace {

// The values sit on both sides of write_float's limits. 1e15 is whole and below 2^53, so its
// integer digits are used; 1e16 has kk = 17, over 16, and takes an exponent. 0.00001 has kk = -4
// and gets four zeros after the point, while 1e-6 has kk = -5 and becomes "1e-6". The literal
// 9007199254740993.0 has no double of its own and rounds to 2^53.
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
      {9007199254740991.0, "9007199254740991.0"},
      {-9007199254740991.0, "-9007199254740991.0"},
      {-4800.0, "-4800.0"},
      {18014398509481984.0, "1.8014398509481984e16"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(format_float(value), text) << text;
    EXPECT_EQ(to_compact(Json(value)), text) << text;
    // What is written reads back as the same double.
    const auto back = parse(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(back->get<double>(), value) << text;
    // The number's type needs its own check: get<double>() converts an integer too, so the
    // comparison above would also pass if "2.0" came back as the integer 2.
    EXPECT_TRUE(back->is_number_float()) << text;
  }
}

TEST(JsonWriter, NonFiniteFloatsAreWrittenAsNull) {
  // format_float would give "NaN" and "inf" here; write_scalar tests isfinite first and puts null
  // instead.
  EXPECT_EQ(to_compact(Json::array({std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity()})),
            "[null,null]");
}

// Already in the writer's own compact form, member order and escapes included, so that to_compact
// must give back exactly this text. The byte 0x7f stands in an ordinary literal between the raw
// ones, since a raw literal would keep the backslash as text; the writer leaves that byte
// unescaped. Member "n" is the largest 64-bit unsigned value, which a signed integer could not
// hold.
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
  // Comparing the text as well catches what == lets through: 0.0 equals -0.0, but "h" must still
  // be written with its sign.
  EXPECT_EQ(to_compact(*again), kDocument);
  // Every member order survives, not only sorted keys.
  const auto ordered = parse(R"({"z":1,"a":{"y":2,"b":3}})");
  EXPECT_EQ(to_compact(*ordered), R"({"z":1,"a":{"y":2,"b":3}})");
}

TEST(JsonWriter, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // The literal is split because a hex escape takes in every hex digit after it, and "b" and "c"
  // are hex digits. The lone 0xff gives one replacement character; 0xe3 0x81, the start of a
  // three-byte sequence cut off by "c", gives one for both bytes.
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

std::string pretty_at(const Json& value, std::size_t level) {
  std::string out;
  append_pretty(out, value, level);
  return out;
}

std::string reusing_at(const Json& value, std::size_t level, const Json& previous,
                       std::string_view previous_text) {
  std::string out = "~";  // what the output held before stays
  append_pretty_reusing(out, value, level, previous, previous_text);
  return out.substr(1);
}

Json parsed(std::string_view text) {
  auto value = parse(text);
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
  // function that gives one. A failed parse is reported and the test goes on with null.
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : Json();
}

// Whatever the previous value, the text is the one the pretty writer gives.
TEST(JsonWriter, ReusingThePreviousTextGivesTheSameText) {
  const std::string doc = kDocument;
  // Members are paired by position, not by key or content. From [1,2,3] to [0,1,2,3] no element
  // equals its partner, so all are laid out again, the last because it has no partner. From "b":2
  // to "c":2 the key is written anew but the value 2 can be copied.
  const struct {
    const char* previous;
    const char* value;
  } cases[] = {
      {R"({"a":[1,2,3]})", R"({"a":[1,2,3]})"},
      {R"({"a":[1,2,3]})", R"({"a":[1,2,4]})"},
      {R"({"a":[1,2,3]})", R"({"a":[0,1,2,3]})"},
      {R"({"a":[1,2,3]})", R"({"a":[1,3]})"},
      {R"({"a":[1,2,3]})", R"({"a":[1,2,3,4]})"},
      {R"({"a":[1,2,3]})", R"({"a":[]})"},
      {R"({"a":[]})", R"({"a":[1]})"},
      {R"({"a":{}})", R"({"a":{"b":1}})"},
      {R"({"a":{"b":1}})", R"({"a":{}})"},
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})"},
      {R"({"a":1,"b":2})", R"({"a":1,"c":2})"},
      {R"({"a":1,"b":2})", R"({"a":1})"},
      {R"({"a":1})", R"({"a":1,"b":[true,null]})"},
      {R"({"a":1,"b":2,"c":3})", R"({"a":1,"x":[2],"c":3})"},
      {R"({"a":[1,2]})", R"({"a":{"0":1}})"},
      {R"({"a":"x"})", R"({"a":7})"},
      {R"([1,"two",{"k":[3]}])", R"([1,"two",{"k":[3,4]}])"},
      {R"([0.0])", R"([-0.0])"},
      {R"([1])", R"([1.0])"},
      {R"([-1,18446744073709551615])", R"([-2,18446744073709551615])"},
      {R"(["a\\","\"b\"","c\\\"","\u0001\n"])", R"(["a\\","\"b\"","c\\\"!","\u0001\n"])"},
      {R"(["日本語","x"])", R"(["日本語","y"])"},
      {R"([[[[]]],[[1]]])", R"([[[[]]],[[2]]])"},
      {"[1]", R"({"a":1})"},
      {R"("a")", R"("b")"},
      {"{}", "[]"},
      {doc.c_str(), R"({"a":2})"},
      {doc.c_str(),
       R"({"a":1,"b":[1,2,{"c":false}],"d":{},"e":[],"f":"\"\\","g":2.0,"h":0.0,"n":1})"},
  };
  for (const auto& c : cases) {
    const Json previous = parsed(c.previous);
    const Json value = parsed(c.value);
    // The previous text must be laid out at the level being written, because a copied part brings
    // its indentation along: at level 3 each line after the first starts with six more spaces.
    for (std::size_t level : {0, 1, 3}) {
      EXPECT_EQ(reusing_at(value, level, previous, pretty_at(previous, level)),
                pretty_at(value, level))
          << c.previous << " -> " << c.value << " at level " << level;
    }
  }
}

TEST(JsonWriter, ReusingSurvivesStringsThatNeedMending) {
  // Text that is not UTF-8 is written mended; a string equal to the previous
  // one is copied as it was written.
  const Json previous = Json::array({std::string("a\xff\""), std::string("b\xe3\x81")});
  const Json value = Json::array({std::string("a\xff\""), std::string("c\xe3\x81")});
  EXPECT_EQ(reusing_at(value, 0, previous, to_pretty(previous)), to_pretty(value));
  // NaN differs from itself under ==, but same_text compares the bits of floats, so the unchanged
  // first element can still be copied, as the "null" it was written as.
  const Json nan = Json::array({std::numeric_limits<double>::quiet_NaN(), 1});
  const Json nan2 = Json::array({std::numeric_limits<double>::quiet_NaN(), 2});
  EXPECT_EQ(reusing_at(nan2, 0, nan, to_pretty(nan)), to_pretty(nan2));
}

// `text` with the string literal of `word` written in capitals.
std::string capitalised(std::string text, const std::string& word) {
  std::string upper = word;
  for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
  // Searching with the quotation marks keeps a word from matching inside a longer string; at + 1
  // then steps over the opening mark.
  const std::size_t at = text.find('"' + word + '"');
  EXPECT_NE(at, std::string::npos) << word;
  if (at != std::string::npos) text.replace(at + 1, word.size(), upper);
  return text;
}

// The parts that did not change come from the previous text, the rest is new:
// marks put into the previous text show which parts were copied.
TEST(JsonWriter, ReusingCopiesTheUnchangedPartsFromThePreviousText) {
  const Json previous =
      parsed(R"({"a":["one","two",{"x":"four"}],"b":"three","c":[{"d":[{},"five",[]]},0.5]})");
  const Json value =
      parsed(R"({"a":["one","2",{"x":"four","y":5}],"b":"three","c":[{"d":[{},"five",[]]},0.5]})");
  // The marks go unnoticed by the writer: it compares the two values with each other and reads the
  // old text only to find where parts end.
  std::string marked = to_pretty(previous);
  for (const char* word : {"one", "two", "three", "four", "five"}) {
    marked = capitalised(marked, word);
  }
  std::string expected = to_pretty(value);
  // "two" is left out because "2" replaces it, so its marked text must be skipped. "four" stays
  // marked although its object gained "y": the object is laid out again, but its member "x" is
  // still copied.
  for (const char* word : {"one", "three", "four", "five"}) expected = capitalised(expected, word);
  EXPECT_EQ(reusing_at(value, 0, previous, marked), expected);
}

// A previous text found not to be the pretty layout (another program's, or
// cut short) does not leak into the output.
TEST(JsonWriter, ReusingLaysOutAfreshWhereThePreviousTextDoesNotFit) {
  const Json previous = parsed(R"({"a":[1,"x",{"b":[true]}],"c":"y"})");
  const Json value = parsed(R"({"a":[1,"x",{"b":[false]}],"c":"y","d":0})");
  const std::string full = to_pretty(previous);
  const std::vector<std::string> texts = {
      to_compact(previous),
      full.substr(0, full.size() / 2),
      full.substr(0, full.find("true")),
      std::string(),
  };
  // Each text fails at another point. In the compact one a quotation mark follows the first brace
  // where a line break is expected; the one cut before "true" ends where the old scalar should
  // begin; the empty one lacks even the opening brace.
  for (const std::string& text : texts) {
    EXPECT_EQ(reusing_at(value, 0, previous, text), to_pretty(value)) << text;
  }
}

// A previous text cut anywhere, even just before an empty container, is found
// short, whether or not the value changed.
TEST(JsonWriter, ReusingFindsAPreviousTextCutAnywhereShort) {
  const Json previous = parsed(R"({"a":1,"b":[],"c":{"d":{}},"e":"f"})");
  const Json edited = parsed(R"({"a":1,"b":[],"c":{"d":{}},"e":"g"})");
  const std::string full = to_pretty(previous);
  // The cut stays below full.size(), so at least the closing brace is missing. For the unchanged
  // value skip_same walks the whole text before anything is appended, so a walk that fails leaves
  // no partial copy in the output.
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    for (const Json* value : {&previous, &edited}) {
      EXPECT_EQ(reusing_at(*value, 0, previous, full.substr(0, cut)), to_pretty(*value))
          << "cut at " << cut;
    }
  }
}

// Edits at random places of a nested document: each result is the plain layout.
TEST(JsonWriter, ReusingFollowsChainsOfEdits) {
  Json doc = parsed(kDocument);
  // A fixed seed makes a failing step repeat. The unsigned product wraps at 2^32, and the upper 16
  // bits are used because the low bits of such a generator repeat after short cycles. The argument
  // n must not be zero.
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::string text = to_pretty(doc);
  for (int step = 0; step < 300; ++step) {
    Json edited = doc;
    // Walk down to a random container and change one of its members.
    Json* at = &edited;
    while (true) {
      // The test for an empty container comes before the draws below, which would otherwise divide
      // by a size of zero.
      if (!at->is_structured() || at->empty() || next(3) == 0) break;
      Json& child =
          at->is_array()
              ? (*at)[next(static_cast<std::uint32_t>(at->size()))]
              : std::next(at->begin(), next(static_cast<std::uint32_t>(at->size()))).value();
      if (!child.is_structured()) break;
      at = &child;
    }
    // Kinds 2 to 5 share the last branch, so adding is likelier than erasing and the document
    // tends to grow. An empty array drawn with kind 0 is appended to as well.
    const std::uint32_t kind = next(6);
    if (at->is_array()) {
      if (kind == 0 && !at->empty()) {
        at->erase(at->begin() + next(static_cast<std::uint32_t>(at->size())));
      } else if (kind == 1) {
        // The + 1 lets the new element also land at the end. The double braces make an object with
        // the one member "k", not an array.
        at->insert(at->begin() + next(static_cast<std::uint32_t>(at->size() + 1)),
                   Json{{"k", step}});
      } else {
        at->push_back(Json::array({step, "s\"" + std::to_string(step)}));
      }
    } else if (at->is_object()) {
      // Only eight keys, so later steps often replace or erase what earlier ones added; erasing a
      // key that is absent changes nothing.
      const std::string key = "k" + std::to_string(next(8));
      if (kind == 0) {
        at->erase(key);
      } else if (kind == 1) {
        (*at)[key] = Json::object();
      } else {
        (*at)[key] = "v" + std::to_string(step) + "\n";
      }
    } else {
      edited = Json::array({edited});
    }
    const std::string expected = to_pretty(edited);
    // ASSERT ends the test at the first mismatch, since each later step builds on this one.
    ASSERT_EQ(reusing_at(edited, 0, doc, text), expected) << "step " << step;
    // The document and its text move on together, because the next call needs the text to be that
    // of the previous value.
    doc = std::move(edited);
    text = expected;
  }
}

}  // namespace
}  // namespace vp::json
