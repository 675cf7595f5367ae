/*
 * Checks the importer from its format list up to whole books written to disk. Small cases pin down
 * titles, format detection, check mode and the errors of failed imports. The long test counts the
 * notations of a book twice by separate routes: count_source runs plain string searches over the
 * decoded source, and count_json walks the JSON node files that the import wrote. A notation lost
 * or doubled on the way shows as unequal totals.
 */
#include "interchange/import/text_import.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "base/json.hpp"
#include "interchange/import/format_registry.hpp"
#include "interchange/import/source_text.hpp"
#include "interchange/import/test_support.hpp"

namespace vp::interchange {
namespace {

namespace fs = std::filesystem;
using document::Feature;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// Without VP_TEST_SOURCE_DIR the path is relative to the working directory, so the tests must then
// run from the source root.
fs::path fixture(const std::string& name) {
  const char* root = std::getenv("VP_TEST_SOURCE_DIR");
  return fs::path(root ? root : ".") / "tests" / "fixtures" / "aozora" / name;
}

TEST(FormatRegistry, ThreeFormatsInOrder) {
  EXPECT_EQ(build_format_registry(),
            (std::vector<FormatInfo>{{"aozora", "Aozora Bunko", {"txt"}},
                                     {"plaintext", "Plain Text", {"txt"}},
                                     {"vpen", "Virako Pennwick Project", {"vpen", "json"}}}));
  std::size_t aozora = 0, project = 0;
  for (Feature f : document::all_features()) {
    aozora += AozoraFormat().supported_features().contains(f);
    project += ProjectFormat().supported_features().contains(f);
  }
  EXPECT_EQ(aozora, 12u);
  EXPECT_EQ(project, 24u);
  EXPECT_FALSE(ProjectFormat().supported_features().contains(Feature::Vertical));
  EXPECT_TRUE(PlainTextFormat().supported_features().contains(Feature::Body));
  EXPECT_FALSE(PlainTextFormat().supported_features().contains(Feature::Ruby));
}

// Only the last extension goes, so "a.b.txt" gives "a.b". The leading dot of ".txt" starts no
// extension and the name stays whole, while a path with no file name gives "Untitled".
TEST(TextImport, FallbackTitles) {
  const std::pair<std::string, std::string> cases[] = {
      {"dir/book.txt", "book"}, {"a.b.txt", "a.b"},   {".txt", ".txt"},
      {"noext", "noext"},       {"dir/", "Untitled"}, {"", "Untitled"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(fallback_title(path), title) << path;
}

TEST(TextImport, AnalyzeAndCheckModeWriteNothing) {
  TempDir dir;
  struct Analysis {
    std::string bytes;
    std::optional<std::string> hint;
    AnalyzeResult expected;
  };
  // The second and third rows share their title and author lines. The ruby in the third makes it
  // Aozora, and only then are those lines read as title and author; as plain text they yield
  // neither, and no sections are counted.
  const Analysis cases[] = {
      {"", std::nullopt, {"Plain Text", std::nullopt, std::nullopt, 0}},
      {"題\n著者\n本文", std::nullopt, {"Plain Text", std::nullopt, std::nullopt, 0}},
      {"題\n著者\n｜本《ほん》", std::nullopt, {"Aozora Bunko", "題", "著者", 1}},
      // Shift_JIS is Aozora text even without notation.
      {"\x96\x7B\x95\xB6", std::nullopt, {"Aozora Bunko", "本文", std::nullopt, 1}},
  };
  for (const Analysis& c : cases) {
    SCOPED_TRACE(c.bytes);
    spit(dir / "in.txt", c.bytes);
    auto analysis = analyze_text_file(dir / "in.txt");
    ASSERT_TRUE(analysis.has_value()) << analysis.error();
    EXPECT_EQ(analysis->format, c.expected.format);
    EXPECT_EQ(analysis->title, c.expected.title);
    EXPECT_EQ(analysis->author, c.expected.author);
    EXPECT_EQ(analysis->section_count, c.expected.section_count);
  }
  spit(dir / "in.txt", "｜本《ほん》");
  for (const char* hint : {"Aozora", "vpen"}) {
    auto checked = import_text_file(dir / "missing", dir / "in.txt", true, std::string(hint));
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_EQ(checked->bind_id, "CHECK-ONLY");
    EXPECT_EQ(checked->node_id, "CHECK-ONLY");
    EXPECT_EQ(checked->format, "Plain Text");
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  auto broken = import_text_file(dir / "p", dir / "nope.txt", false, std::nullopt);
  EXPECT_FALSE(broken.has_value());
  spit(dir / "bad.txt", "題\n［＃大見出しの誤り");
  broken = import_text_file(dir / "p", dir / "bad.txt", false, std::nullopt);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().substr(0, 8), "Line 2: ");
  EXPECT_FALSE(fs::exists(dir / "p"));
}

// What a book's node files hold, counted over their JSON.
struct Held {
  std::map<std::string, std::size_t> kinds;  // by "type"
  std::size_t emphasis_runs = 0;             // neighbouring emphasis nodes are one mark
  std::size_t gaiji_notes_in_text = 0;       // "※［＃" inside texts (ruby bases, nested notes)
};

void count_json(const Json& value, Held& held) {
  if (value.is_object()) {
    if (auto type = value.find("type"); type != value.end() && type->is_string()) {
      ++held.kinds[type->get<std::string>()];
    }
    for (const auto& member : value) count_json(member, held);
  } else if (value.is_array()) {
    // The flag starts afresh in each array, so a run never spans two of them. The items emphasis,
    // emphasis, text, emphasis add 2 to emphasis_runs but 3 to kinds.
    bool previous_emphasis = false;
    for (const auto& item : value) {
      const bool emphasis = item.is_object() && item.value("type", "") == "emphasis";
      if (emphasis && !previous_emphasis) ++held.emphasis_runs;
      previous_emphasis = emphasis;
      count_json(item, held);
    }
  } else if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    for (std::size_t at = s.find("※［＃"); at != std::string::npos; at = s.find("※［＃", at + 1)) {
      ++held.gaiji_notes_in_text;
    }
  }
}

// Whether a node's content starts with a heading, perhaps inside the
// indentation or alignment of its line.
bool opens_with_heading(const Json& root) {
  // Follows first children only: a heading behind other text does not count, and a wrapper other
  // than the two named below ends the walk.
  const Json* node = &root;
  while (true) {
    if (!node->contains("data")) return false;
    const Json* blocks = &(*node)["data"];
    if (blocks->is_object()) blocks = &(*blocks)["content"];
    if (!blocks->is_array() || blocks->empty()) return false;
    node = &(*blocks)[0]["node"];
    const std::string type = node->value("type", "");
    if (type == "heading") return true;
    if (type != "indentation" && type != "alignment") return false;
  }
}

// The notations of a source text, found with plain string searches.
struct SourceCounts {
  std::size_t rubies = 0, headings = 0, indents = 0, emphasis = 0, gaiji = 0;
};

// Takes ASCII and full-width digits, the latter being the bytes EF BC 90 to EF BC 99, so "１２"
// passes in two steps of three bytes. An empty string fails, which keeps an indentation without a
// width from being counted.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] >= '0' && s[i] <= '9') {
      ++i;
    } else if (s.substr(i, 2) == "\xEF\xBC" && i + 2 < s.size() &&
               static_cast<unsigned char>(s[i + 2]) >= 0x90 &&
               static_cast<unsigned char>(s[i + 2]) <= 0x99) {
      i += 3;  // a full-width digit
    } else {
      return false;
    }
  }
  return true;
}

SourceCounts count_source(std::string_view source) {
  SourceCounts c;
  const std::string_view open = "［＃", close = "］", bar = "※［＃";
  // Gaiji notes are counted over the whole source, legend included, unlike the notations below.
  for (std::size_t at = source.find(bar); at != std::string_view::npos;
       at = source.find(bar, at + 1)) {
    ++c.gaiji;
  }
  std::size_t line_start = 0;
  std::size_t dashed_lines = 0;
  while (line_start < source.size()) {
    std::size_t line_end = source.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = source.size();
    std::string_view line = source.substr(line_start, line_end - line_start);
    // A "\r" left on would stop a dashed line from being recognised and would pass for text after
    // a closing bracket in more_on_line.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line_start = line_end + 1;
    // The legend between the first two dashed lines shows the notation; its
    // examples are words, not notation of the book.
    if (line.size() >= 10 && line.find_first_not_of('-') == std::string_view::npos) {
      ++dashed_lines;
      continue;
    }
    if (dashed_lines == 1) continue;
    for (std::size_t at = line.find(open); at != std::string_view::npos;
         at = line.find(open, at + 1)) {
      const std::size_t end = line.find(close, at);
      if (end == std::string_view::npos) break;
      const std::string_view body = line.substr(at + open.size(), end - at - open.size());
      const bool more_on_line = end + close.size() < line.size();
      // A heading is noted either by the bare level, as in ［＃大見出し］, or after the words it covers,
      // as in ［＃「一」は大見出し］. A closing note such as ［＃大見出し終わり］ matches neither form, so a heading
      // with a start and an end note counts once.
      for (std::string_view level : {"大見出し", "中見出し", "小見出し"}) {
        if (body == level) ++c.headings;
        for (std::string_view form : {"」は", "」は同行"}) {
          if (body.starts_with("「") && body.ends_with(std::string(form) + std::string(level))) {
            ++c.headings;
          }
        }
      }
      const std::string_view from_here = "ここから";
      if (body.starts_with(from_here)) {
        // For "ここから２字下げ、折り返して３字下げ" the first 字下げ follows "２", so the block counts once; the second
        // width is not looked at.
        const std::size_t ji = body.find("字下げ");
        if (ji != std::string_view::npos &&
            all_digits(body.substr(from_here.size(), ji - from_here.size()))) {
          ++c.indents;
        }
      } else if (body.ends_with("字下げ") && all_digits(body.substr(0, body.size() - 9)) &&
                 more_on_line) {
        // The 9 taken off is the byte length of 字下げ, which leaves "２" of "２字下げ". With nothing
        // after the bracket on its line, the note is not counted.
        ++c.indents;
      }
      // Each style starts at the closing quote, so "」に丸傍点" does not also match "」に傍点" and a note
      // adds at most 1.
      for (std::string_view style :
           {"」に傍点", "」に丸傍点", "」に白丸傍点", "」に黒三角傍点", "」に白三角傍点",
            "」に二重丸傍点", "」に蛇の目傍点", "」にばつ傍点"}) {
        if (body.starts_with("「") && body.ends_with(style)) ++c.emphasis;
      }
    }
    // A reading in 《》 after a base character; not the ruby quoted inside an
    // annotation, nor the corrections list's 【《かけ》→《か》】.
    for (std::size_t at = line.find("《"); at != std::string_view::npos;
         at = line.find("《", at + 1)) {
      const std::size_t end = line.find("》", at);
      const std::size_t next_open = line.find("《", at + 1);
      // 《 takes three bytes, so an end at at + 3 means an empty reading. Without another 《,
      // next_open is npos, the largest value, and the last comparison is false.
      if (at == 0 || end == std::string_view::npos || end == at + 3 || next_open < end) continue;
      const std::string_view before = line.substr(0, at);
      if (before.ends_with("【") || before.ends_with("→")) continue;
      // The kana iteration marks are no ruby base (時ゝ《とき／″＼》 is text).
      if (before.ends_with("ゝ") || before.ends_with("ゞ")) continue;
      // An annotation is still open here when the last ［＃ has no ］ after it. In ［＃「本《ほん》」は大見出し］
      // the ruby is skipped; in ［＃改ページ］本《ほん》 it counts.
      const std::size_t last_open = before.rfind(open);
      const std::size_t last_close = before.rfind(close);
      if (last_open != std::string_view::npos &&
          (last_close == std::string_view::npos || last_close < last_open)) {
        continue;
      }
      ++c.rubies;
    }
  }
  return c;
}

TEST(TextImport, RealBooksKeepEveryNotation) {
  for (const char* name : {"nagatsuka-takashi_tsuchi.txt", "izumi-kyoka_nihonbashi.txt",
                           "kitahara-hakushu_omoide.txt"}) {
    SCOPED_TRACE(name);
    auto decoded = decode_source_bytes(slurp(fixture(name)));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    const SourceCounts source = count_source(decoded->text);
    // These floors keep the comparisons below from passing with both sides at zero.
    EXPECT_GT(source.rubies, 1000u);
    EXPECT_GT(source.headings, 20u);

    // A fresh directory for each book, since every file under nodes is counted as this book's.
    TempDir dir;
    auto imported = import_text_file(dir.path(), fixture(name), false, std::nullopt);
    ASSERT_TRUE(imported.has_value()) << imported.error();
    EXPECT_EQ(imported->format, "Aozora Bunko");
    Held held;
    std::size_t nodes = 0, opened_by_heading = 0;
    for (const auto& e : fs::directory_iterator(dir / "nodes")) {
      ++nodes;
      const Json file = Json::parse(slurp(e.path()));
      count_json(file, held);
      if (opens_with_heading(file["content"])) ++opened_by_heading;
    }
    const Json bind = Json::parse(slurp(dir / "binds" / (imported->bind_id + ".json")));
    ASSERT_EQ(bind["nodes"].size(), nodes);
    // The node files hold every heading; each one of the root opens a node of
    // its own, the text before the first heading being one more node.
    EXPECT_EQ(held.kinds["heading"], source.headings);
    EXPECT_EQ(opened_by_heading, nodes - 1);
    EXPECT_EQ(held.kinds["ruby"], source.rubies);
    EXPECT_EQ(held.kinds["indentation"], source.indents);
    EXPECT_EQ(held.emphasis_runs, source.emphasis);
    // A gaiji becomes a node of its own or stays as a note inside a text, so only the sum can
    // match the source.
    EXPECT_EQ(held.kinds["gaiji"] + held.gaiji_notes_in_text, source.gaiji);
    EXPECT_EQ(imported->feature_counts[Feature::Ruby], source.rubies);
    EXPECT_EQ(imported->feature_counts[Feature::Heading], source.headings);
    EXPECT_TRUE(fs::exists(dir / "endofbook.json"));
  }
}

}  // namespace
}  // namespace vp::interchange
