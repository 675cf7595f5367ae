#pragma once
// The byte encodings an export writes, through ICU. Shift_JIS is code page 932
// ("windows-31j"), the form Japanese word processors and the import read.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vp::interchange {

enum class OutputEncoding { utf8, shift_jis, gbk, big5, euc_kr };

// "shift_jis", "gbk", "big5" and "euc-kr" in any letter case choose that
// encoding; absent or any other word is UTF-8.
OutputEncoding output_encoding_from_word(const std::optional<std::string>& word);

// "Shift_JIS", "GBK", "Big5", "EUC-KR", "UTF-8".
std::string_view output_encoding_label(OutputEncoding encoding);

// What becomes of a character the encoding cannot hold.
enum class Unencodable {
  Refuse,     // the export fails, naming the character, its code point and line
  GaijiNote,  // written as the Aozora note ※［＃U+XXXX］
};

// The text (UTF-8) in the encoding; UTF-8 is returned unchanged, without a
// byte-order mark. Shift_JIS writes the characters that the JIS and the
// Microsoft tables spell differently (〜 U+301C, — U+2014, ‖ U+2016,
// − U+2212, ¢ £ ¬ and ¥) as the code-page-932 codes of their twins.
Result<std::string> encode_output_text(std::string_view utf8, OutputEncoding encoding,
                                       Unencodable unencodable = Unencodable::Refuse);

// The code-page-932 bytes of one character, empty when it has none.
std::string cp932_bytes(char32_t code_point);

}  // namespace vp::interchange
