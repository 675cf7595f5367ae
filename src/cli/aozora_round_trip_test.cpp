#include "cli/aozora_round_trip.hpp"

#include <gtest/gtest.h>

#include <string>

#include "document/ir_node.hpp"
#include "document/tiptap_adapter.hpp"
#include "interchange/export/exporters.hpp"
#include "interchange/import/aozora_parser.hpp"
#include "interchange/import/plain_text.hpp"

namespace vp::cli {
namespace {

// Texts whose every notation the export writes back in the form it came in.
const std::string kForms[] = {
    "［＃改丁］",
    "［＃ここから３字下げ］\n一\n［＃ここで字下げ終わり］",
    "［＃天から３字下げ］本文",
    "［＃地付き］著者",
    "［＃中寄せ］題",
    "［＃ここから２字下げ、折り返して３字下げ］\n一\n［＃ここで字下げ終わり］",
    "［＃ここから５字下げ、２１字詰め、罫囲み］\n一\n［＃ここで字下げ終わり］",
    "［＃ここから中見出し］\n第一\n［＃ここで中見出し終わり］",
    "［＃中見出し］第一［＃中見出し終わり］",
    "第一章［＃「第一章」は中見出し］",
    "第一章［＃「第一章」は同行中見出し］本文",
    "［＃５字下げ］［＃同行中見出し］大原入［＃同行中見出し終わり］（女院御出家）",
    "村［＃割り注］九軒［＃割り注終わり］天酒村［＃割り注］二［＃割り注終わり］",
    "［＃割り注］\n一\n二\n［＃割り注終わり］",
    "［＃ここから割り注］\n一\n［＃ここで割り注終わり］",
    "線［＃「線」に二重傍線］と文字［＃「文字」の左に傍点］と白［＃「白」に白ゴマ傍点］",
    "［＃ここから２字下げ］\n一\n［＃５字下げ］二\n三\n［＃ここで字下げ終わり］",
    "語［＃「語［＃「語」に傍線］」は底本では「誤」］",
    "鎌（アゴ）と48 | 23と│箱│",
    "本文の行［＃地付き］５",
    "［＃底本では１字下げ］",
    "｜漢※［＃「口＋亞」、第3水準1-15-8］《かんあ》と｜言《い》はゞ｜我《わ》",
    // Ruby without "｜" where the base needs none, with it where it came.
    "財産《ざいさん》と｜財産《ざいさん》と東京｜財産《ざいさん》",
    // A box over a run that holds ruby.
    "常世《トコヨ》の国［＃「常世の国」は罫囲み］と",
    // A mark written after a note on the run it marks.
    "一番強い10［＃「10」は縦中横］［＃「10」に丸傍点］の高さ",
    "常世《トコヨ》の国［＃「常世《トコヨ》の国」は罫囲み］と",
    // A block the source ends by opening the next one; an end that closes none.
    "［＃ここから２字下げ］\n一\n［＃ここから３字下げ］\n二\n［＃ここで字下げ終わり］",
    "［＃ここから２字下げ］\n一\n［＃ここで字下げ終わり］\n［＃ここで字下げ終わり］\n二",
    "［＃ここから地付き］\n一\n［＃ここから地付き］\n二",
    // A box inside an indentation block, and one around it.
    "［＃ここから２字下げ］\n［＃ここから罫囲み］\n一\n［＃ここで罫囲み終わり］\n二\n"
    "［＃ここで字下げ終わり］",
    "［＃ここから罫囲み］\n［＃ここから２字下げ］\n一\n［＃ここで字下げ終わり］\n"
    "［＃ここで罫囲み終わり］",
    // A block heading of several lines.
    "［＃ここから中見出し］\n第一\n旅立ち\n［＃ここで中見出し終わり］\n本文",
    // The legend, its examples as they are typed.
    "題\n\n----------\n【記号について】\n（例）［＃ここから２字下げ］\n（例）後《のち》\n----------"
    "\n"
    "\n本文",
    // The file's last line feed, and a blank last line.
    "本文\n",
    "本文\n\n",
};

// Each text comes back from the export as it was written, and its second
// reading is the first one's document.
TEST(AozoraRoundTrip, NotationComesBackInTheFormItCame) {
  for (const std::string& text : kForms) {
    SCOPED_TRACE(text);
    auto trip = aozora_round_trip(text);
    ASSERT_TRUE(trip.has_value()) << trip.error();
    EXPECT_EQ(trip->exported, text);
    EXPECT_EQ(trip->difference, std::nullopt);
  }
}

struct NoWarnings final : document::AdapterWarnings {
  void warn(logging::LogLevel, logging::LogCode, std::string_view message) override {
    ADD_FAILURE() << message;
  }
};

// The form travels with the document through the editor: opened there and
// saved unchanged, the book exports as it came.
TEST(AozoraRoundTrip, TheFormSurvivesTheEditor) {
  for (const std::string& text : kForms) {
    SCOPED_TRACE(text);
    auto doc = interchange::parse_aozora_document(text);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    NoWarnings warnings;
    const Json editor =
        document::ir_to_tiptap(interchange::flatten_imported_sections(*doc).node, warnings);
    auto saved = document::tiptap_blocks_to_ir(editor, warnings);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    auto exported = interchange::AozoraExporter().render(*saved);
    ASSERT_TRUE(exported.has_value()) << exported.error();
    EXPECT_EQ(*exported, text);
  }
}

// Forms written another way still give the same document back.
TEST(AozoraRoundTrip, OtherFormsGiveTheSameDocument) {
  const std::string cases[] = {
      "［＃傍点］本文［＃傍点終わり］",
      "［＃ここから傍点］本文［＃ここで傍点終わり］",
      "※［＃「てへん＋劣」、第3水準1-84-77］［＃「※［＃「てへん＋劣」、第3水準1-84-77］」に傍点］",
      "［＃大見出し］\n序\n［＃大見出し終わり］",
      "［＃「序」は中見出し］",
      "［＃ここから鎖線］本文［＃ここで鎖線終わり］",
      "漢※［＃「口＋亞」、第3水準1-15-8］《かんあ》と言《い》はゞ我《わ》",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    auto trip = aozora_round_trip(text);
    ASSERT_TRUE(trip.has_value()) << trip.error();
    EXPECT_EQ(trip->difference, std::nullopt) << trip->exported;
  }
}

TEST(AozoraRoundTrip, DifferencesNameWhereTheDocumentsPart) {
  using document::KvzIrElement;
  using document::KvzIrNode;
  const auto root = [](std::string text) {
    return KvzIrNode::root(
        {KvzIrElement::with_fresh_id(KvzIrNode::paragraph({KvzIrNode::text(std::move(text))}))});
  };
  // Ids differ between readings and are not compared.
  EXPECT_EQ(document_difference(root("本"), root("本")), std::nullopt);
  const auto differs = document_difference(root("本"), root("木"));
  ASSERT_TRUE(differs.has_value());
  EXPECT_NE(differs->find("\"本\" / \"木\""), std::string::npos) << *differs;
}

}  // namespace
}  // namespace vp::cli
