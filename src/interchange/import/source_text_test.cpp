/*
 * Checks the decoding front of the text import against expected texts, line numbers, format ids
 * and refusal messages. Several tests walk a table of cases, one row per input. The Shift_JIS
 * table is instead held against ICU itself, called through icu_shift_jis, for each one-byte and
 * two-byte input. Two tests use the disk: one reads whole books from the fixture folder, the other
 * writes its files into a temporary folder.
 */
#include "interchange/import/source_text.hpp"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "interchange/import/test_support.hpp"

namespace vp::interchange {
namespace {

// A non-empty `error` marks a row that must be refused; neither `text` nor `was_utf8` is compared
// then.
struct Decoding {
  std::string name;
  std::string bytes;
  std::string text;  // empty with an error
  bool was_utf8;
  std::string error;
};

TEST(SourceText, DecodesByPrefixAndRefusesWhatDoesNotDecode) {
  const Decoding cases[] = {
      {"empty", "", "", true, ""},
      {"ascii", "abc", "abc", true, ""},
      {"utf-8", "本《ほん》", "本《ほん》", true, ""},
      {"utf-8 bom dropped", "\xEF\xBB\xBF本", "本", true, ""},
      {"shift_jis", "\x96\x7B\x81\x73\x82\xD9\x82\xF1\x81\x74", "本《ほん》", false, ""},
      {"shift_jis one byte", "\xB1", "ｱ", false, ""},
      {"shift_jis nec extension", "\x87\x40", "①", false, ""},
      {"utf-16le", std::string("\xFF\xFE\x2C\x67\x0A\x00", 6), "本\n", false, ""},
      {"utf-16be", std::string("\xFE\xFF\x67\x2C", 4), "本", false, ""},
      {"utf-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "😀", false, ""},
      // UTF-16 without a byte-order mark, known by where its NUL bytes stand.
      {"ascii utf-16le without bom", std::string("a\0b\0", 4), "ab", false, ""},
      {"japanese utf-16le without bom", std::string("\x2C\x67\x0D\x00\x0A\x00", 6), "本\r\n", false,
       ""},
      {"japanese utf-16be without bom", std::string("\x67\x2C\x00\x0A", 4), "本\n", false, ""},
      {"only nul bytes", std::string(64, '\0'), "", false,
       "The file holds nothing but NUL bytes: it is no text; nothing was imported"},
      {"nul bytes in no pattern", std::string("ab\ncd\0\0ef", 9), "", false,
       "Line 2: the file holds NUL bytes, which no Shift_JIS or UTF-8 text has; it looks like a "
       "binary file; nothing was imported"},
      {"invalid shift_jis", "abc\r\ndef\r\n\x82\x20", "", false,
       "Line 3: the file is not valid Shift_JIS (byte 11 cannot be decoded); nothing was "
       "imported"},
      {"truncated shift_jis", "\n\n\x82", "", false,
       "Line 3: the file is not valid Shift_JIS (byte 3 cannot be decoded); nothing was "
       "imported"},
      {"lone surrogate", std::string("\xFF\xFE\x61\x00\x0D\x00\x0A\x00\x00\xD8\x61\x00", 12), "",
       false,
       "Line 2: the file is not valid UTF-16 (byte 9 cannot be decoded); nothing was imported"},
      {"odd utf-16", std::string("\xFE\xFF\x00\x61\x00", 5), "", false,
       "Line 1: the file is not valid UTF-16 (byte 5 cannot be decoded); nothing was imported"},
      {"bom then invalid utf-8", "\xEF\xBB\xBF\x61\r\x62\xFF", "", false,
       "Line 2: the file is not valid UTF-8; nothing was imported"},
  };
  for (const Decoding& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_source_bytes(c.bytes);
    if (!c.error.empty()) {
      // The streamed text is evaluated only if the assertion fails, which is just when there is a
      // value to print.
      ASSERT_FALSE(decoded.has_value()) << decoded->text;
      EXPECT_EQ(decoded.error(), c.error);
      continue;
    }
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->text, c.text);
    EXPECT_EQ(decoded->was_utf8, c.was_utf8);
  }
}

// ICU's own decoding of a byte sequence as a whole, stopping at anything it
// does not map; nullopt where it refuses.
std::optional<std::string> icu_shift_jis(std::string_view bytes) {
  // ICU functions return at once when `status` already holds a failure, so the one check after the
  // conversion covers opening and callback too.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open("windows-31j", &status),
                                                               ucnv_close);
  // By default ICU puts a substitution character in place of bad input, and malformed bytes would
  // come back as text; this callback makes them a failure.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  UChar units[8];
  UChar* target = units;
  const char* source = bytes.data();
  // The `true` declares the input complete, so a lead byte with nothing after it is an error and
  // not state kept for a next call. `target` ends up past the last unit written, which gives the
  // length used below.
  ucnv_toUnicode(converter.get(), &target, units + 8, &source, bytes.data() + bytes.size(), nullptr,
                 true, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // Eight UTF-16 units need at most 24 bytes of UTF-8, so this always suffices.
  char utf8[32];
  int32_t written = 0;
  u_strToUTF8(utf8, sizeof utf8, &written, units, static_cast<int32_t>(target - units), &status);
  if (U_FAILURE(status)) return std::nullopt;
  return std::string(utf8, static_cast<std::size_t>(written));
}

// Every byte and every pair of bytes: the table decodes exactly what ICU
// decodes, to the same text, and refuses what ICU refuses (ICU then words the
// refusal). A pair ICU reads as two characters is a single byte twice.
TEST(SourceText, TheShiftJisTableDecodesEveryByteAndPairAsIcuDoes) {
  const ShiftJisTable& table = ShiftJisTable::get();
  std::size_t two_byte_characters = 0;
  for (unsigned first = 0; first < 256; ++first) {
    // Also true for a byte that starts nothing valid, but such a byte has no pair that decodes and
    // so adds nothing to the count.
    const bool lead = !icu_shift_jis(std::string(1, static_cast<char>(first)));
    // -1 stands for the byte on its own: 257 inputs per first byte, 65,792 in all.
    for (int second = -1; second < 256; ++second) {
      std::string bytes(1, static_cast<char>(first));
      if (second >= 0) bytes += static_cast<char>(second);
      const auto icu = icu_shift_jis(bytes);
      std::string out;
      const bool ok = table.decode(bytes, out);
      ASSERT_EQ(ok, icu.has_value()) << first << " " << second;
      if (!ok) continue;
      ASSERT_EQ(out, *icu) << first << " " << second;
      // Leaves out pairs that are two characters: B1 B1 decodes, but so does B1 alone, so `lead`
      // is false for it.
      if (lead) ++two_byte_characters;
    }
  }
  // The JIS X 0208 characters and the extensions of the table.
  EXPECT_GT(two_byte_characters, 7'000u);
}

TEST(SourceText, ThreadsChangeNeitherTheTextNorTheRefusal) {
  const char* root = std::getenv("VP_TEST_SOURCE_DIR");
  const auto folder = std::filesystem::path(root ? root : ".") / "tests" / "fixtures" / "aozora";
  for (const char* name : {"nagatsuka-takashi_tsuchi.txt", "izumi-kyoka_nihonbashi.txt"}) {
    SCOPED_TRACE(name);
    auto bytes = read_file(folder / name);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    // The reference for the runs with three threads and with 0, which leaves the number to the
    // machine.
    auto one = decode_source_bytes(*bytes, 1);
    ASSERT_TRUE(one.has_value()) << one.error();
    for (std::size_t threads : {3u, 0u}) {
      auto many = decode_source_bytes(*bytes, threads);
      ASSERT_TRUE(many.has_value()) << many.error();
      // Compared inside EXPECT_TRUE, a mismatch prints the thread count and not two whole books.
      EXPECT_TRUE(many->text == one->text) << threads << " threads";
    }
  }

  // 60,000 lines of "本《ほん》" in Shift_JIS, twelve bytes each; the broken
  // lines fall in different pieces, and the first of them is reported.
  const std::string line = "\x96\x7B\x81\x73\x82\xD9\x82\xF1\x81\x74\r\n";
  struct Broken {
    const char* name;
    std::string at_30000;  // a line of its own instead of line 30000
    std::size_t byte;      // the byte reported, from 1
  };
  // The 29,999 intact lines take 359,988 bytes and "ab" two more, so 82 is byte 359,991. The lead
  // byte is the one reported, not the space or line feed that fails to complete it.
  const Broken cases[] = {
      {"a lead byte before a space", "ab\x82\x20\r\n", 29'999 * 12 + 3},
      {"a lead byte before the line feed", "ab\x82\n", 29'999 * 12 + 3},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    for (int n = 1; n <= 60'000; ++n) {
      bytes += n == 30'000 ? c.at_30000 : n == 50'000 ? std::string("\xFF\r\n") : line;
    }
    const std::string expected = "Line 30000: the file is not valid Shift_JIS (byte " +
                                 std::to_string(c.byte) +
                                 " cannot be decoded); nothing was imported";
    for (std::size_t threads : {1u, 4u, 0u}) {
      auto decoded = decode_source_bytes(bytes, threads);
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error(), expected) << threads << " threads";
    }
  }
}

TEST(SourceText, LineEndsBecomeLineFeeds) {
  // In "a\r\r\nb" the first CR is a line end of its own and CR LF is the second, which makes two
  // line feeds, not three.
  const std::pair<std::string, std::string> cases[] = {
      {"a\r\nb", "a\nb"},     {"a\rb", "a\nb"}, {"a\nb", "a\nb"},
      {"a\r\r\nb", "a\n\nb"}, {"\r", "\n"},     {"a\n\rb\r", "a\n\nb\n"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(normalize_newlines(std::string_view(in)), out) << in;
    EXPECT_EQ(normalize_newlines(std::string(in)), out) << in;  // in place
  }
}

// The lines are counted as the normalised text splits them, a CR alone ending
// one too.
TEST(SourceText, LineFeedsAloneAmongCrLfAreFoundByLine) {
  const std::pair<std::string, std::vector<std::size_t>> cases[] = {
      {"a\r\n\nb\r\n", {2}}, {"a\nb\r\nc\n", {1, 3}}, {"a\rb\r\nc\nd", {3}},
      {"a\r\r\nb\n", {3}},   {"a\nb\n", {}},          {"\na\r\n", {1}},
  };
  for (const auto& [text, lines] : cases) {
    EXPECT_EQ(bare_line_feed_lines(text), lines) << text;
  }
}

TEST(SourceText, FormatDetection) {
  struct Detection {
    std::string text;
    bool was_utf8;
    std::optional<std::string> hint;
    std::string id;
  };
  // A hint wins over the content and keeps its spelling: "Aozora" comes back with its capital,
  // though detection itself gives "aozora".
  const Detection cases[] = {
      {"ただの文", true, std::nullopt, "plaintext"},
      {"", true, std::nullopt, "plaintext"},
      {"ただの文", false, std::nullopt, "aozora"},
      {"注［＃注記］", true, std::nullopt, "aozora"},
      {"字《じ》", true, std::nullopt, "aozora"},
      {"字《じ》", true, "Aozora", "Aozora"},
      {"ただの文", true, "vpen", "vpen"},
  };
  for (const Detection& c : cases) {
    EXPECT_EQ(detect_source_format(c.text, c.was_utf8, c.hint), c.id) << c.text;
  }
}

TEST(SourceText, FilesAboveTheLimitAreRefusedUnread) {
  testing::TempDir dir;
  const auto big = dir / "big.txt";
  testing::spit(big, "");
  // Grows the empty file to 100,000,001 bytes, one above the limit.
  std::filesystem::resize_file(big, kMaxSourceBytes + 1);  // sparse: no disk used
  auto bytes = read_source_file(big);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_NE(bytes.error().find("is too large to import (more than 100 MB)"), std::string::npos);

  testing::spit(dir / "small.txt", "abc");
  EXPECT_EQ(read_source_file(dir / "small.txt"), "abc");
  EXPECT_FALSE(read_source_file(dir / "missing.txt").has_value());
}

}  // namespace
}  // namespace vp::interchange
