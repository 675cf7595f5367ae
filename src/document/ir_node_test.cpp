#include "document/ir_node.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "document/test_support.hpp"

namespace vp::document {
namespace {

using namespace vp::document::testing;
using N = KvzIrNode;

// A list of one node, moved in (a braced list would copy it).
NodeList one(N node) {
  NodeList list;
  list.push_back(std::move(node));
  return list;
}

// Far deeper than the call stack allows one destructor frame per level; each
// payload form that owns nodes takes part (one node, a list of nodes, a list
// of elements, a record with one node, a record with a list).
TEST(KvzIrNode, ATreeDeeperThanTheStackIsDestroyedWithoutRecursion) {
  constexpr int kLevels = 1'000'000;
  N node = t("deep");
  for (int i = 0; i < kLevels; ++i) {
    switch (i % 5) {
      case 0:
        node = N::bold(std::move(node));
        break;
      case 1:
        node = N::paragraph(one(std::move(node)));
        break;
      case 2:
        node = N::box(elements(el(1, std::move(node))));
        break;
      case 3:
        node = N::color("#000000", std::move(node));
        break;
      default:
        node = N::ruby(one(std::move(node)), "r");
        break;
    }
  }
  EXPECT_EQ(node.kind(), KvzIrKind::Ruby);
  // Move assignment drops the old tree as well.
  node = N::rule();
  EXPECT_EQ(node, N::rule());
}

TEST(KvzIrNode, MovedFromNodesAndCopiesStayUsable) {
  N original = N::bold(N::paragraph(nodes({t("a"), N::italic(t("b"))})));
  N copy = original;
  N moved = std::move(original);
  EXPECT_EQ(copy, moved);
  EXPECT_EQ(moved.inner().nodes().at(1).inner(), t("b"));
}

// The ruby made in place is the ruby made from its parts: short and long
// texts (inside and beyond a string's own buffer) and empty ones.
TEST(KvzIrNode, RubyMadeInPlaceIsTheRubyOfItsParts) {
  const std::string long_text(40, 'x');
  for (const auto& [base, reading] : {std::pair<std::string, std::string>{"漢字", "かんじ"},
                                      {long_text, "よ"},
                                      {"字", long_text},
                                      {"", ""}}) {
    SCOPED_TRACE(base + "|" + reading);
    const N made = N::ruby_of(base, reading);
    EXPECT_EQ(made, N::ruby(one(t(base)), reading));
    N copy = made;
    N moved = std::move(copy);
    const std::string* plain = moved.fields<RubyData>().base.plain();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(*plain, base);
  }
}

// A base of one text node is held as its text, whichever way it was made;
// every other base keeps its nodes, and each shows the nodes it was made of.
TEST(KvzIrNode, RubyBaseKeepsOnlyOtherThanOnePlainTextAsNodes) {
  struct Case {
    const char* name;
    NodeList nodes;
    bool plain;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"one text", one(t("漢字")), true, "漢字"},
      {"one empty text", one(t("")), true, ""},
      {"no nodes", {}, false, ""},
      {"two texts", NodeList{t("漢"), t("字")}, false, "漢字"},
      {"a gaiji", one(N::gaiji("木＋世")), false, ""},
      {"a bold text", one(N::bold(t("字"))), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RubyBase base(c.nodes);
    EXPECT_EQ(base.plain() != nullptr, c.plain);
    EXPECT_EQ(base.list() != nullptr, !c.plain);
    EXPECT_EQ(base.size(), c.nodes.size());
    EXPECT_EQ(base.text(), c.text);
    base.with_nodes(
        [&](std::span<const KvzIrNode> shown) { EXPECT_TRUE(std::ranges::equal(shown, c.nodes)); });
  }
  // Equal only to itself: no two forms of the table pass for each other
  // (one text of 漢字 and two texts that read the same, nothing and one
  // empty text).
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (std::size_t j = 0; j < cases.size(); ++j) {
      SCOPED_TRACE(std::string(cases[i].name) + " / " + cases[j].name);
      EXPECT_EQ(N::ruby(cases[i].nodes, "よ") == N::ruby(cases[j].nodes, "よ"), i == j);
    }
  }
  EXPECT_EQ(RubyBase(one(t("字"))), RubyBase(std::string_view("字")));
}

}  // namespace
}  // namespace vp::document
