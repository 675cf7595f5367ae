/*
 * Tests the project search from its smallest pieces up to the commands the interface calls. Node
 * files are read as a parsed tree, by the flat reader and by the quick count, and the tree's
 * answer is what the other two are measured against. Folder tests write small projects into a
 * temporary directory and hold summaries and requests for named nodes against the whole search of
 * the same folder. The command tests need the open project's path set first, then compare reply
 * texts; a stop ticket sent in one call is still remembered in later calls of the same test.
 */
#include "commands/project/search.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json_reader.hpp"
#include "base/testing/temp_dir.hpp"
#include "commands/project/test_support.hpp"
#include "interchange/import/text_import.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;
using vp::storage::testing::slurp;
using vp::storage::testing::spit;

// The count is of units, not bytes: 30 times "あ" is 30 characters but 90 bytes, which is how the
// tests below tell windows measured in characters from windows measured in bytes.
std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Drops the paragraph ids and keeps the order, so a comparison covers the wording and sequence of
// the fragments alone.
std::vector<std::string> texts(const std::vector<SearchFragment>& fragments) {
  std::vector<std::string> out;
  for (const auto& f : fragments) out.push_back(f.text);
  return out;
}

// A window holds up to 20 characters before the match and 25 after it, with "..." on a side where
// text was cut. In the second case the match stands at 21, so the leading "c" is cut, and one of
// the 26 "b" is cut at the end. "aaaa" holds "aa" at 0 and at 2, not at 1, because matches do not
// overlap; both windows reach the whole text, hence two equal fragments.
TEST(Search, FragmentWindowsCountCharacters) {
  struct Case {
    std::string text, query;
    std::vector<std::string> fragments;
  };
  const std::string a20 = repeat("a", 20);
  // Thirty characters a side is longer than either half of the window, so both ends are cut.
  // Windows counted in bytes would keep far fewer of these three-byte characters.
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

// Goes through the first four planes and asks ICU about each character has_no_case vouches for.
// The check runs one way: a caseless character that has_no_case does not recognise passes
// unnoticed here, while a cased one it calls caseless fails.
TEST(Search, CharactersTakenAsCaselessHaveNoCase) {
  std::size_t caseless = 0;
  for (char32_t cp = 0; cp < 0x40000; ++cp) {
    // Surrogates are not characters by themselves, so they are passed over before has_no_case is
    // asked about them.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || !has_no_case(cp)) continue;
    ++caseless;
    const auto c = static_cast<UChar32>(cp);
    ASSERT_TRUE(u_tolower(c) == c && u_toupper(c) == c && u_totitle(c) == c &&
                !u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEMAPPED))
        << std::hex << static_cast<std::uint32_t>(cp);
  }
  // Without this floor, a has_no_case that answered false to everything would pass, since the loop
  // would then have nothing to check.
  EXPECT_GT(caseless, 100000u);
}

// Full lower casing looks at the neighbours and may change the length. The last Σ of ΟΔΟΣ becomes
// ς because it ends the word, and ß stays as it is.
TEST(Search, LowerCasingIsFull) {
  EXPECT_EQ(lower_case_full("ΟΔΟΣ Straße ABC　日本"), "οδος straße abc　日本");
  // One character of two bytes becomes two characters of three bytes, an "i" and a combining dot.
  // Positions in lower-cased text therefore cannot be used as they are in the original. It is also
  // why "istanbul" is not found in "İstanbul" further down: the dot stands between the "i" and the
  // "s".
  EXPECT_EQ(lower_case_full("İ"), "i\xCC\x87");
}

TEST(Search, ProjectFilesWithTitlesCaseAndBlanks) {
  vp::testing::TempDir tmp("vp_search");
  const fs::path root = tmp.path();
  // Gives n1 its title by id. No such record is written for n2, so n2 has to fall back to the
  // default title.
  spit(root / "AssetMetadata" / "n1.json", R"({"id":"n1","title":"第一章"})");
  spit(
      root / "nodes" / "n1.json",
      R"({"id":"n1","content":{"type":"root","data":[)"
      R"({"attributes":{"id":"p1","extra":{}},"node":{"type":"paragraph","data":[{"type":"text","data":"Old "},{"type":"text","data":"Lamp の灯"}]}},)"
      R"({"attributes":{"extra":{}},"node":{"type":"heading","data":[{"type":"text","data":"LAMP"}]}}]}})");
  spit(
      root / "nodes" / "n2.json",
      R"({"content":{"type":"doc","content":[{"type":"paragraph","attrs":{"id":"e1"},"content":[{"type":"text","text":"a lamp"}]}]}})");
  // Holds the searched word, yet is missing from the results expected below: the extension is
  // matched in its lower-case spelling.
  spit(root / "nodes" / "n3.JSON",
       R"({"content":{"type":"paragraph","data":[{"type":"text","data":"lamp"}]}})");
  // A file that is no JSON is passed over without failing the search of the others, even though
  // its bytes contain the word.
  spit(root / "nodes" / "n4.json", "not json lamp");

  auto find = [&](std::string q) {
    return json::to_compact(search_results_to_json(search_project_files(root, q)));
  };
  // The first paragraph takes its id from the wrapper's "attributes". The second wrapper has
  // "attributes" but no id in it, which gives null rather than an empty string.
  const std::string n1 =
      R"({"node_id":"n1","title":"第一章","fragments":[{"text":"Old Lamp の灯","paragraph_id":"p1"},{"text":"LAMP","paragraph_id":null}]})";
  // Here the id comes from the paragraph's own "attrs" and the text from "text", the second
  // spelling of the format that the search has to understand.
  const std::string n2 =
      R"({"node_id":"n2","title":"Untitled Node","fragments":[{"text":"a lamp","paragraph_id":"e1"}]})";
  const auto result = find("lAmP");
  // Both orders are accepted because the order in which a directory lists its files is
  // unspecified.
  EXPECT_TRUE(result == "[" + n1 + "," + n2 + "]" || result == "[" + n2 + "," + n1 + "]") << result;
  // A text split over two text nodes is still found.
  EXPECT_EQ(
      find("d lamp"),
      R"([{"node_id":"n1","title":"第一章","fragments":[{"text":"Old Lamp の灯","paragraph_id":"p1"}]}])");
  // A leading blank takes part: "Old Lamp" and "a lamp" have one, "LAMP" not.
  const auto blank_first = find(" lamp");
  // The quotes belong to the text looked for, so this matches a fragment that is exactly LAMP and
  // not one that merely contains it.
  EXPECT_EQ(blank_first.find(R"("LAMP")"), std::string::npos) << blank_first;
  EXPECT_NE(blank_first.find(R"("a lamp")"), std::string::npos) << blank_first;
  EXPECT_EQ(
      find("の灯"),
      R"([{"node_id":"n1","title":"第一章","fragments":[{"text":"Old Lamp の灯","paragraph_id":"p1"}]}])");
  // A query of nothing but blanks finds nothing, the full-width space included, although a blank
  // next to other characters is searched for as typed.
  for (const char* blank : {"", " ", "\u3000\u3000", "\t\n"}) EXPECT_EQ(find(blank), "[]") << blank;
  EXPECT_EQ(find("missing"), "[]");
}

// What one node file gave before the flat reader: the whole file parsed to a
// tree, its content walked.
struct FileMatches {
  // True when the file was accepted and had a "content" member. It separates a refused file from
  // one that was read and held no match, as both leave the fragments empty.
  bool read = false;
  // Each fragment's text with its paragraph id, in the order found. The comparison below covers
  // order and ids as well as the texts.
  std::vector<std::pair<std::string, std::optional<std::string>>> fragments;
  bool operator==(const FileMatches&) const = default;
};

// Takes the parse result instead of the bytes, so that a caller with several queries for one file
// parses it once. A parse error, a root that is no object and a missing "content" all come back as
// not read.
FileMatches with_parsed(const Result<Json>& value, std::string_view q) {
  FileMatches m;
  if (!value || !value->is_object()) return m;
  auto content = value->find("content");
  if (content == value->end()) return m;
  m.read = true;
  std::vector<SearchFragment> found;
  collect_paragraph_matches(*content, q, found);
  for (auto& f : found) m.fragments.emplace_back(f.text, f.paragraph_id);
  return m;
}

// The reference answer for one file: a full parse that does not depend on the flat reader under
// test.
FileMatches with_tree(std::string_view bytes, std::string_view q) {
  return with_parsed(json::parse(bytes), q);
}

// Runs the flat reader and, on the same bytes, the two counts. The checks inside report into
// whichever test called, so each test that uses this helper also tests that the counts agree with
// the fragments.
FileMatches with_flat_reader(std::string_view bytes, std::string_view q) {
  FileMatches m;
  std::vector<SearchFragment> found;
  m.read = collect_file_matches(bytes, q, found);
  for (auto& f : found) m.fragments.emplace_back(f.text, f.paragraph_id);
  // Counting alone (a search told in brief) finds as many.
  const std::optional<std::size_t> counted = count_file_matches(bytes, q);
  // The plain count tells a file it could not read (no value) from a file without matches (zero),
  // so the read flag decides which of the two is expected.
  EXPECT_EQ(counted, m.read ? std::optional(found.size()) : std::nullopt) << bytes << " " << q;
  // So does the quick count, where it does not leave the file to the reader.
  std::string paragraph;
  const std::optional<std::size_t> quick = quick_count_file_matches(bytes, q, paragraph);
  // The quick count uses its empty result differently: it means the shape was left to the full
  // reader, and a refused file gives 0. That is why the other count's missing value is taken as 0
  // before the two are compared.
  if (quick) EXPECT_EQ(*quick, counted.value_or(0)) << bytes << " " << q;
  return m;
}

// Puts the given blocks, separated by commas where there are several, into the data of a root
// node. They go in unchanged, so a caller can pass malformed JSON and get a malformed file.
std::string paragraph(std::string_view members) {
  return std::string(R"({"id":"n","content":{"type":"root","data":[)") + std::string(members) +
         "]}}";
}

// The table fixes how many fragments the tree finds, and the tree then fixes the texts, ids and
// read flag the flat reader must give. Own text comes before that of the marks wherever the keys
// stand: with marks of "a " ahead of data "lamp", the paragraph reads "lampa " and "lampa" is
// found.
TEST(Search, FlatReaderFindsWhatTheTreeFinds) {
  struct Case {
    std::string file, query;
    std::size_t fragments;  // as the tree finds them
  };
  // The outer object, 123 arrays, the paragraph, its data array and the text node make 127 levels,
  // which the reader still accepts. One more array makes 128, and the whole file is refused.
  const std::string deep_ok = R"({"content":)" + repeat("[", 123) +
                              R"({"type":"paragraph","data":[{"type":"text","data":"deep"}]})" +
                              repeat("]", 123) + "}";
  const std::string too_deep = R"({"content":)" + repeat("[", 124) +
                               R"({"type":"paragraph","data":[{"type":"text","data":"deep"}]})" +
                               repeat("]", 124) + "}";
  // More members than the quick count can keep apart: "type" and k0 to k14 fill its 16 slots, so
  // it gives up at k15 and leaves the file to the full reader. The flat reader must still cope
  // with all of them.
  std::string wide = R"({"content":{"type":"paragraph",)";
  for (int i = 0; i < 40; ++i)
    wide += "\"k" + std::to_string(i) + "\":{\"type\":\"text\",\"data\":\"w\"},";
  // Repeats k3, 36 keys after its first appearance. Its last value counts, so the paragraph
  // contains "wide" although the first k3 held a mere "w".
  wide += R"("k3":{"type":"text","data":"wide"},"data":[]}})";
  // The data goes between the quotes without being escaped, so a case can hand over an escape, a
  // raw control byte or broken UTF-8 exactly as it should stand in the file.
  const auto text_node = [](std::string_view data) {
    return paragraph(R"({"type":"paragraph","data":[{"type":"text","data":")" + std::string(data) +
                     R"("}]})");
  };
  // A count of 0 covers both a refused file and one that was read without a match; comparing the
  // read flag in the loop keeps the two apart. Where a key is repeated the last value decides, so
  // a paragraph whose second "type" is "x" is no paragraph any more and its "lamp" is not found.
  const std::vector<Case> cases = {
      // Escapes, surrogate pairs and a raw character read alike.
      {paragraph(
           R"({"type":"paragraph","data":[{"type":"text","data":"\u004camp \"q\" \ud83d\ude00 \/"}]})"),
       "lamp \"q\" \U0001F600 /", 1},
      {paragraph(R"({"type":"paragraph","data":[{"type":"text","data":"\ud83d\ude00 and 😀"}]})"),
       "😀", 2},
      // Case folding: final sigma, dotted capital I, Kelvin sign, full width.
      {paragraph(
           R"({"type":"heading","data":[{"type":"text","data":"ΟΔΟΣ İstanbul \u212Aelvin ＡＢＣ"}]})"),
       "οδο", 1},
      {paragraph(
           R"({"type":"heading","data":[{"type":"text","data":"ΟΔΟΣ İstanbul \u212Aelvin ＡＢＣ"}]})"),
       "kelvin", 1},
      {paragraph(
           R"({"type":"heading","data":[{"type":"text","data":"ΟΔΟΣ İstanbul \u212Aelvin ＡＢＣ"}]})"),
       "ａｂｃ", 1},
      // A repeated key keeps its place and its last value.
      {paragraph(R"({"type":"paragraph","data":[{"type":"text","data":"gone","data":"lamp"}]})"),
       "lamp", 1},
      {paragraph(R"({"type":"paragraph","data":[{"type":"text","data":"lamp","data":"gone"}]})"),
       "lamp", 0},
      {paragraph(R"({"type":"paragraph","type":"x","data":[{"type":"text","data":"lamp"}]})"),
       "lamp", 0},
      {R"({"content":{"type":"root"},"content":{"type":"paragraph","data":[{"type":"text","data":"lamp"}]}})",
       "lamp", 1},
      {wide, "wide", 1},
      {wide, "wwwwide", 1},
      // Members before "type", "text" for "data", what is not a string.
      {paragraph(
           R"({"data":[{"marks":[{"type":"text","data":"a "}],"data":"lamp","type":"text"}],"type":"paragraph"})"),
       "lampa", 1},
      {paragraph(
           R"({"type":"paragraph","data":[{"type":"text","text":"la"},{"type":"text","data":5,"text":"x"},{"type":"text","data":"mp"}]})"),
       "lamp", 1},
      // Ids: "attrs" before "attributes"; a wrapper's node; ids that are no strings.
      {paragraph(
           R"({"attributes":{"id":"w"},"node":{"type":"paragraph","attrs":{"id":"x"},"data":[{"type":"text","data":"lamp"}]}})"),
       "lamp", 1},
      {paragraph(
           R"({"type":"paragraph","attributes":{"id":"a"},"attrs":7,"data":[{"type":"text","data":"lamp"}]})"),
       "lamp", 1},
      {paragraph(
           R"({"type":"paragraph","attributes":{"id":3},"data":[{"type":"text","data":"lamp"}]})"),
       "lamp", 1},
      {paragraph(
           R"({"attributes":{"id":"w"},"node":{"type":"root","data":[{"type":"heading","data":[{"type":"text","data":"lamp"}]}]}})"),
       "lamp", 1},
      // Nesting up to the reader's limit and one past it.
      {deep_ok, "deep", 1},
      {too_deep, "deep", 0},
      // What the reader refuses, and files without content.
      {paragraph(R"({"type":"paragraph","data":[{"type":"text","data":"lamp"}]})") + " x", "lamp",
       0},
      {"\xEF\xBB\xBF" + paragraph(R"({"type":"paragraph","data":[{"type":"text","data":"lamp"}]})"),
       "lamp", 0},
      {paragraph(R"({"type":"paragraph","data":[{"type":"text","data":"lamp\x01"}]})"), "lamp", 0},
      {paragraph(R"({"type":"paragraph","data":[{"type":"text","data":"la\xFFmp"}]})"), "lamp", 0},
      {paragraph(R"({"type":"paragraph","data":[{"type":"text","data":"\ud83d lamp"}]})"), "lamp",
       0},
      {paragraph(R"({"type":"paragraph","data":[{"type":"text","data":"lamp"},]})"), "lamp", 0},
      {paragraph(R"({"type":"paragraph","data":[{"type":"text","data":"lamp"}],"n":01})"), "lamp",
       0},
      {paragraph(
           R"({"type":"paragraph","data":[{"type":"text","data":"lamp"}],"n":-1.5e3,"b":[true,false,null]})"),
       "lamp", 1},
      // Long plain runs (read eight bytes at a time) ending in an escape, a
      // fault or the end of the input; UTF-8 the reader refuses inside one.
      {text_node("abcdefghijklmnop\\u004camp\\\"x"), "lamp\"x", 1},
      {text_node("abcdefghijklmnoplamp\\u00"), "lamp", 0},
      {text_node("abcdefghijklmnop\\tlamp"), "lamp", 1},
      {text_node("abcdefghijklmnop\x1Flamp"), "lamp", 0},
      {text_node("abcdefghijklmnop\tlamp"), "lamp", 0},
      {text_node("土土土土土土la\xED\xA0\x80mp"), "lamp", 0},
      {text_node("土土土土土土lamp\xE0\x80\x80"), "lamp", 0},
      {text_node("土土土土土土lamp\xF4\x90\x80\x80"), "lamp", 0},
      {text_node("土土土土土土lamp\xC3\xA9土土"), "lampé", 1},
      {text_node("土土土土土土lamp\xE5\x9C"), "lamp", 0},
      {R"({"content":{"type":"paragraph","data":[{"type":"text","data":"abcdefghijklmnoplamp)",
       "lamp", 0},
      {R"({"content":{"type":"paragraph","data":[{"type":"text","abcdefghijklmnop\u0064ata":"lamp"}]}})",
       "lamp", 0},
      {R"({"content":{"type":"paragraph","data":[{"type":"text","\u0064ata":"lamp"}]}})", "lamp",
       1},
      // Indentation of every length, mixed with other blanks, and what
      // follows it at the end.
      {"{\n" + repeat(" ", 7) + "\"content\":" + repeat(" ", 8) + "{\n" + repeat(" ", 9) +
           "\"type\"" + repeat(" ", 16) + ":\t\"paragraph\",\r\n" + repeat(" ", 17) +
           "\"data\": [\n" + repeat(" ", 24) + "{\"type\":  \"text\", \"data\":\"lamp\"}" +
           repeat(" ", 8) + "\n  \t" + repeat(" ", 8) + "]}}" + repeat(" ", 19),
       "lamp", 1},
      {paragraph(R"({"type":"paragraph","data":[{"type":"text","data":"lamp"}]})") +
           repeat(" ", 16) + "x",
       "lamp", 0},
      {paragraph(R"({"type":"paragraph","data":[{"type":"text","data":"lamp"}]})") +
           repeat(" ", 16) + "\x01" + repeat(" ", 8),
       "lamp", 0},
      {repeat(" ", 16) + "{" + repeat(" ", 16) + "}" + repeat(" ", 16), "lamp", 0},
      {R"([{"content":{"type":"paragraph","data":[{"type":"text","data":"lamp"}]}}])", "lamp", 0},
      {R"({"contents":{"type":"paragraph","data":[{"type":"text","data":"lamp"}]}})", "lamp", 0},
      {R"({"content":{"type":"paragraph","data":[{"type":"text","data":"lamp"}]})", "lamp", 0},
  };
  for (const Case& c : cases) {
    const FileMatches tree = with_tree(c.file, c.query);
    EXPECT_EQ(tree.fragments.size(), c.fragments) << c.file;
    // Compares with the tree rather than with the table, so a wrong id, a wrong text or a refusal
    // by one reader alone fails even when the numbers agree.
    EXPECT_EQ(with_flat_reader(c.file, c.query), tree) << c.file;
  }
}

TEST(Search, QuickCountCountsWhatTheReaderCounts) {
  struct Case {
    std::string members, query;
    std::size_t count;  // as the whole search counts
    bool quick;         // whether the quick count answers rather than the reader
  };
  // One block of the given type with the given nodes as its data; a trailing comma in the nodes is
  // kept and makes the block invalid.
  const auto text = [](std::string_view type, std::string_view nodes) {
    return R"({"type":")" + std::string(type) + R"(","data":[)" + std::string(nodes) + "]}";
  };
  // A text node whose data is inserted as it stands, so escapes in a case reach the reader
  // undecoded.
  const auto run = [](std::string_view data) {
    return R"({"type":"text","data":")" + std::string(data) + R"("})";
  };
  // Text nodes are joined before counting: "aaaa" and "a" make "aaaaa", which holds "aa" twice
  // without overlap. A "data" that is present but no string still rules out "text", so data 7
  // beside text "lamp" counts none. A paragraph inside "attributes" is dropped once the wrapper's
  // node proves to be a paragraph, giving 0; under "attrs" nothing marks a wrapper, so both
  // paragraphs count, giving 2.
  const std::vector<Case> cases = {
      // Japanese and English, letter case, occurrences as the search counts them.
      {text("paragraph", run("勘次は勘次の")), "勘次", 2, true},
      {text("heading", run("LAMP, Lamp and lamp")), "lamp", 3, true},
      {text("paragraph", run("ÉCOLE école")), "école", 2, true},
      {text("paragraph", run(R"(\u212Aelvin İstanbul)")), "kelvin", 1, true},
      {text("paragraph", run("İstanbul")), "istanbul", 0, true},
      {text("paragraph", run("aaaa") + "," + run("a")), "aa", 2, true},
      {text("paragraph", run("勘勘勘")), "勘勘", 1, true},
      // Split by escapes, by text nodes, marks and inline nodes.
      {text("paragraph", run(R"(勘\"次)")), "勘次", 0, true},
      {text("paragraph", run(R"(勘\u3000次)")), "勘\u3000次", 1, true},
      {text("paragraph", run(R"(\u52d8次)")), "勘次", 1, true},
      {text("paragraph", run(R"(\"q\" \/)")), "\"q\" /", 1, true},
      {text("paragraph", run("勘") + R"(,{"type":"text","data":"次","marks":[{"type":"bold"}]})"),
       "勘次", 1, true},
      {text("paragraph", R"({"type":"ruby","data":[)" + run("勘") +
                             R"(],"attrs":{"ruby":"かん"}},)" + run("次")),
       "勘次", 1, true},
      {text("paragraph", R"({"type":"text","data":"勘","marks":[)" + run("次") + "]}"), "勘次", 1,
       true},
      // What is no text: attributes, keys, a string that is not a text
      // node's, other members of the file, two paragraphs.
      {R"({"attributes":{"id":"勘次"},"node":)" + text("paragraph", run("勘")) + "}", "勘次", 0,
       true},
      {text("paragraph", R"({"type":"text","data":"勘","勘次":"勘次"})"), "勘次", 0, true},
      {text("paragraph", R"({"type":"ruby","data":"勘次","text":"勘次"})"), "勘次", 0, true},
      {text("paragraph", run("勘")) + "," + text("paragraph", run("次")), "勘次", 0, true},
      {R"({"type":"root","title":"勘次","data":[)" + text("paragraph", run("勘次")) + "]}", "勘次",
       1, true},
      {R"({"type":"text","data":"勘次"})", "勘次", 0, true},
      // "data" before "text" of a text node, whichever comes first.
      {text("paragraph", R"({"type":"text","text":"la","data":"mp"})"), "la", 0, true},
      {text("paragraph", R"({"type":"text","text":"la","data":"mp"})"), "mp", 1, true},
      {text("paragraph", R"({"type":"text","data":7,"text":"lamp"})"), "lamp", 0, true},
      {text("paragraph", R"({"type":"text","text":"lamp"})"), "lamp", 1, true},
      // A wrapper counts its node alone; without attributes, every paragraph in it.
      {R"({"attributes":{"x":)" + text("paragraph", run("lamp")) + R"(},"node":)" +
           text("paragraph", run("no")) + "}",
       "lamp", 0, true},
      {R"({"attrs":{"x":)" + text("paragraph", run("lamp")) + R"(},"node":)" +
           text("paragraph", run("lamp")) + "}",
       "lamp", 2, true},
      {R"({"node":)" + text("paragraph", run("lamp")) + R"(,"attributes":{}})", "lamp", 1, true},
      // Shapes left to the reader: a member before a text node's or
      // paragraph's "type", a repeated key, a key with escapes, a
      // paragraph's own node.
      {text("paragraph", R"({"marks":[)" + run("a ") + R"(],"data":"lamp","type":"text"})"),
       "lampa", 1, false},
      {text("paragraph", R"({"type":"text","marks":[)" + run("a ") + R"(],"data":"lamp"})"),
       "lampa", 1, false},
      {R"({"data":[)" + run("lamp") + R"(],"type":"paragraph"})", "lamp", 1, false},
      {text("paragraph", R"({"type":"text","data":"gone","data":"lamp"})"), "lamp", 1, false},
      {text("paragraph", R"({"type":"text","\u0064ata":"lamp"})"), "lamp", 1, false},
      {R"({"type":"paragraph","attributes":{},"node":)" + text("paragraph", run("no")) +
           R"(,"data":[)" + run("lamp") + "]}",
       "lamp", 0, false},
  };
  for (const Case& c : cases) {
    const std::string file = paragraph(c.members);
    const std::optional<std::size_t> counted = count_file_matches(file, c.query);
    // Checks the table itself against the full count first, so that a wrong expectation is not
    // blamed on the quick count.
    EXPECT_EQ(counted, std::optional(c.count)) << file << " " << c.query;
    std::string storage;
    const std::optional<std::size_t> quick = quick_count_file_matches(file, c.query, storage);
    // Giving up costs time and not correctness, so a count that began to leave more files to the
    // reader would still agree everywhere else. This line notices, and it needs changing whenever
    // the quick count learns or drops a shape.
    EXPECT_EQ(quick.has_value(), c.quick) << file << " " << c.query;
    if (quick) EXPECT_EQ(*quick, c.count) << file << " " << c.query;
  }
  // A file the reader refuses counts none, though its text holds the query.
  std::string storage;
  // The refusals strike at different moments. The leading byte order mark fails before anything is
  // read, the trailing comma and the control byte inside the paragraph, and the " x" after a
  // paragraph has already been counted, so that count of 1 has to be thrown away.
  for (const std::string& refused : {paragraph(text("paragraph", run("lamp") + ",")),
                                     "\xEF\xBB\xBF" + paragraph(text("paragraph", run("lamp"))),
                                     paragraph(text("paragraph", run("lamp"))) + " x",
                                     paragraph(text("paragraph", run("lamp\x01")))}) {
    EXPECT_EQ(count_file_matches(refused, "lamp"), std::nullopt) << refused;
    // Zero and not an empty result: an empty one would send the caller to the full reader, which
    // refuses the file as well.
    EXPECT_EQ(quick_count_file_matches(refused, "lamp", storage), std::optional<std::size_t>(0))
        << refused;
  }
}

// The quick count passes runs of Japanese characters and keys without the
// scanner's own decoding: each byte it passes must be one the reader takes,
// and a file the reader refuses must count none.
TEST(Search, QuickCountRefusesWhatTheReaderRefuses) {
  const auto file = [](std::string_view data) {
    return paragraph(R"({"type":"paragraph","data":[{"type":"text","data":")" + std::string(data) +
                     R"("}]})");
  };
  struct Case {
    std::string file, query;
    std::optional<std::size_t> count;  // none where the reader refuses the file
  };
  const std::string run16 = repeat("勘", 6);  // 18 bytes: runs past a 16-byte step
  // The valid file that the blank and truncation cases are derived from; each takes a changed
  // copy.
  const std::string whole = file("勘次");
  // The file with `blanks` after an object's opening brace.
  const auto spaced = [&](std::string_view blanks) {
    std::string out = whole;
    // The added 1 steps over the brace, so the blanks land between it and the first key. JSON
    // allows space, tab, line feed and carriage return there, which is why the cases with \x0B and
    // \x0C are refused.
    out.insert(out.find(R"({"type":"text")") + 1, blanks);
    return out;
  };
  // The valid characters are U+0800, U+D7FF, U+FFFF and U+10FFFF, each the last or first its
  // length or range allows. The invalid ones lie just beyond: overlong forms, a surrogate, a lone
  // continuation byte, a lead byte above the range and sequences cut short. The second truncated
  // file ends three bytes into the text, after a whole 勘, so the term is present but its string is
  // never closed.
  const std::vector<Case> cases = {
      // A term split by an escape counts only as the escape reads.
      {file(R"(勘\u3042次)"), "勘あ次", 1},
      {file(R"(勘\u3042次)"), "勘次", 0},
      {file(R"(勘\n次)"), "勘\n次", 1},
      {file(R"(勘\n次)"), "勘次", 0},
      // In a key or an attribute, a term is no text.
      {paragraph(R"({"type":"paragraph","data":[{"type":"text","data":"x","勘次":"勘次"}]})"),
       "勘次", 0},
      {paragraph(R"({"attributes":{"勘次":"勘次"},"node":{"type":"paragraph","data":[]}})"), "勘次",
       0},
      // Characters of every length, at the edges of what is valid.
      {file("\xE0\xA0\x80勘次\xED\x9F\xBF\xEF\xBF\xBF"), "勘次", 1},
      {file("😀勘次\xF4\x8F\xBF\xBF é"), "勘次", 1},
      {file(run16 + "勘次" + run16), "勘次", 1},
      // Line breaks and indentation of every width, with other blanks among them.
      {spaced("\n" + repeat(" ", 20) + "\t\r\n" + repeat(" ", 18)), "勘次", 1},
      {spaced("\n" + repeat(" ", 16) + "\n" + repeat(" ", 3) + "\n"), "勘次", 1},
      {spaced("\n" + repeat(" ", 20) + "\x0B"), "勘次", std::nullopt},
      {spaced("\n" + repeat(" ", 17) + "\x0C "), "勘次", std::nullopt},
      {whole + "\n" + repeat(" ", 40), "勘次", 1},
      {whole + "\n" + repeat(" ", 40) + "\n" + repeat(" ", 20) + "}", "勘次", std::nullopt},
      // Truncated files.
      {whole.substr(0, whole.size() - 1), "勘次", std::nullopt},
      {whole.substr(0, whole.find("勘次") + 3), "勘", std::nullopt},
      // Invalid UTF-8 in a text, in a run of characters, in a key.
      {file("勘次\xE5\x8B"), "勘次", std::nullopt},
      {file(run16 + "\xE5\x8B(勘次"), "勘次", std::nullopt},
      {file("勘次\xE0\x80\x80"), "勘次", std::nullopt},
      {file("勘次\xED\xA0\x80"), "勘次", std::nullopt},
      {file("勘次\xC0\xAF"), "勘次", std::nullopt},
      {file("勘次\x80"), "勘次", std::nullopt},
      {file("勘次\xF5\x80\x80\x80"), "勘次", std::nullopt},
      {file("勘次\xEF\xBF"), "勘次", std::nullopt},
      {paragraph(std::string(R"({"type":"paragraph","data":[{"type":"text","data":"勘次",")") +
                 "\xE5\x8B" + R"(":1}]})"),
       "勘次", std::nullopt},
  };
  // One buffer serves the whole table. The count empties it at the start of each paragraph, so
  // what an earlier file left behind must not show in a later result.
  std::string storage;
  for (const Case& c : cases) {
    EXPECT_EQ(count_file_matches(c.file, c.query), c.count) << c.file << " " << c.query;
    // An empty result fails here even for a refused file, so none of these shapes may be left to
    // the full reader.
    EXPECT_EQ(quick_count_file_matches(c.file, c.query, storage),
              std::optional<std::size_t>(c.count.value_or(0)))
        << c.file << " " << c.query;
  }
}

TEST(Search, FlatReaderFindsWhatTheTreeFindsInImportedBooks) {
  // Without the variable the fixtures are looked for below the current directory, so the test then
  // has to be started from the source tree.
  const char* source = std::getenv("VP_TEST_SOURCE_DIR");
  const fs::path books = fs::path(source ? source : ".") / "tests" / "fixtures" / "aozora";
  const std::vector<std::string> queries = {"した", "「", "ない。", "a"};
  vp::testing::TempDir tmp("vp_search_books");
  std::size_t files = 0, found = 0;
  for (const char* book : {"izumi-kyoka_nihonbashi.txt", "kitahara-hakushu_omoide.txt"}) {
    const fs::path project = tmp.path() / book;
    fs::create_directories(project);
    auto imported = interchange::import_text_file(project, books / book, false, std::nullopt);
    ASSERT_TRUE(imported.has_value()) << imported.error();
    for (const auto& entry : fs::directory_iterator(project / "nodes")) {
      const std::string bytes = slurp(entry.path());
      // Parsed once per file and used for each query; the search terms do not affect the tree.
      const auto value = json::parse(bytes);
      ++files;
      for (const std::string& q : queries) {
        const FileMatches tree = with_parsed(value, q);
        // Two readers that both refused a file would compare as equal, so the comparison below
        // means something only after the tree is known to have been read.
        ASSERT_TRUE(tree.read) << entry.path();
        found += tree.fragments.size();
        EXPECT_EQ(with_flat_reader(bytes, q), tree) << entry.path() << " " << q;
        // The import's files are all in the shape the quick count reads alone.
        std::string storage;
        // Tests that there is an answer, not its value: an optional holding 0 passes. Whether the
        // number is right was checked inside with_flat_reader.
        EXPECT_TRUE(quick_count_file_matches(bytes, q, storage)) << entry.path();
      }
    }
  }
  // These floors keep the test from passing on an import that wrote few files or on queries that
  // matched next to nothing.
  EXPECT_GT(files, 10u);
  EXPECT_GT(found, 1000u);
}

TEST(Search, LinksOutOfTheProjectAreNotFollowed) {
  vp::testing::TempDir tmp("vp_search_links");
  const fs::path outside = tmp.path() / "outside";
  const std::string lamp =
      R"({"content":{"type":"paragraph","data":[{"type":"text","data":"lamp"}]}})";
  spit(outside / "secret.json", lamp);
  spit(outside / "nodes" / "far.json", lamp);
  // Has the same id as the project's own node but another title, so following the link would show
  // up as "Outside title" in the result.
  spit(outside / "AssetMetadata" / "in.json", R"({"id":"in","title":"Outside title"})");

  struct Case {
    std::string name;
    std::vector<std::pair<std::string, fs::path>> links;  // below the project, to
    std::string found;                                    // node ids and titles found
  };
  // What counts is where a link leads, not that it is a link: "../notes/kept.json" resolves from
  // the nodes folder to a file inside the project and is read. A "nodes" folder that leads out
  // yields no results at all, while titles that lead out cost just the title, and the node is
  // still found.
  const std::vector<Case> cases = {
      {"file out", {{"nodes/out.json", outside / "secret.json"}}, "in:Inside;"},
      {"file in", {{"nodes/alias.json", "../notes/kept.json"}}, "alias:Untitled Node;in:Inside;"},
      {"broken", {{"nodes/gone.json", outside / "missing.json"}}, "in:Inside;"},
      {"folder out", {{"nodes", outside / "nodes"}}, ""},
      {"titles out", {{"AssetMetadata", outside / "AssetMetadata"}}, "in:Untitled Node;"},
  };
  for (const Case& c : cases) {
    const fs::path root = tmp.path() / c.name;
    spit(root / "notes" / "kept.json", lamp);
    // A real folder must not be created under a name that is to become a link, since creating the
    // symlink would fail on it. These flags say which of the two folders to leave out.
    bool nodes_linked = false, titles_linked = false;
    for (const auto& [at, to] : c.links) {
      nodes_linked |= at == "nodes";
      titles_linked |= at == "AssetMetadata";
    }
    if (!nodes_linked) spit(root / "nodes" / "in.json", lamp);
    if (!titles_linked) spit(root / "AssetMetadata" / "in.json", R"({"id":"in","title":"Inside"})");
    // Comes after the files are written, because links such as nodes/out.json need their parent
    // folder to exist already.
    for (const auto& [at, to] : c.links) fs::create_symlink(to, root / at);

    std::vector<std::string> found;
    for (const SearchResult& r : search_project_files(root, "LAMP")) {
      found.push_back(r.node_id + ":" + r.title + ";");
    }
    // Puts the nodes in a fixed order, so the joined text does not depend on how the directory was
    // listed.
    std::sort(found.begin(), found.end());
    std::string joined;
    for (const auto& f : found) joined += f;
    EXPECT_EQ(joined, c.found) << c.name;
  }
}

// Four nodes with the same text, differing in how their title can be found: a record named after
// the node, one under another file name, one named after it but holding another id, and a broken
// one beside a good one.
TEST(Search, TitlesComeFromTheNodesOwnRecordElseFromAnyRecordOfItsId) {
  vp::testing::TempDir tmp("vp_search_titles");
  const fs::path root = tmp.path();
  const std::string lamp =
      R"({"content":{"type":"paragraph","data":[{"type":"text","data":"lamp"}]}})";
  for (const char* id : {"a", "b", "c", "d"})
    spit(root / "nodes" / (std::string(id) + ".json"), lamp);
  spit(root / "AssetMetadata" / "a.json", R"({"id":"a","title":"Own"})");
  spit(root / "AssetMetadata" / "x.json", R"({"id":"b","title":"Other file"})");
  // The file name alone is not enough. The id inside is "zz", so c gets the default title and not
  // this one.
  spit(root / "AssetMetadata" / "c.json", R"({"id":"zz","title":"Not c"})");
  // Cut off in the middle, so it cannot be parsed. The search must go on to y.json for the title
  // of d instead of settling for the default.
  spit(root / "AssetMetadata" / "d.json", R"({"id":"d","title":)");
  spit(root / "AssetMetadata" / "y.json", R"({"id":"d","title":"Kept"})");
  std::vector<std::string> found;
  for (const SearchResult& r : search_project_files(root, "lamp")) {
    found.push_back(r.node_id + ":" + r.title);
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::string>{"a:Own", "b:Other file", "c:Untitled Node", "d:Kept"}));
}

// Summaries, against the whole search of the same folder.
std::vector<std::pair<std::string, std::size_t>> counts_of(const std::vector<SearchResult>& all) {
  std::vector<std::pair<std::string, std::size_t>> out;
  for (const SearchResult& r : all) out.emplace_back(r.node_id, r.fragments.size());
  return out;
}

// Gives the summary the same shape as the whole search. Comparing the two lists compares their
// order too, so a summary has to name its nodes in the order the whole search does.
std::vector<std::pair<std::string, std::size_t>> counts_of(const SearchSummary& summary) {
  std::vector<std::pair<std::string, std::size_t>> out;
  for (const SearchNodeCount& n : summary.nodes) out.emplace_back(n.node_id, n.count);
  return out;
}

// Compares results as the interface would receive them: ids, titles, fragment texts and paragraph
// ids in one string.
std::string shown(std::vector<SearchResult> results) {
  return json::to_compact(search_results_to_json(std::move(results)));
}

// A book dealt out over 150 chapters.
struct BookProject {
  BookProject() : tmp("vp_search_summary") {
    const char* source = std::getenv("VP_TEST_SOURCE_DIR");
    const fs::path book = fs::path(source ? source : ".") / "tests" / "fixtures" / "aozora" /
                          "kitahara-hakushu_omoide.txt";
    const fs::path imported = tmp.path() / "book";
    fs::create_directories(imported);
    auto done = interchange::import_text_file(imported, book, false, std::nullopt);
    // A constructor cannot use the ASSERT form, which returns from the function, so a failed
    // import is reported here and the code below still runs.
    EXPECT_TRUE(done.has_value()) << done.error();
    std::vector<Json> blocks;
    for (const auto& entry : fs::directory_iterator(imported / "nodes")) {
      auto file = json::parse(slurp(entry.path()));
      // Takes the blocks of all imported files into one list, in whatever order the directory
      // gives them. What ends up in a particular node may differ between systems, so the tests
      // draw their expectations from a whole search of this same folder.
      for (Json& block : (*file)["content"]["data"]) blocks.push_back(std::move(block));
    }
    root = tmp.path() / "project";
    for (std::size_t n = 0; n < kNodes; ++n) {
      Json data = Json::array();
      // Multiplying before dividing gives neighbouring nodes a common boundary, so each block
      // lands in exactly one node and the sizes differ by at most one. With 310 blocks node 0
      // takes 0 and 1, and node 14 takes 28 to 30. With fewer than 150 blocks some nodes would be
      // empty.
      for (std::size_t b = blocks.size() * n / kNodes; b < blocks.size() * (n + 1) / kNodes; ++b) {
        data.push_back(blocks[b]);
      }
      const std::string id = "node-" + std::to_string(n);
      spit(root / "nodes" / (id + ".json"),
           json::to_compact(Json{{"id", id}, {"content", {{"type", "root"}, {"data", data}}}}));
      spit(root / "AssetMetadata" / (id + ".json"),
           json::to_compact(Json{{"id", id}, {"title", "章" + std::to_string(n)}}));
    }
  }
  static constexpr std::size_t kNodes = 150;
  vp::testing::TempDir tmp;
  fs::path root;
};

TEST(Search, SummaryCountsWhatTheWholeSearchFindsAndDetailsTheNodesAsked) {
  BookProject book;
  for (const std::string query : {"の", "tonka", "GONSHAN", "潜水艦", " ", ""}) {
    const std::vector<SearchResult> all = search_project_files(book.root, query);
    // The first nodes found, one that does not hold the query, one no file is named after.
    std::vector<std::string> asked = {"node-149", "no-such-node"};
    for (std::size_t i = 0; i < std::min<std::size_t>(all.size(), 3); ++i)
      asked.push_back(all[i].node_id);
    // The default stop token can never ask for a stop, so a summary is expected and the optional
    // is dereferenced straight away. The id without a file must be passed over without an error.
    const SearchSummary summary = *summarize_project_search(book.root, query, {asked, {}, {}});
    EXPECT_EQ(counts_of(summary), counts_of(all)) << query;
    // Kept in the order of the whole search, not in that of the request: a summary's details
    // follow the search, whereas search_project_nodes below follows the ids it is given.
    std::vector<SearchResult> wanted;
    for (const SearchResult& r : all) {
      if (std::find(asked.begin(), asked.end(), r.node_id) != asked.end()) wanted.push_back(r);
    }
    EXPECT_EQ(shown(summary.results), shown(wanted)) << query;
    if (query == "の") EXPECT_GT(all.size(), 100u);
    if (query == "tonka") EXPECT_FALSE(all.empty());
    // The rest on demand, node by node, in the order asked.
    std::vector<std::string> later;
    // Walks backwards from the end, comparing before it decrements so that the unsigned index
    // cannot wrap at zero. The reversed order shows that the answer follows the request and not
    // the folder.
    for (std::size_t i = all.size(); i-- > 0 && later.size() < 5;) later.push_back(all[i].node_id);
    std::vector<SearchResult> expected;
    for (const std::string& id : later) {
      for (const SearchResult& r : all) {
        if (r.node_id == id) expected.push_back(r);
      }
    }
    // For a query that finds nothing the list is empty, so node-0 is asked for instead; it has no
    // match, and the expected answer stays empty.
    later.push_back(later.empty() ? "node-0" : later.front());  // asked twice, answered once
    EXPECT_EQ(shown(search_project_nodes(book.root, query, later)), shown(expected)) << query;
  }
  EXPECT_TRUE(search_project_files(book.root, "潜水艦").empty());
}

TEST(Search, SummaryLeavesOutTheNodesCountedBesideIt) {
  BookProject book;
  for (const std::string query : {"の", "tonka", "GONSHAN"}) {
    const std::vector<SearchResult> all = search_project_files(book.root, query);
    ASSERT_GE(all.size(), 2u) << query;
    // The first nodes found, one that does not hold the query, one no file is named after.
    std::vector<std::string> counted = {"no-such-node", all[0].node_id, all[1].node_id};
    if (query != "の") counted.push_back("node-149");
    std::vector<SearchResult> rest;
    for (const SearchResult& r : all) {
      if (std::find(counted.begin(), counted.end(), r.node_id) == counted.end()) rest.push_back(r);
    }
    // The first id is also in the counted list. Being counted elsewhere wins over being detailed,
    // so one result is expected and not two.
    const std::vector<std::string> detailed = {all[0].node_id, rest.front().node_id};
    const SearchSummary summary =
        *summarize_project_search(book.root, query, {detailed, counted, {}});
    EXPECT_EQ(counts_of(summary), counts_of(rest)) << query;
    EXPECT_EQ(shown(summary.results), shown({rest.front()})) << query;
  }
  // Every node counted beside it: nothing is left to read.
  std::vector<std::string> every;
  for (std::size_t n = 0; n < BookProject::kNodes; ++n)
    every.push_back("node-" + std::to_string(n));
  // Each node is named in both lists, which leaves neither counts nor details, even for a term
  // found in most of the book.
  const SearchSummary none = *summarize_project_search(book.root, "の", {every, every, {}});
  EXPECT_TRUE(none.nodes.empty());
  EXPECT_TRUE(none.results.empty());
}

TEST(Search, AStoppedSummaryIsNothingNeverPart) {
  BookProject book;
  const std::string query = "の";
  const auto whole = counts_of(search_project_files(book.root, query));
  std::stop_source stopped;
  stopped.request_stop();
  // A stop asked for before the start gives no summary at all. An empty summary would look like a
  // search that found nothing.
  EXPECT_FALSE(summarize_project_search(book.root, query, {{}, {}, stopped.get_token()}));
  // Stopped while it reads, wherever it has got to: all the counts, or none.
  for (int round = 0; round < 20; ++round) {
    std::stop_source stop;
    std::optional<SearchSummary> summary;
    // Writes to the summary through a reference, so it is declared after the summary and the stop
    // source: should the round end early, the thread is joined before either of them is destroyed.
    std::jthread reader([&] {
      summary = summarize_project_search(book.root, query, {{}, {}, stop.get_token()});
    });
    // Gives the reader a chance to begin, so that over the rounds the stop can fall before, during
    // or after the reading. None of these is guaranteed, and the check accepts each outcome.
    std::this_thread::yield();
    stop.request_stop();
    // The summary may be looked at once the thread has ended; before that it could still be
    // writing.
    reader.join();
    // A finished summary is as good as an empty optional, since the stop may have come too late.
    // What must not happen is a summary with some of its counts missing.
    if (summary) EXPECT_EQ(counts_of(*summary), whole) << round;
  }
}

TEST(Search, NodesAskedByNameStayInsideTheProject) {
  vp::testing::TempDir tmp("vp_search_named");
  const fs::path root = tmp.path() / "project";
  const std::string lamp =
      R"({"content":{"type":"paragraph","data":[{"type":"text","data":"lamp"}]}})";
  spit(tmp.path() / "outside" / "secret.json", lamp);
  // Inside the project but outside its nodes folder. It can be reached through the alias link, yet
  // the name "../kept" for the same file is refused.
  spit(tmp.path() / "project" / "kept.json", lamp);
  spit(root / "nodes" / "in.json", lamp);
  fs::create_symlink(tmp.path() / "outside" / "secret.json", root / "nodes" / "out.json");
  fs::create_symlink("../kept.json", root / "nodes" / "alias.json");
  std::vector<std::string> found;
  // An id must be a plain file name: separators, dots alone and the empty string are passed over
  // quietly, and the rest of the request is still answered.
  for (const SearchResult& r : search_project_nodes(
           root, "lamp",
           {"in", "out", "alias", "../outside/secret", "../kept", "nodes/in", "", ".", ".."})) {
    found.push_back(r.node_id);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"in", "alias"}));
}

TEST(Search, SummaryCommandsAnswerCountsAndNodes) {
  testing::ProjectCommands c;
  // "detailed" and "counted" have to be given even when they are empty; "ticket" may be left out,
  // as it is here.
  const Json asked{{"query", "駅"}, {"detailed", Json::array({"b"})}, {"counted", Json::array()}};
  EXPECT_EQ(c.text("cmd_search_project_summary", asked), "error: No project is currently open");
  EXPECT_EQ(c.text("cmd_search_project_nodes", Json{{"query", "駅"}, {"nodeIds", Json::array()}}),
            "error: No project is currently open");
  const fs::path root = c.create();
  spit(root / "nodes" / "a.json",
       R"({"content":{"type":"paragraph","data":[{"type":"text","data":"駅"}]}})");
  spit(root / "nodes" / "b.json",
       R"({"content":{"type":"paragraph","data":[{"type":"text","data":"雨の駅、駅"}]}})");
  **c.active->path->lock() = root.string();
  // The lock taken to set the path is a temporary and has been released by the end of that
  // statement. It must be, because the command takes the same lock to read the folder.
  const std::string summary = c.text("cmd_search_project_summary", asked);
  // The text holds 駅 twice and is short enough for both windows to take it whole, so the same
  // fragment appears twice, matching the count of 2.
  const std::string b =
      R"({"node_id":"b","title":"Untitled Node","fragments":[{"text":"雨の駅、駅","paragraph_id":null},{"text":"雨の駅、駅","paragraph_id":null}]})";
  EXPECT_TRUE(
      summary == R"({"nodes":[{"node_id":"a","count":1},{"node_id":"b","count":2}],"results":[)" +
                     b + "]}" ||
      summary == R"({"nodes":[{"node_id":"b","count":2},{"node_id":"a","count":1}],"results":[)" +
                     b + "]}")
      << summary;
  EXPECT_EQ(c.text("cmd_search_project_nodes", Json{{"query", "駅"}, {"nodeIds", {"b"}}}),
            "[" + b + "]");
  EXPECT_EQ(c.text("cmd_search_project_summary",
                   Json{{"query", "潜水艦"}, {"detailed", {"a"}}, {"counted", Json::array()}}),
            R"({"nodes":[],"results":[]})");
  // With a ticket the count is registered and then removed again, and the reply looks just as it
  // would without one. Node a matches too but is left out, as its count is taken elsewhere.
  EXPECT_EQ(
      c.text("cmd_search_project_summary",
             Json{{"query", "駅"}, {"detailed", {"b"}}, {"counted", {"a"}}, {"ticket", "t1"}}),
      R"({"nodes":[{"node_id":"b","count":2}],"results":[)" + b + "]}");
  // "counted" is missing here, which is an error and is not taken as an empty list.
  EXPECT_NE(c.text("cmd_search_project_summary", Json{{"query", "駅"}, {"detailed", {"b"}}})
                .find("error"),
            std::string::npos);
  // A single string in place of a list is refused, not treated as a list of one.
  EXPECT_NE(
      c.text("cmd_search_project_nodes", Json{{"query", "駅"}, {"nodeIds", "b"}}).find("error"),
      std::string::npos);
}

TEST(Search, ACountIsStoppedByItsTicketEvenBeforeItStarts) {
  testing::ProjectCommands c;
  const fs::path root = c.create();
  spit(root / "nodes" / "a.json",
       R"({"content":{"type":"paragraph","data":[{"type":"text","data":"駅"}]}})");
  **c.active->path->lock() = root.string();
  // Runs one whole count under the ticket and returns its reply; the calls are made one after
  // another, so the test needs no threads.
  const auto count = [&](const std::string& ticket) {
    return c.text("cmd_search_project_summary", Json{{"query", "駅"},
                                                     {"detailed", Json::array()},
                                                     {"counted", Json::array()},
                                                     {"ticket", ticket}});
  };
  const std::string counted = R"({"nodes":[{"node_id":"a","count":1}],"results":[]})";
  const std::string stopped = "error: The search was stopped before it had counted every node";
  // A stop for a count that has ended, or never comes, holds up no other.
  EXPECT_EQ(count("t1"), counted);
  // The count of t1 has ended and its ticket is no longer among the running ones, so this stop is
  // kept as if it had come early. It still answers null, as a stop does not report whether it met
  // a running count.
  EXPECT_EQ(c.text("cmd_stop_search_count", Json{{"ticket", "t1"}}), "null");
  EXPECT_EQ(c.text("cmd_stop_search_count", Json{{"ticket", "t2"}}), "null");
  // Two stops are waiting at this point, for t1 and t2. Neither may touch a count with another
  // ticket.
  EXPECT_EQ(count("t3"), counted);
  // Starting finds the waiting stop, takes it off the list and hands out a token that is already
  // cancelled, so the search ends without a summary and the command reports an error.
  EXPECT_EQ(count("t2"), stopped);
  // The stop is spent on the count it was for.
  EXPECT_EQ(count("t2"), counted);
  // A stop without a ticket is an error, since nothing would say which count is meant.
  EXPECT_NE(c.text("cmd_stop_search_count").find("error"), std::string::npos);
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
  // A blank query succeeds with an empty list, so the interface need not treat it as an error.
  EXPECT_EQ(c.text("cmd_search_project", Json{{"query", "\u3000"}}), "[]");
}

}  // namespace
}  // namespace vp::commands
