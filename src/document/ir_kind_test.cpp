/*
 * Round-trips every kind through its wire name and its index, then checks that index 27 and names
 * with the wrong spelling or case are refused.
 */
#include "document/ir_kind.hpp"

#include <gtest/gtest.h>

namespace vp::document {
namespace {

TEST(IrKind, RecognisesExactNamesAndIndexes) {
  for (std::size_t i = 0; i < kKindCount; ++i) {
    const auto kind = static_cast<KvzIrKind>(i);
    EXPECT_EQ(*ir_kind_from_name(ir_kind_name(kind)), kind);
    EXPECT_EQ(*ir_kind_from_index(i), kind);
  }
  // The loop would pass even with renumbered enumerators; this fixes Paragraph at 1.
  EXPECT_EQ(*ir_kind_from_index(1), KvzIrKind::Paragraph);
  auto too_big = ir_kind_from_index(27);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error(), "invalid value: integer `27`, expected variant index 0 <= i < 27");
  EXPECT_FALSE(ir_kind_from_name("pagebreak"));
  EXPECT_FALSE(ir_kind_from_name("Paragraph"));
  EXPECT_EQ(ir_kind_variant(KvzIrKind::BackgroundColor), "BackgroundColor");
}

}  // namespace
}  // namespace vp::document
