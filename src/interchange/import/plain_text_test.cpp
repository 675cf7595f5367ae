/*
 * Checks plain-text import by rendering the resulting tree to a string and comparing it, then
 * checks the order of ids and the flattening of documents with a body, with sections and with
 * neither.
 */
#include "interchange/import/plain_text.hpp"

#include <gtest/gtest.h>

#include "interchange/import/test_support.hpp"

namespace vp::interchange {
namespace {

using testing::render;

TEST(PlainText, OneParagraphPerLineUnchanged) {
  // A final "\n" opens no further paragraph, a "\r" alone stays in its line, and Aozora notation
  // passes through as text.
  const std::pair<std::string, std::string> cases[] = {
      {"", "root[]"},
      {"\n", "root[p()]"},
      {"a\n", R"(root[p("a")])"},
      {"a\n\nb", R"(root[p("a") p() p("b")])"},
      {"  \u3000 ", R"(root[p("  　 ")])"},
      {"a\r\nb", R"(root[p("a") p("b")])"},
      {"a\rb", "root[p(\"a\rb\")]"},
      {"｜字《じ》［＃注］", R"(root[p("｜字《じ》［＃注］")])"},
  };
  for (const auto& [text, tree] : cases) {
    const ImportedDocument doc = parse_plain_text(text);
    ASSERT_TRUE(doc.body.has_value());
    EXPECT_EQ(render(doc.body->node), tree) << text;
    EXPECT_TRUE(doc.sections.empty());
    EXPECT_FALSE(doc.title || doc.author || doc.colophon);
  }
}

TEST(PlainText, RootIdSortsAfterItsParagraphs) {
  const ImportedDocument doc = parse_plain_text("a\nb");
  // Relies on ids made later comparing greater, the root being made last.
  for (const auto& p : doc.body->node.elements())
    EXPECT_LT(p.attributes.id, doc.body->attributes.id);
}

TEST(PlainText, FlatteningKeepsTheBodyOrJoinsTheSections) {
  const ImportedDocument plain = parse_plain_text("a\nb");
  EXPECT_EQ(flatten_imported_sections(plain), *plain.body);

  // With neither body nor sections there is still a root.
  ImportedDocument empty;
  EXPECT_EQ(render(flatten_imported_sections(empty).node), "root[]");

  // Titles and levels 1 and 2 leave no trace in the result; the blocks just follow each other.
  ImportedDocument sections;
  sections.sections.push_back(
      {"一", {document::KvzIrElement::with_fresh_id(document::KvzIrNode::paragraph({}))}, 1});
  sections.sections.push_back(
      {"二", {document::KvzIrElement::with_fresh_id(document::KvzIrNode::rule())}, 2});
  const auto flat = flatten_imported_sections(sections);
  EXPECT_EQ(render(flat.node), "root[p() rule]");
  EXPECT_EQ(flat.node.elements()[0], sections.sections[0].blocks[0]);
}

}  // namespace
}  // namespace vp::interchange
