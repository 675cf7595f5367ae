/*
 * Rewrites UTF-8 JSON text as pure ASCII in one pass. Text that is already ASCII goes back
 * unchanged; otherwise the plain prefix is copied whole and each later character is copied or
 * escaped.
 */
#include "base/json_ascii.hpp"

#include <algorithm>
#include <cstddef>

#include "base/utf8.hpp"

namespace vp::json {

namespace {

void append_escape(std::string& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

}  // namespace

std::string ascii_escaped(std::string text) {
  const auto wide = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  const auto first = std::ranges::find_if(text, wide);
  if (first == text.end()) return text;
  std::string out;
  // A kana takes three bytes as UTF-8 and six as an escape.
  out.reserve(text.size() + text.size() / 4);
  out.append(text.begin(), first);
  for (std::size_t pos = static_cast<std::size_t>(first - text.begin()); pos < text.size();) {
    if (!wide(text[pos])) {
      out += text[pos++];
      continue;
    }
    const Utf8Char c = decode_utf8(text, pos);
    pos += c.length;
    const char32_t cp = c.valid ? c.code_point : U'\uFFFD';
    if (cp > 0xFFFF) {
      // U+1F63A less 0x10000 is 0xF63A: its upper bits 0x3D give d83d and its low ten bits 0x23A
      // give de3a.
      append_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
      append_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      append_escape(out, cp);
    }
  }
  return out;
}

}  // namespace vp::json
