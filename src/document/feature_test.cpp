/*
 * Checks that feature names survive the trip to text and back, and that near misses are refused
 * with the full list of valid names.
 */
#include "document/feature.hpp"

#include <gtest/gtest.h>

namespace vp::document {
namespace {

TEST(Feature, NamesAreExactMemberNames) {
  // The round trip also fails if two features share a name, since the lookup returns the first
  // match.
  for (Feature f : all_features()) {
    auto back = feature_from_name(feature_name(f));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, f);
  }
  std::string out;
  feature_name(Feature::BackgroundColor, out);
  EXPECT_EQ(out, R"("BackgroundColor")");
  auto lower = feature_from_name("heading");
  ASSERT_FALSE(lower);
  EXPECT_EQ(lower.error(),
            "unknown variant `heading`, expected one of `Body`, `Heading`, `Bold`, `Italic`, "
            "`Underline`, `Ruby`, "
            "`Color`, `BackgroundColor`, `Image`, `Video`, `Vertical`, `Note`, `Indentation`, "
            "`Gaiji`, `Kaeriten`, "
            "`Alignment`, `Warichu`, `PageBreak`, `Rule`, `Emphasis`, `SideLine`, `FontSize`, "
            "`FontFamily`, `Table`, "
            "`Box`");
  // The spelling used for node kinds is not accepted for features.
  EXPECT_FALSE(feature_from_name("page_break"));
}

}  // namespace
}  // namespace vp::document
