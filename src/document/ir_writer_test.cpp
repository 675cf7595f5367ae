/*
 * Pins down the exact JSON that the document writer produces and the depth at which it refuses.
 * One table covers the kinds in index order, compared as compact text; further tests cover element
 * attributes, indented output and the nesting limit on both sides of the boundary. The last test
 * compares a stored fixture with the writer's current output and can rewrite that fixture on
 * request. Expected texts use "@1" as shorthand for a fixed id, which a helper expands before
 * comparing.
 */
#include "document/ir_writer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "document/test_support.hpp"

namespace vp::document {
namespace {

using namespace vp::document::testing;
using N = KvzIrNode;

// A failed write is recorded without ending the test, and the empty string returned then also
// fails the caller's comparison, so the error is never dereferenced as a value.
std::string compact(const KvzIrNode& node) {
  auto value = ir_node_to_json(node);
  EXPECT_TRUE(value.has_value()) << value.error();
  return value ? json::to_compact(*value) : std::string();
}

// One row per kind; the name serves both as the expected "type" tag and as the label in failure
// messages.
struct Golden {
  const char* name;
  KvzIrNode node;
  // Null for the rows that contain an element: their text needs the expanded id, so the loop
  // builds it.
  const char* text;
};

constexpr std::string_view kId1 = "00000000-0000-7000-8000-000000000001";

// The text with every "@1" replaced by the first fixed id.
std::string ids(std::string text) {
  // The search resumes at the start of the inserted id, which is fine because the id contains no
  // "@" and so can't match again.
  for (auto at = text.find("@1"); at != std::string::npos; at = text.find("@1", at))
    text.replace(at, 2, kId1);
  return text;
}

TEST(IrWriter, WritesEveryKindByteExactly) {
  const std::string rule_el =
      ids(R"({"attributes":{"id":"@1","extra":{}},"node":{"type":"rule"}})");
  // Row order matters: the position of each row must equal its kind's index, so a new kind needs
  // its row at the matching place. Several rows use edge values on purpose, such as empty strings
  // and lists, level 255 for a heading, and -128 for a font size, which must come out as numbers.
  const std::vector<Golden> table = {
      {"root", N::root(elements(el(1, N::rule()))), nullptr},
      {"paragraph", N::paragraph(nodes({t("a"), t("b")})),
       R"({"type":"paragraph","data":[{"type":"text","data":"a"},{"type":"text","data":"b"}]})"},
      {"text", t("a\"\n本"), R"({"type":"text","data":"a\"\n本"})"},
      {"ruby", N::ruby(nodes({t("漢")}), "かん"),
       R"({"type":"ruby","data":{"base":[{"type":"text","data":"漢"}],"text":"かん"}})"},
      {"bold", N::bold(t("b")), R"({"type":"bold","data":{"type":"text","data":"b"}})"},
      {"italic", N::italic(N::paragraph({})),
       R"({"type":"italic","data":{"type":"paragraph","data":[]}})"},
      {"underline", N::underline(t("u")),
       R"({"type":"underline","data":{"type":"text","data":"u"}})"},
      {"color", N::color("#fff", t("c")),
       R"({"type":"color","data":{"color":"#fff","content":{"type":"text","data":"c"}}})"},
      {"background_color", N::background_color("", t("c")),
       R"({"type":"background_color","data":{"color":"","content":{"type":"text","data":"c"}}})"},
      {"note", N::note("n"), R"({"type":"note","data":"n"})"},
      {"heading", N::heading(255, {}), R"({"type":"heading","data":{"level":255,"content":[]}})"},
      {"indentation", N::indentation(-2, elements(el(1, N::rule()))), nullptr},
      {"gaiji", N::gaiji("g"), R"({"type":"gaiji","data":"g"})"},
      {"kaeriten", N::kaeriten(""), R"({"type":"kaeriten","data":""})"},
      {"alignment", N::alignment("center", {}),
       R"({"type":"alignment","data":{"align":"center","content":[]}})"},
      {"warichu", N::warichu(nodes({t("w")})),
       R"({"type":"warichu","data":[{"type":"text","data":"w"}]})"},
      {"page_break", N::page_break(), R"({"type":"page_break"})"},
      {"rule", N::rule(), R"({"type":"rule"})"},
      {"image", N::image("", ""), R"({"type":"image","data":{"src":"","alt":""}})"},
      {"video", N::video("v", "youtube"),
       R"({"type":"video","data":{"src":"v","provider":"youtube"}})"},
      {"block", N::block(Feature::BackgroundColor, {}),
       R"({"type":"block","data":{"feature":"BackgroundColor","children":[]}})"},
      {"emphasis", N::emphasis("・", t("e")),
       R"({"type":"emphasis","data":{"style":"・","content":{"type":"text","data":"e"}}})"},
      {"side_line", N::side_line("line", t("s")),
       R"({"type":"side_line","data":{"style":"line","content":{"type":"text","data":"s"}}})"},
      {"font_size", N::font_size(-128, t("f")),
       R"({"type":"font_size","data":{"level":-128,"content":{"type":"text","data":"f"}}})"},
      {"font_family", N::font_family("serif", t("f")),
       R"({"type":"font_family","data":{"family":"serif","content":{"type":"text","data":"f"}}})"},
      {"table", N::table({}), R"({"type":"table","data":{"content":[]}})"},
      {"box", N::box(elements(el(1, N::rule()))), nullptr},
  };
  // Fatal, and together with the index check in the loop it shows that each kind has exactly one
  // row: the count matches and row i holds the kind with index i.
  ASSERT_EQ(table.size(), kKindCount);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Golden& g = table[i];
    EXPECT_EQ(ir_kind_name(g.node.kind()), g.name);
    EXPECT_EQ(ir_kind_index(g.node.kind()), i) << g.name;
    std::string expected;
    if (g.text != nullptr) {
      expected = g.text;
    } else if (std::string_view(g.name) == "indentation") {
      // Doubled braces are literal ones in a format string; the braces inside rule_el need no
      // doubling because it is passed as an argument. This row stands apart because its payload is
      // a record with "chars" before "content".
      expected =
          fmt::format(R"({{"type":"indentation","data":{{"chars":-2,"content":[{}]}}}})", rule_el);
    } else {
      // Left for root and box, which share one shape: the element list is the "data" value itself,
      // with no record around it.
      expected = fmt::format(R"({{"type":"{}","data":[{}]}})", g.name, rule_el);
    }
    EXPECT_EQ(compact(g.node), expected) << g.name;
  }
}

TEST(IrWriter, ElementCarriesIdThenExtraAndFilesUseTwoSpaceIndentation) {
  KvzIrElement e = el(1, N::rule());
  // Given as b then a, and expected as a then b, so the output must not depend on the order of
  // insertion.
  e.attributes.extra = {{"b", "2"}, {"a", "1"}};
  auto value = ir_node_to_value(e);
  ASSERT_TRUE(value);
  EXPECT_EQ(json::to_compact(*value),
            ids(R"({"attributes":{"id":"@1","extra":{"a":"1","b":"2"}},"node":{"type":"rule"}})"));

  auto doc = ir_node_to_json(N::root(elements(el(1, N::paragraph(nodes({t("x")}))))));
  ASSERT_TRUE(doc);
  EXPECT_EQ(json::to_pretty(*doc), ids("{\n"
                                       "  \"type\": \"root\",\n"
                                       "  \"data\": [\n"
                                       "    {\n"
                                       "      \"attributes\": {\n"
                                       "        \"id\": \"@1\",\n"
                                       "        \"extra\": {}\n"
                                       "      },\n"
                                       "      \"node\": {\n"
                                       "        \"type\": \"paragraph\",\n"
                                       "        \"data\": [\n"
                                       "          {\n"
                                       "            \"type\": \"text\",\n"
                                       "            \"data\": \"x\"\n"
                                       "          }\n"
                                       "        ]\n"
                                       "      }\n"
                                       "    }\n"
                                       "  ]\n"
                                       "}"));
  // An empty root still writes its "data" as an empty array; the key is left out only for kinds
  // that have no payload.
  EXPECT_EQ(compact(N::root({})), R"({"type":"root","data":[]})");
}

// Bold nodes nested n deep around a text: the text's object sits at level n+1.
KvzIrNode nested_bold(std::size_t n) {
  // The text starts at level 1 and each wrap pushes it one down, as a bold holds its child
  // directly in "data" with no array between: with n = 2 the text is at level 3.
  KvzIrNode node = t("x");
  for (std::size_t i = 0; i < n; ++i) node = N::bold(std::move(node));
  return node;
}

TEST(IrWriter, RefusesTreesDeeperThanTheContentLimit) {
  // 125 bolds put the text at level 126, the last one allowed; one more bold puts it at 127 and
  // the whole write fails.
  EXPECT_TRUE(ir_node_to_json(nested_bold(kMaxContentDepth - 1)));
  auto deep = ir_node_to_json(nested_bold(kMaxContentDepth));
  ASSERT_FALSE(deep);
  // Spelled out rather than taken from the header's constant, so a change to the wording shows up
  // here.
  EXPECT_EQ(deep.error(), "recursion limit exceeded");
  // An element takes three levels (element, attributes, extra).
  ElementList list;
  // The starting box is five levels deep: box 1, its array 2, the element 3, attributes 4, extra
  // 5. The rule itself sits only at 4, so the attributes decide the depth.
  list.push_back(el(1, N::rule()));
  KvzIrNode boxes = N::box(std::move(list));
  // Here level is the full depth of boxes. Each turn adds a box, an array and an element, hence
  // steps of three: 5, 8, and so on up to 125, where another step would give 128 and the loop
  // stops.
  for (std::size_t level = 5; level + 3 <= kMaxContentDepth; level += 3) {
    ElementList wrap;
    wrap.push_back(el(1, std::move(boxes)));
    boxes = N::box(std::move(wrap));
  }
  EXPECT_TRUE(ir_node_to_json(boxes));
  // One more wrap makes 128 levels, past the limit of 126, so the same tree that was just accepted
  // is now refused.
  ElementList wrap;
  wrap.push_back(el(1, std::move(boxes)));
  EXPECT_FALSE(ir_node_to_json(N::box(std::move(wrap))));
}

// tests/fixtures/every-kind.json is a node's content of every stored kind
// with every field set, as this writer writes it, for the tests that load a
// stored document into the editor. VP_UPDATE_FIXTURES=1 writes it again.
TEST(IrWriter, TheEveryKindFixtureIsTheWritersOwn) {
  // Without the variable the path is relative to the working directory, so the test must then run
  // from the directory that holds tests/fixtures.
  const char* root = std::getenv("VP_TEST_SOURCE_DIR");
  const auto file =
      std::filesystem::path(root ? root : ".") / "tests" / "fixtures" / "every-kind.json";
  auto written = ir_node_to_json(testing::every_kind_document());
  ASSERT_TRUE(written) << written.error();
  // Being set is enough, whatever the value, even "0". The temporary stream is closed at the end
  // of the statement, so the read below sees the complete new file.
  if (std::getenv("VP_UPDATE_FIXTURES") != nullptr) {
    std::ofstream(file, std::ios::binary) << json::to_pretty(*written) << '\n';
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto stored = json::parse(text);
  ASSERT_TRUE(stored) << stored.error();
  // Compares parsed values rather than bytes, so whitespace in the stored file doesn't matter; the
  // exact text is covered by the tests above.
  EXPECT_EQ(*stored, *written);
}

}  // namespace
}  // namespace vp::document
