/*
 * Checks the editor adapter in both directions, by sending documents and editor JSON through it
 * and comparing whole nodes or exact JSON text. The helpers at the top turn text into JSON, save
 * it as a document, load a document back, and collect warnings in a list instead of the log. Most
 * tests then follow one path: build a document or editor text, convert it, write the result as
 * text, parse that again and convert it back. Ids are fixed numbers where the output is compared
 * literally, and the remaining tests pin defaults, limits, warnings and error texts.
 */
#include "document/tiptap_adapter.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "document/ir_reader.hpp"
#include "document/ir_writer.hpp"
#include "document/test_support.hpp"

namespace vp::document {
namespace {

using namespace vp::document::testing;
using logging::LogCode;
using logging::LogLevel;
using N = KvzIrNode;

// Compared as a whole, so a test that expects a warning pins its level, code and wording together.
struct Warning {
  LogLevel level;
  LogCode code;
  std::string message;
  friend bool operator==(const Warning&, const Warning&) = default;
};

// Lets GoogleTest print a readable warning when a comparison fails. It sits in the namespace of
// the type because the test library finds it by argument lookup.
std::ostream& operator<<(std::ostream& os, const Warning& w) {
  return os << static_cast<int>(w.level) << " " << logging::log_code_number(w.code) << " "
            << w.message;
}

// Stands in for the log: warnings are kept in the order they arrive, so tests can check both their
// order and their absence.
class Captured final : public AdapterWarnings {
 public:
  void warn(LogLevel level, LogCode code, std::string_view message) override {
    // The message is only a view, so its text is copied before the call returns.
    list.push_back({level, code, std::string(message)});
  }
  std::vector<Warning> list;
};

// Bad JSON marks the test as failed but does not stop it; the caller then goes on with a null
// value.
Json parse(std::string_view text) {
  auto value = json::parse(text);
  // The streamed part is evaluated only when the check fails, so the error is not read from a
  // successful result.
  EXPECT_TRUE(value) << value.error() << "\n" << text;
  return value ? *value : Json();
}

// Editor JSON text -> written K-IR text.
std::string save(std::string_view editor, Captured& warnings) {
  // An error comes back as text behind "ERR ", so one string comparison covers both outcomes and
  // an unexpected error shows its message in the failure output.
  auto out = tiptap_to_ir(parse(editor), warnings);
  return out ? json::to_compact(*out) : "ERR " + out.error();
}

// The quiet form: besides converting, it demands that the adapter had nothing to warn about.
// Inputs that should warn need the overload that takes the collector.
std::string save(std::string_view editor) {
  Captured warnings;
  std::string out = save(editor, warnings);
  EXPECT_TRUE(warnings.list.empty()) << editor;
  return out;
}

// Gives the root itself rather than its text, for tests that look into elements. Warnings are
// collected but not checked here, unlike in the one-argument save.
KvzIrNode save_node(std::string_view editor) {
  Captured warnings;
  auto out = tiptap_blocks_to_ir(parse(editor), warnings);
  EXPECT_TRUE(out) << out.error();
  // An empty root stands in after a failure, which the check above has already recorded.
  return out ? *out : N::root({});
}

// The opposite direction, as compact text, so that member order and explicit nulls are part of
// what gets compared. Any warning fails the test.
std::string load(const KvzIrNode& node) {
  Captured warnings;
  std::string out = json::to_compact(ir_to_tiptap(node, warnings));
  EXPECT_TRUE(warnings.list.empty());
  return out;
}

// The one inline node a paragraph of `inner` saves as.
KvzIrNode saved_inline(std::string_view inline_json) {
  // Doubled braces are how fmt writes a single one; the lone pair in the middle receives the
  // inline node's JSON.
  KvzIrNode root = save_node(fmt::format(
      R"({{"type":"doc","content":[{{"type":"paragraph","content":[{}]}}]}})", inline_json));
  // Only the first node of the first element is returned, which is why each caller passes exactly
  // one inline node.
  return root.elements().at(0).node.nodes().at(0);
}

// The canonical spelling of one id that the tests also feed in within braces and as 32 upper-case
// digits without hyphens, to show that each spelling reads as the same id.
constexpr std::string_view kNodeId = "0189c7a4-5b6c-7d8e-9f01-23456789abcd";

// Calls `f` on `n` and on every node below it, parents first.
template <class F>
void for_each_node(const KvzIrNode& n, F&& f) {
  f(n);
  // The walk goes by the shape of the payload, not by the kind: a list, one owned node, or a
  // struct with content, children or a base. A payload that matches none of the branches ends the
  // recursion there, so a new kind that keeps its nodes under another member name would be passed
  // over silently.
  std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, ElementList>) {
          for (const auto& e : p) for_each_node(e.node, f);
        } else if constexpr (std::is_same_v<P, NodeList>) {
          for (const auto& c : p) for_each_node(c, f);
        } else if constexpr (std::is_same_v<P, Owned<KvzIrNode>>) {
          for_each_node(*p, f);
        } else if constexpr (requires { p.content; }) {
          // Content comes in three shapes: one owned node, a list of nodes, or, in the last
          // branch, a list of elements whose nodes sit one member deeper.
          if constexpr (std::is_same_v<std::decay_t<decltype(p.content)>, Owned<KvzIrNode>>) {
            for_each_node(*p.content, f);
          } else if constexpr (std::is_same_v<std::decay_t<decltype(p.content)>, NodeList>) {
            for (const auto& c : p.content) for_each_node(c, f);
          } else {
            for (const auto& e : p.content) for_each_node(e.node, f);
          }
        } else if constexpr (requires { p.children; }) {
          for (const auto& e : p.children) for_each_node(e.node, f);
        } else if constexpr (requires { p.base; }) {
          // The base is handed out as a span through a callback, so its nodes are visited inside
          // that callback.
          p.base.with_nodes([&](std::span<const KvzIrNode> base) {
            for (const auto& c : base) for_each_node(c, f);
          });
        }
      },
      n.payload());
}

// ---- the round trip -----------------------------------------------------

TEST(TiptapAdapter, DocumentToEditorAndBackIsTheIdentityForEveryKind) {
  // The fixture holds top-level blocks as well as nodes several levels down, so one comparison
  // covers plain editor forms and opaque carriers alike.
  const KvzIrNode doc = every_kind_document();
  // Every kind occurs, at block level and nested.
  std::vector<bool> seen(kKindCount, false);
  for_each_node(doc, [&](const KvzIrNode& n) {
    seen[ir_kind_index(n.kind())] = true;
    // Each node is also written on its own, which exercises the writer for nested nodes; the value
    // itself is not needed.
    auto value = ir_node_to_json(n);
    (void)value;
  });
  // Guards the fixture: a kind that is added to the enumeration but not to the fixture fails here,
  // instead of slipping through the round trip untested.
  for (std::size_t i = 0; i < kKindCount; ++i)
    EXPECT_TRUE(seen[i]) << "kind " << i << " not in the fixture";

  Captured warnings;
  const Json editor = ir_to_tiptap(doc, warnings);
  EXPECT_TRUE(warnings.list.empty());
  // Through the editor's JSON text, as the interface sends it back.
  const Json sent = parse(json::to_compact(editor));
  auto back = tiptap_blocks_to_ir(sent, warnings);
  // An assert rather than an expect, since the next line reads the value and there is none after
  // an error.
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, doc);
  EXPECT_TRUE(warnings.list.empty());

  // Each element on its own as well.
  for (const KvzIrElement& e : doc.elements()) {
    // The comparison of the whole document only says that something differs. One element at a
    // time, the failure names the kind, and a block cannot depend on the blocks before it.
    ElementList one;
    one.push_back(e);
    const KvzIrNode single = N::root(std::move(one));
    auto again =
        tiptap_blocks_to_ir(parse(json::to_compact(ir_to_tiptap(single, warnings))), warnings);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, single) << ir_kind_name(e.node.kind());
  }
}

// Pins which fixture blocks get an editor form of their own and which travel in a carrier, so a
// change of that choice shows up even while the round trip still works.
TEST(TiptapAdapter, CarriesWhatTheEditorCannotShowOpaquely) {
  const Json editor = ir_to_tiptap(every_kind_document());
  const auto& blocks = editor["content"];
  std::vector<std::string> types;
  for (const Json& b : blocks) types.push_back(b["type"].get<std::string>());
  // In fixture order, 17 entries. The alignment, the vertical block, the table and the nested root
  // at indexes 3, 9, 10 and 12 are carried. The box around one text at 11, the text at 13 and the
  // kaeriten at 15 become paragraphs, since they can stand as inline content. The note at 14 and
  // the warichu of a paragraph at 16 are carried whole.
  const std::vector<std::string> expected = {
      "paragraph", "heading",   "indentation", "kirBlock",  "page_break", "rule",
      "image",     "video",     "video",       "kirBlock",  "kirBlock",   "paragraph",
      "kirBlock",  "paragraph", "kirBlock",    "paragraph", "kirBlock"};
  EXPECT_EQ(types, expected);
  // An indented run is edited in place, its blocks inside it.
  EXPECT_EQ(json::to_compact(blocks[2]),
            R"({"type":"indentation","attrs":{"id":"00000000-0000-7000-8000-000000000003",)"
            R"("chars":-2},"content":[{"type":"paragraph","attrs":{"id":)"
            R"("00000000-0000-7000-8000-000000000385"},"content":[{"type":"text","text":)"
            R"("indented"}]}]})");
  // The opaque block keeps the id for the editor and the element whole.
  const Json& alignment = blocks[3]["attrs"];
  // The id is repeated outside the carried text, so the editor can address the block without
  // reading the element.
  EXPECT_EQ(alignment["id"], "00000000-0000-7000-8000-000000000004");
  // The carrier holds JSON text within JSON, so it has to be parsed a second time before its node
  // can be looked at.
  auto element = parse_ir_element_text(alignment["element"].get<std::string>());
  ASSERT_TRUE(element) << element.error();
  EXPECT_EQ(element->node.kind(), KvzIrKind::Alignment);
  // An inline node at block level is a paragraph marked to be unwrapped.
  EXPECT_EQ(
      json::to_compact(blocks[13]),
      R"({"type":"paragraph","attrs":{"id":"00000000-0000-7000-8000-00000000000e","kirBare":true},)"
      R"("content":[{"type":"text","text":"bare text"}]})");
  // In the first paragraph only the note and the inline image need a carrier.
  std::vector<std::string> inline_types;
  for (const Json& n : blocks[0]["content"]) inline_types.push_back(n["type"].get<std::string>());
  // Fifteen entries for the fixture's fifteen inline nodes. Wrappers such as the ruby, the nested
  // bold, italic and underline, and the box count as one text each, because they turn into marks
  // on it. The note at index 5 and the image at index 9 are the two carriers.
  EXPECT_EQ(inline_types,
            (std::vector<std::string>{"text", "text", "text", "text", "text", "kirInline", "gaiji",
                                      "kaeriten", "warichu", "kirInline", "text", "text", "text",
                                      "text", "text"}));
  // The node's quotes are escaped because the attribute is a string and not a nested object.
  EXPECT_EQ(json::to_compact(blocks[0]["content"][5]),
            R"({"type":"kirInline","attrs":{"node":"{\"type\":\"note\",\"data\":\"a note\"}"}})");
}

// The rule behind the cases: a node gets an editor form only if reading that form gives the same
// node again; otherwise it is carried. Each case is a node for which the direct form would lose or
// change something.
TEST(TiptapAdapter, CarriesWhatWouldNotComeBackExactly) {
  // The reason is printed when a case fails, as the node alone would not tell which rule was
  // broken.
  struct OpaqueCase {
    const char* why;
    KvzIrNode node;
  };
  // Inline: each would change on the way back if it were loaded as marks.
  const std::vector<OpaqueCase> inline_cases = {
      {"the editor has no empty text", t("")},
      {"a font size beyond three steps", N::font_size(5, t("a"))},
      {"a colour wrapper without a colour", N::color("", t("a"))},
      {"marks on a gaiji", N::bold(N::gaiji("g"))},
      {"the same mark twice", N::bold(N::bold(t("a")))},
      {"a ruby base of two runs", N::ruby(nodes({t("a"), t("b")}), "r")},
      {"a box of two elements", N::box(elements(el(1, t("a")), el(2, t("b"))))},
      {"a warichu of paragraphs", N::warichu(nodes({N::paragraph(nodes({t("a")}))}))},
      {"an inline image", N::image("i", "")},
      // The editor sorts a text's marks by its schema, outermost first.
      {"italic around bold", N::italic(N::bold(t("a")))},
      {"emphasis around a side line", N::emphasis("sesame", N::side_line("solid", t("a")))},
      {"a colour around a box", N::color("#f00", N::box(elements(el(2, t("a")))))},
  };
  // The losses can be checked against the reading rules tested further down. A font size of 5
  // written as a mark would read back as 3, and a colour mark with an empty colour would read back
  // as no wrapper at all.
  for (const OpaqueCase& c : inline_cases) {
    const KvzIrNode doc = N::root(elements(el(1, N::paragraph(nodes({c.node})))));
    const Json editor = ir_to_tiptap(doc);
    // The node is alone in its paragraph, so the carrier has to be the first entry.
    EXPECT_EQ(editor["content"][0]["content"][0]["type"], "kirInline") << c.why;
    EXPECT_EQ(save_node(json::to_compact(editor)), doc) << c.why;
  }
  // A text after one with the same marks: the editor would join the two.
  const std::vector<NodeList> joined_cases = {
      nodes({t("a"), t("b")}),
      nodes({N::bold(t("a")), N::bold(t("b"))}),
      nodes({N::ruby(nodes({t("a")}), "r"), N::ruby(nodes({t("b")}), "r")}),
  };
  // The first run keeps its plain form and only the second is carried. The carrier between them is
  // enough to keep the runs apart, and the writer can still edit the first one.
  for (const NodeList& runs : joined_cases) {
    const KvzIrNode doc = N::root(elements(el(1, N::paragraph(runs))));
    const Json editor = ir_to_tiptap(doc);
    EXPECT_EQ(editor["content"][0]["content"][0]["type"], "text");
    EXPECT_EQ(editor["content"][0]["content"][1]["type"], "kirInline");
    EXPECT_EQ(save_node(json::to_compact(editor)), doc);
  }
  // A code block's entry that no longer fits, beside a carried attribute.
  KvzIrElement with_extra = el(1, N::paragraph(nodes({t("a"), N::gaiji("g")})));
  with_extra.attributes.extra = {{std::string(kEditorBlockKey), "x"}, {"k", "v"}};
  // Each of these would be altered by a direct form. A provider other than youtube reads back as
  // local, and a youtube video without a source is dropped with an error. The empty box has no
  // text to put a mark on, and the bold gaiji would need a mark on a node that is not a text.
  const std::vector<KvzIrElement> block_cases = {
      with_extra,        el(2, N::video("v", "vimeo")), el(3, N::video("", "youtube")),
      el(4, N::box({})), el(5, N::bold(N::gaiji("g"))),
  };
  for (const KvzIrElement& e : block_cases) {
    ElementList one;
    one.push_back(e);
    const KvzIrNode doc = N::root(std::move(one));
    const Json editor = ir_to_tiptap(doc);
    // Here the whole element is carried, so its id and its extra attributes have to return along
    // with the node.
    EXPECT_EQ(editor["content"][0]["type"], "kirBlock") << ir_kind_name(e.node.kind());
    EXPECT_EQ(save_node(json::to_compact(editor)), doc) << ir_kind_name(e.node.kind());
  }
}

TEST(TiptapAdapter, WarnsWhenABlockCannotBeWrittenAtAll) {
  // Built in memory past the depth limit, so not even the opaque form exists.
  KvzIrNode deep = N::paragraph({});
  // Each round wraps the previous node in one more run. The repeated id does no harm, as nothing
  // here looks the elements up by id.
  for (int i = 0; i < 50; ++i) deep = N::indentation(0, elements(el(1, std::move(deep))));
  Captured warnings;
  const Json editor =
      ir_to_tiptap(N::root(elements(el(1, std::move(deep)), el(2, N::rule()))), warnings);
  // Loading goes on after the block it cannot write: the rule behind it is the one block left, and
  // one warning accounts for the lost one.
  EXPECT_EQ(editor["content"].size(), 1u);
  ASSERT_EQ(warnings.list.size(), 1u);
  EXPECT_EQ(
      warnings.list[0],
      (Warning{LogLevel::Warn, LogCode::EditorMarkStripped,
               "[tiptap_adapter] Unsupported K-IR block dropped on serialize: Discriminant(11)"}));
}

// Pins the editor JSON literally: attribute names, their order and the members written as null. A
// change that both directions made together would pass the round trips, but it fails here.
TEST(TiptapAdapter, WritesTheEditorSchemaForms) {
  // The input mixes stacked marks, inline atoms and blocks. Its heading level of 9 is meant to be
  // written as it stands, without being brought into a range.
  const KvzIrNode doc = N::root(elements(
      el(1, N::paragraph(nodes({N::bold(N::italic(N::ruby(nodes({t("漢")}), "かん"))),
                                N::emphasis("丸傍点", t("e")), N::side_line("solid", t("s")),
                                N::box(elements(el(9, N::font_size(-2, t("b"))))), N::gaiji("木"),
                                N::warichu(nodes({t("割")}))}))),
      el(2, N::heading(9, {})), el(3, N::image("img", "an alt")),
      el(4, N::video("https://y", "youtube")), el(5, N::video("vid", "local")),
      el(6, N::page_break())));
  // The last digit is missing on purpose: the template appends it, so "{0}9" gives the id of
  // element 9. This works for single digits only.
  const std::string id = "00000000-0000-7000-8000-00000000000";
  // A box mark carries the id of the element inside the box, here 9, since the text has no other
  // place for it. A youtube video fills src and leaves assetId null, and a local one does the
  // reverse. Width and height are written although the document has no value for them.
  EXPECT_EQ(
      load(doc),
      fmt::format(
          R"({{"type":"doc","content":[)"
          R"({{"type":"paragraph","attrs":{{"id":"{0}1"}},"content":[)"
          R"({{"type":"text","text":"漢","marks":[{{"type":"bold"}},{{"type":"italic"}},{{"type":"ruby","attrs":{{"ruby":"かん"}}}}]}},)"
          R"({{"type":"text","text":"e","marks":[{{"type":"emphasis","attrs":{{"emphasis":"丸傍点"}}}}]}},)"
          R"({{"type":"text","text":"s","marks":[{{"type":"side_line","attrs":{{"side_line":"solid"}}}}]}},)"
          R"({{"type":"text","text":"b","marks":[{{"type":"box","attrs":{{"id":"{0}9"}}}},{{"type":"font_size","attrs":{{"level":-2}}}}]}},)"
          R"({{"type":"gaiji","attrs":{{"value":"木"}}}},)"
          R"({{"type":"warichu","attrs":{{"text":"割","brackets":"（）"}}}}]}},)"
          R"({{"type":"heading","attrs":{{"id":"{0}2","level":9}},"content":[]}},)"
          R"({{"type":"image","attrs":{{"id":"{0}3","assetId":"img","alt":"an alt","width":"auto","height":null}}}},)"
          R"({{"type":"video","attrs":{{"id":"{0}4","assetId":null,"src":"https://y","provider":"youtube","width":"100%","height":null}}}},)"
          R"({{"type":"video","attrs":{{"id":"{0}5","assetId":"vid","src":null,"provider":"local","width":"100%","height":null}}}},)"
          R"({{"type":"page_break","attrs":{{"id":"{0}6"}}}}]}})",
          id));
  // An empty document still gets a content list, so a reader of the editor JSON can rely on the
  // member being there.
  EXPECT_EQ(load(N::root({})), R"({"type":"doc","content":[]})");
}

// ---- marks ------------------------------------------------------------------

TEST(TiptapAdapter, MarksListWrappersFromTheOutermostInBothDirections) {
  // The first mark becomes the outer wrapper: bold, then italic, gives a bold node around an
  // italic one.
  EXPECT_EQ(
      saved_inline(R"({"type":"text","text":"a","marks":[{"type":"bold"},{"type":"italic"}]})"),
      N::bold(N::italic(t("a"))));
  // The ruby is the innermost layer wherever its mark stands.
  EXPECT_EQ(
      saved_inline(
          R"({"type":"text","text":"a","marks":[{"type":"italic"},{"type":"ruby","attrs":{"ruby":"r"}},{"type":"bold"}]})"),
      N::italic(N::bold(N::ruby(nodes({t("a")}), "r"))));
  // Loading writes the same order back.
  const KvzIrNode doc = N::root(elements(el(1, N::paragraph(nodes({N::bold(N::italic(t("a")))})))));
  const Json editor = ir_to_tiptap(doc);
  // Only the marks are compared, which shows the order on its own; the line after it checks the
  // way back.
  EXPECT_EQ(json::to_compact(editor["content"][0]["content"][0]["marks"]),
            R"([{"type":"bold"},{"type":"italic"}])");
  EXPECT_EQ(save_node(json::to_compact(editor)), doc);
}

// One table for defaults, older names and odd values. Each row goes through a paragraph with the
// single text "a", so the expected node shows exactly which wrapper the mark produced.
TEST(TiptapAdapter, ReadsMarkAttributesByTheirRules) {
  struct MarkCase {
    // The raw JSON list, put into the text node unchanged, so that a row can hold values of a
    // wrong type.
    std::string marks;
    KvzIrNode expected;
  };
  // For font sizes the level is cut to its low eight bits and then held within -3 to 3: 7 gives 3,
  // 257 gives 1, and 256 gives 0, which means no wrapper. Fractions, strings and the largest
  // unsigned 64-bit number count as no size. A missing emphasis or side line value takes a
  // default, while an empty one that is present is kept. Where both emphasis names occur, the
  // newer one wins. An empty colour or a missing font family leaves the plain text.
  const std::vector<MarkCase> table = {
      {R"([{"type":"color","attrs":{"color":"#123"}}])", N::color("#123", t("a"))},
      {R"([{"type":"color","attrs":{"color":""}}])", t("a")},
      {R"([{"type":"background_color","attrs":{"color":"red"}}])",
       N::background_color("red", t("a"))},
      {R"([{"type":"font_family","attrs":{"family":"serif"}}])", N::font_family("serif", t("a"))},
      {R"([{"type":"font_family"}])", t("a")},
      {R"([{"type":"emphasis"}])", N::emphasis("・", t("a"))},
      {R"([{"type":"emphasis","attrs":{"value":""}}])", N::emphasis("", t("a"))},
      {R"([{"type":"emphasis","attrs":{"value":"x"}}])", N::emphasis("x", t("a"))},
      {R"([{"type":"emphasis","attrs":{"emphasis":"solid","value":"x"}}])",
       N::emphasis("solid", t("a"))},
      {R"([{"type":"side_line"}])", N::side_line("line", t("a"))},
      {R"([{"type":"side_line","attrs":{"side_line":"solid"}}])", N::side_line("solid", t("a"))},
      {R"([{"type":"font_size","attrs":{"level":7}}])", N::font_size(3, t("a"))},
      {R"([{"type":"font_size","attrs":{"level":-5}}])", N::font_size(-3, t("a"))},
      {R"([{"type":"font_size","attrs":{"level":256}}])", t("a")},
      {R"([{"type":"font_size","attrs":{"level":257}}])", N::font_size(1, t("a"))},
      {R"([{"type":"font_size","attrs":{"level":0}}])", t("a")},
      {R"([{"type":"font_size","attrs":{"level":1.5}}])", t("a")},
      {R"([{"type":"font_size","attrs":{"level":"2"}}])", t("a")},
      {R"([{"type":"font_size","attrs":{"level":18446744073709551615}}])", t("a")},
      {R"([{"type":"underline"},{"type":"box","attrs":{"id":"0189C7A45B6C7D8E9F0123456789ABCD"}}])",
       N::underline(
           N::box(elements(KvzIrElement{KvzIrAttributes{*parse_uuid(kNodeId), {}}, t("a")})))},
      {R"([{"type":"ruby"}])", N::ruby(nodes({t("a")}), "")},
  };
  for (const MarkCase& c : table) {
    EXPECT_EQ(saved_inline(fmt::format(R"({{"type":"text","text":"a","marks":{}}})", c.marks)),
              c.expected)
        << c.marks;
  }
}

TEST(TiptapAdapter, ReadsInlineNodesUnderBothAttributeNames) {
  // The three gaiji spellings show the order of lookup: "value" first, then the older "name", and
  // "value" again when both are given.
  EXPECT_EQ(saved_inline(R"({"type":"gaiji","attrs":{"value":"木"}})"), N::gaiji("木"));
  EXPECT_EQ(saved_inline(R"({"type":"gaiji","attrs":{"name":"木"}})"), N::gaiji("木"));
  EXPECT_EQ(saved_inline(R"({"type":"gaiji","attrs":{"value":"v","name":"n"}})"), N::gaiji("v"));
  // A missing value does not drop the node; it is kept with an empty one.
  EXPECT_EQ(saved_inline(R"({"type":"gaiji"})"), N::gaiji(""));
  EXPECT_EQ(saved_inline(R"({"type":"kaeriten","attrs":{"value":"レ"}})"), N::kaeriten("レ"));
  // The text comes from the attribute and the node's own content is ignored, hence no "x" in the
  // result. The brackets are not part of the warichu node, so they do not appear in the
  // comparison.
  EXPECT_EQ(
      saved_inline(
          R"({"type":"warichu","attrs":{"text":"注","brackets":"【】"},"content":[{"type":"text","text":"x"}]})"),
      N::warichu(nodes({t("注")})));
  EXPECT_EQ(saved_inline(R"({"type":"image","attrs":{"assetId":"a1"}})"), N::image("a1", ""));
  // A text node without its text is still kept, as an empty text.
  EXPECT_EQ(saved_inline(R"({"type":"text"})"), t(""));
}

// ---- saving: blocks, ids, errors --------------------------------------------

TEST(TiptapAdapter, SavesBlocksByTheBlockTable) {
  // The argument is spliced in right behind the type, so it has to start with a comma or be empty.
  auto level = [](std::string_view attrs) {
    KvzIrNode root =
        save_node(fmt::format(R"({{"type":"doc","content":[{{"type":"heading"{}}}]}})", attrs));
    return root.elements().at(0).node.fields<HeadingData>().level;
  };
  // Missing, fractional, textual and negative levels all fall back to 1, but 0 counts as a real
  // level and is kept.
  EXPECT_EQ(level(""), 1);
  EXPECT_EQ(level(R"(,"attrs":{"level":2.5})"), 1);
  EXPECT_EQ(level(R"(,"attrs":{"level":"2"})"), 1);
  EXPECT_EQ(level(R"(,"attrs":{"level":-1})"), 1);
  EXPECT_EQ(level(R"(,"attrs":{"level":0})"), 0);
  // Large levels keep only their low eight bits: 258 - 256 is 2, and 300 - 256 is 44. Unlike a
  // font size, the result is not limited any further.
  EXPECT_EQ(level(R"(,"attrs":{"level":258})"), 2);
  EXPECT_EQ(level(R"(,"attrs":{"level":300})"), 44);

  // Seven blocks in one document, each with some attribute missing, spelled differently or not
  // known to the document. The first uses another paragraph type of the editor and an id in
  // braces.
  const KvzIrNode root = save_node(
      R"({"type":"doc","content":[{"type":"cjkParagraph","attrs":{"id":"{0189c7a4-5b6c-7d8e-9f01-23456789abcd}"},"content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]},)"
      R"({"type":"rule"},{"type":"page_break"},{"type":"image"},{"type":"image","attrs":{"assetId":"i","alt":"x","src":"s"}},)"
      R"({"type":"video","attrs":{"provider":"vimeo","assetId":"v"}},{"type":"video","attrs":{"provider":"youtube","src":"u"}}]})");
  ASSERT_EQ(root.elements().size(), 7u);
  EXPECT_EQ(root.elements()[0].attributes.id, *parse_uuid(kNodeId));
  EXPECT_EQ(root.elements()[0].node, N::paragraph(nodes({t("a"), t("b")})));  // never merged
  EXPECT_EQ(root.elements()[1].node, N::rule());
  EXPECT_EQ(root.elements()[2].node, N::page_break());
  // An image without attributes is kept with empty fields, whereas a video without them is dropped
  // with a warning, as a later test shows.
  EXPECT_EQ(root.elements()[3].node, N::image("", ""));
  EXPECT_EQ(root.elements()[4].node, N::image("i", "x"));
  // Any provider other than youtube is saved as local, and the reference is then taken from
  // assetId instead of src.
  EXPECT_EQ(root.elements()[5].node, N::video("v", "local"));
  EXPECT_EQ(root.elements()[6].node, N::video("u", "youtube"));
  // Ordinary blocks must not pick up extra attributes, otherwise an untouched document would
  // change its stored bytes.
  for (const KvzIrElement& e : root.elements()) EXPECT_TRUE(e.attributes.extra.empty());

  // Null, a missing content list and a content member that is not a list all mean an empty
  // document, not an error.
  EXPECT_EQ(save("null"), R"({"type":"root","data":[]})");
  EXPECT_EQ(save(R"({"type":"doc"})"), R"({"type":"root","data":[]})");
  EXPECT_EQ(save(R"({"type":"doc","content":{}})"), R"({"type":"root","data":[]})");
  // The type is matched with its exact case. A value without a type, or one that is no object,
  // leaves the end of the message empty.
  EXPECT_EQ(save(R"({"type":"Doc"})"), "ERR Expected Tiptap doc (or K-IR root), got type=Doc");
  EXPECT_EQ(save(R"({"content":[]})"), "ERR Expected Tiptap doc (or K-IR root), got type=");
  EXPECT_EQ(save(R"([1])"), "ERR Expected Tiptap doc (or K-IR root), got type=");
  // Neither an editor block nor a single document node is accepted in place of a whole document,
  // even when it is well formed on its own.
  EXPECT_EQ(save(R"({"type":"paragraph","content":[]})"),
            "ERR Expected Tiptap doc (or K-IR root), got type=paragraph");
  EXPECT_EQ(save(R"({"type":"text","data":"a"})"),
            "ERR Expected Tiptap doc (or K-IR root), got type=text");
}

TEST(TiptapAdapter, PassesADocumentRootThroughAfterReadingIt) {
  // The form the writer gives: type before data, the id in lower case with hyphens, an empty extra
  // object, and no data for a rule.
  const std::string canonical = fmt::format(
      R"({{"type":"root","data":[{{"attributes":{{"id":"{}","extra":{{}}}},"node":{{"type":"rule"}}}}]}})",
      kNodeId);
  // Unknown members, another member order, a compact id, a missing extra and the node given as a
  // pair are all accepted. The result is the canonical text, so the root is read and written anew
  // rather than copied.
  EXPECT_EQ(
      save(
          R"({"x":1,"data":[{"attributes":{"id":"0189C7A45B6C7D8E9F0123456789ABCD"},"node":["rule",null]}],"type":"root"})"),
      canonical);
  // In element form only the node is kept; the id and attributes of the element around it are
  // dropped.
  EXPECT_EQ(save(fmt::format(R"({{"attributes":{{"id":"{}"}},"node":{}}})", kNodeId, canonical)),
            canonical);
  // The reader's own message is passed on behind the adapter's prefix, so the cause stays visible.
  EXPECT_EQ(save(R"({"type":"root","data":{}})"),
            "ERR K-IR schema validation failed: invalid type: map, expected a sequence");
}

TEST(TiptapAdapter, SavingTheSameEditorDocumentTwiceGivesTheSameContent) {
  // New paragraphs and a new box mark carry no ids yet.
  const std::string editor =
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"a","marks":[{"type":"box"}]},{"type":"text","text":"b","marks":[{"type":"box","attrs":{"box":true}}]}]},)"
      R"({"type":"paragraph","attrs":{"id":null},"content":[]},{"type":"paragraph","attrs":{"id":"not an id"},"content":[]},)"
      R"({"type":"paragraph","attrs":{"id":"0189c7a4-5b6c-7d8e-9f01-23456789abcd"}},{"type":"paragraph"}]})";
  const std::string first = save(editor);
  // The same input has to give the same bytes, derived ids included; ids drawn at random would
  // make the two texts differ.
  EXPECT_EQ(save(editor), first);
  KvzIrNode root = save_node(editor);
  ASSERT_EQ(root.elements().size(), 5u);
  std::vector<Uuid> ids;
  // Collects the ids of five blocks and two box elements. Two paragraphs have no id at all, one
  // has null, one has text that is no id, and one has a valid id; the two box marks have none.
  for (const KvzIrElement& e : root.elements()) ids.push_back(e.attributes.id);
  const auto& boxes = root.elements()[0].node.nodes();
  ids.push_back(boxes[0].elements()[0].attributes.id);
  ids.push_back(boxes[1].elements()[0].attributes.id);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // All pairs are compared, because ids derived from neighbouring content could easily coincide,
    // for example those of two boxes in the same paragraph.
    for (std::size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]) << i << " " << j;
  }
  // Derived ids are marked as version 8, which tells them apart from the version 7 id that the
  // editor supplied.
  EXPECT_EQ(ids[0].version(), 8u);
  // A valid id from the editor is taken over and is not replaced by a derived one.
  EXPECT_EQ(ids[3], *parse_uuid(kNodeId));
  // Loaded and saved again, the document stays as it is.
  EXPECT_EQ(save(json::to_compact(ir_to_tiptap(root))), first);
}

// An unsupported block is dropped with a warning, but a broken carrier stops the whole save. The
// carrier holds the content of its element, so dropping it would silently remove a piece of the
// document.
TEST(TiptapAdapter, RefusesOpaqueCarriersThatLostTheirContent) {
  EXPECT_EQ(
      save(R"({"type":"doc","content":[{"type":"kirBlock","attrs":{"id":"x"}}]})"),
      "ERR Opaque editor block kirBlock holds no readable element: missing attribute `element`");
  // The attribute exists, but its text is no element. The position in the message counts within
  // the carried text, not within the editor document.
  EXPECT_EQ(
      save(R"({"type":"doc","content":[{"type":"kirBlock","attrs":{"element":"{\"node\":5}"}}]})"),
      "ERR Opaque editor block kirBlock holds no readable element: invalid type: integer `5`, "
      "expected "
      "adjacently tagged enum KvzIrNode at line 1 column 9");
  // The same rule one level down: a broken inline carrier in a paragraph fails the entire document
  // as well.
  EXPECT_EQ(
      save(
          R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"kirInline","attrs":{"node":"[]"}}]}]})"),
      "ERR Opaque editor node kirInline holds no readable node: invalid length 0, expected "
      "adjacently tagged "
      "enum KvzIrNode at line 1 column 2");
}

TEST(TiptapAdapter, RefusesAnEditorDocumentTooDeepToStore) {
  std::string marks;
  // Each mark would become one wrapper node, so 130 of them nest deeper than a stored document
  // may. The comma is left out before the first one.
  for (int i = 0; i < 130; ++i) marks += std::string(i ? "," : "") + R"({"type":"bold"})";
  EXPECT_EQ(
      save(fmt::format(
          R"({{"type":"doc","content":[{{"type":"paragraph","content":[{{"type":"text","text":"a","marks":[{}]}}]}}]}})",
          marks)),
      "ERR recursion limit exceeded");
}

TEST(TiptapAdapter, RefusesAHostileNumberOfMarksWithoutBuildingThem) {
  // Far more wrappers than the call stack could take apart one level at a
  // time; unknown marks must not flood the log either.
  for (const char* type : {"bold", "strike"}) {
    // Both types are needed. Known marks would build one nested node each, and unknown ones would
    // write one warning each.
    Json marks = Json::array();
    for (int i = 0; i < 300'000; ++i) marks.push_back(Json{{"type", type}});
    Json text = {{"type", "text"}, {"text", "a"}, {"marks", std::move(marks)}};
    // The lists are built with an explicit array call, because nested braces of string pairs would
    // otherwise be taken for an object. The value goes to the adapter directly, without passing
    // through the JSON reader.
    Json doc = {
        {"type", "doc"},
        {"content", Json::array({{{"type", "paragraph"}, {"content", Json::array({text})}}})}};
    Captured warnings;
    auto saved = tiptap_to_ir(doc, warnings);
    ASSERT_FALSE(saved) << type;
    EXPECT_EQ(saved.error(), "recursion limit exceeded") << type;
    // No warning arrives even for the 300,000 unknown marks, so the refusal has to come before the
    // marks are reported one by one.
    EXPECT_TRUE(warnings.list.empty()) << type;
  }
}

// ---- the editor's own structures ----------------------------------------------

// Every text of a document, in order.
std::string all_text(const KvzIrNode& root) {
  std::string out;
  // Only text nodes count. The content of a note or a gaiji is a field of its node and does not
  // appear in the result.
  for_each_node(root, [&](const KvzIrNode& n) {
    if (n.kind() == KvzIrKind::Text) out += n.text_value();
  });
  return out;
}

// Writes the members in the order the loader uses, so a test can compare its own input with the
// loaded text byte for byte.
std::string p(unsigned n, std::string_view content) {
  return fmt::format(R"({{"type":"paragraph","attrs":{{"id":"{}"}},"content":[{}]}})",
                     fixed_id(n).to_string(), content);
}

// The text is inserted without escaping, so a caller has to write a line feed in its JSON form, as
// the code block case does.
std::string txt(std::string_view s) { return fmt::format(R"({{"type":"text","text":"{}"}})", s); }

// Each case goes from the editor to the document, back to the editor and once more to the
// document. It checks the kept text, the warnings, the literal return where one is expected, and
// that the second save changes nothing.
TEST(TiptapAdapter, KeepsTheTextOfTheEditorsOwnStructures) {
  // One row holds everything that is expected of an input, so a new structure can be covered by
  // adding a row.
  struct Case {
    const char* what;
    std::string blocks;  // the editor document's content
    std::string text;    // every text the document keeps, in order
    bool comes_back;     // loads back as the editor sent it
    std::vector<std::string> warnings;
  };
  const std::string cb_id = fixed_id(50).to_string();
  // The content of each row is written exactly as the loader would write it, with attributes only
  // where they are expected to return. The quote row holds an opaque note, whose text "n" is
  // missing from the expected text because it is a field and not a text node. In the last row,
  // code, strike and link are lost with a warning each, while their text and the italic mark stay.
  const std::vector<Case> table = {
      {"bullet list",
       R"({"type":"bulletList","content":[{"type":"listItem","content":[)" + p(1, txt("one")) +
           R"(]},)" + R"({"type":"listItem","content":[)" + p(2, txt("two")) + "]}]}",
       "onetwo",
       true,
       {}},
      {"ordered list with a list inside an item",
       R"({"type":"orderedList","attrs":{"start":3},"content":[{"type":"listItem","content":[)" +
           p(1, txt("a")) + R"(,{"type":"bulletList","content":[{"type":"listItem","content":[)" +
           p(2, txt("b")) + R"(]}]}]},)" + R"({"type":"listItem","content":[)" + p(3, txt("c")) +
           "]}]}",
       "abc",
       true,
       {}},
      {"neighbouring lists stay apart, a paragraph after them stays outside",
       R"({"type":"bulletList","content":[{"type":"listItem","content":[)" + p(1, txt("x")) +
           R"(]}]},)" + R"({"type":"bulletList","content":[{"type":"listItem","content":[)" +
           p(2, txt("y")) + R"(]}]},)" + p(3, txt("z")),
       "xyz",
       true,
       {}},
      {"block quote of a heading, a paragraph and a carried block",
       R"({"type":"blockquote","content":[{"type":"heading","attrs":{"id":")" +
           fixed_id(1).to_string() + R"(","level":2},"content":[)" + txt("h") + "]}," +
           p(2, txt("quoted")) + R"(,{"type":"kirBlock","attrs":{"id":")" +
           fixed_id(3).to_string() + R"(","element":")" + R"({\"attributes\":{\"id\":\")" +
           fixed_id(3).to_string() +
           R"(\",\"extra\":{}},\"node\":{\"type\":\"note\",\"data\":\"n\"}}"}}]})",
       "hquoted",
       true,
       {}},
      {"code block",
       R"({"type":"codeBlock","attrs":{"id":")" + cb_id + R"(","language":"cpp"},"content":[)" +
           txt(R"(int a;\nint b;)") + "]}",
       "int a;\nint b;",
       true,
       {}},
      {"editor table",
       R"({"type":"table","content":[)" + p(1, txt("cell")) + "]}",
       "cell",
       true,
       {}},
      {"hard breaks, one of them marked",
       p(1, txt("line 1") + R"(,{"type":"hardBreak"},)" + txt("line 2") +
                R"(,{"type":"hardBreak","marks":[{"type":"bold"}]},)" + txt("line 3")),
       "line 1\nline 2\nline 3",
       true,
       {}},
      {"code, strike and link marks",
       p(1,
         R"({"type":"text","text":"code","marks":[{"type":"code"}]},)"
         R"({"type":"text","text":"gone","marks":[{"type":"strike"},{"type":"italic"}]},)"
         R"({"type":"text","text":"site","marks":[{"type":"link","attrs":{"href":"https://a.example"}}]})"),
       "codegonesite",
       false,
       {"[tiptap_adapter] Unsupported Tiptap mark dropped: type=code",
        "[tiptap_adapter] Unsupported Tiptap mark dropped: type=strike",
        "[tiptap_adapter] Unsupported Tiptap mark dropped: type=link"}},
  };
  for (const Case& c : table) {
    const std::string editor = R"({"type":"doc","content":[)" + c.blocks + "]}";
    Captured warnings;
    auto saved = tiptap_blocks_to_ir(parse(editor), warnings);
    // A failed conversion has no value for the checks below, so the test ends here and names the
    // case.
    ASSERT_TRUE(saved) << c.what << ": " << saved.error();
    EXPECT_EQ(all_text(*saved), c.text) << c.what;
    std::vector<std::string> messages;
    for (const Warning& w : warnings.list) messages.push_back(w.message);
    // The whole list is compared, so an extra warning fails a case just as a missing one does.
    EXPECT_EQ(messages, c.warnings) << c.what;
    // The document keeps its text in plain paragraphs and headings.
    for (const KvzIrElement& e : saved->elements()) {
      // The root holds plain blocks only: lists and quotes are recorded in extra attributes and
      // must not show up as nested roots.
      EXPECT_NE(e.node.kind(), KvzIrKind::Root) << c.what;
    }
    const Json loaded = ir_to_tiptap(*saved);
    if (c.comes_back) {
      // Compared as text and not as nodes, so attributes, member order and nesting have to match
      // too. The case with dropped marks is left out, as its marks cannot return.
      EXPECT_EQ(json::to_compact(loaded), editor) << c.what;
    }
    // Loading and saving again changes nothing.
    auto again = tiptap_blocks_to_ir(parse(json::to_compact(loaded)), warnings);
    ASSERT_TRUE(again) << c.what << ": " << again.error();
    // This holds for the lossy case as well: what was dropped is gone after the first save, and
    // nothing more may go missing in later ones.
    EXPECT_EQ(*again, *saved) << c.what;
  }
}

TEST(TiptapAdapter, FlattensContainersIntoTheRootWithTheirPlace) {
  // The input has a list item and then a code block without an id or attributes, so the result
  // shows both kinds of extra entries side by side.
  const KvzIrNode root =
      save_node(R"({"type":"doc","content":[)"
                R"({"type":"orderedList","attrs":{"start":3},"content":[{"type":"listItem",)"
                R"("content":[)" +
                p(1, txt("a")) +
                R"(]}]},)"
                R"({"type":"codeBlock","content":[)" +
                txt("x") + "]}]}");
  // The list and its item add no elements of their own: only the paragraph inside and the code
  // block remain.
  ASSERT_EQ(root.elements().size(), 2u);
  const KvzIrElement& item = root.elements()[0];
  EXPECT_EQ(item.attributes.id, fixed_id(1));
  EXPECT_EQ(item.node, N::paragraph(nodes({t("a")})));
  // Containers are numbered as they are met, outermost first: the list gets 0 and its item 1. The
  // item had no attributes, so its entry has no "attrs" member.
  EXPECT_EQ(
      item.attributes.extra,
      (std::map<std::string, std::string>{
          {"editorContainers",
           R"([{"type":"orderedList","n":0,"attrs":{"start":3}},{"type":"listItem","n":1}])"}}));
  const KvzIrElement& code = root.elements()[1];
  EXPECT_EQ(code.node, N::paragraph(nodes({t("x")})));
  // The code block stands outside the list, so it has no container entry. The stored JSON names
  // the type only, since the block came without attributes.
  EXPECT_EQ(code.attributes.extra,
            (std::map<std::string, std::string>{{"editorBlock", R"({"type":"codeBlock"})"}}));
  // A code block without an id gets the same derived one on every save.
  EXPECT_EQ(save_node(json::to_compact(ir_to_tiptap(root))), root);
}

TEST(TiptapAdapter, LoadsALineFeedTextAsAHardBreak) {
  // Only a text that is exactly one line feed becomes a hard break; "b\nc" stays a text. The plain
  // "a" and the plain line feed after it have equal marks, yet neither needs a carrier, because a
  // break is a node of its own and is not joined with its neighbour.
  const KvzIrNode doc = N::root(
      elements(el(1, N::paragraph(nodes({t("a"), t("\n"), N::italic(t("\n")), t("b\nc")})))));
  EXPECT_EQ(
      load(doc),
      fmt::format(
          R"({{"type":"doc","content":[{{"type":"paragraph","attrs":{{"id":"{}"}},"content":[)"
          R"({{"type":"text","text":"a"}},{{"type":"hardBreak"}},)"
          R"({{"type":"hardBreak","marks":[{{"type":"italic"}}]}},)"
          R"({{"type":"text","text":"b\nc"}}]}}]}})",
          fixed_id(1).to_string()));
  EXPECT_EQ(save_node(load(doc)), doc);
}

TEST(TiptapAdapter, LoadsEditorStructuresThatNoLongerFitAsCarriedBlocks) {
  // Extra attributes that are not (or no longer) an editor structure: the
  // element travels whole and comes back unchanged.
  auto with = [](KvzIrNode node, std::map<std::string, std::string> extra) {
    // The element and its extra attributes are moved into a root of one, so each case differs only
    // in what is given here.
    KvzIrElement e = el(1, std::move(node));
    e.attributes.extra = std::move(extra);
    return N::root(elements(std::move(e)));
  };
  // Four ways not to fit: the container list is no JSON, it names an unknown container, the code
  // block's text has a mark, and a valid code block entry stands beside a foreign attribute.
  const std::vector<KvzIrNode> cases = {
      with(N::paragraph(nodes({t("a")})), {{"editorContainers", "not json"}}),
      with(N::paragraph(nodes({t("a")})), {{"editorContainers", R"([{"type":"mystery","n":0}])"}}),
      with(N::paragraph(nodes({N::bold(t("a"))})), {{"editorBlock", R"({"type":"codeBlock"})"}}),
      with(N::paragraph(nodes({t("a")})), {{"editorBlock", R"({"type":"codeBlock"})"}, {"k", "v"}}),
  };
  for (const KvzIrNode& doc : cases) {
    const Json editor = ir_to_tiptap(doc);
    // Falling back to the carrier keeps the odd attribute exactly as it was; rebuilding a
    // structure from it would have to guess or drop something.
    EXPECT_EQ(editor["content"][0]["type"], "kirBlock") << json::to_compact(editor);
    EXPECT_EQ(save_node(json::to_compact(editor)), doc);
  }
}

TEST(TiptapAdapter, NestedListsStayWithinTheStoredDepth) {
  // Deeply nested lists save as flat paragraphs, so their depth costs the
  // stored document nothing...
  std::string open;
  std::string close;
  // Each round opens a list and an item, puts a paragraph in it and leaves a comma, so the next
  // list follows inside the same item. After 25 rounds there are 50 containers around the last
  // paragraph.
  for (int i = 0; i < 25; ++i) {
    open += R"({"type":"bulletList","content":[{"type":"listItem","content":[)" +
            p(i + 1, txt("x")) + ",";
    close = "]}]}" + close;
  }
  const std::string editor =
      R"({"type":"doc","content":[)" + open + p(99, txt("deepest")) + close + "]}";
  const KvzIrNode root = save_node(editor);
  // One paragraph from each of the 25 rounds and the deepest one.
  EXPECT_EQ(root.elements().size(), 26u);
  // The nesting is rebuilt only from the container entries of flat neighbours, and it has to give
  // the very same text.
  EXPECT_EQ(json::to_compact(ir_to_tiptap(root)), editor);
  // ...while a document nested beyond any editor's, built in memory, is
  // refused rather than walked.
  Json deep = parse(p(1, txt("x")));
  // A thousand quotes around one paragraph. They would flatten to a single element, so the refusal
  // concerns the depth of the editor JSON and not that of the result.
  for (int i = 0; i < 1000; ++i)
    deep = Json{{"type", "blockquote"}, {"content", Json::array({deep})}};
  auto saved = tiptap_to_ir(Json{{"type", "doc"}, {"content", Json::array({deep})}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "recursion limit exceeded");
}

// ---- warnings -----------------------------------------------------------------

TEST(TiptapAdapter, WarnsWithItsCodesAndGoesOn) {
  Captured warnings;
  // Mixes unusable blocks, inline nodes and marks with one good paragraph, to show that a warning
  // drops only the part it names.
  const std::string out = save(
      R"({"type":"doc","content":[{"type":"details"},5,{"type":"video"},{"type":"video","attrs":{"provider":"youtube","src":""}},)"
      R"({"type":"video","attrs":null},{"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"mention"},)"
      R"({"type":"video"},{"type":"text","text":"b","marks":[{"type":"strike"},{"type":"bold"},7]}]}]})",
      warnings);
  EXPECT_TRUE(out.starts_with(R"({"type":"root","data":[{"attributes":)")) << out;
  // Reads the written text back, which also shows that the output is a valid document after all
  // the drops.
  KvzIrNode root = *parse_ir_node_text(out);
  ASSERT_EQ(root.elements().size(), 1u);
  // Around the dropped nodes the order is kept, and the bold mark stays although the marks on both
  // sides of it are dropped.
  EXPECT_EQ(root.elements()[0].node, N::paragraph(nodes({t("a"), N::bold(t("b"))})));
  const auto W = LogLevel::Warn;
  const auto E = LogLevel::Error;
  const auto stripped = LogCode::EditorMarkStripped;
  const auto sanity = LogCode::EditorSanityCheckFailed;
  // In the order of the input. A value that is no object is reported with an empty type. For
  // videos the reason differs: without an attrs member it is a warning about attrs, while an empty
  // src, or attrs that are null, gives an error about the missing reference.
  const std::vector<Warning> expected = {
      {W, stripped,
       "[tiptap_adapter] Unsupported Tiptap block dropped: type=details context=block"},
      {W, stripped, "[tiptap_adapter] Unsupported Tiptap block dropped: type= context=block"},
      {W, stripped, "[tiptap_adapter] video missing attrs"},
      {E, sanity, "[tiptap_adapter] video(youtube) missing src"},
      {E, sanity, "[tiptap_adapter] video(local) missing assetId"},
      {W, stripped,
       "[tiptap_adapter] Unsupported Tiptap node dropped: type=mention context=inline"},
      {W, stripped, "[tiptap_adapter] Unsupported Tiptap node dropped: type=video context=inline"},
      {W, stripped, "[tiptap_adapter] Unsupported Tiptap mark dropped: type=strike"},
      {W, stripped, "[tiptap_adapter] Unsupported Tiptap mark dropped: type="},
  };
  EXPECT_EQ(warnings.list, expected);
  // The numbers are pinned beside the names, so renumbering a code fails here.
  EXPECT_EQ(logging::log_code_number(stripped), 503);
  EXPECT_EQ(logging::log_code_number(sanity), 504);
}

TEST(TiptapAdapter, LoadsOtherNodesAsADocumentOfOne) {
  // The same node is loaded twice because a bare node has no id of its own; the two results show
  // where the wrapping element gets one.
  const Json a = ir_to_tiptap(N::paragraph(nodes({t("x")})));
  const Json b = ir_to_tiptap(N::paragraph(nodes({t("x")})));
  ASSERT_EQ(a["content"].size(), 1u);
  EXPECT_EQ(a["content"][0]["type"], "paragraph");
  // The ids differ, so loading a bare node draws a new id each time, unlike saving, where ids are
  // derived from the document.
  EXPECT_NE(a["content"][0]["attrs"]["id"], b["content"][0]["attrs"]["id"]);
  EXPECT_EQ(json::to_compact(a["content"][0]["content"]), R"([{"type":"text","text":"x"}])");
}

}  // namespace
}  // namespace vp::document

namespace vp::document {
namespace {

// The document's warichu has no field for its brackets, so the element keeps
// them: every bracket style comes back after a save, and a block of default
// brackets stores nothing extra.
TEST(TiptapAdapter, WarichuBracketsSurviveASave) {
  // Two warichu with a text between them, so that the brackets have to be matched to the right one
  // by their order.
  const auto editor = [](std::string_view first, std::string_view second) {
    return fmt::format(
        R"({{"type":"doc","content":[{{"type":"paragraph","attrs":{{"id":"{}"}},"content":[)"
        R"({{"type":"warichu","attrs":{{"text":"一","brackets":"{}"}}}},{{"type":"text","text":"間"}},)"
        R"({{"type":"warichu","attrs":{{"text":"二","brackets":"{}"}}}}]}}]}})",
        kNodeId, first, second);
  };
  struct Case {
    std::string_view first, second;
    // Whether the element is expected to keep a bracket list.
    bool stored;
  };
  // One default among the brackets does not prevent storing: a list is written as soon as one
  // entry differs, and only the last case, with both at the default, stores nothing. "none" shows
  // that the value is kept as given text and is not limited to bracket pairs.
  for (const Case& c :
       std::vector<Case>{{"【】", "（）", true}, {"none", "[]", true}, {"（）", "（）", false}}) {
    const std::string doc = editor(c.first, c.second);
    KvzIrNode root = save_node(doc);
    const auto& extra = root.elements().at(0).attributes.extra;
    EXPECT_EQ(extra.contains(std::string(kWarichuBracketsKey)), c.stored) << c.first;
    // The input is parsed and written again first, so both sides have the same compact form.
    EXPECT_EQ(load(root), json::to_compact(parse(doc))) << c.first;
    EXPECT_EQ(save(load(root)), save(doc)) << c.first;
  }
}

// A bracket list that no longer fits the block's warichu would lose a
// bracket or invent one: such an element is carried whole instead.
TEST(TiptapAdapter, CarriesABlockWhoseBracketsNoLongerFit) {
  // The block shows three warichu, so lists of two and of one entry are too short. The other two
  // are no JSON at all and a list whose entry is no text.
  for (std::string_view list : {R"(["【】","[]"])", R"(["【】"])", R"(not json)", R"([1])"}) {
    KvzIrElement e = KvzIrElement::with_fresh_id(
        N::paragraph(nodes({N::warichu(nodes({N::text("一")})), N::warichu(nodes({N::text("二")})),
                            N::warichu(nodes({N::text("三")}))})));
    e.attributes.extra[std::string(kWarichuBracketsKey)] = std::string(list);
    // This local list hides the helper function of the same name, so the element is appended by
    // hand.
    ElementList elements;
    elements.push_back(std::move(e));
    const KvzIrNode root = N::root(std::move(elements));
    const Json loaded = ir_to_tiptap(root);
    // The whole element is carried, so the list returns unchanged even though it could not be
    // applied.
    EXPECT_EQ(loaded["content"][0]["type"], "kirBlock") << list;
    EXPECT_EQ(save_node(json::to_compact(loaded)), root) << list;
  }
}

TEST(TiptapAdapter, EditsAnIndentedRunInPlace) {
  // Loaded as the editor's indentation holding its blocks, and back whole:
  // with a heading, with a block carried inside it, nested.
  const std::vector<KvzIrNode> runs = {
      N::indentation(
          3, elements(el(2, N::paragraph(nodes({t("a")}))), el(3, N::heading(2, nodes({t("b")}))))),
      N::indentation(1, elements(el(2, N::alignment("right", elements(el(3, N::rule())))))),
      N::indentation(2, elements(el(2, N::indentation(1, elements(el(3, N::paragraph({}))))))),
  };
  for (const KvzIrNode& run : runs) {
    const KvzIrNode doc = N::root(elements(el(1, run)));
    const Json editor = ir_to_tiptap(doc);
    // The run is an editor block of its own, not a carrier, whichever blocks it holds.
    EXPECT_EQ(editor["content"][0]["type"], "indentation");
    EXPECT_EQ(save_node(json::to_compact(editor)), doc);
  }
  // An imported run keeps the notation it was read from.
  KvzIrElement imported = el(1, runs[0]);
  // The extra attributes belong to the run itself; the blocks within it keep their own.
  imported.attributes.extra = {{"aozora_chars", "3"}, {"aozora_open", "［＃ここから３字下げ］"}};
  const KvzIrNode with_extra = N::root(elements(imported));
  const Json shown = ir_to_tiptap(with_extra);
  EXPECT_EQ(shown["content"][0]["type"], "indentation");
  // Equality covers the attributes too, so the notation has to travel through the editor block and
  // return.
  EXPECT_EQ(save_node(json::to_compact(shown)), with_extra);
  Captured warnings;
  // The carried attributes are cut off after the opening brace. The save fails instead of going on
  // without them, because that would lose the notation.
  EXPECT_FALSE(tiptap_blocks_to_ir(
      parse(R"({"type":"doc","content":[{"type":"indentation","attrs":{"kirExtra":"{"},)"
            R"("content":[{"type":"paragraph"}]}]})"),
      warnings));
  // Only the inner block without an editor form is carried; the run around it stays editable.
  EXPECT_EQ(ir_to_tiptap(N::root(elements(el(1, runs[1]))))["content"][0]["content"][0]["type"],
            "kirBlock");
  // An empty run has no editor form.
  EXPECT_EQ(ir_to_tiptap(N::root(elements(el(1, N::indentation(2, {})))))["content"][0]["type"],
            "kirBlock");

  // Typed into and saved: the writer's paragraphs inside, the count as given,
  // and a count that is no 32-bit whole number read as none.
  const KvzIrNode typed = save_node(
      R"({"type":"doc","content":[{"type":"indentation","attrs":{"chars":4},"content":[)"
      R"({"type":"paragraph","content":[{"type":"text","text":"x"}]},{"type":"paragraph"}]}]})");
  const auto& data = typed.elements().at(0).node.fields<IndentationData>();
  EXPECT_EQ(data.chars, 4);
  // The second paragraph has no content member and is still kept, as an empty paragraph.
  ASSERT_EQ(data.content.size(), 2u);
  EXPECT_EQ(data.content[0].node, N::paragraph(nodes({t("x")})));
  // A string, a number one past the 32-bit unsigned range, a fraction and null: each gives a count
  // of 0, and the run and its content stay.
  for (const char* chars : {R"("4")", "4294967296", "1.5", "null"}) {
    const KvzIrNode odd = save_node(fmt::format(
        R"({{"type":"doc","content":[{{"type":"indentation","attrs":{{"chars":{}}},"content":[)"
        R"({{"type":"paragraph"}}]}}]}})",
        chars));
    EXPECT_EQ(odd.elements().at(0).node.fields<IndentationData>().chars, 0) << chars;
  }
  // Inside a list, the run keeps its place in it; its blocks are in none.
  const KvzIrNode listed = save_node(
      R"({"type":"doc","content":[{"type":"bulletList","content":[{"type":"listItem","content":[)"
      R"({"type":"indentation","attrs":{"chars":1},"content":[{"type":"paragraph"}]}]}]}]})");
  const KvzIrElement& run = listed.elements().at(0);
  // The run is the element that was flattened out of the list, so it alone records the list and
  // the item.
  EXPECT_TRUE(run.attributes.extra.contains(std::string(kEditorContainersKey)));
  // The paragraph's place follows from the run that holds it; recording the list here as well
  // would put it in the list twice.
  EXPECT_TRUE(run.node.fields<IndentationData>().content.at(0).attributes.extra.empty());
}

// An imported book's headings and paragraphs keep the notation they were
// read from as extra attributes; the editor carries them unread and the
// writer types into the text in place.
TEST(TiptapAdapter, EditsBlocksWithCarriedAttributesInPlace) {
  // Takes the element by value and returns it, so calls can be nested, as the case of the indented
  // run does for the blocks inside it.
  const auto with = [](KvzIrElement e, std::map<std::string, std::string> extra) {
    e.attributes.extra = std::move(extra);
    return e;
  };
  const std::map<std::string, std::string> notation = {{"aozora_heading", "［＃「一」は中見出し］"},
                                                       {"aozora_variant", "mid"}};
  struct Case {
    const char* what;
    KvzIrElement element;
    std::string_view type;
  };
  // Covers blocks with text, without text and with inline carriers, a run whose inner blocks have
  // attributes too, and a block that holds no content at all. The order matters, because later
  // checks pick entries 0 and 4 by index.
  const std::vector<Case> cases = {
      {"a heading", with(el(1, N::heading(2, nodes({t("一")}))), notation), "heading"},
      {"a paragraph", with(el(1, N::paragraph(nodes({t("a")}))), {{"aozora_run_in", "1"}}),
       "paragraph"},
      {"an empty paragraph", with(el(1, N::paragraph({})), {{"k", "v"}}), "paragraph"},
      {"a paragraph with a carried inline",
       with(el(1, N::paragraph(nodes({t("a"), N::bold(N::gaiji("g"))}))), {{"k", "v"}}),
       "paragraph"},
      {"with warichu brackets",
       with(el(1, N::paragraph(nodes({N::warichu(nodes({t("一")}))}))),
            {{"k", "v"}, {std::string(kWarichuBracketsKey), R"(["【】"])"}}),
       "paragraph"},
      {"a heading in an indented run",
       with(el(1, N::indentation(
                      2, elements(with(el(2, N::heading(1, nodes({t("章")}))), notation),
                                  with(el(3, N::paragraph(nodes({t("b")}))), {{"k", "v"}})))),
            {{"aozora_chars", "2"}}),
       "indentation"},
      {"a page break", with(el(1, N::page_break()), {{"aozora", "［＃改丁］"}}), "page_break"},
  };
  for (const Case& c : cases) {
    const KvzIrNode doc = N::root(elements(c.element));
    const Json editor = ir_to_tiptap(doc);
    EXPECT_EQ(editor["content"][0]["type"], c.type) << c.what;
    // The search runs over the whole text, so it also finds a carrier nested in the run. An inline
    // carrier is allowed, which the bold gaiji needs.
    EXPECT_EQ(editor.dump().find("kirBlock"), std::string::npos) << c.what;
    EXPECT_EQ(save_node(json::to_compact(editor)), doc) << c.what;
  }
  // The brackets travel on the warichu, not in the carried attributes.
  const Json bracketed = ir_to_tiptap(N::root(elements(cases[4].element)));
  // The bracket list is taken out of the carried attributes; kept in both places, the two could
  // disagree once the writer changes the brackets.
  EXPECT_EQ(bracketed["content"][0]["attrs"][std::string(kExtraAttr)], R"({"k":"v"})");
  EXPECT_EQ(bracketed["content"][0]["content"][0]["attrs"]["brackets"], "【】");

  // Typed into: the new text, the notation as it was.
  Json typed = ir_to_tiptap(N::root(elements(cases[0].element)));
  // Stands in for typing: only the text changes, while the carried attributes stay as the editor
  // received them.
  typed["content"][0]["content"][0]["text"] = "一の二";
  const KvzIrNode saved = save_node(json::to_compact(typed));
  EXPECT_EQ(saved.elements().at(0).node, N::heading(2, nodes({t("一の二")})));
  // The notation still quotes the old heading text. The adapter does not interpret these
  // attributes, so they return as they were.
  EXPECT_EQ(saved.elements().at(0).attributes.extra, notation);

  // The editor's own keys are never taken from the carried attributes: the
  // block's warichu, code block and place decide them.
  const KvzIrNode forged =
      save_node(R"({"type":"doc","content":[{"type":"paragraph","attrs":{"kirExtra":)"
                R"("{\"k\":\"v\",\"editorWarichuBrackets\":\"[\\\"【】\\\"]\",)"
                R"(\"editorBlock\":\"{}\",\"editorContainers\":\"[]\"}"},)"
                R"("content":[{"type":"text","text":"a"}]}]})");
  // The paragraph has no warichu, is no code block and sits in no container, so none of the three
  // keys may appear; only the foreign "k" is kept.
  EXPECT_EQ(forged.elements().at(0).attributes.extra,
            (std::map<std::string, std::string>{{"k", "v"}}));
  Captured warnings;
  // Text that cannot be read as attributes refuses the save for a heading too, just as it does for
  // an indented run.
  EXPECT_FALSE(tiptap_blocks_to_ir(
      parse(R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1,"kirExtra":"["}}]})"),
      warnings));
}

}  // namespace
}  // namespace vp::document
