#include "interchange/export/text_encoding.hpp"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace vp::interchange {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const noexcept { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

std::string_view icu_name(OutputEncoding encoding) {
  switch (encoding) {
    case OutputEncoding::shift_jis:
      return "windows-31j";
    case OutputEncoding::gbk:
      return "windows-936";
    case OutputEncoding::big5:
      return "windows-950";
    case OutputEncoding::euc_kr:
      return "windows-949";
    case OutputEncoding::utf8:
      break;
  }
  return "UTF-8";
}

// A converter that stops at the first character it cannot map, instead of
// writing a substitute.
Converter open_strict(OutputEncoding encoding) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(std::string(icu_name(encoding)).c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

OutputEncoding output_encoding_from_word(const std::optional<std::string>& word) {
  if (!word) return OutputEncoding::utf8;
  const std::string w = lower_ascii(*word);
  if (w == "shift_jis") return OutputEncoding::shift_jis;
  if (w == "gbk") return OutputEncoding::gbk;
  if (w == "big5") return OutputEncoding::big5;
  if (w == "euc-kr") return OutputEncoding::euc_kr;
  return OutputEncoding::utf8;
}

std::string_view output_encoding_label(OutputEncoding encoding) {
  switch (encoding) {
    case OutputEncoding::shift_jis:
      return "Shift_JIS";
    case OutputEncoding::gbk:
      return "GBK";
    case OutputEncoding::big5:
      return "Big5";
    case OutputEncoding::euc_kr:
      return "EUC-KR";
    case OutputEncoding::utf8:
      break;
  }
  return "UTF-8";
}

namespace {

// The character code page 932 holds for one that JIS X 0208 spells
// differently, or the character itself.
char32_t cp932_twin(char32_t c) {
  switch (c) {
    case 0x301C:  // WAVE DASH
      return 0xFF5E;
    case 0x2014:  // EM DASH
      return 0x2015;
    case 0x2016:  // DOUBLE VERTICAL LINE
      return 0x2225;
    case 0x2212:  // MINUS SIGN
      return 0xFF0D;
    case 0x00A2:
      return 0xFFE0;
    case 0x00A3:
      return 0xFFE1;
    case 0x00AC:
      return 0xFFE2;
    case 0x00A5:
      return 0xFFE5;
    default:
      return c;
  }
}

std::optional<char> ascii_bracket(char32_t c) {
  if (c == 0xFF3B) return '[';
  if (c == 0xFF3D) return ']';
  return std::nullopt;
}

// One character in the converter, or nothing when it has no code there.
std::optional<std::string> encode_char(UConverter* converter, char32_t c) {
  UChar units[2];
  std::int32_t length = 0;
  if (c > 0xFFFF) {
    units[0] = static_cast<UChar>(0xD800 + ((c - 0x10000) >> 10));
    units[1] = static_cast<UChar>(0xDC00 + ((c - 0x10000) & 0x3FF));
    length = 2;
  } else {
    units[0] = static_cast<UChar>(c);
    length = 1;
  }
  char bytes[16];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(converter);
  const std::int32_t n = ucnv_fromUChars(converter, bytes, sizeof bytes, units, length, &status);
  if (U_FAILURE(status) || n <= 0) return std::nullopt;
  return std::string(bytes, static_cast<std::size_t>(n));
}

// The whole text at once, or nothing when a character has no code.
std::optional<std::string> encode_whole(UConverter* converter, std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t units = 0;
  u_strFromUTF8(nullptr, 0, &units, utf8.data(), static_cast<std::int32_t>(utf8.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::vector<UChar> wide(static_cast<std::size_t>(units) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), static_cast<std::int32_t>(wide.size()), &units, utf8.data(),
                static_cast<std::int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  // Every legacy form here takes at most two bytes a UTF-16 unit.
  std::string out(static_cast<std::size_t>(units) * 2 + 16, '\0');
  status = U_ZERO_ERROR;
  ucnv_reset(converter);
  const std::int32_t written = ucnv_fromUChars(
      converter, out.data(), static_cast<std::int32_t>(out.size()), wide.data(), units, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// The text with each JIS spelling replaced by its code-page-932 twin.
std::string with_cp932_twins(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Utf8Char ch = decode_utf8(utf8, pos);
    const std::size_t length = ch.length == 0 ? 1 : ch.length;
    const char32_t twin = ch.valid ? cp932_twin(ch.code_point) : ch.code_point;
    if (twin == ch.code_point) {
      out.append(utf8.substr(pos, length));
    } else {
      append_utf8(out, twin);
    }
    pos += length;
  }
  return out;
}

}  // namespace

Result<std::string> encode_output_text(std::string_view utf8, OutputEncoding encoding,
                                       Unencodable unencodable) {
  const std::string_view label = output_encoding_label(encoding);
  const std::string failure = fmt::format("Encoding error: {} encode failed", label);
  if (encoding == OutputEncoding::utf8) return std::string(utf8);
  if (utf8.empty()) return std::string();
  Converter converter = open_strict(encoding);
  if (!converter) return fail(failure);
  if (encoding == OutputEncoding::shift_jis) {
    if (auto whole = encode_whole(converter.get(), with_cp932_twins(utf8)))
      return std::move(*whole);
  } else if (auto whole = encode_whole(converter.get(), utf8)) {
    return std::move(*whole);
  }
  // Character by character, each converted alone: the converters have no
  // state between characters in these encodings, and a character without a
  // code is then known with its line.
  std::string out;
  out.reserve(utf8.size());
  std::size_t line = 1;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    if (byte < 0x80) {
      if (byte == '\n') ++line;
      out += static_cast<char>(byte);
      ++pos;
      continue;
    }
    const Utf8Char ch = decode_utf8(utf8, pos);
    if (!ch.valid || ch.length == 0) return fail(failure);
    pos += ch.length;
    const char32_t c =
        encoding == OutputEncoding::shift_jis ? cp932_twin(ch.code_point) : ch.code_point;
    if (auto bytes = encode_char(converter.get(), c)) {
      out += *bytes;
      continue;
    }
    if (unencodable == Unencodable::GaijiNote) {
      // Big5 has no full-width square brackets: the notes' brackets are
      // written as their ASCII forms there, so that a note stays one.
      if (auto bracket = ascii_bracket(ch.code_point)) {
        out += *bracket;
        continue;
      }
      // "※［＃U+XXXX］", all of it in the encoding.
      const std::string note =
          fmt::format("※［＃U+{:04X}］", static_cast<std::uint32_t>(ch.code_point));
      for (std::size_t at = 0; at < note.size();) {
        const Utf8Char n = decode_utf8(note, at);
        at += n.length;
        if (auto bytes = encode_char(converter.get(), n.code_point)) {
          out += *bytes;
        } else if (auto bracket = ascii_bracket(n.code_point)) {
          out += *bracket;
        } else {
          return fail(failure);
        }
      }
      continue;
    }
    return fail(fmt::format(
        "Encoding error: the character \"{}\" (U+{:04X}) on line {} cannot be written in {}",
        utf8.substr(pos - ch.length, ch.length), static_cast<std::uint32_t>(ch.code_point), line,
        label));
  }
  return out;
}

std::string cp932_bytes(char32_t code_point) {
  // One converter per thread: opening one costs more than a conversion, and
  // the RTF writer asks once for every character outside ASCII.
  thread_local Converter converter = open_strict(OutputEncoding::shift_jis);
  if (!converter || code_point > 0xFFFF) return {};
  const UChar unit = static_cast<UChar>(code_point);
  if (U16_IS_SURROGATE(unit)) return {};
  char bytes[8];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(converter.get());
  const std::int32_t n = ucnv_fromUChars(converter.get(), bytes, sizeof bytes, &unit, 1, &status);
  if (U_FAILURE(status) || n <= 0) return {};
  return std::string(bytes, static_cast<std::size_t>(n));
}

}  // namespace vp::interchange
