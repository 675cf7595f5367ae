#include "interchange/import/source_text.hpp"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cstring>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"

namespace vp::interchange {
namespace {

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// The line (from 1) on which byte `offset` of the source stands, counting the
// line ends the import recognises. `unit` is 1 for byte encodings and 2 for
// UTF-16, whose line ends are the code units 0x000A and 0x000D.
std::size_t line_of_offset(std::string_view bytes, std::size_t offset, std::size_t unit,
                           bool big_endian) {
  const auto unit_at = [&](std::size_t i) -> unsigned {
    if (unit == 1) return static_cast<unsigned char>(bytes[i]);
    const unsigned a = static_cast<unsigned char>(bytes[i]);
    const unsigned b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (a << 8) | b : (b << 8) | a;
  };
  std::size_t line = 1;
  for (std::size_t i = 0; i + unit <= offset; i += unit) {
    const unsigned u = unit_at(i);
    if (u == '\n') {
      ++line;
    } else if (u == '\r') {
      if (!(i + 2 * unit <= bytes.size() && unit_at(i + unit) == '\n')) ++line;
    }
  }
  return line;
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Decodes `bytes` (already past any byte-order mark) with the ICU converter
// `name`, stopping at the first sequence that is malformed or has no mapping.
Result<std::string> decode_with(const char* name, std::string_view bytes, std::string_view label,
                                std::string_view whole, std::size_t skipped, std::size_t unit,
                                bool big_endian) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name, &status));
  if (U_FAILURE(status)) {
    return fail(fmt::format("The {} decoder is not available: {}", label, u_errorName(status)));
  }
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // Every source byte gives at most one UTF-16 unit in these encodings. The
  // buffers are left uninitialised: the converters write what is read back.
  const std::size_t capacity = bytes.size() + 1;
  std::unique_ptr<UChar[]> units(new UChar[capacity]);
  const char* source = bytes.data();
  const char* source_end = bytes.data() + bytes.size();
  UChar* target = units.get();
  status = U_ZERO_ERROR;
  ucnv_toUnicode(converter.get(), &target, units.get() + capacity, &source, source_end, nullptr,
                 true, &status);
  if (U_FAILURE(status)) {
    char invalid[32];
    int8_t invalid_length = sizeof invalid;
    UErrorCode ignored = U_ZERO_ERROR;
    ucnv_getInvalidChars(converter.get(), invalid, &invalid_length, &ignored);
    const std::size_t consumed = static_cast<std::size_t>(source - bytes.data());
    const std::size_t bad = std::min<std::size_t>(consumed, std::max<int8_t>(invalid_length, 0));
    const std::size_t offset = skipped + consumed - bad;
    return fail(fmt::format(
        "Line {}: the file is not valid {} (byte {} cannot be decoded); nothing was imported",
        line_of_offset(whole, offset, unit, big_endian), label, offset + 1));
  }
  const int32_t length = static_cast<int32_t>(target - units.get());
  std::string out;
  status = U_ZERO_ERROR;
  out.resize_and_overwrite(static_cast<std::size_t>(length) * 3, [&](char* data, std::size_t size) {
    int32_t written = 0;
    u_strToUTF8(data, static_cast<int32_t>(size), &written, units.get(), length, &status);
    return U_FAILURE(status) ? 0 : static_cast<std::size_t>(written);
  });
  if (U_FAILURE(status)) {
    // Only an unpaired surrogate gets here; the converters above refuse those.
    return fail(fmt::format("The file is not valid {}: {}", label, u_errorName(status)));
  }
  return out;
}

// The line of the first byte that is not part of valid UTF-8.
std::size_t first_invalid_utf8_line(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Utf8Char c = decode_utf8(bytes, pos);
    if (!c.valid) break;
    pos += c.length;
  }
  return line_of_offset(bytes, pos, 1, false);
}

}  // namespace

Result<std::string> read_source_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxSourceBytes) {
    return fail(fmt::format("{} is too large to import (more than 100 MB)", quoted_path(path)));
  }
  auto bytes = read_file(path, kMaxSourceBytes);
  if (!bytes) return fail(bytes.error());
  return bytes;
}

Result<DecodedSource> decode_source_bytes(std::string_view bytes) {
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  if (is_valid_utf8(bytes)) {
    if (starts_with_bytes(bytes, kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
    return DecodedSource{std::string(bytes), true};
  }
  if (starts_with_bytes(bytes, kUtf8Bom)) {
    return fail(fmt::format("Line {}: the file is not valid UTF-8; nothing was imported",
                            first_invalid_utf8_line(bytes)));
  }
  if (starts_with_bytes(bytes, "\xFF\xFE") || starts_with_bytes(bytes, "\xFE\xFF")) {
    const bool big = bytes[0] == '\xFE';
    auto text =
        decode_with(big ? "UTF-16BE" : "UTF-16LE", bytes.substr(2), "UTF-16", bytes, 2, 2, big);
    if (!text) return fail(text.error());
    return DecodedSource{std::move(*text), false};
  }
  auto text = decode_with("windows-31j", bytes, "Shift_JIS", bytes, 0, 1, false);
  if (!text) return fail(text.error());
  return DecodedSource{std::move(*text), false};
}

std::string normalize_newlines(std::string_view text) {
  return normalize_newlines(std::string(text));
}

std::string normalize_newlines(std::string&& text) {
  std::size_t cr = text.find('\r');
  if (cr == std::string::npos) return std::move(text);
  // Each line end shrinks or stays, so the text is rewritten from front to
  // back over itself.
  std::size_t out = cr;
  for (std::size_t from = cr; from < text.size();) {
    cr = text.find('\r', from);
    const std::size_t run_end = cr == std::string::npos ? text.size() : cr;
    if (out != from) std::memmove(text.data() + out, text.data() + from, run_end - from);
    out += run_end - from;
    if (cr == std::string::npos) break;
    text[out++] = '\n';
    from = cr + 1;
    if (from < text.size() && text[from] == '\n') ++from;
  }
  text.resize(out);
  return std::move(text);
}

std::string detect_source_format(std::string_view text, bool was_utf8,
                                 const std::optional<std::string>& hint) {
  if (hint) return *hint;
  if (was_utf8 && text.find("《") == std::string_view::npos &&
      text.find("［＃") == std::string_view::npos) {
    return "plaintext";
  }
  return "aozora";
}

}  // namespace vp::interchange
