#include "document/feature_registry.hpp"

#include <gtest/gtest.h>

#include "base/json_writer.hpp"

namespace vp::document {
namespace {

TEST(FeatureRegistry, HasTheTwentyFiveRowsInFeatureOrder) {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"本文", "通常のテキスト本文"},
      {"見出し", "大見出し、中見出し等の構造"},
      {"太字", "強調表示（太字）"},
      {"斜体", "斜体表示"},
      {"下線", "下線表示"},
      {"ルビ", "漢字の読み仮名（《...》）"},
      {"文字色", "文字色の指定"},
      {"文字背景色", "文字背景色の指定"},
      {"画像", "挿絵・図版"},
      {"動画", "挿入動画・外部動画"},
      {"縦中横", "縦書き中の横組み"},
      {"注記", "入力者注などのメタデータ"},
      {"字下げ", "行頭の空白による字下げ"},
      {"外字", "JIS水準外の文字"},
      {"返り点", "漢文の返り点"},
      {"配置", "地付き（右寄せ）、中揃え等"},
      {"割り注", "行間の補足注釈"},
      {"改ページ", "ページ送り"},
      {"区切り線", "セクション区切り"},
      {"傍点", "傍点による強調"},
      {"傍線", "傍線による強調"},
      {"文字サイズ", "文字サイズの変更（標準±3段階）"},
      {"フォント", "フォントの指定（指定なし可）"},
      {"表", "表組み"},
      {"枠", "枠囲み"},
  };
  const auto rows = build_feature_registry(project_format_features());
  ASSERT_EQ(rows.size(), 25u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(rows[i].key), i);
    EXPECT_EQ(rows[i].label, texts[i].first) << i;
    EXPECT_EQ(rows[i].description, texts[i].second) << i;
    EXPECT_EQ(rows[i].supported, rows[i].key != Feature::Vertical) << i;
  }
  EXPECT_EQ(rows[10].key, Feature::Vertical);
}

TEST(FeatureRegistry, MarksOnlyTheGivenFeatures) {
  for (const auto& row : build_feature_registry({})) EXPECT_FALSE(row.supported);
  const auto rows = build_feature_registry({Feature::Ruby, Feature::Box});
  ASSERT_EQ(rows.size(), 25u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].supported, i == 5 || i == 24) << i;
}

TEST(FeatureRegistry, WritesRowsForTheInterface) {
  const auto rows = build_feature_registry({Feature::Body});
  const std::string text = json::to_compact(feature_registry_to_json(rows));
  EXPECT_TRUE(text.starts_with(
      R"([{"key":"Body","label":"本文","description":"通常のテキスト本文","supported":true},)"
      R"({"key":"Heading","label":"見出し","description":"大見出し、中見出し等の構造","supported":false},)"))
      << text;
  EXPECT_TRUE(text.ends_with(R"({"key":"Box","label":"枠","description":"枠囲み","supported":false}])")) << text;
}

}  // namespace
}  // namespace vp::document
