/*
 * Checks the legacy encodings by a round trip through a second converter: encode_output_text makes
 * the bytes, iconv_decode puts them in a temporary file and has the iconv program turn them back
 * into UTF-8, and the result is compared with the expected text. Decoding with iconv's own tables
 * keeps an error in the encoder from being undone by a matching one. Refusals are checked by their
 * message, so rewording it in the encoder breaks these tests.
 */
#include "interchange/export/text_encoding.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/files.hpp"
#include "base/testing/temp_dir.hpp"

namespace vp::interchange {
namespace {

// The bytes as another program reads them: iconv's table to UTF-8.
std::string iconv_decode(const std::string& bytes, const std::string& charset) {
  // Declared before the pipe and so destroyed after it: pclose waits for iconv to end before the
  // folder goes.
  vp::testing::TempDir dir("vp_text_encoding_test");
  const auto file = dir.path() / "out.txt";
  // ASSERT_TRUE cannot stand here, because it returns without a value and this function returns a
  // string.
  EXPECT_TRUE(write_file_atomic(file, bytes).has_value());
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      ::popen(("iconv -f " + charset + " -t UTF-8 '" + file.string() + "'").c_str(), "r"),
      ::pclose);
  if (!pipe) {
    ADD_FAILURE() << "cannot run iconv";
    return out;
  }
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
    out.append(buffer.data(), n);
  }
  return out;
}

std::string iconv_cp932(const std::string& bytes) { return iconv_decode(bytes, "CP932"); }

TEST(TextEncoding, ShiftJisWritesTheJisSpellingsAsTheirCp932Twins) {
  struct Twin {
    std::string written;
    std::string read_back;  // what CP932 decodes the bytes to
  };
  // 〜 (U+301C) goes out as the code of U+FF5E, so iconv reads back ～. The last row has no twins
  // and must return unchanged.
  const Twin cases[] = {
      {"〜", "～"}, {"—", "―"},  {"‖", "∥"},  {"−", "－"},      {"¢", "￠"},
      {"£", "￡"},  {"¬", "￢"}, {"¥", "￥"}, {"本文", "本文"},
  };
  for (const Twin& c : cases) {
    SCOPED_TRACE(c.written);
    auto bytes = encode_output_text("a" + c.written + "b\n", OutputEncoding::shift_jis);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(iconv_cp932(*bytes), "a" + c.read_back + "b\n");
  }
}

TEST(TextEncoding, ACharacterTheEncodingLacksIsNamedOrWrittenAsAGaijiNote) {
  const std::string text = "一行目\n二行目の𠮷と\n";
  auto refused = encode_output_text(text, OutputEncoding::shift_jis);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "Encoding error: the character \"𠮷\" (U+20BB7) on line 2 cannot be written in "
            "Shift_JIS");
  auto noted = encode_output_text(text, OutputEncoding::shift_jis, Unencodable::GaijiNote);
  ASSERT_TRUE(noted.has_value()) << noted.error();
  EXPECT_EQ(iconv_cp932(*noted), "一行目\n二行目の※［＃U+20BB7］と\n");
  // UTF-8 holds everything.
  EXPECT_EQ(encode_output_text(text, OutputEncoding::utf8).value(), text);
}

TEST(TextEncoding, ChineseAndKoreanTextsAreWrittenInTheirEncodings) {
  struct Case {
    OutputEncoding encoding;
    const char* charset;  // iconv's name
    std::string fits;
    std::string lacks;  // with one character the encoding has no code for
    std::string lacked;
    std::size_t line;
    std::string noted;  // `lacks` with that character as a gaiji note
  };
  // GBK lacks both characters of 한자: a refusal stops at 한, while the note form goes on and writes
  // two notes. In 简体 Big5 lacks only 简, so 体 stays.
  const Case cases[] = {
      {OutputEncoding::gbk, "CP936", "简体中文，汉字。\n第二行\n", "第一行\n한자\n", "한", 2,
       "第一行\n※［＃U+D55C］※［＃U+C790］\n"},
      {OutputEncoding::big5, "CP950", "繁體中文，漢字。\n第二行\n", "第一行\n简体\n", "简", 2,
       "第一行\n※[＃U+7B80]体\n"},
      {OutputEncoding::euc_kr, "CP949", "한국어 텍스트입니다.\n漢字\n", "한국어\n😀\n", "😀", 2,
       "한국어\n※［＃U+1F600］\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    auto bytes = encode_output_text(c.fits, c.encoding);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_NE(*bytes, c.fits);  // not left in UTF-8
    EXPECT_EQ(iconv_decode(*bytes, c.charset), c.fits);

    auto refused = encode_output_text(c.lacks, c.encoding);
    ASSERT_FALSE(refused.has_value());
    // The message carries this label, such as GBK, not iconv's name CP936.
    const std::string label(output_encoding_label(c.encoding));
    EXPECT_NE(refused.error().find("\"" + c.lacked + "\""), std::string::npos) << refused.error();
    EXPECT_NE(refused.error().find("on line " + std::to_string(c.line)), std::string::npos);
    EXPECT_TRUE(refused.error().ends_with("cannot be written in " + label)) << refused.error();

    auto noted = encode_output_text(c.lacks, c.encoding, Unencodable::GaijiNote);
    ASSERT_TRUE(noted.has_value()) << noted.error();
    EXPECT_EQ(iconv_decode(*noted, c.charset), c.noted);
  }
}

// Here the brackets come from the text itself; in the 简体 case above they belong to a note the
// encoder builds.
TEST(TextEncoding, AozoraNotesStayNotesInBig5) {
  // Big5 lacks ［ and ］: they become [ and ], the rest of the note is kept.
  auto noted = encode_output_text("本文［＃改丁］\n", OutputEncoding::big5, Unencodable::GaijiNote);
  ASSERT_TRUE(noted.has_value()) << noted.error();
  EXPECT_EQ(iconv_decode(*noted, "CP950"), "本文[＃改丁]\n");
  // Plain text refuses them like any other character.
  EXPECT_FALSE(encode_output_text("［", OutputEncoding::big5).has_value());
}

}  // namespace
}  // namespace vp::interchange
