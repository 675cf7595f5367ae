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

// The text (UTF-8) in the encoding; UTF-8 is returned unchanged, without a
// byte-order mark. A character the encoding cannot hold fails with
// "Encoding error: <label> encode failed".
Result<std::string> encode_output_text(std::string_view utf8, OutputEncoding encoding);

// The code-page-932 bytes of one character, empty when it has none.
std::string cp932_bytes(char32_t code_point);

}  // namespace vp::interchange
