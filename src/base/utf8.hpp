#pragma once
// UTF-8 helpers. Text inside the core is UTF-8 in std::string; these helpers
// check it, repair it, walk it by code point and clean it for plain-text logs.

#include <cstddef>
#include <string>
#include <string_view>

namespace vp {

struct Utf8Char {
  char32_t code_point = 0;  // U+FFFD for an invalid subpart
  std::size_t offset = 0;   // byte position in the text
  std::size_t length = 0;   // bytes taken: the whole sequence, or the maximal invalid subpart
  bool valid = false;
};

bool is_valid_utf8(std::string_view text);

// Decodes the character that starts at byte `pos` (pos < text.size()). An
// invalid sequence yields U+FFFD covering its maximal subpart: the longest
// prefix that could still have begun a well-formed sequence, at least one byte.
// Inline because the JSON reader and writer run it on every non-ASCII byte.
inline Utf8Char decode_utf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, pos, 1, true};

  std::size_t trailing = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    trailing = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    trailing = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    trailing = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {0xFFFD, pos, 1, false};
  }
  for (std::size_t i = 1; i <= trailing; ++i) {
    if (pos + i >= text.size()) return {0xFFFD, pos, i, false};
    const unsigned char b = byte(pos + i);
    if (b < lo || b > hi) return {0xFFFD, pos, i, false};
    cp = (cp << 6) | (b & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return {cp, pos, trailing + 1, true};
}

// Byte length of the valid sequence or maximal invalid subpart at `pos`.
inline std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
  return decode_utf8(text, pos).length;
}

// Replaces every maximal invalid subpart with one U+FFFD; valid text comes back
// unchanged.
std::string sanitize_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(char32_t code_point);
// Bytes that `code_point` takes in UTF-8 (surrogates and values above U+10FFFF
// are written as U+FFFD, 3 bytes).
std::size_t utf8_encoded_length(char32_t code_point);

// Number of characters, an invalid subpart counting as one.
std::size_t utf8_char_count(std::string_view text);

// The first `chars` characters of the text.
std::string_view utf8_prefix(std::string_view text, std::size_t chars);

// The longest prefix of at most `max_bytes` bytes that does not cut a character.
std::string_view utf8_truncate_bytes(std::string_view text, std::size_t max_bytes);

// Iterates the characters of a text: for (Utf8Char c : Utf8Chars(text)) …
class Utf8Chars {
 public:
  class iterator {
   public:
    using value_type = Utf8Char;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(std::string_view text, std::size_t pos) : text_(text), pos_(pos) { load(); }
    const Utf8Char& operator*() const { return current_; }
    const Utf8Char* operator->() const { return &current_; }
    iterator& operator++() {
      pos_ += current_.length;
      load();
      return *this;
    }
    iterator operator++(int) {
      iterator copy = *this;
      ++*this;
      return copy;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.pos_ == b.pos_; }

   private:
    void load() {
      if (pos_ < text_.size()) current_ = decode_utf8(text_, pos_);
    }
    std::string_view text_;
    std::size_t pos_ = 0;
    Utf8Char current_;
  };

  explicit Utf8Chars(std::string_view text) : text_(text) {}
  iterator begin() const { return iterator(text_, 0); }
  iterator end() const { return iterator(text_, text_.size()); }

 private:
  std::string_view text_;
};

// Removes terminal escape and control sequences (ESC-introduced ECMA-48
// sequences: CSI such as colour codes, OSC, DCS, SOS, PM, APC, two-byte and
// nF escapes; and their C1 forms) and every control character (C0, DEL, C1)
// except the line feed. Printable text, invalid bytes included, stays as it is.
std::string strip_control_sequences(std::string_view text);

}  // namespace vp
