#pragma once
// The token layer of the strict JSON reader: whitespace, literals, numbers,
// strings, the nesting count and the failure with its line and column. The
// tree parser (json_parser.hpp) and the typed reader (json_reader.hpp) are
// both built on it; users include json_reader.hpp.
//
// Only space, tab, line feed and carriage return count as whitespace (a
// byte-order mark is refused like any other stray byte). Strings must be UTF-8
// without raw control characters and with valid escapes. Integers are kept as
// unsigned or signed 64-bit numbers and everything else (fractions, exponents,
// integers beyond 64 bits, -0) as double.
//
// Positions are appended as " at line L column C": L counts from 1, C is the
// number of bytes of line L that were consumed when reading stopped (0 for a
// fault at the very start of a line, 1 for a fault at its first character).
//
// Failures are values, never exceptions; no allocation happens per character.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace vp::json {

// A number as the reader met it.
struct Number {
  enum class Kind : std::uint8_t { unsigned_int, signed_int, floating };
  Kind kind = Kind::unsigned_int;
  std::uint64_t u = 0;           // when unsigned_int
  std::int64_t i = 0;            // when signed_int (always negative)
  double f = 0.0;                // when floating
  std::string describe() const;  // integer `5`, floating point `2.5`
};

class Scanner {
 public:
  // The reader's own syntax failures (their texts are in the source).
  enum class Code : std::uint8_t {
    eof_list,
    eof_object,
    eof_string,
    eof_value,
    expected_colon,
    expected_list_comma_or_end,
    expected_object_comma_or_end,
    expected_ident,
    expected_value,
    invalid_escape,
    invalid_number,
    number_out_of_range,
    invalid_unicode_code_point,
    control_character,
    key_must_be_string,
    lone_leading_surrogate,
    trailing_comma,
    trailing_characters,
    unexpected_end_of_hex_escape,
    recursion_limit,
  };

  // Arrays and objects open at once, at most (the 128th is refused).
  static constexpr int kMaxDepth = 127;

  // The scanner keeps a view of `input`, which must outlive it.
  explicit Scanner(std::string_view input) noexcept : in_(input) {}
  template <class S>
  requires std::same_as<std::remove_cv_t<S>, std::string>
  explicit Scanner(S&&) = delete;
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // ---- Failure state. The first failure recorded is the one reported.
  bool failed() const noexcept { return failed_; }
  // The full message with " at line L column C"; empty when nothing failed.
  std::string error() const;
  // The message without the position.
  const std::string& error_message() const noexcept { return message_; }
  std::size_t error_line() const;
  std::size_t error_column() const;

  // Records a failure positioned at the bytes consumed so far.
  bool fail_here(std::string message);
  // Records a failure that is positioned later, by fix_position.
  bool fail_deferred(std::string message);
  // Gives a deferred failure the current position.
  void fix_position() noexcept;
  // A syntax failure at the byte about to be read; always false.
  bool fail_peek(Code code);
  // A syntax failure after the bytes consumed; always false.
  bool fail_now(Code code);

  // ---- Input.
  // Skips whitespace; the next byte, or -1 at the end of the input.
  int peek() noexcept {
    const std::size_t n = in_.size();
    while (pos_ < n) {
      const char c = in_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
      ++pos_;
    }
    return -1;
  }
  // Consumes the byte that peek returned.
  void advance() noexcept { ++pos_; }
  std::size_t offset() const noexcept { return pos_; }
  // Goes back to an offset read before, to read the same bytes again.
  void rewind(std::size_t offset) noexcept { pos_ = offset; }
  // After the top-level value: only whitespace may follow.
  bool finish();

  // ---- Tokens.
  // The rest of a literal after its first byte ("ull" of null).
  bool eat_ident(std::string_view rest);
  // Whether a value starting with byte `c` (from peek) is a number.
  static bool starts_number(int c) noexcept { return c == '-' || (c >= '0' && c <= '9'); }
  // A number, at its first byte (a minus sign or a digit).
  bool scan_number(Number& out);
  // A string, after its opening quote, decoded into `out`.
  bool scan_string(std::string& out);
  // The same, decoded into the scanner's own buffer: `out` is valid until the
  // next string is scanned.
  bool scan_buffered_string(std::string_view& out);
  // Between a key and its value.
  bool colon() {
    const int c = peek();
    if (c == ':') {
      ++pos_;
      return true;
    }
    return fail_peek(c < 0 ? Code::eof_object : Code::expected_colon);
  }
  // Skips one value of any kind (checked for well-formedness, not limited in depth).
  bool skip_value();

  // ---- The step before each element of an array, or each member of an
  // object, after its opening byte: a comma between two, none before the
  // first, none trailing. `peek` skips the blanks (a reader may bring a
  // faster one of its own). The next element's first byte (left unread), or
  // for an object its key's opening quote (consumed); kClosed at the closing
  // byte (left unread); kFailed with the failure recorded.
  static constexpr int kClosed = -2;
  static constexpr int kFailed = -3;
  template <class Peek>
  int next_element(bool& first, Peek&& peek) {
    int d = peek();
    if (d == ']') return kClosed;
    if (!separated(d, first, peek, Code::expected_list_comma_or_end, Code::eof_list))
      return kFailed;
    if (d == ']' || d < 0) {
      fail_peek(d < 0 ? Code::eof_value : Code::trailing_comma);
      return kFailed;
    }
    return d;
  }
  template <class Peek>
  int next_member(bool& first, Peek&& peek) {
    int d = peek();
    if (d == '}') return kClosed;
    if (!separated(d, first, peek, Code::expected_object_comma_or_end, Code::eof_object))
      return kFailed;
    if (d != '"') {
      fail_peek(d == '}' ? Code::trailing_comma
                : d >= 0 ? Code::key_must_be_string
                         : Code::eof_value);
      return kFailed;
    }
    ++pos_;
    return d;
  }

  // ---- Nesting. descend when an array or object opens (refused past the
  // limit), ascend when it closes.
  bool descend() {
    if (--depth_left_ == 0) return fail_peek(Code::recursion_limit);
    return true;
  }
  void ascend() noexcept { ++depth_left_; }
  // Arrays and objects open now, from 0 at the top level.
  std::size_t depth() const noexcept {
    return static_cast<std::size_t>(kMaxDepth + 1 - depth_left_);
  }

 private:
  // Past the comma before an element that is not the first; `d` the byte after.
  template <class Peek>
  bool separated(int& d, bool& first, Peek& peek, Code no_comma, Code at_end) {
    if (d == ',' && !first) {
      ++pos_;
      d = peek();
      return true;
    }
    if (d < 0) return fail_peek(at_end);
    if (!first) return fail_peek(no_comma);
    first = false;
    return true;
  }
  bool fail_code_at(Code code, std::size_t at);
  bool parse_number(bool positive, Number& out);
  bool parse_float_tail(bool positive, std::size_t start, Number& out);
  bool parse_escape(std::string& out);
  bool decode_hex4(std::uint16_t& out);
  bool skip_string();  // after the opening quote
  bool skip_number();

  std::string_view in_;
  std::size_t pos_ = 0;
  int depth_left_ = kMaxDepth + 1;
  bool failed_ = false;
  bool positioned_ = false;
  std::size_t error_at_ = 0;
  std::string message_;
  std::string scratch_;  // scan_buffered_string's buffer
  std::string frames_;   // skip_value's stack of open brackets
};

}  // namespace vp::json
