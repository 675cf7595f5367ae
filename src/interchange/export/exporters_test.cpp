/*
 * Checks the text that the plain, Aozora and RTF writers produce from small documents built in
 * memory. Short builders make the nodes, a writer turns the root into one string, and that string
 * is compared whole with the expected one, so a change of a single line feed or control word
 * shows. The text writers share one table of documents, and two further tests vary the output
 * encoding and the ruby notation. The RTF tests go from the empty document to the escaping of
 * characters and then to the body between prologue and closing brace. The last test covers the
 * choice of a writer by its format id.
 */
#include "interchange/export/exporters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interchange/ruby/ruby_style.hpp"

namespace vp::interchange {
namespace {

using document::ElementList;
using document::KvzIrElement;
using document::KvzIrNode;
using document::NodeList;
using N = KvzIrNode;

// Block containers hold elements, which carry an id, while inline lists hold bare nodes. A block
// therefore passes through here before it can go into a root, box or indentation. The expected
// texts hold no ids, so a fresh one on each run does not disturb the comparisons.
KvzIrElement el(KvzIrNode node) { return KvzIrElement::with_fresh_id(std::move(node)); }

// Takes the list by value so that its nodes can be moved into elements one after another, in the
// order given. An empty list gives an empty container, which the cases use for blocks without
// content.
ElementList els(std::vector<KvzIrNode> nodes) {
  ElementList out;
  for (auto& n : nodes) out.push_back(el(std::move(n)));
  return out;
}

KvzIrNode root(std::vector<KvzIrNode> blocks) { return N::root(els(std::move(blocks))); }
KvzIrNode para(NodeList nodes) { return N::paragraph(std::move(nodes)); }
// The base goes in as a list holding one text node, not as a bare string, so these cases exercise
// ruby whose base is a node list.
KvzIrNode ruby(std::string base, std::string reading) {
  return N::ruby({N::text(std::move(base))}, std::move(reading));
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function that returns
// void. A failed render is reported here and gives an empty string, so the remaining rows of a
// table still run; a row that expects empty text still fails through this check.
std::string render(const Exporter& exporter, const KvzIrNode& doc) {
  auto out = exporter.render(doc);
  EXPECT_TRUE(out) << out.error();
  return out ? *out : std::string();
}

// One document with the text expected from both writers, so that a row shows side by side what
// plain text leaves out and Aozora text spells as annotations.
struct Case {
  const char* what;
  KvzIrNode doc;
  std::string plain;
  std::string aozora;
};

TEST(TextExporters, EveryKind) {
  // Line feeds stand between blocks, not after the last one: the paragraphs 一, 二 and an empty one
  // give "一\n二\n", where the final line feed leads to the empty paragraph. Font size steps choose
  // the annotation by sign: 2 is written as two steps larger, 0 leaves the text bare, and -9 is
  // written as three steps smaller. Emphasis quotes its run after the text; when the same run
  // already stands just before it, as with 猫が, that run is not merged with it but written twice.
  const Case cases[] = {
      {"empty root", root({}), "", ""},
      {"one paragraph", root({para({N::text("本文")})}), "本文", "本文"},
      {"two paragraphs and a final empty one",
       root({para({N::text("一")}), para({N::text("二")}), para({})}), "一\n二\n", "一\n二\n"},
      // Ruby in its shortest form: "｜" only where the base does not
      // start itself (after kanji, or not a run of kanji).
      {"ruby", root({para({ruby("漢字", "かんじ")})}), "漢字(かんじ)", "漢字《かんじ》"},
      {"ruby after kanji and of kana",
       root({para({N::text("東京"), ruby("大学", "だいがく"), N::text("の"), ruby("かな", "カナ"),
                   N::gaiji("「口＋亞」、第3水準1-15-8"), ruby("漢", "かん")})}),
       "東京大学(だいがく)のかな(カナ)※［＃「口＋亞」、第3水準1-15-8］漢(かん)",
       "東京｜大学《だいがく》の｜かな《カナ》※［＃「口＋亞」、第3水準1-15-8］｜漢《かん》"},
      {"marks",
       root({para({N::bold(N::text("b")), N::italic(N::text("i")), N::underline(N::text("u")),
                   N::color("#f00", N::text("c")), N::font_family("serif", N::text("f"))})}),
       "biucf",
       "［＃太字］b［＃太字終わり］［＃斜体］i［＃斜体終わり］［＃下線］u［＃下線終わり］cf"},
      {"emphasis after a run",
       root({para({N::text("猫が"), N::emphasis("丸傍点", N::text("猫が"))})}), "猫が猫が",
       "猫が猫が［＃「猫が」に丸傍点］"},
      {"emphasis on its own writes its run", root({para({N::emphasis("傍点", N::text("犬"))})}),
       "犬", "犬［＃「犬」に傍点］"},
      {"emphasis of an unknown style", root({para({N::emphasis("wavy", N::text("犬"))})}), "犬",
       "犬［＃「犬」に傍点］"},
      {"side line", root({para({N::side_line("solid", N::text("線"))})}), "線",
       "線［＃「線」に傍線］"},
      {"side line around a mark", root({para({N::side_line("solid", N::bold(N::text("x")))})}), "x",
       "［＃傍線］［＃太字］x［＃太字終わり］［＃傍線終わり］"},
      {"font sizes",
       root({para({N::font_size(0, N::text("a")), N::font_size(2, N::text("b")),
                   N::font_size(-9, N::text("c"))})}),
       "abc",
       "a［＃２段階大きな文字］b［＃大きな文字終わり］［＃３段階小さな文字］c［＃小さな文字終わり"
       "］"},
      {"notes, gaiji, kaeriten, image, video",
       root({para({N::note("注記"), N::gaiji("木＋吶のつくり"), N::kaeriten("レ"),
                   N::image("fig.png", "挿絵"), N::video("abc", "youtube")})}),
       // Plain text drops no text: a gaiji is written as its note.
       "※［＃木＋吶のつくり］",
       "［＃注記］※［＃木＋吶のつくり］［＃（レ）］［＃挿絵（fig.png）入る］［＃動画（youtube/"
       "abc）入る］"},
      // A paragraph that repeats the heading is the writer's own text and stays.
      {"heading followed by a paragraph of the same text",
       root({N::heading(2, {N::text("第一章")}), para({N::text("第一章")}),
             para({N::text("本文")})}),
       "第一章\n第一章\n本文", "第一章［＃「第一章」は中見出し］\n第一章\n本文"},
      {"heading with ruby quotes the base", root({N::heading(1, {ruby("序章", "じょしょう")})}),
       "序章(じょしょう)", "序章《じょしょう》［＃「序章」は大見出し］"},
      // An indented or aligned heading line keeps its line form, so the heading
      // is not read back inside a container.
      {"indented heading line",
       root({N::indentation(3, els({N::heading(2, {N::text("一")})})), para({N::text("本文")})}),
       "一\n\n本文", "［＃3字下げ］一［＃「一」は中見出し］\n本文"},
      {"aligned and indented heading line",
       root({N::alignment("right",
                          els({N::indentation(1, els({N::heading(3, {N::text("終")})}))}))}),
       "終\n\n", "［＃地付き］［＃1字下げ］終［＃「終」は小見出し］"},
      // What a quote cannot hold goes between the block form's annotations.
      {"heading holding a note",
       root({N::heading(2, {N::text("＊"), N::note("注"), N::text("歌")})}), "＊歌",
       "［＃中見出し］＊［＃注］歌［＃中見出し終わり］"},
      {"heading with a quote", root({N::heading(1, {N::text("「土」に就て")})}), "「土」に就て",
       "［＃大見出し］「土」に就て［＃大見出し終わり］"},
      {"indentation", root({N::indentation(2, els({para({N::text("a")}), para({N::text("b")})}))}),
       "a\nb\n", "［＃ここから2字下げ］\na\nb\n［＃ここで字下げ終わり］"},
      {"alignments",
       root({N::alignment("right", els({para({N::text("r")})})),
             N::alignment("center", els({para({N::text("c")})})),
             N::alignment("left", els({para({N::text("l")}), para({N::text("m")})}))}),
       "r\n\nc\n\nl\nm\n",
       "［＃ここから地付き］\nr\n［＃ここで地付き終わり］\n［＃ここから中寄せ］\nc\n［＃ここで中寄"
       "せ終わり］"
       "\nl\nm"},
      {"table, box, block",
       root({N::table(els({para({N::text("t")})})), N::box(els({para({N::text("x")})})),
             N::block(document::Feature::Body, els({para({N::text("p")}), para({N::text("q")})}))}),
       "t\n\nx\n\npq",
       "［＃ここから表組み］\nt\n［＃ここで表組み終わり］\n［＃ここから罫囲み］\nx\n［＃ここで罫囲"
       "み終わり］\npq"},
      {"page break and rule", root({para({N::text("a")}), N::page_break(), N::rule()}), "a\n\n",
       "a\n［＃改ページ］\n［＃区切り線］"},
      {"imported warichu keeps its lines",
       root({N::warichu({para({N::text("一行目")}), para({N::text("二行目")})})}), "一行目\n二行目",
       "［＃割り注］\n一行目\n二行目\n［＃割り注終わり］"},
      {"warichu inside a line",
       root({para({N::text("前"), N::warichu({N::text("注")}), N::text("後")})}), "前注後",
       "前［＃割り注］注［＃割り注終わり］後"},
      {"imported box inside a line",
       root({para({N::text("前"), N::box(els({para({N::text("囲")})}))})}), "前囲",
       "前囲［＃「囲」は罫囲み］"},
      {"imported block markers",
       root({para({N::text("EMPHASIS_START:白丸傍点"), N::text("強"), N::text("EMPHASIS_END"),
                   N::text("SIDELINE_START:solid"), N::text("線"), N::text("SIDELINE_END"),
                   N::text("FONT_SIZE:1.5"), N::text("FONT_SIZE:2")})}),
       "強線",
       "［＃ここから白丸傍点］強［＃ここで傍点終わり］［＃ここから傍線］線［＃ここで傍線終わり］"
       "［＃文字サイズ15］［＃2倍］"},
  };
  for (const auto& c : cases) {
    // The writers are built without arguments, so the ruby rows also pin the default notations:
    // ASCII parentheses for plain text and 《》 for Aozora text.
    EXPECT_EQ(render(PlainTextExporter(), c.doc), c.plain) << c.what;
    EXPECT_EQ(render(AozoraExporter(), c.doc), c.aozora) << c.what;
  }
}

// A gaiji whose note names its code point is that character in plain text,
// where the text's encoding holds it; its note elsewhere.
TEST(TextExporters, PlainTextWritesTheGaijiTheEncodingHolds) {
  // The three gaiji cover the possible outcomes: U+20B9F, which Shift_JIS lacks, U+9AD9, which
  // code page 932 holds, and a note that names no code point at all.
  const KvzIrNode doc =
      root({para({N::gaiji("「口＋七」、U+20B9F、123-4"), N::gaiji("「高」の異体字、U+9AD9、5-6"),
                  N::gaiji("「てへん＋劣」、第3水準1-84-77")})});
  // UTF-8 holds both named characters, so only the third gaiji, without a code point, falls back
  // to its note.
  EXPECT_EQ(render(PlainTextExporter(RubyStyle::aozora, OutputEncoding::utf8), doc),
            "\U00020B9F\u9AD9※［＃「てへん＋劣」、第3水準1-84-77］");
  // The encoding only decides which gaiji become characters; the rendered string is UTF-8 here
  // too, which is why U+9AD9 can be compared as a literal. U+20B9F now appears as its full note.
  EXPECT_EQ(render(PlainTextExporter(RubyStyle::aozora, OutputEncoding::shift_jis), doc),
            "※［＃「口＋七」、U+20B9F、123-4］\u9AD9※［＃「てへん＋劣」、第3水準1-84-77］");
}

TEST(TextExporters, RubyInEveryStyle) {
  // The rows follow the order of all_ruby_styles() and are matched by position alone, so a style
  // added or moved there needs the same change here. The base is kanji with nothing before it and
  // needs no "｜" of its own; where a row shows one, the style itself asks for it. The last row
  // writes the base and drops the reading.
  const std::string expected[] = {
      "漢字《かんじ》",
      "漢字（かんじ）",
      "漢字(かんじ)",
      "｜漢字（かんじ）",
      "｜漢字(かんじ)",
      "漢字《かんじ》",
      "#漢字__かんじ__#",
      "｜漢字《かんじ》",
      "[[rb:漢字 > かんじ]]",
      "[ruby:漢字/かんじ]",
      "漢字［かんじ］",
      "漢字[かんじ]",
      "｜漢字［かんじ］",
      "｜漢字[かんじ]",
      "[r:漢字/かんじ]",
      "(漢字/かんじ)",
      "<ruby>漢字<rt>かんじ</rt></ruby>",
      "<ruby>漢字<rt>かんじ</rt></ruby>",
      "漢字",
  };
  const auto doc = root({para({ruby("漢字", "かんじ")})});
  // Must be fatal: the loop below indexes the style list by the length of this table and would
  // read past its end if the list were shorter.
  ASSERT_EQ(all_ruby_styles().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const RubyStyle style = all_ruby_styles()[i];
    EXPECT_EQ(render(AozoraExporter(style), doc), expected[i]) << ruby_style_name(style);
    // The style chosen for plain text is the one written.
    EXPECT_EQ(render(PlainTextExporter(style), doc), expected[i]) << ruby_style_name(style);
  }
}

TEST(RtfExporter, PrologueAndClosing) {
  // With no blocks, only the fixed frame is left. One of the two line feeds before the brace ends
  // the prologue and the other belongs to the closing, which is why the body test below adds its
  // own "\n}".
  EXPECT_EQ(render(RtfExporter(), root({})),
            "{\\rtf1\\ansi\\ansicpg932\\deff0\\deflang1041\n"
            "{\\fonttbl{\\f0\\fnil\\fcharset128 MS Mincho;}}\n"
            "\\viewkind4\\uc1\\pard\\f0\\fs24\n\n}");
}

TEST(RtfExporter, EscapesEveryCharacterOutsideAscii) {
  struct Esc {
    std::string text;
    std::string escaped;
  };
  const Esc cases[] = {
      {"a{b}\\c", "a\\{b\\}\\\\c"},
      {"あ", "\\uc2\\u12354\\'82\\'a0\\uc1 "},
      {"（", "\\uc2\\u-248\\'81\\'69\\uc1 "},
      {"ｱ", "\\u-143\\'b1"},  // half-width katakana: one byte in code page 932
      {"😀", "\\u-10179?\\u-8704?"},
      {"é", "\\u233?"},  // none in code page 932
      {"x\ny\rz\t", "x\\line\ny\rz\t"},
      {"あい", "\\uc2\\u12354\\'82\\'a0\\u12356\\'82\\'a2\\uc1 "},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_rtf_text(c.text), c.escaped) << c.text;
}

TEST(RtfExporter, BodyKinds) {
  // The body holds only what lies between prologue and closing, so a row stays readable; the
  // comparison adds the frame.
  struct Body {
    const char* what;
    KvzIrNode doc;
    RubyStyle style;
    std::string body;
  };
  const Body cases[] = {
      {"paragraph", root({para({N::text("a{b}")})}), RubyStyle::aozora, "a\\{b\\}\\par\n"},
      {"ruby aozora", root({para({ruby("a", "b")})}), RubyStyle::aozora,
       "\\uc2\\u-164\\'81\\'62a\\u12298\\'81\\'73b\\u12299\\'81\\'74\\par\n\\uc1 "},
      {"ruby html", root({para({ruby("a", "b")})}), RubyStyle::html,
       "<ruby>a<rt>b</rt></ruby>\\par\n"},
      {"heading levels",
       root({N::heading(1, {N::text("h")}), N::heading(2, {N::text("i")}),
             N::heading(4, {N::text("j")})}),
       RubyStyle::aozora,
       "\\par\\b\\fs32 h\\b0\\fs24\\par\n\\par\\b\\fs28 i\\b0\\fs24\\par\n\\par\\b\\fs26 "
       "j\\b0\\fs24\\par\n"},
      {"alignments and indentation",
       root({N::alignment("left", els({para({N::text("l")})})), N::alignment("center", els({})),
             N::indentation(3, els({para({N::text("i")})}))}),
       RubyStyle::aozora,
       "\\pard\\ql\\f0\\fs24\nl\\par\n\\pard\\ql\\f0\\fs24\n\\pard\\qc\\f0\\fs24\n\\pard\\ql\\f0"
       "\\fs24\n\\pard\\li720\\f0\\fs24\ni\\par\n\\pard\\f0\\fs24\n"},
      {"marks and sizes",
       root(
           {para({N::bold(N::text("b")), N::italic(N::text("i")), N::emphasis("傍点", N::text("e")),
                  N::font_size(-1, N::text("s")), N::font_size(9, N::text("t"))})}),
       RubyStyle::aozora,
       "\\b b\\b0 \\i i\\i0 \\ul e\\ulnone \\fs19 s\\fs24 \\fs47 t\\fs24 \\par\n"},
      {"note, page break, rule, table frame",
       root({para({N::note("n")}), N::page_break(), N::rule(),
             N::table(els({para({N::text("t")})}))}),
       RubyStyle::aozora,
       "{\\*\\comment n}\\par\n\\page\n\\line\n--------------------------------\n\\line\nt\\par\n"},
      {"image", root({para({N::image("a.png", "x")})}), RubyStyle::aozora,
       "\\uc2\\u-197\\'81\\'6d\\u-253\\'81\\'94x\\u-248\\'81\\'69a.png\\u-247\\'81\\'6a\\u20837\\'"
       "93"
       "\\'fc\\u12427\\'82\\'e9\\u-195\\'81\\'6e\\par\n\\uc1 "},
      {"imported warichu", root({N::warichu({para({N::text("a")}), para({N::text("b")})})}),
       RubyStyle::aozora,
       "\\uc2\\u-248\\'81\\'69\\fs16 a\\line\nb\\fs24 \\u-247\\'81\\'6a\\par\n\\uc1 "},
  };
  // Ends in a single line feed, after which the body starts. The same text is spelled out in the
  // prologue test, so a change to the prologue has to be made in both places.
  const std::string prologue =
      "{\\rtf1\\ansi\\ansicpg932\\deff0\\deflang1041\n"
      "{\\fonttbl{\\f0\\fnil\\fcharset128 MS Mincho;}}\n"
      "\\viewkind4\\uc1\\pard\\f0\\fs24\n";
  for (const auto& c : cases) {
    EXPECT_EQ(render(RtfExporter(c.style), c.doc), prologue + c.body + "\n}") << c.what;
  }
}

TEST(MakeExporter, FormatIdsAreExact) {
  EXPECT_TRUE(make_exporter("txt", std::nullopt));
  EXPECT_TRUE(make_exporter("aozora", RubyStyle::html));
  EXPECT_TRUE(make_exporter("rtf", std::nullopt));
  // A different case, an empty id and an unknown word each give a null pointer rather than some
  // default writer.
  for (const char* id : {"TXT", "Rtf", "", "word"}) EXPECT_FALSE(make_exporter(id, std::nullopt));
  // Without a chosen style plain text keeps its parentheses, Aozora its own.
  const auto doc = root({para({ruby("a", "b")})});
  EXPECT_EQ(render(*make_exporter("txt", std::nullopt), doc), "a(b)");
  // A Latin base does not mark its own start, so the Aozora writer puts "｜" before it even at the
  // beginning of the line.
  EXPECT_EQ(render(*make_exporter("aozora", std::nullopt), doc), "｜a《b》");
  // A chosen style replaces the default of the format: the same document that gave "a(b)" above
  // now follows the bracket notation.
  EXPECT_EQ(render(*make_exporter("txt", RubyStyle::pixiv_new), doc), "[ruby:a/b]");
}

}  // namespace
}  // namespace vp::interchange
