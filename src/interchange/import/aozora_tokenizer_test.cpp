#include "interchange/import/aozora_tokenizer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "interchange/import/imported_document.hpp"
#include "interchange/import/source_text.hpp"

namespace vp::interchange {
namespace {

using K = AozoraTokenKind;

// One token in a short text form: the kind's letter code and its payload.
std::string show(const AozoraToken& t) {
  switch (t.kind) {
    case K::Text:
      return "T:" + std::string(t.text);
    case K::Ruby:
      return "Ruby:" + std::string(t.text) + "|" + std::string(t.second);
    case K::Note:
      return "Note:" + std::string(t.text);
    case K::Gaiji:
      return "Gaiji:" + std::string(t.text);
    case K::Kaeriten:
      return "Kaeriten:" + std::string(t.text);
    case K::IndentStart:
      return "IndentStart:" + std::to_string(t.count) +
             (t.wrap ? "/" + std::to_string(*t.wrap) : std::string());
    case K::IndentEnd:
      return "IndentEnd";
    case K::LineIndent:
      return "LineIndent:" + std::to_string(t.count);
    case K::Heading:
      return "Heading" + std::to_string(t.level) + ":" + std::string(t.text);
    case K::AlignStart:
      return "AlignStart:" + std::string(t.text) + (t.single_line ? ":line" : "");
    case K::AlignEnd:
      return "AlignEnd";
    case K::WarichuStart:
      return "WarichuStart";
    case K::WarichuEnd:
      return "WarichuEnd";
    case K::PageBreak:
      return "PageBreak";
    case K::Rule:
      return "Rule";
    case K::Image:
      return "Image:" + std::string(t.text) + "|" + std::string(t.second);
    case K::EmphasisStart:
      return "EmphasisStart:" + std::string(t.text);
    case K::EmphasisEnd:
      return "EmphasisEnd" + (t.text.empty() ? std::string() : ":" + std::string(t.text));
    case K::SideLineStart:
      return "SideLineStart:" + std::string(t.text);
    case K::SideLineEnd:
      return "SideLineEnd" + (t.text.empty() ? std::string() : ":" + std::string(t.text));
    case K::FontSize:
      return "FontSize";
    case K::TableStart:
      return "TableStart";
    case K::TableEnd:
      return "TableEnd";
    case K::BoxStart:
      return "BoxStart";
    case K::BoxEnd:
      return "BoxEnd";
    case K::EmphasisMark:
      return "EmphasisMark:" + std::string(t.text) + "|" + std::string(t.second);
    case K::SideLineMark:
      return "SideLineMark:" + std::string(t.text) + "|" + std::string(t.second);
    case K::BoxMark:
      return "BoxMark:" + std::string(t.second);
    case K::HeadingStart:
      return "HeadingStart" + std::to_string(t.level);
    case K::HeadingEnd:
      return "HeadingEnd" + std::to_string(t.level);
  }
  return "?";
}

struct TokenCase {
  std::string line;
  std::vector<std::string> tokens;
};

TEST(AozoraTokenizer, EveryNotationOfTheTable) {
  const TokenCase cases[] = {
      {"", {}},
      {"ただの文", {"T:ただの文"}},
      {"［＃］と《》", {"T:［＃］と《》"}},
      {"本文漢字《かんじ》", {"Ruby:本文漢字|かんじ"}},
      {"ひらがな｜漢字《かんじ》です", {"T:ひらがな", "Ruby:漢字|かんじ", "T:です"}},
      // The kana iteration marks are no base of a bare reading.
      {"時ゝ《とき／″＼》", {"T:時ゝ《とき／″＼》"}},
      {"言《い》はゞ我《わ》", {"Ruby:言|い", "T:はゞ", "Ruby:我|わ"}},
      {"※［＃「口＋亞」、第3水準1-15-8］《あ》", {"Ruby:※［＃「口＋亞」、第3水準1-15-8］|あ"}},
      // Only the two Aozora notations make ruby in Aozora text: parentheses,
      // ASCII bars and box lines are text there.
      {"[ruby:漢字/かんじ]と<ruby>字<rt>じ</rt></ruby>",
       {"T:[ruby:漢字/かんじ]と<ruby>字<rt>じ</rt></ruby>"}},
      {"鎌（アゴ）と蜂蜜（ハニー）", {"T:鎌（アゴ）と蜂蜜（ハニー）"}},
      {"48 | 23とすれば巴里《パリ》", {"T:48 | 23とすれば", "Ruby:巴里|パリ"}},
      {"│箱│の中《なか》", {"T:│箱│の", "Ruby:中|なか"}},
      {"漢※［＃「口＋亞」、第3水準1-15-8］《かんあ》",
       {"Ruby:漢※［＃「口＋亞」、第3水準1-15-8］|かんあ"}},
      {"｜東京《とうきょう》", {"Ruby:東京|とうきょう"}},
      {"ふりがな《》と《よみ》", {"T:ふりがな《》と《よみ》"}},
      // A reading broken by a second 《 is text; the search goes on from there.
      {"漢《か《な》字《じ》", {"T:漢《か《な》", "Ruby:字|じ"}},
      {"《よ》漢《かん》", {"T:《よ》", "Ruby:漢|かん"}},
      // Bases of four-byte kanji, and of kanji after one-byte text.
      {"𠮷野《よしの》", {"Ruby:𠮷野|よしの"}},
      {"a漢《かん》", {"T:a", "Ruby:漢|かん"}},
      {"字《じ》※［＃「口＋亞」、第3水準1-15-8］",
       {"Ruby:字|じ", "Gaiji:「口＋亞」、第3水準1-15-8"}},
      {"※※［＃「口＋亞」、第3水準1-15-8］", {"T:※", "Gaiji:「口＋亞」、第3水準1-15-8"}},
      {"※［＃］と［＃注］", {"T:※［＃］と", "Note:注"}},
      {"［＃ここから２字下げ］", {"IndentStart:2"}},
      {"［＃ここから2字下げ］", {"IndentStart:2"}},
      {"［＃ここから２字下げ、折り返して３字下げ］", {"IndentStart:2/3"}},
      {"［＃２字下げ］本文", {"LineIndent:2", "T:本文"}},
      {"［＃１２３４５字下げ］", {"Note:１２３４５字下げ"}},
      {"［＃ここで字下げ終わり］", {"IndentEnd"}},
      {"［＃ここから地付き］［＃ここで地付き終わり］", {"AlignStart:right", "AlignEnd"}},
      {"［＃地付き］著者", {"AlignStart:right:line", "T:著者"}},
      {"［＃ここから中寄せ］［＃中寄せ］［＃ここで中寄せ終わり］",
       {"AlignStart:center", "AlignStart:center:line", "AlignEnd"}},
      {"［＃割り注］注［＃割り注終わり］", {"WarichuStart", "T:注", "WarichuEnd"}},
      {"［＃改ページ］［＃改丁］", {"PageBreak", "PageBreak"}},
      {"［＃挿絵（fig01.png、横320×縦240）入る］", {"Image:fig01.png、横320×縦240|挿絵"}},
      // The text before an earlier annotation is not taken into the alternative text.
      {"［＃注］本文［＃挿絵（a.png）入る］", {"Note:注", "T:本文", "Image:a.png|挿絵"}},
      {"※［＃「木＋吶のつくり」、第3水準1-85-54］", {"Gaiji:「木＋吶のつくり」、第3水準1-85-54"}},
      {"※［＃「女＋※［＃第3水準1-15-8］」、U+5A1F］",
       {"Gaiji:「女＋※［＃第3水準1-15-8］」、U+5A1F"}},
      {"返［＃（レ）］", {"T:返", "Kaeriten:レ"}},
      // One annotation only: the text between two annotations stays.
      {"［＃注］本文［＃区切り線］", {"Note:注", "T:本文", "Rule"}},
      {"［＃「猫」に白丸傍点］", {"EmphasisMark:白丸傍点|猫"}},
      {"［＃「a:b」に傍点］", {"EmphasisMark:傍点|a:b"}},
      {"［＃「猫」に白ゴマ傍点］", {"EmphasisMark:白ゴマ傍点|猫"}},
      {"［＃「猫」の左に傍点］", {"EmphasisMark:左に傍点|猫"}},
      {"［＃「猫」に二重傍線］［＃「猫」に波線］［＃「猫」の左に傍線］",
       {"SideLineMark:二重傍線|猫", "SideLineMark:波線|猫", "SideLineMark:左に傍線|猫"}},
      {"［＃「猫」に四重傍線］", {"Note:「猫」に四重傍線"}},
      {"［＃傍点］猫［＃傍点終わり］", {"EmphasisStart:傍点", "T:猫", "EmphasisEnd:傍点"}},
      {"［＃ここから鎖線］［＃ここで鎖線終わり］", {"SideLineStart:鎖線", "SideLineEnd:鎖線"}},
      {"［＃ここから丸傍点］［＃ここで丸傍点終わり］",
       {"EmphasisStart:丸傍点", "EmphasisEnd:丸傍点"}},
      {"［＃「猫」に傍線］", {"SideLineMark:solid|猫"}},
      {"［＃ここから傍線］［＃ここで傍線終わり］", {"SideLineStart:solid", "SideLineEnd:solid"}},
      {"［＃文字サイズ15］", {"FontSize"}},
      {"［＃ここから表組み］［＃ここで表組み終わり］", {"TableStart", "TableEnd"}},
      {"［＃ここから罫囲み］［＃ここで罫囲み終わり］", {"BoxStart", "BoxEnd"}},
      {"［＃「猫」は罫囲み］", {"BoxMark:猫"}},
      {"第一章［＃「第一章」は大見出し］", {"T:第一章", "Heading1:第一章"}},
      // The level comes from the keyword, not from the quoted text.
      {"［＃「大見出し」は中見出し］", {"Heading2:大見出し"}},
      {"［＃「序」は小見出し］", {"Heading3:序"}},
      {"［＃「蟹」は同行大見出し］", {"Heading1:蟹"}},
      {"［＃大見出し］", {"HeadingStart1"}},
      {"［＃中見出し］「土」に就て［＃中見出し終わり］",
       {"HeadingStart2", "T:「土」に就て", "HeadingEnd2"}},
      {"［＃「」は大見出し］", {"Note:「」は大見出し"}},
      {"［＃「猫」は太字］", {"Note:「猫」は太字"}},
      // Counted from the top, as the plain form is.
      {"［＃天から３字下げ］［＃天より３２字下げ］", {"LineIndent:3", "LineIndent:32"}},
      {"［＃天から３字下げて、さらに］", {"Note:天から３字下げて、さらに"}},
      // A compound note: its first form; the rest stays in its written text.
      {"［＃ここから５字下げ、２１字詰め、罫囲み］", {"IndentStart:5"}},
      {"［＃地付き、地より２字上げ］", {"AlignStart:right:line"}},
      {"［＃改ページ、底本では改丁］", {"PageBreak"}},
      {"［＃ここから中見出し］［＃ここで中見出し終わり］", {"HeadingStart2", "HeadingEnd2"}},
      {"［＃ここから割り注］［＃ここで割り注終わり］", {"WarichuStart", "WarichuEnd"}},
      // A note holds the notes inside it whole; an unclosed one is text.
      {"語［＃「語［＃「語」に傍線］」は底本では「誤」］",
       {"T:語", "Note:「語［＃「語」に傍線］」は底本では「誤」"}},
      {"本文［＃注［＃注］", {"T:本文［＃注", "Note:注"}},
      {"［＃注", {"T:［＃注"}},
      // Ordinary text in parentheses and brackets is no ruby.
      {"(1/2)とWindows(R)と第3章(上)", {"T:(1/2)とWindows(R)と第3章(上)"}},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.line);
    const auto tokens = tokenize_aozora_line(c.line);
    std::vector<std::string> shown;
    std::string rebuilt;
    std::size_t expected_begin = 0;
    for (const auto& t : tokens) {
      shown.push_back(show(t));
      // An annotation keeps its text as written.
      if (t.kind != K::Text && t.kind != K::Ruby && t.kind != K::Gaiji) {
        EXPECT_EQ(t.whole, c.line.substr(t.begin, t.end - t.begin));
      }
      // The tokens cover the line in order, without gaps.
      EXPECT_EQ(t.begin, expected_begin);
      expected_begin = t.end;
      rebuilt += c.line.substr(t.begin, t.end - t.begin);
      if (t.kind == K::Text) EXPECT_EQ(t.text, c.line.substr(t.begin, t.end - t.begin));
    }
    EXPECT_EQ(shown, c.tokens);
    EXPECT_EQ(rebuilt, c.line);
  }
}

TEST(AozoraTokenizer, PastedTextReadsEveryRubyNotation) {
  const TokenCase cases[] = {
      {"[ruby:漢字/かんじ]と<ruby>字<rt>じ</rt></ruby>",
       {"Ruby:漢字|かんじ", "T:と", "Ruby:字|じ"}},
      {"時ゝ《とき／″＼》", {"Ruby:時ゝ|とき／″＼"}},
      {"|漢字《かんじ》", {"Ruby:漢字|かんじ"}},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> shown;
    for (const auto& t : tokenize_aozora_line(c.line, RubyNotations::Every)) {
      shown.push_back(show(t));
    }
    EXPECT_EQ(shown, c.tokens);
  }
}

TEST(AozoraTokenizer, FontScales) {
  struct Scale {
    std::string line;
    float scale;
  };
  const Scale cases[] = {
      {"［＃2倍］", 2.0f},          {"［＃２倍］", 1.0f},
      {"［＃文字サイズ15］", 1.5f}, {"［＃文字サイズ１５］", 1.0f},
      {"［＃文字サイズ8］", 0.8f},  {"［＃3倍］", 3.0f},
  };
  for (const Scale& c : cases) {
    SCOPED_TRACE(c.line);
    const auto tokens = tokenize_aozora_line(c.line);
    ASSERT_EQ(tokens.size(), 1u);
    ASSERT_EQ(tokens[0].kind, K::FontSize);
    EXPECT_FLOAT_EQ(tokens[0].scale, c.scale);
  }
}

TEST(AozoraTokenizer, LongLinesOfManyNotationsKeepEveryToken) {
  std::string line;
  for (int i = 0; i < 500; ++i) line += "｜字《じ》と［＃「と」に傍点］";
  const auto tokens = tokenize_aozora_line(line);
  ASSERT_EQ(tokens.size(), 1500u);
  for (std::size_t i = 0; i < tokens.size(); i += 3) {
    EXPECT_EQ(tokens[i].kind, K::Ruby);
    EXPECT_EQ(tokens[i + 1].kind, K::Text);
    EXPECT_EQ(tokens[i + 2].kind, K::EmphasisMark);
  }
}

// The tokenizer without its shortcuts: every entry's own expression searched
// from the position, the earliest match winning, the first entry on a tie.
std::vector<AozoraToken> tokenize_plainly(std::string_view line) {
  const auto& table = AOZORA_TOKEN_PATTERNS();
  std::vector<AozoraToken> tokens;
  std::vector<std::optional<RegexMatch>> next(table.size());
  std::vector<bool> searched(table.size(), false);
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t best = table.size();
    for (std::size_t i = 0; i < table.size(); ++i) {
      const Regex& regex = table[i].ruby ? table[i].ruby->regex : *table[i].regex;
      if (!searched[i] || (next[i] && next[i]->begin < pos)) next[i] = regex.find(line, pos);
      searched[i] = true;
      if (next[i] && (best == table.size() || next[i]->begin < next[best]->begin)) best = i;
    }
    AozoraToken text;
    text.begin = pos;
    text.end = best == table.size() ? line.size() : next[best]->begin;
    text.text = line.substr(pos, text.end - pos);
    if (!text.text.empty()) tokens.push_back(text);
    if (best == table.size()) break;
    tokens.push_back(table[best].convert(line, *next[best]));
    pos = next[best]->end;
  }
  return tokens;
}

// The brackets are found sixteen bytes at a time: each bracket is moved
// through every place in such a block, across its edges too, and stray
// brackets and look-alikes (㐊 ends as 《 does, ＝ starts as ［ does) stay text.
TEST(AozoraTokenizer, NotationIsFoundWhereverItStandsInTheLine) {
  for (std::size_t k = 0; k <= 40; ++k) {
    SCOPED_TRACE(k);
    const std::string pad(k, 'a');
    const std::string line = pad + "漢字《かんじ》と㐊》｜本《ほん》［＃注］］＝x［＃《よ";
    std::vector<std::string> expected;
    if (k > 0) expected.push_back("T:" + pad);
    for (const char* t :
         {"Ruby:漢字|かんじ", "T:と㐊》", "Ruby:本|ほん", "Note:注", "T:］＝x［＃《よ"}) {
      expected.emplace_back(t);
    }
    std::vector<std::string> shown;
    for (const AozoraToken& t : tokenize_aozora_line(line)) shown.push_back(show(t));
    EXPECT_EQ(shown, expected);
  }
}

// The strict parse checks the text of a line only when the tokenizer says a
// "［＃" or a "《" stands in it: a broken one must never be missed, and a line
// whose brackets all became notation need not be looked at again.
TEST(AozoraTokenizer, SaysWhetherBracketsAreLeftInText) {
  struct Case {
    const char* line;
    bool left;
  };
  const Case cases[] = {
      {"", false},
      {"ただの文", false},
      {"漢字《かんじ》と｜青空《あおぞら》", false},
      {"※［＃「米＋吉」、第3水準1-89-88］と［＃５字下げ］本文", false},
      {"［＃「猫」に傍点］猫］", false},
      {"本文《よみ", true},
      {"漢字《かんじ》は《よみ", true},
      {"【《かけ》→《か》】", true},
      {"字［＃", true},
      {"［＃注［＃注］", true},
      {"《》と［＃］", true},
      {"漢字《かんじ》x［＃未完", true},
  };
  std::vector<AozoraToken> tokens;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(tokenize_aozora_line(c.line, tokens), c.left);
    // Pasted text is read through the table, which does not know.
    EXPECT_TRUE(tokenize_aozora_line(c.line, tokens, RubyNotations::Every));
  }
}

TEST(AozoraTokenizer, ShortcutsChangeNoTokenOfTheFixtureBooks) {
  const char* root = std::getenv("VP_TEST_SOURCE_DIR");
  const auto folder = std::filesystem::path(root ? root : ".") / "tests" / "fixtures" / "aozora";
  std::size_t books = 0;
  for (const char* name : {"nagatsuka-takashi_tsuchi.txt", "izumi-kyoka_nihonbashi.txt",
                           "kitahara-hakushu_omoide.txt"}) {
    auto bytes = read_file(folder / name);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    auto decoded = decode_source_bytes(*bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    const std::string text = normalize_newlines(decoded->text);
    std::size_t number = 0;
    for (std::string_view line : split_text_lines(text)) {
      ++number;
      ASSERT_EQ(tokenize_aozora_line(line, RubyNotations::Every), tokenize_plainly(line))
          << name << " line " << number;
    }
    ++books;
  }
  EXPECT_EQ(books, 3u);
}

}  // namespace
}  // namespace vp::interchange
