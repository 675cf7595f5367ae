#include "interchange/export/text_encoding.hpp"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include <fmt/format.h>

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

Result<std::string> encode_output_text(std::string_view utf8, OutputEncoding encoding) {
  const std::string failure =
      fmt::format("Encoding error: {} encode failed", output_encoding_label(encoding));
  if (encoding == OutputEncoding::utf8) return std::string(utf8);
  if (utf8.empty()) return std::string();
  Converter converter = open_strict(encoding);
  if (!converter) return fail(failure);

  UErrorCode status = U_ZERO_ERROR;
  std::int32_t units = 0;
  u_strFromUTF8(nullptr, 0, &units, utf8.data(), static_cast<std::int32_t>(utf8.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return fail(failure);
  std::vector<UChar> wide(static_cast<std::size_t>(units) + 1);
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), static_cast<std::int32_t>(wide.size()), &units, utf8.data(),
                static_cast<std::int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return fail(failure);

  // Every legacy form here takes at most two bytes a UTF-16 unit.
  std::string out(static_cast<std::size_t>(units) * 2 + 16, '\0');
  status = U_ZERO_ERROR;
  const std::int32_t written =
      ucnv_fromUChars(converter.get(), out.data(), static_cast<std::int32_t>(out.size()),
                      wide.data(), units, &status);
  if (U_FAILURE(status)) return fail(failure);
  out.resize(static_cast<std::size_t>(written));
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
