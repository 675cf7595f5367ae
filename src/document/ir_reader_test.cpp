/*
 * Checks the document reader by feeding it small JSON inputs and comparing either the node written
 * back by the writer or the exact error text. Most inputs go through two entry points, one taking
 * an already parsed JSON value and one reading text directly, because only the second reports a
 * line and column and notices repeated keys. The helpers turn a result into one string, so a table
 * row can state success and failure in the same field. Separate tests cover integer limits, error
 * positions, fresh ids, round trips with the writer, the nesting limit, and the content of node
 * files. Error messages are compared word for word, so rewording one in the reader means changing
 * the rows here.
 */
#include "document/ir_reader.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "document/ir_writer.hpp"
#include "document/test_support.hpp"

namespace vp::document {
namespace {

using namespace vp::document::testing;
using N = KvzIrNode;

// Compared as part of the unknown-kind messages, so both spelling and order count. The order also
// agrees with the numeric kinds the table uses: `root` is 0, `paragraph` 1 and `text` 2, and with
// 27 names the index 27 is the first one refused.
constexpr std::string_view kKinds =
    "one of `root`, `paragraph`, `text`, `ruby`, `bold`, `italic`, `underline`, `color`, "
    "`background_color`, "
    "`note`, `heading`, `indentation`, `gaiji`, `kaeriten`, `alignment`, `warichu`, `page_break`, "
    "`rule`, "
    "`image`, `video`, `block`, `emphasis`, `side_line`, `font_size`, `font_family`, `table`, "
    "`box`";
// Features are spelled in camel case where kinds use snake case, so `heading` is a valid kind but
// an unknown feature, and `Heading` the reverse.
constexpr std::string_view kFeatures =
    "one of `Body`, `Heading`, `Bold`, `Italic`, `Underline`, `Ruby`, `Color`, `BackgroundColor`, "
    "`Image`, "
    "`Video`, `Vertical`, `Note`, `Indentation`, `Gaiji`, `Kaeriten`, `Alignment`, `Warichu`, "
    "`PageBreak`, "
    "`Rule`, `Emphasis`, `SideLine`, `FontSize`, `FontFamily`, `Table`, `Box`";
// Already in the form the writer gives back, lower case with hyphens, so it can stand unchanged in
// expected output.
constexpr std::string_view kId = "0189c7a4-5b6c-7d8e-9f01-23456789abcd";

// Reads a value parsed from `text`; the written form of the node on success,
// "ERR " and the message on failure.
std::string read_value(const std::string& text) {
  // A row whose input is not JSON at all gets its own prefix. It then matches neither an expected
  // node nor an expected "ERR " text, and the mistake shows up as a mistake in the row.
  auto value = json::parse(text);
  if (!value) return "BAD TEST INPUT " + value.error();
  auto node = parse_ir_node(std::move(*value));
  if (!node) return "ERR " + node.error();
  // Writing the node back gives one canonical spelling to compare: unknown members are gone and
  // fields stand in the writer's order. For example, heading data given as `id`, `content`,
  // `level` comes back as `level`, `content`.
  auto written = ir_node_to_json(*node);
  // A writer failure is marked apart from a reader failure, so a row expecting "ERR " cannot pass
  // because of the writer.
  return written ? json::to_compact(*written) : "WRITE " + written.error();
}

// The counterpart of read_value for raw text. The reader walks the characters itself here, so it
// sees a repeated key that a parsed value has already merged, and its messages end with a
// position.
std::string read_text(const std::string& text) {
  auto node = parse_ir_node_text(text);
  if (!node) return "ERR " + node.error();
  auto written = ir_node_to_json(*node);
  return written ? json::to_compact(*written) : "WRITE " + written.error();
}

// Pastes the element in as raw JSON without checking it, so rows can pass a string, an empty array
// or a broken object as the element. Doubled braces are literal braces to fmt.
std::string in_root(std::string_view element) {
  return fmt::format(R"({{"type":"root","data":[{}]}})", element);
}
// The id is pasted as raw JSON, so a caller wanting a string must include the quotes; passing a
// bare 5 tests a number in its place. No `extra` is given, which also shows that a missing `extra`
// reads as an empty map.
std::string element_with_id(std::string_view id) {
  return in_root(fmt::format(R"({{"attributes":{{"id":{}}},"node":{{"type":"rule"}}}})", id));
}

// Rows usually give two strings; the third then stays empty, meaning that text reading agrees with
// `expected` apart from the position. The "ERR " prefix is not just for display: the test uses it
// to choose how the text result is compared.
struct Case {
  std::string input;
  std::string expected;        // the written node, or "ERR " and the message
  std::string from_text = {};  // where reading the text differs: its whole message
};

// One table for the reader's acceptance and its error texts. Every case is
// read from a parsed value; the texts carry no position.
std::vector<Case> reader_cases() {
  // The written form shared by many accepted spellings: ids in upper case, without hyphens, in
  // braces or with the urn prefix, elements given as arrays, and attributes with an unknown member
  // `x`. Rows expecting it show that those differences vanish on reading.
  const std::string rule_root = fmt::format(
      R"({{"type":"root","data":[{{"attributes":{{"id":"{}","extra":{{}}}},"node":{{"type":"rule"}}}}]}})",
      kId);
  // Key order inside the inputs is part of what is tested, so it must not be tidied. With "type"
  // first, `[[2,"a"]]` as paragraph data is refused because a kind must be a name; with "data"
  // first the payload is held until the kind is known, and the same 2 is taken as the index of
  // `text`. The held form also lets `{"text":{}}` pass as a kind and words a too long array
  // differently.
  return {
      // unit kinds in all their forms
      {R"({"type":"page_break"})", R"({"type":"page_break"})"},
      {R"({"type":"page_break","data":null})", R"({"type":"page_break"})"},
      {R"({"data":null,"type":"page_break"})", R"({"type":"page_break"})"},
      {R"(["page_break",null])", R"({"type":"page_break"})"},
      {R"(["page_break"])", "ERR invalid length 1, expected adjacently tagged enum KvzIrNode"},
      {R"({"type":"rule","data":{}})",
       "ERR invalid type: map, expected unit variant KvzIrNode::Rule"},
      {R"({"type":"page_break","data":0})",
       "ERR invalid type: integer `0`, expected unit variant KvzIrNode::PageBreak"},
      // tag and payload
      {R"({"type":"text"})", "ERR missing field `data`"},
      {R"({"data":"a"})", "ERR missing field `type`"},
      {R"({})", "ERR missing field `type`"},
      {R"({"type":"text","data":null})", "ERR invalid type: null, expected a string"},
      {R"({"id":7,"type":"text","extra":[1],"data":"a"})", R"({"type":"text","data":"a"})"},
      {R"({"type":{"text":null},"data":"a"})", R"({"type":"text","data":"a"})"},
      {R"({"type":{"text":1},"data":"a"})", "ERR invalid type: integer `1`, expected unit"},
      {R"({"type":{"text":{}},"data":"a"})", "ERR invalid type: map, expected unit"},
      {R"({"type":{},"data":"a"})", "ERR invalid value: map, expected map with a single key"},
      {R"({"type":{"text":null,"rule":null},"data":"a"})",
       "ERR invalid value: map, expected map with a single key"},
      {R"({"type":5,"data":"a"})", "ERR invalid type: integer `5`, expected string or map"},
      {R"({"type":"Text","data":"a"})",
       fmt::format("ERR unknown variant `Text`, expected {}", kKinds)},
      {R"({"type":" text","data":"a"})",
       fmt::format("ERR unknown variant ` text`, expected {}", kKinds)},
      // array form
      {R"(["text","a"])", R"({"type":"text","data":"a"})"},
      {R"([])", "ERR invalid length 0, expected adjacently tagged enum KvzIrNode"},
      {R"(["text","a",1])", "ERR invalid length 3, expected fewer elements in array"},
      {R"([2,"a"])", "ERR invalid type: integer `2`, expected variant identifier"},
      {R"(["Bold"])", fmt::format("ERR unknown variant `Bold`, expected {}", kKinds)},
      {R"("hello")",
       R"(ERR invalid type: string "hello", expected adjacently tagged enum KvzIrNode)"},
      {R"(1.5)",
       "ERR invalid type: floating point `1.5`, expected adjacently tagged enum KvzIrNode"},
      {R"({"type":"bold","data":["text","a"]})",
       R"({"type":"bold","data":{"type":"text","data":"a"}})"},
      {R"({"type":"bold","data":[{"type":"text","data":"a"}]})",
       "ERR invalid type: map, expected variant identifier"},
      // buffered mode: "data" before "type"
      {R"({"type":"paragraph","data":[[2,"a"]]})",
       "ERR invalid type: integer `2`, expected variant identifier"},
      {R"({"data":[[2,"a"]],"type":"paragraph"})",
       R"({"type":"paragraph","data":[{"type":"text","data":"a"}]})"},
      {R"({"data":[[1,[]]],"type":"paragraph"})",
       R"({"type":"paragraph","data":[{"type":"paragraph","data":[]}]})"},
      {R"({"data":[[27,"a"]],"type":"paragraph"})",
       "ERR invalid value: integer `27`, expected variant index 0 <= i < 27"},
      {R"({"data":[[-1,"a"]],"type":"paragraph"})",
       "ERR invalid type: integer `-1`, expected variant identifier"},
      {R"({"data":[["text","a",1]],"type":"paragraph"})",
       "ERR invalid length 3, expected 2 elements in sequence"},
      {R"({"data":[{"type":{"text":{}},"data":"a"}],"type":"paragraph"})",
       R"({"type":"paragraph","data":[{"type":"text","data":"a"}]})"},
      {R"({"data":5,"type":"Nope"})",
       fmt::format("ERR unknown variant `Nope`, expected {}", kKinds)},
      {R"({"data":{"base":[],"text":"r"},"type":"ruby"})",
       R"({"type":"ruby","data":{"base":[],"text":"r"}})"},
      // elements
      {in_root(R"({"attributes":{"extra":{}},"node":{"type":"rule"}})"), "ERR missing field `id`"},
      {in_root(R"({"attributes":{"id":"0189c7a4-5b6c-7d8e-9f01-23456789abcd"}})"),
       "ERR missing field `node`"},
      {in_root(R"("x")"), R"(ERR invalid type: string "x", expected struct KvzIrElement)"},
      {in_root(R"([])"), "ERR invalid length 1, expected struct KvzIrElement with 2 elements"},
      {in_root(R"([["0189c7a4-5b6c-7d8e-9f01-23456789abcd"]])"),
       "ERR invalid length 1, expected struct KvzIrElement with 2 elements"},
      {in_root(R"([["0189c7a4-5b6c-7d8e-9f01-23456789abcd"],{"type":"rule"},3])"),
       "ERR invalid length 3, expected fewer elements in array"},
      {in_root(R"([["0189c7a4-5b6c-7d8e-9f01-23456789abcd",{}],{"type":"rule"}])"), rule_root},
      {in_root(
           R"({"node":{"type":"rule"},"attributes":{"id":"0189c7a4-5b6c-7d8e-9f01-23456789abcd","x":1}})"),
       rule_root},
      {in_root(R"({"attributes":[],"node":{"type":"rule"}})"),
       "ERR invalid length 0, expected struct KvzIrAttributes with 2 elements"},
      {in_root(R"({"attributes":5,"node":{"type":"rule"}})"),
       "ERR invalid type: integer `5`, expected struct KvzIrAttributes"},
      {in_root(
           R"({"attributes":{"id":"0189c7a4-5b6c-7d8e-9f01-23456789abcd","extra":{"k":1}},"node":{"type":"rule"}})"),
       "ERR invalid type: integer `1`, expected a string"},
      {in_root(
           R"({"attributes":{"id":"0189c7a4-5b6c-7d8e-9f01-23456789abcd","extra":[]},"node":{"type":"rule"}})"),
       "ERR invalid type: sequence, expected a map"},
      // a parsed value keeps the last of two equal keys; text refuses the second
      {in_root(R"({"node":{"type":"rule"},"node":{"type":"Rule"}})"),
       fmt::format("ERR unknown variant `Rule`, expected {}", kKinds),
       "ERR duplicate field `node` at line 1 column 53"},
      // ids
      {element_with_id(R"("0189C7A45B6C7D8E9F0123456789ABCD")"), rule_root},
      {element_with_id(R"("{0189c7a4-5b6c-7d8e-9f01-23456789abcd}")"), rule_root},
      {element_with_id(R"("urn:uuid:0189c7a4-5b6c-7d8e-9f01-23456789abcd")"), rule_root},
      {element_with_id(R"("abcd")"),
       "ERR UUID parsing failed: invalid length: expected length 32 for simple format, found 4"},
      {element_with_id(R"("0189c7a4-5b6c-7d8e-9f01")"),
       "ERR UUID parsing failed: invalid group count: expected 5, found 4"},
      {element_with_id(R"("0189c7a4-5b6c-7d8e-9f01-23456789abc")"),
       "ERR UUID parsing failed: invalid group length in group 4: expected 12, found 11"},
      {element_with_id(R"("x")"),
       "ERR UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` "
       "followed by [0-9a-fA-F-], found `x` at 1"},
      {element_with_id("5"), "ERR invalid type: integer `5`, expected a formatted UUID string"},
      // a bad kind deep down fails the whole document
      {in_root(
           R"({"node":{"type":"paragraph","data":[{"type":"bold","data":{"type":"Text","data":"a"}}]}})"),
       fmt::format("ERR unknown variant `Text`, expected {}", kKinds)},
      // payloads with fields
      {R"({"type":"ruby","data":{"text":"a"}})", "ERR missing field `base`"},
      {R"({"type":"ruby","data":{}})", "ERR missing field `base`"},
      {R"({"type":"ruby","data":5})",
       "ERR invalid type: integer `5`, expected struct variant KvzIrNode::Ruby"},
      {R"({"type":"ruby","data":["a","b"]})",
       "ERR invalid type: sequence, expected struct variant KvzIrNode::Ruby"},
      {R"({"type":"heading","data":{"content":{}}})", "ERR invalid type: map, expected a sequence"},
      {R"({"type":"heading","data":[1,[]]})",
       "ERR invalid type: sequence, expected struct variant KvzIrNode::Heading"},
      {R"({"type":"heading","data":{"id":"x","content":[],"level":3}})",
       R"({"type":"heading","data":{"level":3,"content":[]}})"},
      {R"({"type":"image","data":null})",
       "ERR invalid type: null, expected struct variant KvzIrNode::Image"},
      {R"({"type":"image","data":{"src":"a"}})", "ERR missing field `alt`"},
      {R"({"type":"image","data":{"alt":"","width":"9","src":""}})",
       R"({"type":"image","data":{"src":"","alt":""}})"},
      {R"({"type":"color","data":{"color":"r","content":[{"type":"text","data":"a"}]}})",
       "ERR invalid type: map, expected variant identifier"},
      {R"({"type":"video","data":{"provider":"x","src":1}})",
       "ERR invalid type: integer `1`, expected a string"},
      {R"({"type":"table","data":{"content":{}}})", "ERR invalid type: map, expected a sequence"},
      {R"({"type":"block","data":{"feature":"heading","children":[]}})",
       fmt::format("ERR unknown variant `heading`, expected {}", kFeatures)},
      {R"({"type":"block","data":{"feature":{"Heading":null},"children":[]}})",
       R"({"type":"block","data":{"feature":"Heading","children":[]}})"},
      {R"({"type":"block","data":{"feature":1,"children":[]}})",
       "ERR invalid type: integer `1`, expected string or map"},
      {R"({"type":"block","data":{"feature":{},"children":[]}})",
       "ERR invalid value: map, expected map with a single key"},
      {R"({"type":"block","data":{"feature":{"Heading":{}},"children":[]}})",
       "ERR invalid type: map, expected unit"},
      {R"({"data":{"feature":{"Heading":{}},"children":[]},"type":"block"})",
       R"({"type":"block","data":{"feature":"Heading","children":[]}})"},
      {R"({"type":"block","data":{"children":[]}})", "ERR missing field `feature`"},
      {R"({"type":"emphasis","data":{"style":"・"}})", "ERR missing field `content`"},
      {R"({"type":"font_family","data":{"content":{"type":"rule"},"family":null}})",
       "ERR invalid type: null, expected a string"},
  };
}

// Rows use EXPECT and carry their input in the message, so one failing row neither hides the
// others nor leaves its input unknown.
TEST(IrReader, AcceptsAndRefusesByOneTableOfCases) {
  for (const Case& c : reader_cases()) {
    EXPECT_EQ(read_value(c.input), c.expected) << c.input;
    // From text the same texts come back with a position behind them.
    const std::string from_text = read_text(c.input);
    // An explicit text result wins over the general rule. It is needed where the two entry points
    // truly disagree, as with the repeated `node`: the value keeps the later `Rule` and fails on
    // that name, while text stops at the second key, column 53.
    if (!c.from_text.empty()) {
      EXPECT_EQ(from_text, c.from_text) << c.input;
    } else if (c.expected.starts_with("ERR ")) {
      // Only the start is compared, so the table need not state a column for every error. Exact
      // positions are checked in a smaller table further down.
      EXPECT_TRUE(from_text.starts_with(c.expected + " at line 1 column ")) << c.input << "\n"
                                                                            << from_text;
    } else {
      // A successful read carries no position, so the text result must equal the value result
      // exactly.
      EXPECT_EQ(from_text, c.expected) << c.input;
    }
  }
}

// `value` is raw JSON text, not a number, so rows can try 2.0, null, true or a quoted "1" as well
// as integers.
struct RangeCase {
  std::string kind;
  std::string field;
  std::string value;
  std::string expected;  // the value written back, or the error
};

// Rows sit on both sides of a limit, such as 255 and 256 for u8 or 127 and 128 for i8. An integer
// out of range is an invalid value, while a number written with a point or exponent is an invalid
// type even when whole: 1e2 is refused as `100.0`.
TEST(IrReader, ChecksTheRangesOfIntegerFields) {
  const std::vector<RangeCase> table = {
      {"heading", "level", "0", "0"},
      {"heading", "level", "255", "255"},
      {"heading", "level", "256", "ERR invalid value: integer `256`, expected u8"},
      {"heading", "level", "-1", "ERR invalid value: integer `-1`, expected u8"},
      {"heading", "level", "2.0", "ERR invalid type: floating point `2.0`, expected u8"},
      {"heading", "level", "1e2", "ERR invalid type: floating point `100.0`, expected u8"},
      {"heading", "level", R"("1")", R"(ERR invalid type: string "1", expected u8)"},
      {"font_size", "level", "-128", "-128"},
      {"font_size", "level", "127", "127"},
      {"font_size", "level", "128", "ERR invalid value: integer `128`, expected i8"},
      {"font_size", "level", "-129", "ERR invalid value: integer `-129`, expected i8"},
      {"font_size", "level", "null", "ERR invalid type: null, expected i8"},
      {"indentation", "chars", "-2", "-2"},
      {"indentation", "chars", "2147483647", "2147483647"},
      {"indentation", "chars", "2147483648",
       "ERR invalid value: integer `2147483648`, expected i32"},
      {"indentation", "chars", "-2147483649",
       "ERR invalid value: integer `-2147483649`, expected i32"},
      {"indentation", "chars", "true", "ERR invalid type: boolean `true`, expected i32"},
  };
  for (const RangeCase& c : table) {
    // The content must suit the kind, or the read would fail on it instead of on the integer.
    // Headings and indentation hold a list, for which an empty one is enough; a font size holds
    // exactly one node, so a rule is supplied.
    const std::string content = c.kind == "indentation" ? "[]"
                                : c.kind == "heading"   ? "[]"
                                                        : R"({"type":"rule"})";
    const std::string input = fmt::format(R"({{"type":"{}","data":{{"{}":{},"content":{}}}}})",
                                          c.kind, c.field, c.value, content);
    // On success the whole node is rebuilt around the expected number in the writer's field order;
    // an error text is used as it stands. For heading 255 this gives
    // `{"type":"heading","data":{"level":255,"content":[]}}`.
    const std::string expected =
        c.expected.starts_with("ERR ")
            ? c.expected
            : fmt::format(R"({{"type":"{}","data":{{"{}":{},"content":{}}}}})", c.kind, c.field,
                          c.expected, content);
    EXPECT_EQ(read_value(input), expected) << input;
  }
}

// Columns count from 1 and name the last character read. In `{"type":"text"}` the missing payload
// is noticed at the closing brace, column 15, and a repeated key is reported at its closing quote,
// before its value is read.
TEST(IrReader, PlacesTextFailuresWhereReadingStopped) {
  struct Placed {
    std::string input;
    std::string expected;
  };
  // The bad level stands early in the input, but it is only judged once the kind is known. The
  // input is 52 characters long and the kind's closing quote is the 51st, hence size minus one in
  // the expected column.
  const std::string buffered = R"({"data":{"level":256,"content":[]},"type":"heading"})";
  const std::vector<Placed> table = {
      {R"({"type":"text"})", "missing field `data` at line 1 column 15"},
      {R"({"type":"text","data":5})",
       "invalid type: integer `5`, expected a string at line 1 column 23"},
      {R"({"type":"Rule"})",
       fmt::format("unknown variant `Rule`, expected {} at line 1 column 14", kKinds)},
      {R"({"type":"text","type":"text","data":"a"})", "duplicate field `type` at line 1 column 21"},
      {R"({"type":"text","data":"a","data":"b"})", "duplicate field `data` at line 1 column 32"},
      {R"({"type":"image","data":{"src":"","src":"","alt":""}})",
       "duplicate field `src` at line 1 column 38"},
      {"{\n  \"type\": \"text\",\n  \"data\": 5\n}",
       "invalid type: integer `5`, expected a string at line 3 column 11"},
      // a payload read after its kind fails just after the kind
      {buffered, fmt::format("invalid value: integer `256`, expected u8 at line 1 column {}",
                             buffered.size() - 1)},
      {R"({"type":"rule"} x)", "trailing characters at line 1 column 17"},
  };
  for (const Placed& p : table) {
    auto node = parse_ir_node_text(p.input);
    // ASSERT rather than EXPECT, since asking for the error only makes sense when the read failed;
    // an accepted row ends the test here.
    ASSERT_FALSE(node) << p.input;
    EXPECT_EQ(node.error(), p.expected) << p.input;
  }
  // A value parsed from text keeps the last of two equal keys.
  EXPECT_EQ(read_value(R"({"type":"text","data":"a","data":"b"})"),
            R"({"type":"text","data":"b"})");
}

// Leaving out `attributes` altogether is allowed and yields a new id, whereas `attributes` present
// without an `id` is an error in the table above.
TEST(IrReader, GivesElementsWithoutAttributesFreshIds) {
  const std::string input = R"({"type":"root","data":[{"node":{"type":"rule"}}]})";
  auto a = parse_ir_node_text(input);
  // The same input goes through the other entry point, so the comparison below covers id creation
  // in both.
  auto b = parse_ir_node(*json::parse(input));
  ASSERT_TRUE(a && b);
  const KvzIrAttributes& first = a->elements().front().attributes;
  const KvzIrAttributes& second = b->elements().front().attributes;
  // Version 7 UUIDs begin with a timestamp, so the two ids may share their leading digits; only
  // the complete ids are expected to differ.
  EXPECT_EQ(first.id.version(), 7u);
  EXPECT_TRUE(first.extra.empty());
  // Reading the same input twice therefore does not give equal documents, so comparisons of whole
  // elements need inputs with ids written out.
  EXPECT_NE(first.id, second.id);
}

// Compares nodes rather than text, so a field lost on either the writing or the reading side shows
// up as a difference from the original document.
TEST(IrReader, ReadsBackEverythingTheWriterWrites) {
  const KvzIrNode doc = every_kind_document();
  auto value = ir_node_to_json(doc);
  ASSERT_TRUE(value);
  // The indented form puts line breaks and spaces between tokens, which the compact inputs of the
  // table hardly exercise.
  const std::string text = json::to_pretty(*value);
  auto from_text = parse_ir_node_text(text);
  ASSERT_TRUE(from_text) << from_text.error();
  EXPECT_EQ(*from_text, doc);
  // The value is passed without a move and without going through text, so this checks the writer's
  // own output directly.
  auto from_value = parse_ir_node(*value);
  ASSERT_TRUE(from_value) << from_value.error();
  EXPECT_EQ(*from_value, doc);
}

// Bold nodes nested n deep around a text.
KvzIrNode bold_tower(std::size_t n) {
  KvzIrNode node = t("x");
  // The tower grows from the inside out: the node so far is moved into a new bold, so the last one
  // made is the outermost. With n of 0 the text comes back bare.
  for (std::size_t i = 0; i < n; ++i) node = N::bold(std::move(node));
  return node;
}

// The same tower as JSON, built directly so that depths the writer refuses can still be produced.
// For n of 1 it is `{"type":"bold","data":{"type":"text","data":"x"}}`: n openings, the text, then
// n closing braces.
std::string tower_text(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += R"({"type":"bold","data":)";
  text += R"({"type":"text","data":"x"})";
  text += std::string(n, '}');
  return text;
}

TEST(IrReader, RefusesWhatTheWriterRefusesAndReadsWhatItWrites) {
  // The innermost text counts as a level too, so one less than the limit is the largest number of
  // bolds that still fits. If the limit were 5, four bolds around a text would pass and five would
  // be refused.
  const std::size_t deepest = kMaxContentDepth - 1;
  auto written = ir_node_to_json(bold_tower(deepest));
  ASSERT_TRUE(written);
  EXPECT_TRUE(parse_ir_node(*written));
  EXPECT_TRUE(parse_ir_node_text(tower_text(deepest)));
  // One level more is refused in both modes, with the JSON reader's words.
  auto deep_value = json::parse(tower_text(deepest + 1));
  // The plain JSON parser must accept this depth; otherwise the refusal below would come from it
  // and say nothing about the node reader's own limit.
  ASSERT_TRUE(deep_value) << deep_value.error();
  auto refused = parse_ir_node(*deep_value);
  ASSERT_FALSE(refused);
  // Compared in full because a parsed value has no position to add; the text version below is
  // matched only up to its column.
  EXPECT_EQ(refused.error(), "recursion limit exceeded");
  auto refused_text = parse_ir_node_text(tower_text(deepest + 1));
  ASSERT_FALSE(refused_text);
  EXPECT_TRUE(refused_text.error().starts_with("recursion limit exceeded at line 1 column "))
      << refused_text.error();
  // The node file puts the content one level down: still within the JSON reader's limit.
  EXPECT_TRUE(
      json::parse(R"({"id":"n","format_version":1,"content":)" + tower_text(deepest) + "}"));
}

// Node file content may be a node itself or an element wrapped around one, and both forms must
// give the same root node.
TEST(IrReader, ReadsNodeFileContentInBothForms) {
  const std::string root = fmt::format(
      R"({{"type":"root","data":[{{"attributes":{{"id":"{}","extra":{{}}}},"node":{{"type":"rule"}}}}]}})",
      kId);
  const std::string element =
      fmt::format(R"({{"attributes":{{"id":"{}","extra":{{}}}},"node":{}}})", kId, root);
  // Leaves out `attributes` and adds an unknown member. No id is needed for a stable comparison,
  // because the wrapper, with any id made for it, is not part of the result.
  const std::string bare_element = fmt::format(R"({{"x":1,"node":{}}})", root);
  for (const std::string& input : {root, element, bare_element}) {
    auto from_text = parse_ir_content_text(input);
    ASSERT_TRUE(from_text) << input << " " << from_text.error();
    // Comparing with `root` for the wrapped inputs too shows that the element is taken off and
    // only its node returned.
    EXPECT_EQ(json::to_compact(*ir_node_to_json(*from_text)), root);
    auto from_value = parse_ir_content(*json::parse(input));
    ASSERT_TRUE(from_value) << input << " " << from_value.error();
    EXPECT_EQ(*from_value, *from_text);
  }
  // Two things are wrong here, a malformed id and no `node`. The expected error is the one about
  // the id, so the attributes are checked before the absent node is reported.
  auto missing = parse_ir_content(*json::parse(R"({"attributes":{"id":"x"}})"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` "
            "followed by "
            "[0-9a-fA-F-], found `x` at 1");
  // An empty object has nothing to mark it as an element, so it is read as a node and the
  // complaint is about `type`, not `node`.
  auto empty = parse_ir_content_text("{}");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "missing field `type` at line 1 column 2");
}

// Takes the text of an entire node file and returns just its content, passing over the other
// members. Those are still checked as JSON: a stray comma inside `x` fails the read although `x`
// itself is not used.
TEST(IrReader, ReadsTheContentOfAWholeNodeFile) {
  const std::string root = fmt::format(
      R"({{"type":"root","data":[{{"attributes":{{"id":"{}","extra":{{}}}},"node":{{"type":"rule"}}}}]}})",
      kId);
  struct File {
    std::string text;
    std::string error;  // empty: reads as `root`
  };
  // The nested `content` inside `x` and the brace inside a string check that only the top-level
  // key is taken and that skipping is not done by counting braces. A repeated `content` is
  // accepted here with the later one winning, unlike a repeated key inside a node read from text,
  // which is refused. Positions are those in the whole file: the 5 in `{"content":5}` is reported
  // at column 12.
  const File cases[] = {
      {R"({"id":"n","format_version":1,"content":)" + root + "}", ""},
      // Other members, however nested, are skipped wherever they stand.
      {R"({"content":)" + root + R"(,"x":{"a":[1,{"b":null}],"c":"}"}})", ""},
      {R"({"x":[{"content":1}],"content":{"node":)" + root + "}}", ""},
      // Of a key given twice the last value counts.
      {R"({"content":{"type":"page_break"},"content":)" + root + "}", ""},
      {R"({"id":"n"})", "missing field `content` at line 1 column 10"},
      {"[]", "invalid type: sequence, expected a node file object at line 1 column 0"},
      {R"({"x":[1,,2],"content":)" + root + "}", "expected value at line 1 column 9"},
      {R"({"content":5})",
       "invalid type: integer `5`, expected adjacently tagged enum KvzIrNode at line 1 column 12"},
  };
  for (const File& c : cases) {
    // Attaches the input to any failure in this pass of the loop, including the assertions that
    // carry no message of their own.
    SCOPED_TRACE(c.text);
    auto read = parse_node_file_content_text(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << read.error();
      // One expected result serves the accepted rows, whether the content was the bare root, an
      // element around it, or the second of two values.
      EXPECT_EQ(json::to_compact(*ir_node_to_json(*read)), root);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace vp::document
