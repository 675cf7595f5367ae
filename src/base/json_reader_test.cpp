/*
 * Pins down what the JSON reader accepts, how it decodes values and the exact text and position of
 * its failures. The `JsonParse` tests hand whole documents to `parse` and compare the resulting
 * value or error. The `JsonTextReader` tests call the pull interface step by step, in the order a
 * record reader would: begin, next, value, end. Because that reader only views its input, the
 * tests give it literals or named strings that stay alive while it reads. Error columns are byte
 * counts, so changing an input string usually means recounting the expected column.
 */
#include "base/json_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vp::json {
namespace {

struct SyntaxCase {
  // Some literals in the table are split because a hex escape takes every hex digit that follows
  // it: `\x01` directly before `b` would become one escape, `\x01b`.
  std::string input;
  std::string error;
};

// Every syntax failure, with the exact text and position the reader reports.
const std::vector<SyntaxCase> kSyntaxCases = {
    {"", "EOF while parsing a value at line 1 column 0"},
    {"\n\n  ", "EOF while parsing a value at line 3 column 2"},
    {"x", "expected value at line 1 column 1"},
    {"\xef"
     "\xbb"
     "\xbf"
     "{}",
     "expected value at line 1 column 1"},
    {"nul", "EOF while parsing a value at line 1 column 3"},
    {"nulx", "expected ident at line 1 column 4"},
    {"tru", "EOF while parsing a value at line 1 column 3"},
    {"null x", "trailing characters at line 1 column 6"},
    {"1 x", "trailing characters at line 1 column 3"},
    {"{\"a\":1}\n\n  3", "trailing characters at line 3 column 3"},
    {"[1a]", "expected `,` or `]` at line 1 column 3"},
    {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
    {"[", "EOF while parsing a list at line 1 column 1"},
    {"[1", "EOF while parsing a list at line 1 column 2"},
    {"[1,", "EOF while parsing a value at line 1 column 3"},
    {"[1,]", "trailing comma at line 1 column 4"},
    {"[,1]", "expected value at line 1 column 2"},
    {"{", "EOF while parsing an object at line 1 column 1"},
    {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
    {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
    {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
    {"{\"a\":1,}", "trailing comma at line 1 column 8"},
    {"{,}", "key must be a string at line 1 column 2"},
    {"{1:2}", "key must be a string at line 1 column 2"},
    {"{\"a\" 1}", "expected `:` at line 1 column 6"},
    {"{\"a\":}", "expected value at line 1 column 6"},
    {"{\"a\":1}}", "trailing characters at line 1 column 8"},
    {"[1]]", "trailing characters at line 1 column 4"},
    {"\"abc", "EOF while parsing a string at line 1 column 4"},
    {"\"a\\", "EOF while parsing a string at line 1 column 3"},
    {"\"a\\x\"", "invalid escape at line 1 column 4"},
    {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
    {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
    {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
    {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
    {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
    {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
    {"\"a\x01"
     "b\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"\"\ttab\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
    {"\"\xff"
     "\"",
     "invalid unicode code point at line 1 column 3"},
    {"\"\xe3"
     "\x81"
     "\"",
     "invalid unicode code point at line 1 column 4"},
    {"\"\xed"
     "\xa0"
     "\x80"
     "\"",
     "invalid unicode code point at line 1 column 5"},
    {"\"\xc0"
     "\xaf"
     "\"",
     "invalid unicode code point at line 1 column 4"},
    {"\"\xe6"
     "\x97"
     "\xa5"
     "\xe6"
     "\x9c"
     "\xac"
     "\" x",
     "trailing characters at line 1 column 10"},
    {"-", "EOF while parsing a value at line 1 column 1"},
    {"-a", "invalid number at line 1 column 2"},
    {"01", "invalid number at line 1 column 2"},
    {"1.", "EOF while parsing a value at line 1 column 2"},
    {"1.a", "invalid number at line 1 column 3"},
    {"1e", "EOF while parsing a value at line 1 column 2"},
    {"1ex", "invalid number at line 1 column 3"},
    {"1e400", "number out of range at line 1 column 5"},
    {"-1e400", "number out of range at line 1 column 6"},
    {"{\n  \"a\": 1,\n  \"b\": x\n}", "expected value at line 3 column 8"},
    {"{\r\n  \"a\": tru\r\n}", "expected ident at line 2 column 11"},
    {"[\n1,\n2\n]\n]", "trailing characters at line 5 column 1"},
};

TEST(JsonParse, RefusesMalformedTextWithPosition) {
  for (const auto& c : kSyntaxCases) {
    const auto r = parse(c.input);
    // Stops before `error()` is read from a result that holds a value; the input is printed to
    // tell which row failed.
    ASSERT_FALSE(r.has_value()) << c.input;
    // The column includes the offending byte when there is one: `nulx` stops at the `x`, column 4,
    // while `nul` runs out after three bytes, column 3. Bytes are counted, not characters: two
    // Japanese characters in quotes take 8 bytes, so the `x` after the following space is at
    // column 10.
    EXPECT_EQ(r.error(), c.error) << c.input;
  }
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(JsonParse, NestingLimitIs127Levels) {
  // The limit is tested from both sides: 127 levels must pass and the 128th bracket must be the
  // one refused.
  EXPECT_TRUE(parse(repeat("[", 127) + repeat("]", 127)).has_value());
  EXPECT_EQ(parse(repeat("[", 128) + repeat("]", 128)).error(),
            "recursion limit exceeded at line 1 column 128");
  // Objects count towards the same limit as arrays. Each `{"a":` is 5 bytes, so 127 of them take
  // 635 and the refused brace is byte 636.
  EXPECT_TRUE(parse(repeat("{\"a\":", 127) + "1" + repeat("}", 127)).has_value());
  EXPECT_EQ(parse(repeat("{\"a\":", 128) + "1" + repeat("}", 128)).error(),
            "recursion limit exceeded at line 1 column 636");
  // A document far deeper than the limit fails at the limit, not with a crash.
  EXPECT_EQ(parse(repeat("[", 100000)).error(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonParse, KeepsIntegersAndFloatsApart) {
  struct Case {
    std::string text;
    Json::value_t type;
  };
  // The rows sit on the edges of the 64-bit ranges: 18446744073709551615 is the largest unsigned
  // value and one more turns into a float, as does one below -9223372036854775808. `-0` is a float
  // because an integer zero has no sign to keep, and a fraction or an exponent makes a float even
  // of a whole number such as `1e2`.
  const std::vector<Case> cases = {
      {"0", Json::value_t::number_unsigned},
      {"18446744073709551615", Json::value_t::number_unsigned},
      {"-1", Json::value_t::number_integer},
      {"-9223372036854775808", Json::value_t::number_integer},
      {"18446744073709551616", Json::value_t::number_float},
      {"-9223372036854775809", Json::value_t::number_float},
      {"-0", Json::value_t::number_float},
      {"1.0", Json::value_t::number_float},
      {"1e2", Json::value_t::number_float},
      {"1E-2", Json::value_t::number_float},
  };
  for (const auto& c : cases) {
    const auto r = parse(c.text);
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
    EXPECT_EQ(r->type(), c.type) << c.text;
  }
  EXPECT_EQ(parse("18446744073709551615")->get<std::uint64_t>(), 18446744073709551615u);
  EXPECT_EQ(parse("-9223372036854775808")->get<std::int64_t>(), INT64_MIN);
  // The sign bit is checked because -0.0 compares equal to 0.0, so `EXPECT_EQ` would not notice a
  // lost sign.
  EXPECT_TRUE(std::signbit(parse("-0")->get<double>()));
  EXPECT_EQ(parse("18446744073709551616")->get<double>(), 18446744073709551616.0);
  EXPECT_EQ(parse("0.1")->get<double>(), 0.1);
  EXPECT_EQ(parse("2.2250738585072014e-308")->get<double>(), 2.2250738585072014e-308);
  // A number too small for a double becomes zero and keeps its sign, unlike `1e400` in the table
  // above, which is refused as out of range.
  EXPECT_EQ(parse("1e-400")->get<double>(), 0.0);
  EXPECT_TRUE(std::signbit(parse("-1e-400")->get<double>()));
}

TEST(JsonParse, DecodesStrings) {
  const auto r = parse(R"("a\"\\\/\b\f\n\r\t\u00e9\u3042\ud83d\ude00\u0000z")");
  ASSERT_TRUE(r.has_value()) << r.error();
  // The zero byte is added as a one-character string, since a `std::string` built from a plain
  // literal would end there and drop the `z`.
  EXPECT_EQ(r->get<std::string>(),
            std::string("a\"\\/\b\f\n\r\t\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80") +
                std::string(1, '\0') + "z");
  // Text that is already UTF-8 must come through byte for byte, without any escape involved.
  EXPECT_EQ(parse("\"\xE6\x97\xA5\xE6\x9C\xAC\"")->get<std::string>(), "\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST(JsonParse, RepeatedKeyKeepsFirstPlaceAndLastValue) {
  const auto small = parse(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(small.has_value());
  // The dump shows order and value together: `a` stays in front of `b` but carries the later 3.
  EXPECT_EQ(small->dump(), R"({"a":3,"b":2})");

  // Beyond the directly searched size the index must find repeats as well.
  std::string text = "{";
  for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // Repeats one key from the middle and the last one added, k99, so the object must still count
  // 100 members.
  text += "\"k7\":\"again\",\"k99\":null}";
  const auto large = parse(text);
  ASSERT_TRUE(large.has_value()) << large.error();
  EXPECT_EQ(large->size(), 100u);
  EXPECT_EQ((*large)["k7"], "again");
  EXPECT_TRUE((*large)["k99"].is_null());
  EXPECT_EQ(large->begin().key(), "k0");
  // The replaced member must remain eighth in order, not move to the end.
  EXPECT_EQ(std::next(large->begin(), 7).key(), "k7");
}

TEST(JsonParse, AcceptsSurroundingWhitespaceOnly) {
  EXPECT_TRUE(parse(" \t\r\n{\"a\": [1, 2]} \n").has_value());
  // Two bytes of object and one space are consumed, so the second `{` is byte 4.
  EXPECT_EQ(parse("{} {}").error(), "trailing characters at line 1 column 4");
}

// The pull interface, as a hand-written reader uses it.
TEST(JsonTextReader, DrivesAnObjectByHand) {
  TextReader r(R"({"n": 5, "skip": [1, {"x": null}], "s": "abc"} )");
  ASSERT_TRUE(r.begin_map(expect::map));
  std::vector<std::string> seen;
  bool ok = true;
  for (;;) {
    std::string_view key;
    const auto next = r.next_key(key);
    if (next == TextReader::Next::end) break;
    ASSERT_EQ(next, TextReader::Next::item);
    // The key is copied because the view lasts only until the next reading call, and `colon` is
    // one. That is why the branches below compare `seen.back()` and not `key`.
    seen.emplace_back(key);
    ASSERT_TRUE(r.colon());
    if (seen.back() == "s") {
      std::string s;
      ok = r.read_string(s);
      EXPECT_EQ(s, "abc");
    } else if (seen.back() == "n") {
      Number n;
      // "u8" is only wording for a value that is no number; `read_number` checks no range.
      ok = r.read_number(n, "u8");
      EXPECT_EQ(n.kind, Number::Kind::unsigned_int);
      EXPECT_EQ(n.u, 5u);
    } else {
      ok = r.skip_value();
    }
    ASSERT_TRUE(ok);
  }
  // `next_key` stopped in front of the closing brace, so `end_map` has to consume it before
  // `finish` can accept the space that is left.
  EXPECT_TRUE(r.end_map(ok));
  EXPECT_TRUE(r.finish());
  EXPECT_EQ(seen, (std::vector<std::string>{"n", "skip", "s"}));
}

TEST(JsonTextReader, RefusalOfAConsumedValueIsPlacedAfterIt) {
  TextReader r("[\n  \"not-an-id\"]");
  ASSERT_TRUE(r.begin_seq(expect::sequence));
  ASSERT_EQ(r.next_element(), TextReader::Next::item);
  std::string s;
  ASSERT_TRUE(r.read_string(s));
  EXPECT_FALSE(r.fail_here("UUID parsing failed: invalid length"));
  // `end_seq` goes on to consume the bracket at column 14, but a failure that already has a
  // position must keep it.
  EXPECT_FALSE(r.end_seq(false));
  EXPECT_EQ(r.error(), "UUID parsing failed: invalid length at line 2 column 13");
}

// The reader only views its input; a temporary string would dangle.
static_assert(!std::is_constructible_v<TextReader, std::string>);
// A const temporary deduces `S` as `const std::string`, which is why the deleted constructor
// strips const before comparing.
static_assert(!std::is_constructible_v<TextReader, const std::string>);
// For a named string `S` is deduced as a reference type, which is not `std::string`, so the
// deleted constructor drops out and the `std::string_view` one is used.
static_assert(std::is_constructible_v<TextReader, const std::string&>);
static_assert(std::is_constructible_v<TextReader, std::string&>);
static_assert(std::is_constructible_v<TextReader, const char*>);
static_assert(std::is_constructible_v<TextReader, std::string_view>);

TEST(JsonTextReader, SkippingIsNotDepthLimitedButStillStrict) {
  // 1000 levels are far above the 127 that reading a value allows.
  const std::string nested = repeat("[", 1000) + repeat("]", 1000);
  TextReader deep(nested);
  EXPECT_TRUE(deep.skip_value());
  TextReader comma("[1,]");
  EXPECT_FALSE(comma.skip_value());
  // Skipping words this differently from `parse`, which calls the same input a trailing comma; the
  // column, 4, is the same.
  EXPECT_EQ(comma.error(), "expected value at line 1 column 4");
  TextReader open("{\"a\":[1");
  EXPECT_FALSE(open.skip_value());
  EXPECT_EQ(open.error(), "EOF while parsing a list at line 1 column 7");
}

// A skipped string of Japanese text ends at its own closing quotation mark,
// and a control character or a bad escape in it is refused where it stands,
// wherever these fall among the bytes the skip steps over together.
TEST(JsonTextReader, SkipsNonAsciiStringsToTheirEndAndStillRefusesWhatTheyMayNotHold) {
  const std::string kana = "かなカナ漢字。";
  // The leading `x` bytes shift the 21 bytes of Japanese text through nine starting offsets, so
  // that quotes, escapes and faults land at different places.
  for (std::size_t lead = 0; lead < 9; ++lead) {
    const std::string text = std::string(lead, 'x') + kana;
    SCOPED_TRACE(lead);
    const std::string doc = "{\"a\": \"" + text + "\\\"" + kana + "\\u3042\", \"b\": 7}";
    TextReader r(doc);
    ASSERT_TRUE(r.begin_map(expect::map));
    std::string_view key;
    ASSERT_EQ(r.next_key(key), TextReader::Next::item);
    ASSERT_TRUE(r.colon());
    ASSERT_TRUE(r.skip_value()) << r.error();
    ASSERT_EQ(r.next_key(key), TextReader::Next::item);
    // Finding `b` proves that the skip stopped right behind the first value, neither at the
    // escaped quote nor further on.
    EXPECT_EQ(key, "b");
    // Three faults: a raw control character, an unknown escape, and a string that never ends.
    for (const std::string bad : {text + "\x01" + kana, text + "\\q", text}) {
      // The unclosed case gets no closing quote or bracket, so the input ends inside the string.
      const std::string json = "[\"" + bad + (bad == text ? "" : "\"]");
      TextReader skipping(json);
      EXPECT_FALSE(skipping.skip_value());
      // Compared with the error from `parse` rather than a fixed text, so skipping and parsing
      // must agree on both message and position at every offset.
      EXPECT_EQ(skipping.error(), parse(json).error()) << json;
    }
  }
}

}  // namespace
}  // namespace vp::json
