#include "interchange/ruby/ruby_patterns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.hpp"

namespace vp::interchange {
namespace {

std::string style_name_of(const RubyPattern& p) { return std::string(ruby_style_name(p.reads[0])); }

TEST(RubyPatterns, EachEntryReadsBackWhatItsStylesWrite) {
  const auto& table = RUBY_PATTERNS();
  ASSERT_EQ(table.size(), 16u);
  struct Pair {
    std::string base, reading;
  };
  // Bare notations need a kanji-run base and a kana reading; the others take any text.
  const Pair pairs[] = {{"漢字", "かんじ"}, {"東京", "トウキョウ"}, {"ABC", "えーびーしー"}};
  std::size_t styles_read = 0;
  for (const RubyPattern& pattern : table) {
    for (RubyStyle style : pattern.reads) {
      ++styles_read;
      for (const Pair& p : pairs) {
        const std::string text = "前" + format_ruby_text(style, p.base, p.reading) + "後";
        SCOPED_TRACE(std::string(ruby_style_name(style)) + " " + text);
        auto match = pattern.find(text);
        ASSERT_TRUE(match.has_value());
        // A pixiv_old ruby keeps the blank before " > " on its base.
        const std::string base = style == RubyStyle::pixiv_old ? p.base + " " : p.base;
        if (style == RubyStyle::kakuyomu_short || style == RubyStyle::narou_parentheses_full ||
            style == RubyStyle::narou_parentheses_half ||
            style == RubyStyle::everystar_bracket_full ||
            style == RubyStyle::everystar_bracket_half) {
          // The bare forms take the kanji "前" in front into the base.
          EXPECT_EQ(match->base, "前" + base);
        } else {
          EXPECT_EQ(match->base, base);
        }
        EXPECT_EQ(match->reading, p.reading);
        EXPECT_EQ(text.substr(match->end), "後");
      }
    }
  }
  EXPECT_EQ(styles_read, kRubyStyleCount - 1);  // every style but strip
}

struct FirstCase {
  std::string text;
  std::string base;  // empty: no ruby at all
  std::string reading;
  std::string entry;  // the style of the entry that reads it
};

TEST(RubyPatterns, FirstRubyOverTheTable) {
  const FirstCase cases[] = {
      {"｜漢字《かんじ》", "漢字", "かんじ", "aozora"},
      {"|漢字《かんじ》", "漢字", "かんじ", "aozora"},
      {"│漢字《かんじ》", "漢字", "かんじ", "aozora"},
      // Hiragana in front of the kanji run stay outside the base.
      {"ひらがな漢字《かんじ》", "漢字", "かんじ", "kakuyomu_short"},
      {"ひらがな《よみ》", "", "", ""},
      {"※［＃「木＋吶のつくり」、第3水準1-85-54］《ほぞ》",
       "※［＃「木＋吶のつくり」、第3水準1-85-54］", "ほぞ", "kakuyomu_short"},
      // An annotation in full-width brackets after a kanji run is not ruby.
      {"本文［＃「本文」に傍点］", "", "", ""},
      {"word(ワード)", "word", "ワード", "narou_parentheses_half"},
      // Ordinary text in brackets or parentheses stays text.
      {"(1/2)", "", "", ""},
      {"Windows(R)", "", "", ""},
      {"第3章(上)", "", "", ""},
      {"配列[i]", "", "", ""},
      {"（注）を見よ", "", "", ""},
      {"(a) (漢字/かんじ)", "漢字", "かんじ", "maho_parentheses"},
      {"[[rb:漢字   >   かんじ]]", "漢字   ", "かんじ", "pixiv_old"},
      {"#漢字__かんじ__#", "漢字", "かんじ", "alphapolis_hash"},
      {"改行｜漢字\n《かんじ》", "", "", ""},
  };
  for (const FirstCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto found = find_first_ruby(c.text);
    if (c.base.empty()) {
      EXPECT_FALSE(found.has_value()) << found->base << "/" << found->reading;
      continue;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->base, c.base);
    EXPECT_EQ(found->reading, c.reading);
    // The entry named reads it on its own too.
    bool entry_reads = false;
    for (const RubyPattern& p : RUBY_PATTERNS()) {
      if (style_name_of(p) == c.entry) {
        auto own = p.find(c.text);
        entry_reads = own && own->base == c.base && own->reading == c.reading;
      }
    }
    EXPECT_TRUE(entry_reads);
  }
}

TEST(RubyPatterns, FindStartsAtThePositionGiven) {
  const std::string text = "｜一《いち》と｜二《に》";
  auto first = find_first_ruby(text);
  ASSERT_TRUE(first.has_value());
  auto second = find_first_ruby(text, first->end);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->base, "二");
  EXPECT_FALSE(find_first_ruby(text, second->end).has_value());
}

TEST(RubyPatterns, KanjiRunCharactersAreTheBareBaseClass) {
  // The shortcut of the bare notations walks back over these characters; they
  // must be exactly the ones the pattern takes into a base.
  const Regex& bare = RUBY_PATTERNS()[1].regex;
  std::size_t differ = 0;
  for (char32_t c = 0; c < 0x40000; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c == U'\n') continue;
    const std::string text = encode_utf8(c) + "《か》";
    const auto match = bare.match_at(text, 0);
    const bool in_base = match && match->group(text, 1) == encode_utf8(c);
    if (in_base != is_kanji_run_character(c) && ++differ <= 5) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
    }
  }
  EXPECT_EQ(differ, 0u);
}

TEST(RubyPatterns, SearchFindsWhatThePatternFinds) {
  // Lines where a shortcut could go wrong: runs cut by the start, gaiji bases
  // that hold brackets, readings that never close or hold a line end, and
  // every notation next to every other.
  const std::string lines[] = {
      "勘次《かんじ》は夜《よる》ついて其《その》次《つぎ》の日《ひ》",
      "二三｜日《にち》と霞《かすみ》ヶ｜浦《うら》",
      "※［＃「口＋亞」、第3水準1-15-8］《あ》と字《じ》",
      "前※［＃「a《b》c」］《よみ》後",
      "字※［＃注］《よみ》と※《こめ》",
      "漢字《》と漢字《よみ と漢字《《よみ》》",
      "漢字《よみ\nつづき》と漢字《よみ》",
      "かな《よみ》とＡＢＣ《えーびーしー》とabc《えー》",
      "漢字（かんじ）と漢字(かんじ)と漢字［かんじ］と漢字[かんじ]",
      "漢字（注）と漢字（かんじ）とWindows(R)と(漢字/かんじ)",
      "｜漢字（かんじ）と|漢字(かんじ)と│漢字［かんじ］と｜漢字[かんじ]",
      "#漢字__かんじ__#と[[rb:漢字 > かんじ]]と[ruby:漢字/かんじ]と[r:漢字/かんじ]",
      "<ruby>漢字<rt>かんじ</rt></ruby>と本文［＃「本文」に傍点］",
      "𠀋𡈽《よみ》と丈𠀋《よみ》",
      // Brackets that open no ruby before ones that do, and a gaiji base
      // after a first ruby.
      "字（注）（かんじ）と字［注］［かな］と漢（かん）",
      "漢字《かんじ》と※［＃「a《b》c」］《よみ》と字《じ》",
  };
  for (const std::string& line : lines) {
    for (std::size_t e = 0; e < RUBY_PATTERNS().size(); ++e) {
      const RubyPattern& p = RUBY_PATTERNS()[e];
      for (std::size_t start = 0; start <= line.size(); ++start) {
        if (start < line.size() && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) {
          continue;  // not a character boundary
        }
        SCOPED_TRACE(line + " entry " + std::to_string(e + 1) + " from " + std::to_string(start));
        const auto fast = p.search(line, start, find_literal(line, p.required, start));
        const auto slow = p.regex.find(line, start);
        ASSERT_EQ(fast.has_value(), slow.has_value());
        if (!slow) continue;
        EXPECT_EQ(fast->begin, slow->begin);
        EXPECT_EQ(fast->end, slow->end);
        EXPECT_EQ(fast->group(line, 1), slow->group(line, 1));
        EXPECT_EQ(fast->group(line, 2), slow->group(line, 2));
        // The required text stands in every match.
        EXPECT_NE(slow->group(line, 0).find(p.required), std::string_view::npos);
      }
    }
  }
}

}  // namespace
}  // namespace vp::interchange
