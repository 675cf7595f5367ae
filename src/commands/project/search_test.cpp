#include "commands/project/search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_reader.hpp"
#include "base/testing/temp_dir.hpp"
#include "commands/project/test_support.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;
using vp::storage::testing::spit;

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

std::vector<std::string> texts(const std::vector<SearchFragment>& fragments) {
  std::vector<std::string> out;
  for (const auto& f : fragments) out.push_back(f.text);
  return out;
}

TEST(Search, FragmentWindowsCountCharacters) {
  struct Case {
    std::string text, query;
    std::vector<std::string> fragments;
  };
  const std::string a20 = repeat("a", 20);
  const std::string kana = repeat("あ", 30);
  const std::vector<Case> cases = {
      // At position 20: from 0, no mark; at 21: from 1, marked.
      {a20 + "XY" + repeat("b", 25), "xy", {a20 + "XY" + repeat("b", 25)}},
      {"c" + a20 + "XY" + repeat("b", 26), "xy", {"..." + a20 + "XY" + repeat("b", 25) + "..."}},
      {"aaaa", "aa", {"aaaa", "aaaa"}},
      {kana + "鍵" + kana, "鍵", {"..." + repeat("あ", 20) + "鍵" + repeat("あ", 25) + "..."}},
      {"Ab", "abc", {}},
      {"ÉCOLE école", "école", {"ÉCOLE école", "ÉCOLE école"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts(build_search_fragments(c.text, c.query)), c.fragments) << c.text;
  }
}

TEST(Search, LowerCasingIsFull) {
  EXPECT_EQ(lower_case_full("ΟΔΟΣ Straße ABC　日本"), "οδος straße abc　日本");
  EXPECT_EQ(lower_case_full("İ"), "i\xCC\x87");
}

TEST(Search, ProjectFilesWithTitlesCaseAndBlanks) {
  vp::testing::TempDir tmp("vp_search");
  const fs::path root = tmp.path();
  spit(root / "AssetMetadata" / "n1.json", R"({"id":"n1","title":"第一章"})");
  spit(
      root / "nodes" / "n1.json",
      R"({"id":"n1","content":{"type":"root","data":[)"
      R"({"attributes":{"id":"p1","extra":{}},"node":{"type":"paragraph","data":[{"type":"text","data":"Old "},{"type":"text","data":"Lamp の灯"}]}},)"
      R"({"attributes":{"extra":{}},"node":{"type":"heading","data":[{"type":"text","data":"LAMP"}]}}]}})");
  spit(
      root / "nodes" / "n2.json",
      R"({"content":{"type":"doc","content":[{"type":"paragraph","attrs":{"id":"e1"},"content":[{"type":"text","text":"a lamp"}]}]}})");
  spit(root / "nodes" / "n3.JSON",
       R"({"content":{"type":"paragraph","data":[{"type":"text","data":"lamp"}]}})");
  spit(root / "nodes" / "n4.json", "not json lamp");

  auto find = [&](std::string q) {
    return json::to_compact(search_results_to_json(search_project_files(root, q)));
  };
  const std::string n1 =
      R"({"node_id":"n1","title":"第一章","fragments":[{"text":"Old Lamp の灯","paragraph_id":"p1"},{"text":"LAMP","paragraph_id":null}]})";
  const std::string n2 =
      R"({"node_id":"n2","title":"Untitled Node","fragments":[{"text":"a lamp","paragraph_id":"e1"}]})";
  const auto result = find("lAmP");
  EXPECT_TRUE(result == "[" + n1 + "," + n2 + "]" || result == "[" + n2 + "," + n1 + "]") << result;
  // A text split over two text nodes is still found.
  EXPECT_EQ(
      find("d lamp"),
      R"([{"node_id":"n1","title":"第一章","fragments":[{"text":"Old Lamp の灯","paragraph_id":"p1"}]}])");
  // A leading blank takes part: "Old Lamp" and "a lamp" have one, "LAMP" not.
  const auto blank_first = find(" lamp");
  EXPECT_EQ(blank_first.find(R"("LAMP")"), std::string::npos) << blank_first;
  EXPECT_NE(blank_first.find(R"("a lamp")"), std::string::npos) << blank_first;
  EXPECT_EQ(
      find("の灯"),
      R"([{"node_id":"n1","title":"第一章","fragments":[{"text":"Old Lamp の灯","paragraph_id":"p1"}]}])");
  for (const char* blank : {"", " ", "\u3000\u3000", "\t\n"}) EXPECT_EQ(find(blank), "[]") << blank;
  EXPECT_EQ(find("missing"), "[]");
}

TEST(Search, CommandNeedsAnOpenProjectAndStripsTheFilePrefix) {
  testing::ProjectCommands c;
  EXPECT_EQ(c.text("cmd_search_project", Json{{"query", "x"}}),
            "error: No project is currently open");
  const fs::path root = c.create();
  spit(root / "nodes" / "n.json",
       R"({"content":{"type":"paragraph","data":[{"type":"text","data":"雨の駅"}]}})");
  **c.active->path->lock() = "file://" + root.string();
  EXPECT_EQ(
      c.text("cmd_search_project", Json{{"query", "駅"}}),
      R"([{"node_id":"n","title":"Untitled Node","fragments":[{"text":"雨の駅","paragraph_id":null}]}])");
  EXPECT_EQ(c.text("cmd_search_project", Json{{"query", "\u3000"}}), "[]");
}

}  // namespace
}  // namespace vp::commands
