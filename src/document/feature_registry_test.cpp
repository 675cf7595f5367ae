/*
 * Checks the registry at both stages: the rows as built, and the JSON text made from them. The
 * tests vary the feature set to show that it changes only the supported flag, while rows, order
 * and labels stay the same.
 */
#include "document/feature_registry.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "base/json_writer.hpp"

namespace vp::document {
namespace {

// The label table is tied to the features only by position, so this looks for gaps and doubles.
TEST(FeatureRegistry, HasOneRowPerFeatureInFeatureOrder) {
  const auto rows = build_feature_registry(project_format_features());
  ASSERT_EQ(rows.size(), 25u);
  std::set<Feature> keys;
  std::set<std::string> labels;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].key, all_features()[i]) << i;
    keys.insert(rows[i].key);
    labels.insert(rows[i].label);
    EXPECT_FALSE(rows[i].label.empty()) << i;
    EXPECT_FALSE(rows[i].description.empty()) << i;
  }
  // The sets drop duplicates, so a size below 25 means that two rows share a key or a label.
  EXPECT_EQ(keys.size(), 25u) << "a feature listed twice";
  EXPECT_EQ(labels.size(), 25u) << "two features the interface cannot tell apart";
}

TEST(FeatureRegistry, TheProjectFormatLacksOnlyVertical) {
  for (const auto& row : build_feature_registry(project_format_features())) {
    EXPECT_EQ(row.supported, row.key != Feature::Vertical) << feature_name(row.key);
  }
}

TEST(FeatureRegistry, LabelsTheInterfaceShows) {
  const std::map<Feature, std::string> expected = {
      {Feature::Body, "本文"},       {Feature::Heading, "見出し"},      {Feature::Ruby, "ルビ"},
      {Feature::Vertical, "縦中横"}, {Feature::Warichu, "割り注"},      {Feature::Emphasis, "傍点"},
      {Feature::SideLine, "傍線"},   {Feature::FontSize, "文字サイズ"}, {Feature::Box, "枠"},
  };
  // Counts the rows that were really compared; without it, a feature missing from the registry
  // would be skipped and the test would still pass.
  std::size_t seen = 0;
  // An empty set will do here, as labels do not depend on what is supported.
  for (const auto& row : build_feature_registry({})) {
    const auto it = expected.find(row.key);
    if (it == expected.end()) continue;
    ++seen;
    EXPECT_EQ(row.label, it->second) << feature_name(row.key);
  }
  EXPECT_EQ(seen, expected.size());
}

TEST(FeatureRegistry, MarksOnlyTheGivenFeatures) {
  for (const auto& row : build_feature_registry({})) EXPECT_FALSE(row.supported);
  const auto rows = build_feature_registry({Feature::Ruby, Feature::Box});
  ASSERT_EQ(rows.size(), 25u);
  // Ruby is feature 5 and Box is feature 24, the last one.
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].supported, i == 5 || i == 24) << i;
}

TEST(FeatureRegistry, WritesRowsForTheInterface) {
  const auto rows = build_feature_registry({Feature::Body});
  const std::string text = json::to_compact(feature_registry_to_json(rows));
  // The first two rows show the key order, the comma between rows and both values of the flag; the
  // ending below shows that Box closes the array.
  EXPECT_TRUE(text.starts_with(
      R"([{"key":"Body","label":"本文","description":"通常のテキスト本文","supported":true},)"
      R"({"key":"Heading","label":"見出し","description":"大見出し、中見出し等の構造","supported":false},)"))
      << text;
  EXPECT_TRUE(
      text.ends_with(R"({"key":"Box","label":"枠","description":"枠囲み","supported":false}])"))
      << text;
}

}  // namespace
}  // namespace vp::document
