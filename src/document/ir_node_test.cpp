#include "document/ir_node.hpp"

#include <gtest/gtest.h>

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
    EXPECT_EQ(moved.fields<RubyData>().base.at(0).text_value(), base);
  }
}

}  // namespace
}  // namespace vp::document
