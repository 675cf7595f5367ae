/*
 * Joins each feature with its label and description and with a flag for whether the given set
 * contains it, then turns the rows into JSON. Unsupported features are kept with the flag false
 * rather than left out, so the number and order of rows do not depend on the set.
 */
#include "document/feature_registry.hpp"

#include <array>
#include <string_view>

#include "document/json_build.hpp"

namespace vp::document {
namespace {

struct Row {
  std::string_view label;
  std::string_view description;
};

// Rows are found by the feature's number: row 5 belongs to Ruby and row 10 to Vertical. A new
// feature needs its row at the same position as its enumerator.
constexpr std::array<Row, kFeatureCount> kRows = {{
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
}};

}  // namespace

std::vector<FeatureInfo> build_feature_registry(FeatureSet features) {
  std::vector<FeatureInfo> rows;
  rows.reserve(kFeatureCount);
  for (Feature f : all_features()) {
    // The index needs no range check because f comes from all_features().
    const Row& row = kRows[static_cast<std::size_t>(f)];
    rows.push_back(
        FeatureInfo{f, std::string(row.label), std::string(row.description), features.contains(f)});
  }
  return rows;
}

Json feature_registry_to_json(const std::vector<FeatureInfo>& rows) {
  Json out = build::array(rows.size());
  for (const FeatureInfo& row : rows) {
    Json item = build::object(4);
    // Takes the bare name, not the overload that adds quotes, since the JSON writer quotes strings
    // itself.
    build::put(item, "key", Json(std::string(feature_name(row.key))));
    build::put(item, "label", Json(row.label));
    build::put(item, "description", Json(row.description));
    build::put(item, "supported", Json(row.supported));
    build::push(out, std::move(item));
  }
  return out;
}

}  // namespace vp::document
