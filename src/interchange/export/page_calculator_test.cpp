/*
 * Pins the page arithmetic, the character counts and the path check with tables of inputs and
 * expected results. The arithmetic is tried up to the largest 32-bit values, and the counts on
 * small documents whose inline nodes sit in one paragraph under a root. A separate test covers
 * what lies outside such paragraphs.
 */
#include "interchange/export/page_calculator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "document/ir_node.hpp"

namespace vp::interchange {
namespace {

using document::KvzIrElement;
using document::KvzIrNode;

TEST(PageCount, CeilingsOverTheWholeRange) {
  struct Case {
    std::uint32_t chars, per_line, per_page, pages;
  };
  const Case cases[] = {
      {0, 20, 20, 0},
      {1, 20, 20, 1},
      {400, 20, 20, 1},
      {401, 20, 20, 2},
      {500, 0, 20, 0},
      {500, 20, 0, 0},
      {4294967295u, 2, 1, 2147483648u},
      {4294967295u, 4294967295u, 4294967295u, 1},
      {4294967295u, 1, 1, 4294967295u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page_count(c.chars, c.per_line, c.per_page), c.pages)
        << c.chars << " " << c.per_line << " " << c.per_page;
  }
}

// Wraps the nodes in a paragraph because count_document_chars gives 0 for a node that is not a
// root and skips root children that are not paragraphs.
KvzIrNode doc(document::NodeList inline_nodes) {
  document::ElementList elements;
  elements.push_back(KvzIrElement::with_fresh_id(KvzIrNode::paragraph(std::move(inline_nodes))));
  return KvzIrNode::root(std::move(elements));
}

TEST(CountDocumentChars, CountsWhatTakesPlaceOnThePage) {
  using N = KvzIrNode;
  struct Case {
    const char* what;
    KvzIrNode root;
    std::uint32_t chars;
  };
  document::NodeList ruby_base;
  ruby_base.push_back(N::text("漢字"));
  document::NodeList warichu;
  warichu.push_back(N::text("割注"));
  warichu.push_back(N::gaiji("「木＋吶のつくり」、第3水準1-85-54"));
  // Warichu counts 2 for 割注 and 1 for the gaiji, however long its note, which makes 3. The nested
  // marks count 1, the single character at the bottom of three wrappers.
  const Case cases[] = {
      {"three hiragana, nine bytes", doc({N::text("あいう")}), 3},
      {"ruby counts its base only", doc({N::ruby(ruby_base, "かんじかな")}), 2},
      {"a bold run", doc({N::bold(N::text("abcde"))}), 5},
      {"nested marks", doc({N::emphasis("傍点", N::font_size(2, N::color("#f00", N::text("色"))))}),
       1},
      {"a gaiji is one character", doc({N::gaiji("※長い説明")}), 1},
      {"warichu adds its content", doc({N::warichu(warichu)}), 3},
      {"notes and kaeriten take no place", doc({N::note("注"), N::kaeriten("レ")}), 0},
      {"an emoji is one code point", doc({N::text("😀")}), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(count_document_chars(c.root), c.chars) << c.what;
}

TEST(CountDocumentChars, OnlyParagraphsDirectlyUnderTheRoot) {
  using N = KvzIrNode;
  document::ElementList inner;
  inner.push_back(KvzIrElement::with_fresh_id(N::paragraph({N::text("内側")})));
  document::ElementList top;
  top.push_back(KvzIrElement::with_fresh_id(N::heading(1, {N::text("見出し")})));
  top.push_back(KvzIrElement::with_fresh_id(N::indentation(2, std::move(inner))));
  // Neither child counts: the heading is no paragraph, and the paragraph inside the indentation is
  // not directly under the root.
  EXPECT_EQ(count_document_chars(N::root(std::move(top))), 0u);
  EXPECT_EQ(count_document_chars(N::paragraph({N::text("abc")})), 0u);  // not a root
}

TEST(NodeIdFromRelPath, AcceptsOnlyTheNodesFolderForm) {
  struct Case {
    std::string_view path;
    const char* id;  // null: refused
  };
  // "nodes/...json" leaves the id ".." and "nodes/a/b.json" the id "a/b", both refused as file
  // names, while "nodes/.jso" is too short to hold prefix and suffix.
  const Case cases[] = {
      {"nodes/abc.json", "abc"},    {"nodes/.json", ""},          {"nodes/abc.JSON", nullptr},
      {"nodes\\abc.json", nullptr}, {"abc.json", nullptr},        {"nodes/a/b.json", nullptr},
      {"nodes/...json", nullptr},   {"nodes/../x.json", nullptr}, {"nodes/.jso", nullptr},
  };
  for (const auto& c : cases) {
    auto id = node_id_from_rel_path(c.path);
    // Tests the pointer, not the text, so the row with the id "" expects success with an empty id.
    if (c.id) {
      ASSERT_TRUE(id) << c.path << ": " << id.error();
      EXPECT_EQ(*id, c.id);
    } else {
      ASSERT_FALSE(id) << c.path;
      EXPECT_EQ(id.error(), "Invalid node path format: " + std::string(c.path));
    }
  }
}

}  // namespace
}  // namespace vp::interchange
