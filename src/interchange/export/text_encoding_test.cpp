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

// The bytes as another program reads them: iconv's CP932 table to UTF-8.
std::string iconv_cp932(const std::string& bytes) {
  vp::testing::TempDir dir("vp_text_encoding_test");
  const auto file = dir.path() / "out.txt";
  EXPECT_TRUE(write_file_atomic(file, bytes).has_value());
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      ::popen(("iconv -f CP932 -t UTF-8 '" + file.string() + "'").c_str(), "r"), ::pclose);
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

TEST(TextEncoding, ShiftJisWritesTheJisSpellingsAsTheirCp932Twins) {
  struct Twin {
    std::string written;
    std::string read_back;  // what CP932 decodes the bytes to
  };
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

}  // namespace
}  // namespace vp::interchange
