#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace vp {

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // JSON files are mostly ASCII: eight bytes at a time while they are.
    if (pos + 8 <= text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + pos, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        pos += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Char c = decode_utf8(text, pos);
    if (!c.valid) return false;
    pos += c.length;
  }
  return true;
}

std::string sanitize_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Utf8Char c = decode_utf8(text, pos);
    if (c.valid) {
      out.append(text.substr(pos, c.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    pos += c.length;
  }
  return out;
}

std::size_t utf8_encoded_length(char32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  if (cp <= 0x10FFFF) return 4;
  return 3;
}

void append_utf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode_utf8(char32_t cp) {
  std::string out;
  append_utf8(out, cp);
  return out;
}

std::size_t utf8_char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode_utf8(text, pos).length) ++count;
  return count;
}

std::string_view utf8_prefix(std::string_view text, std::size_t chars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < chars && pos < text.size(); ++n) pos += decode_utf8(text, pos).length;
  return text.substr(0, pos);
}

std::string_view utf8_truncate_bytes(std::string_view text, std::size_t max_bytes) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t len = decode_utf8(text, pos).length;
    if (pos + len > max_bytes) break;
    pos += len;
  }
  return text.substr(0, pos);
}

namespace {

bool in_range(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

// Parameters, intermediates and one final byte. A malformed sequence ends at the
// first byte that does not fit; that byte is then treated as ordinary text.
std::size_t skip_csi(std::string_view s, std::size_t k) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  while (k < s.size() && in_range(at(k), 0x30, 0x3F)) ++k;
  while (k < s.size() && in_range(at(k), 0x20, 0x2F)) ++k;
  if (k < s.size() && in_range(at(k), 0x40, 0x7E)) return k + 1;
  return k;
}

// OSC, DCS, SOS, PM and APC bodies run to BEL or the string terminator
// (ESC followed by a backslash, or U+009C). A line feed, another ESC or the end of the text also
// ends an unterminated body, so a stray introducer cannot swallow the rest of the line.
std::size_t skip_string(std::string_view s, std::size_t k) {
  while (k < s.size()) {
    const auto c = static_cast<unsigned char>(s[k]);
    if (c == 0x07) return k + 1;
    if (c == '\n') return k;
    if (c == 0x1B) return (k + 1 < s.size() && s[k + 1] == '\\') ? k + 2 : k;
    if (c == 0xC2 && k + 1 < s.size() && static_cast<unsigned char>(s[k + 1]) == 0x9C) return k + 2;
    ++k;
  }
  return k;
}

// `k` is just past the ESC.
std::size_t skip_escape(std::string_view s, std::size_t k) {
  if (k >= s.size()) return k;
  const auto c = static_cast<unsigned char>(s[k]);
  if (c == '[') return skip_csi(s, k + 1);
  if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') return skip_string(s, k + 1);
  if (in_range(c, 0x20, 0x2F)) {
    while (k < s.size() && in_range(static_cast<unsigned char>(s[k]), 0x20, 0x2F)) ++k;
    if (k < s.size() && in_range(static_cast<unsigned char>(s[k]), 0x30, 0x7E)) return k + 1;
    return k;
  }
  if (in_range(c, 0x30, 0x7E)) return k + 1;
  return k;  // ESC before a control or a non-ASCII byte: only the ESC goes
}

}  // namespace

std::string strip_control_sequences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Utf8Char c = decode_utf8(text, pos);
    const std::size_t next = pos + c.length;
    if (!c.valid) {
      out.append(text.substr(pos, c.length));
      pos = next;
      continue;
    }
    const char32_t cp = c.code_point;
    if (cp == 0x1B) {
      pos = skip_escape(text, next);
    } else if (cp == 0x9B) {
      pos = skip_csi(text, next);
    } else if (cp == 0x90 || cp == 0x98 || cp == 0x9D || cp == 0x9E || cp == 0x9F) {
      pos = skip_string(text, next);
    } else {
      const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
      if (!control || cp == '\n') out.append(text.substr(pos, c.length));
      pos = next;
    }
  }
  return out;
}

}  // namespace vp
