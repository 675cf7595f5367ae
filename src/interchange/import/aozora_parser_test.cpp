#include "interchange/import/aozora_parser.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "interchange/import/source_text.hpp"
#include "interchange/import/test_support.hpp"

namespace vp::interchange {
namespace {

using testing::render;
using testing::render_blocks;

struct Case {
  std::string text;
  std::string root;  // the root's blocks as render_blocks writes them
};

std::string parse_lenient(const std::string& text) {
  auto root = parse_aozora_lines(text, false);
  EXPECT_TRUE(root.has_value());
  return root ? render_blocks(root->node.elements()) : "";
}

TEST(AozoraParser, AnnotationsBecomeBlocksAndInlineNodes) {
  const Case cases[] = {
      {"", ""},
      {"本文\n\n次", R"(p("本文") p() p("次"))"},
      {"｜漢字《かんじ》です", R"(p(ruby("漢字"|かんじ),"です"))"},
      {"注［＃注記］と※［＃「口＋亞」、第3水準1-15-8］",
       R"(p("注",note(注記),"と",gaiji(「口＋亞」、第3水準1-15-8)))"},
      {"返［＃（レ）］", R"(p("返",kaeriten(レ)))"},
      {"［＃挿絵（a.png）入る］", R"(p(image(a.png|挿絵)))"},
      {"［＃改ページ］", "pagebreak"},
      {"本文［＃改ページ］", R"(pagebreak p("本文"))"},
      {"［＃区切り線］", "rule"},
      // The retroactive marks take the occurrence just before them.
      {"猫と猫［＃「猫」に丸傍点］だ", R"(p("猫と",em:丸傍点("猫"),"だ"))"},
      // A mark whose text is not before it stays a note: no word is added.
      {"［＃「猫」に丸傍点］", R"(p(note(「猫」に丸傍点)))"},
      {"a:b［＃「a:b」に傍点］", R"(p(em:傍点("a:b")))"},
      {"｜漢字《かんじ》［＃「漢字」に傍点］", R"(p(em:傍点(ruby("漢字"|かんじ))))"},
      {"彼が薦《こも》つくこ［＃「薦《こも》つくこ」に傍点］を",
       R"(p("彼が",em:傍点(ruby("薦"|こも)),em:傍点("つくこ"),"を"))"},
      {"薦《こも》つくこ［＃「薦つく」に傍点］",
       R"(p(em:傍点(ruby("薦"|こも)),em:傍点("つく"),"こ"))"},
      {"線の上［＃「線」に傍線］", R"(p(sideline:solid("線"),"の上"))"},
      {"囲み［＃「囲み」は罫囲み］", R"(p(box[p("囲み")]))"},
      {"［＃ここから傍点］本文［＃ここで傍点終わり］",
       R"(p("EMPHASIS_START:傍点","本文","EMPHASIS_END"))"},
      {"［＃ここから傍線］本文［＃ここで傍線終わり］",
       R"(p("SIDELINE_START:solid","本文","SIDELINE_END"))"},
      {"［＃文字サイズ15］大［＃2倍］", R"(p("FONT_SIZE:1.5","大","FONT_SIZE:2"))"},
      // Headings: the retroactive form, alone on the line, the block form.
      // The heading is the line's block; its text stands once.
      {"第一章［＃「第一章」は大見出し］", R"(h1("第一章"))"},
      {"［＃「序」は中見出し］", R"(h2("序"))"},
      {"［＃９字下げ］一［＃「一」は中見出し］", R"(indent9[h2("一")])"},
      {"［＃地付き］終［＃「終」は小見出し］", R"(align:right[h3("終")])"},
      {"［＃中見出し］「土」に就て［＃中見出し終わり］", R"(h2("「土」に就て"))"},
      {"｜序章《じょしょう》［＃「序章」は大見出し］", R"(h1(ruby("序章"|じょしょう)))"},
      {"［＃ここから２字下げ］\n一［＃「一」は中見出し］\n本文\n［＃ここで字下げ終わり］",
       R"(indent2[h2("一") p("本文")])"},
      // Indentation.
      {"［＃ここから２字下げ］\n一\n二\n［＃ここで字下げ終わり］", R"(indent2[p("一") p("二")])"},
      {"［＃ここから２字下げ］一\n二［＃ここで字下げ終わり］後",
       R"(indent2[p("一") p("二","後")])"},
      {"［＃ここから２字下げ］\n一\n［＃ここで字下げ終わり］後", R"(indent2[p("一")] p("後"))"},
      {"［＃２字下げ］本文", R"(indent2[p("本文")])"},
      {"［＃２字下げ］", "p()"},
      {"［＃ここから１字下げ］\n一\n［＃ここから３字下げ］\n二\n［＃ここで字下げ終わり］",
       R"(indent1[p("一")] indent3[p("二")])"},
      {"［＃ここから２字下げ］\n未完", R"(indent2[p("未完")])"},
      // Alignment: a block, and the single-line forms that place their own line only.
      {"［＃ここから地付き］\n右\n\n［＃ここで地付き終わり］", R"(align:right[p("右") p()])"},
      {"［＃地付き］著者\n次の行", R"(align:right[p("著者")] p("次の行"))"},
      {"［＃中寄せ］題\n本文", R"(align:center[p("題")] p("本文"))"},
      // Warichu.
      {"［＃割り注］\n一\n二\n［＃割り注終わり］", R"(warichu(p("一"),p("二")))"},
      // A warichu on the line of its text holds its own words, in place.
      {"本文［＃割り注］注記［＃割り注終わり］本文", R"(p("本文",warichu("注記"),"本文"))"},
      {"村［＃割り注］九軒［＃割り注終わり］天酒村［＃割り注］二［＃割り注終わり］",
       R"(p("村",warichu("九軒"),"天酒村",warichu("二")))"},
      {"［＃ここから割り注］\n一\n二\n［＃ここで割り注終わり］", R"(warichu(p("一"),p("二")))"},
      {"前［＃割り注］一\n二［＃割り注終わり］後", R"(p("前") warichu(p("一"),p("二")) p("後"))"},
      {"［＃割り注］\n一\n［＃割り注］\n二\n［＃割り注終わり］",
       R"(warichu(p("一")) warichu(p("二")))"},
      {"［＃割り注］\n未完", R"(warichu(p("未完")))"},
      // Tables and boxes. Containers nest in the order they open; an end
      // closes the blocks opened inside its own, and one that closes none
      // is a note.
      {"［＃ここから表組み］\n行\n［＃ここで表組み終わり］", R"(table[p("行")])"},
      {"［＃ここから表組み］\n行", R"(table[p("行")])"},
      {"［＃ここから２字下げ］\n［＃ここから罫囲み］\n中\n［＃ここで罫囲み終わり］\n下\n［＃ここで"
       "字下げ終わり］",
       R"(indent2[box[p("中")] p("下")])"},
      {"［＃ここから罫囲み］\n［＃ここから２字下げ］\n中\n［＃ここで罫囲み終わり］\n下\n［＃ここで"
       "字下げ終わり］",
       R"(box[indent2[p("中")]] p("下") p(note(ここで字下げ終わり)))"},
      {"［＃ここから罫囲み］\n見［＃「見」は中見出し］\n［＃ここで罫囲み終わり］",
       R"(box[h2("見")])"},
      // Indentation counted from the top; compound notes by their first form.
      {"［＃天から３字下げ］本文", R"(indent3[p("本文")])"},
      {"［＃ここから５字下げ、２１字詰め、罫囲み］\n一\n［＃ここで字下げ終わり］",
       R"(indent5[p("一")])"},
      // A one-line indentation inside a block leaves the block open.
      {"［＃ここから２字下げ］\n一\n［＃５字下げ］二\n三\n［＃ここで字下げ終わり］",
       R"(indent2[p("一") indent5[p("二")] p("三")])"},
      // Mid-line, a one-line form stays where it stands.
      {"本文の行［＃地付き］５", R"(p("本文の行",note(地付き),"５"))"},
      {"本文［＃３字下げ］続き", R"(p("本文",note(３字下げ),"続き"))"},
      // Block headings, both forms; run-in and window headings.
      {"［＃ここから中見出し］\n第一\n［＃ここで中見出し終わり］\n本文", R"(h2("第一") p("本文"))"},
      {"［＃大見出し］\n序\n［＃大見出し終わり］", R"(h1("序"))"},
      {"第一章［＃「第一章」は同行中見出し］本文", R"(h2("第一章") p("本文"))"},
      {"一［＃「一」は窓小見出し］本文", R"(h3("一") p("本文"))"},
      // Emphasis and side lines of every style, in every form.
      {"［＃傍点］本文［＃傍点終わり］だ", R"(p(em:傍点("本文"),"だ"))"},
      {"［＃白丸傍点］甲［＃白丸傍点終わり］", R"(p(em:白丸傍点("甲")))"},
      {"［＃傍点］未完", R"(p("EMPHASIS_START:傍点","未完"))"},
      {"文字［＃「文字」の左に傍点］", R"(p(em:左に傍点("文字")))"},
      {"線［＃「線」に二重傍線］波［＃「波」に波線］",
       R"(p(sideline:二重傍線("線"),sideline:波線("波")))"},
      {"左［＃「左」の左に傍線］", R"(p(sideline:左に傍線("左")))"},
      // A note holds the notes in it whole.
      {"語［＃「語［＃「語」に傍線］」は底本では「誤」］",
       R"(p("語",note(「語［＃「語」に傍線］」は底本では「誤」)))"},
      {"※［＃「てへん＋劣」、第3水準1-84-77］［＃「※［＃「てへん＋劣」、第3水準1-84-77］」に傍点］",
       R"(p(em:傍点(gaiji(「てへん＋劣」、第3水準1-84-77))))"},
      // End annotations without an open container do nothing.
      {"［＃ここで字下げ終わり］［＃ここで地付き終わり］［＃割り注終わり］［＃ここで表組み終わり］",
       ""},
      // Text that only looks like a marker stays text.
      {"BOX_FULL:猫", R"(p("BOX_FULL:猫"))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_lenient(c.text), c.root);
    // Everything the table holds is valid in strict mode too.
    EXPECT_TRUE(parse_aozora_lines(c.text, true).has_value());
  }
}

TEST(AozoraParser, StrictModeRefusesWhatLooksLikeABrokenNotation) {
  struct Refusal {
    std::string text;
    std::string error;  // empty: accepted
  };
  const Refusal cases[] = {
      // A well-formed note of no built form is a note, not a refusal.
      {"一行目\n［＃大見出しの誤り］", ""},
      {"［＃天から３字下げ］", ""},
      {"［＃底本では１字下げし、２行目から］", ""},
      {"［＃ここから２字下げ、折り返して３字下げ、そのまま］", ""},
      {"［＃「猫」は太字］", ""},
      {"《》と［＃］", ""},
      {"本文《よみ", "Line 1: Found malformed Aozora ruby: 本文《よみ"},
      {"《", "Line 1: Found malformed Aozora ruby: 《"},
      {"漢字《かんじ》は《よみ", "Line 1: Found malformed Aozora ruby: は《よみ"},
      {"［＃", "Line 1: Found malformed Aozora note tag: ［＃"},
      {"字［＃", "Line 1: Found malformed Aozora note tag: 字［＃"},
      {"【《かけ》→《か》】", ""},
      {"a\nb［＃未完", "Line 2: Found malformed Aozora note tag: b［＃未完"},
      {"［＃注［＃注］", "Line 1: Found malformed Aozora note tag: ［＃注"},
      // The message quotes 80 characters of a long token.
      {"［＃" + std::string(300, 'a'),
       "Line 1: Found malformed Aozora note tag: ［＃" + std::string(78, 'a') + "…"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.text);
    auto root = parse_aozora_lines(c.text, true);
    if (c.error.empty()) {
      EXPECT_TRUE(root.has_value()) << root.error();
    } else {
      ASSERT_FALSE(root.has_value());
      EXPECT_EQ(root.error(), c.error);
      // Lenient mode keeps the text.
      EXPECT_TRUE(parse_aozora_lines(c.text, false).has_value());
    }
  }
}

TEST(AozoraParser, NotesOfNoBuiltFormAreCountedByKeyword) {
  auto doc = parse_aozora_document(
      "一\n［＃底本では１字下げ］\n二［＃一字下げ忘れか？］\n［＃「猫」は太字］\n［＃見出しなし］");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  const std::map<std::string, UnbuiltNotes> expected = {{"字下げ", {2, 2}}, {"見出し", {1, 5}}};
  EXPECT_EQ(doc->unbuilt_notes, expected);
}

TEST(AozoraParser, DocumentHeadColophonAndSections) {
  const std::string text =
      "書名\n著者名\n\n本文\n第一章［＃「第一章」は大見出し］\n一\n"
      "［＃「節」は中見出し］\n二\n［＃「二章」は大見出し］\n三\n底本：某\n底本：最後\n";
  auto doc = parse_aozora_document(text);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc->title, "書名");
  EXPECT_EQ(doc->author, "著者名");
  EXPECT_EQ(doc->colophon, "底本：最後\n");
  EXPECT_FALSE(doc->body.has_value());
  std::vector<std::string> sections;
  for (const auto& s : doc->sections) {
    sections.push_back(std::to_string(s.level) + " " + s.title + " " + render_blocks(s.blocks));
  }
  EXPECT_EQ(sections, (std::vector<std::string>{
                          R"(0 はじめに p("書名") p("著者名") p() p("本文"))",
                          R"(1 第一章 h1("第一章") p("一"))",
                          R"(2 節 h2("節") p("二"))",
                          R"(1 二章 h1("二章") p("三") p("底本：某") p("底本：最後"))",
                      }));
}

TEST(AozoraParser, OnlyHeadingsOutsideContainersOpenSections) {
  struct Cut {
    std::string text;
    std::vector<std::string> sections;  // level, title, blocks
  };
  const Cut cases[] = {
      // An indented or aligned heading line opens its section in its wrapper.
      {"前\n［＃３字下げ］一［＃「一」は中見出し］\n本文",
       {R"(0 はじめに p("前"))", R"(2 一 indent3[h2("一")] p("本文"))"}},
      {"［＃中寄せ］｜序《じょ》［＃「序」は小見出し］\n本文",
       {R"(3 序 align:center[h3(ruby("序"|じょ))] p("本文"))"}},
      // So does an indentation block that holds the heading alone, the
      // heading block of several lines too.
      {"前\n［＃ここから２字下げ］\n一［＃「一」は大見出し］\n［＃ここで字下げ終わり］",
       {R"(0 はじめに p("前"))", R"(1 一 indent2[h1("一")])"}},
      {"前\n［＃ここから３字下げ］\n［＃ここから小見出し］\n秋\n暮\n［＃ここで小見出し終わり］\n"
       "［＃ここで字下げ終わり］\n本文",
       {R"(0 はじめに p("前"))", "3 秋　暮 indent3[h3(\"秋\",\"\n\",\"暮\")] p(\"本文\")"}},
      // A heading among other blocks of a container stays there and opens
      // nothing.
      {"前\n［＃ここから２字下げ］\n一［＃「一」は大見出し］\n本文\n［＃ここで字下げ終わり］",
       {R"(0 はじめに p("前") indent2[h1("一") p("本文")])"}},
      {"［＃ここから罫囲み］\n見［＃「見」は中見出し］\n［＃ここで罫囲み終わり］\n後",
       {R"(0 はじめに box[h2("見")] p("後"))"}},
      // An end annotation before the heading closes its container first.
      {"［＃ここから２字下げ］\n一\n［＃ここで字下げ終わり］二［＃「二」は大見出し］",
       {R"(0 はじめに indent2[p("一")])", R"(1 二 h1("二"))"}},
  };
  for (const Cut& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = parse_aozora_document(c.text);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    std::vector<std::string> sections;
    for (const auto& s : doc->sections) {
      sections.push_back(std::to_string(s.level) + " " + s.title + " " + render_blocks(s.blocks));
    }
    EXPECT_EQ(sections, c.sections);
  }
}

TEST(AozoraParser, HeadLinesWithAnnotationsAreNoTitle) {
  struct Head {
    std::string text;
    std::optional<std::string> title, author;
    std::size_t sections;
  };
  const Head cases[] = {
      {"", std::nullopt, std::nullopt, 0},
      // The head ends at its first annotation.
      {"\u3000\n［＃ここから２字下げ］\n著者\n本文", std::nullopt, std::nullopt, 1},
      {"題\n［＃改ページ］", "題", std::nullopt, 1},
      {"［＃「一」は大見出し］\n［＃「二」は大見出し］\n", std::nullopt, std::nullopt, 2},
      {"｜序章《じょしょう》［＃「序章」は大見出し］", std::nullopt, std::nullopt, 1},
  };
  for (const Head& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = parse_aozora_document(c.text);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    EXPECT_EQ(doc->title, c.title);
    EXPECT_EQ(doc->author, c.author);
    EXPECT_EQ(doc->sections.size(), c.sections);
  }
  // A ruby heading is titled by its base, as it is printed.
  auto ruby = parse_aozora_document("｜序章《じょしょう》［＃「序章」は大見出し］");
  ASSERT_TRUE(ruby.has_value());
  EXPECT_EQ(ruby->sections[0].title, "序章");
}

// The head's lines as the Aozora layout gives them: title, then subtitle,
// author and translator; names carry the words as printed, ruby by its base.
TEST(AozoraParser, HeadLinesAreTitleSubtitleAuthorTranslator) {
  struct Head {
    std::string text;
    std::optional<std::string> title, subtitle, author, translator;
  };
  const Head cases[] = {
      {"思ひ出\n抒情小曲集\n北原白秋\n\n本文", "思ひ出", "抒情小曲集", "北原白秋", std::nullopt},
      {"にんじん\nルナアル\n岸田国士訳\n\n本文", "にんじん", std::nullopt, "ルナアル",
       "岸田国士訳"},
      {"匂宮\n源氏物語\n紫式部\n與謝野晶子訳\n\n本文", "匂宮", "源氏物語", "紫式部",
       "與謝野晶子訳"},
      {"星の王子《おうじ》\n｜某《なにがし》\n\n本文", "星の王子", std::nullopt, "某",
       std::nullopt},
      {"題\n\n本文", "題", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Head& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = parse_aozora_document(c.text);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    EXPECT_EQ(doc->title, c.title);
    EXPECT_EQ(doc->subtitle, c.subtitle);
    EXPECT_EQ(doc->author, c.author);
    EXPECT_EQ(doc->translator, c.translator);
  }
}

// The head of 太宰治「竹青」: its legend shows the notation the body uses,
// an opening indentation among it.
constexpr std::string_view kLegendHead =
    "竹青\n――自作の中国の物語――\n太宰治\n\n"
    "-------------------------------------------------------\n"
    "【テキスト中に現れる記号について】\n\n"
    "《》：ルビ\n（例）魚容《ぎょよう》\n\n"
    "［＃］：入力者注　主に外字の説明や、傍点の位置の指定\n"
    "　　　（数字は、JIS X 0213の面区点番号またはUnicode、底本のページと行数）\n"
    "（例）［＃ここから５字下げ］\n"
    "-------------------------------------------------------\n\n"
    "［＃ここから５字下げ］\n自註。\n［＃ここで字下げ終わり］\n\n"
    "　むかし湖南の何とやら郡邑に、魚容という名の貧書生がいた。\n";

TEST(AozoraParser, TheLegendExplainsTheNotationAndStructuresNothing) {
  auto root = parse_aozora_lines(std::string(kLegendHead), true);
  ASSERT_TRUE(root.has_value()) << root.error();
  const auto& blocks = root->node.elements();
  // The legend's lines are its words, each a paragraph of its own.
  ASSERT_EQ(blocks.size(), 18u);
  EXPECT_EQ(render(blocks[8].node), R"(p("（例）魚容《ぎょよう》"))");
  EXPECT_EQ(render(blocks[12].node), R"(p("（例）［＃ここから５字下げ］"))");
  // The body stands at the margin, but for the block the body opens itself.
  EXPECT_EQ(render(blocks[15].node), R"(indent5[p("自註。")])");
  EXPECT_EQ(render(blocks.back().node),
            R"(p("　むかし湖南の何とやら郡邑に、魚容という名の貧書生がいた。"))");
  // Dashed lines that set off anything but the legend leave the notation be.
  EXPECT_EQ(
      parse_lenient("----------\n［＃ここから２字下げ］\n一\n［＃ここで字下げ終わり］\n----------"),
      R"(p("----------") indent2[p("一")] p("----------"))");
}

// Well-formed notation the import once refused: a reading with no base that
// holds a gaiji note, and a note that quotes the book's own printed bracket.
TEST(AozoraParser, WellFormedNotationOnceRefusedImports) {
  const Case cases[] = {
      {"Violon《※［＃濁点付き片仮名ヰ、1-7-83］オロン》",
       R"(p("Violon《",gaiji(濁点付き片仮名ヰ、1-7-83),"オロン》"))"},
      {"印度《※［＃濁点付き片仮名ヰ、1-7-83］ンド》を",
       R"(p(ruby("印度"|※［＃濁点付き片仮名ヰ、1-7-83］ンド),"を"))"},
      {"風邪［＃「［「風邪そのもの」」は底本では「「風邪そのもの」」］",
       R"(p("風邪",note(「［「風邪そのもの」」は底本では「「風邪そのもの」」)))"},
      {"［「甲」［＃「［「甲」」はママ］と［乙］",
       R"(p("［「甲」",note(「［「甲」」はママ),"と［乙］"))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto root = parse_aozora_lines(c.text, true);
    ASSERT_TRUE(root.has_value()) << root.error();
    EXPECT_EQ(render_blocks(root->node.elements()), c.root);
  }
}

TEST(AozoraParser, SnippetFlattensParagraphs) {
  struct Snippet {
    std::string text;
    std::string elements;
  };
  const Snippet cases[] = {
      {"", ""},
      {"本文《よみ", "\"本文《よみ\" \"\n\""},
      {"｜漢字《かんじ》と\n\n次", "ruby(\"漢字\"|かんじ) \"と\" \"\n\" \"\n\" \"次\" \"\n\""},
      {"［＃改ページ］", "pagebreak"},
  };
  for (const Snippet& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(render_blocks(parse_aozora_snippet(c.text)), c.elements);
  }
}

// A long text's lines are prepared on several threads: the document, and
// the line a strict parse fails on, must not depend on how many.
TEST(AozoraParser, ThreadsChangeNeitherTheDocumentNorTheFailingLine) {
  const char* root = std::getenv("VP_TEST_SOURCE_DIR");
  const auto folder = std::filesystem::path(root ? root : ".") / "tests" / "fixtures" / "aozora";
  for (const char* name : {"nagatsuka-takashi_tsuchi.txt", "izumi-kyoka_nihonbashi.txt",
                           "kitahara-hakushu_omoide.txt"}) {
    SCOPED_TRACE(name);
    auto bytes = read_file(folder / name);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const std::string text = normalize_newlines(decode_source_bytes(*bytes)->text);
    auto one = parse_aozora_lines(text, true, 1);
    ASSERT_TRUE(one.has_value()) << one.error();
    const std::string expected = render(one->node);
    for (std::size_t threads : {2u, 5u, 0u}) {
      auto many = parse_aozora_lines(text, true, threads);
      ASSERT_TRUE(many.has_value()) << many.error();
      EXPECT_EQ(render(many->node), expected) << threads << " threads";
    }
  }

  // Two broken lines far apart, in what become different threads' ranges:
  // the first of them is reported.
  std::string text;
  for (int line = 1; line <= 20000; ++line) {
    if (line == 7000) {
      text += "本文［＃未完\n";
    } else if (line == 16000) {
      text += "本文《よみ\n";
    } else {
      text += "勘次《かんじ》は夜《よる》ついて其《その》次《つぎ》の日《ひ》\n";
    }
  }
  for (std::size_t threads : {1u, 4u, 0u}) {
    auto parsed = parse_aozora_lines(text, true, threads);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), "Line 7000: Found malformed Aozora note tag: 本文［＃未完")
        << threads << " threads";
  }
}

}  // namespace
}  // namespace vp::interchange
