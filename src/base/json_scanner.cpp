/*
 * Reads JSON tokens from a byte view through one cursor, pos_, so a failure can be placed from the
 * cursor alone. Callers look at the next byte with peek and then call the routine for that kind of
 * token: strings expect their opening quote to be consumed already, numbers expect their first
 * byte unread. The token routines return false on failure and the first failure is kept, so a
 * caller only has to pass false upward. Scanning decodes a token, while skip_value walks a whole
 * value, nested ones included, and keeps none of it.
 */
#include "base/json_scanner.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "base/json_errors.hpp"
#include "base/json_words.hpp"
#include "base/utf8.hpp"

namespace vp::json {

namespace {

using Code = Scanner::Code;

std::string_view code_text(Code code) {
  switch (code) {
    case Code::eof_list:
      return "EOF while parsing a list";
    case Code::eof_object:
      return "EOF while parsing an object";
    case Code::eof_string:
      return "EOF while parsing a string";
    case Code::eof_value:
      return "EOF while parsing a value";
    case Code::expected_colon:
      return "expected `:`";
    case Code::expected_list_comma_or_end:
      return "expected `,` or `]`";
    case Code::expected_object_comma_or_end:
      return "expected `,` or `}`";
    case Code::expected_ident:
      return "expected ident";
    case Code::expected_value:
      return "expected value";
    case Code::invalid_escape:
      return "invalid escape";
    case Code::invalid_number:
      return "invalid number";
    case Code::number_out_of_range:
      return "number out of range";
    case Code::invalid_unicode_code_point:
      return "invalid unicode code point";
    case Code::control_character:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Code::key_must_be_string:
      return "key must be a string";
    case Code::lone_leading_surrogate:
      return "lone leading surrogate in hex escape";
    case Code::trailing_comma:
      return "trailing comma";
    case Code::trailing_characters:
      return "trailing characters";
    case Code::unexpected_end_of_hex_escape:
      return "unexpected end of hex escape";
    case Code::recursion_limit:
      return "recursion limit exceeded";
  }
  // Reached only with a value outside the enumerators. The switch has no default, so a compiler
  // can warn when a new code has no text.
  return "invalid JSON";
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A byte that is no hex digit gives -1, which decode_hex4 tests for as a negative value.
inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a decimal text whose conversion fell outside the double range was
// too large (true) or too small (false): the position of its first non-zero
// digit relative to the decimal point, plus the exponent.
bool decimal_overflows(std::string_view text) {
  // The text carries no sign. In 123.4e5 three integer digits run from the first non-zero digit to
  // the point, so magnitude is 3 and the sum 8: too large. In 0.001e-400 two zeros follow the
  // point before the 1, so magnitude is -2 and the sum -402: too small.
  std::size_t i = 0;
  long long magnitude = 0;
  bool seen_point = false;
  bool found = false;
  long long int_digits = 0;
  long long frac_index = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '.') {
      seen_point = true;
      continue;
    }
    if (!seen_point) {
      if (!found && c != '0') {
        found = true;
        magnitude = -int_digits;  // completed below with the integer digit count
      }
      ++int_digits;
    } else {
      if (!found && c != '0') {
        found = true;
        // The integer digits are taken off because they are added back after the loop, which
        // leaves minus the count of zeros after the point.
        magnitude = -frac_index - int_digits;
      }
      ++frac_index;
    }
  }
  if (!found) return false;
  magnitude += int_digits;
  long long exp = 0;
  if (i < text.size()) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    for (; i < text.size(); ++i) {
      // The cap keeps exp * 10 inside long long however many digits the exponent has.
      exp = std::min<long long>(exp * 10 + (text[i] - '0'), 1'000'000'000'000LL);
    }
    if (negative) exp = -exp;
  }
  // The sign of the sum is enough, because the function is asked only about values already outside
  // the double range, far from 1 on either side.
  return magnitude + exp > 0;
}

}  // namespace

std::string Number::describe() const {
  switch (kind) {
    case Kind::unsigned_int:
      return found_unsigned(u);
    case Kind::signed_int:
      return found_signed(i);
    case Kind::floating:
      return found_float(f);
  }
  return {};
}

// ---- failure state --------------------------------------------------------

std::size_t Scanner::error_line() const {
  const std::size_t at = std::min(positioned_ ? error_at_ : pos_, in_.size());
  const std::size_t last_nl = in_.substr(0, at).rfind('\n');
  const std::size_t start = last_nl == std::string_view::npos ? 0 : last_nl + 1;
  return 1 + static_cast<std::size_t>(
                 std::count(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
}

std::size_t Scanner::error_column() const {
  const std::size_t at = std::min(positioned_ ? error_at_ : pos_, in_.size());
  const std::size_t last_nl = in_.substr(0, at).rfind('\n');
  const std::size_t start = last_nl == std::string_view::npos ? 0 : last_nl + 1;
  return at - start;
}

std::string Scanner::error() const {
  if (!failed_) return {};
  return with_position(message_, error_line(), error_column());
}

bool Scanner::fail_here(std::string message) {
  // A later failure is dropped, so the message and position stay those of the first. The result is
  // false either way, so callers can return it directly.
  if (failed_) return false;
  failed_ = true;
  positioned_ = true;
  error_at_ = pos_;
  message_ = std::move(message);
  return false;
}

bool Scanner::fail_deferred(std::string message) {
  if (failed_) return false;
  failed_ = true;
  // Until fix_position runs, error_line and error_column follow the cursor as it moves.
  positioned_ = false;
  message_ = std::move(message);
  return false;
}

void Scanner::fix_position() noexcept {
  // A failure that already has its position keeps it, so a caller may call this after any failed
  // step.
  if (failed_ && !positioned_) {
    positioned_ = true;
    error_at_ = pos_;
  }
}

bool Scanner::fail_code_at(Code code, std::size_t at) {
  if (failed_) return false;
  failed_ = true;
  positioned_ = true;
  error_at_ = at;
  message_ = code_text(code);
  return false;
}

// The unread byte is counted as if consumed, so the column points at it: a fault on the first byte
// gives column 1. At the end of the input there is no such byte, and the position stays at the
// end.
bool Scanner::fail_peek(Code code) { return fail_code_at(code, std::min(pos_ + 1, in_.size())); }

bool Scanner::fail_now(Code code) { return fail_code_at(code, pos_); }

// ---- input ---------------------------------------------------------------

bool Scanner::finish() {
  if (failed_) return false;
  // peek steps over trailing blanks first, so only a real byte counts as trailing.
  if (peek() >= 0) return fail_peek(Code::trailing_characters);
  return true;
}

bool Scanner::eat_ident(std::string_view rest) {
  for (const char expected : rest) {
    if (pos_ >= in_.size()) return fail_now(Code::eof_value);
    // The mismatching byte is consumed before the failure is recorded, so the column includes it:
    // "nul1" fails at column 4.
    if (in_[pos_++] != expected) return fail_now(Code::expected_ident);
  }
  return true;
}

// ---- numbers ---------------------------------------------------------------

bool Scanner::parse_number(bool positive, Number& out) {
  const std::size_t n = in_.size();
  const std::size_t start = pos_;
  if (pos_ >= n) return fail_now(Code::eof_value);
  const char first = in_[pos_++];
  std::uint64_t significand = 0;
  if (first == '0') {
    // A zero must stand alone before the fraction or exponent: 01 is refused, at its second digit.
    if (pos_ < n && is_digit(in_[pos_])) return fail_peek(Code::invalid_number);
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    while (pos_ < n && is_digit(in_[pos_])) {
      const auto digit = static_cast<std::uint64_t>(in_[pos_] - '0');
      // Tests for overflow before multiplying. With 1844674407370955161 read so far, a next digit
      // 5 gives exactly the 64-bit maximum and passes, while a 6 would exceed it and turns the
      // number into a float.
      if (significand > (kMax - digit) / 10) {
        // Past 64 bits the integer becomes a float.
        while (pos_ < n && is_digit(in_[pos_])) ++pos_;
        return parse_float_tail(positive, start, out);
      }
      significand = significand * 10 + digit;
      ++pos_;
    }
  } else {
    return fail_now(Code::invalid_number);
  }
  if (pos_ < n && (in_[pos_] == '.' || in_[pos_] == 'e' || in_[pos_] == 'E')) {
    return parse_float_tail(positive, start, out);
  }
  if (positive) {
    out.kind = Number::Kind::unsigned_int;
    out.u = significand;
  } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
    // -0 and integers below the signed range are floats.
    out.kind = Number::Kind::floating;
    // Negating the double, not the integer, keeps the sign of -0.
    out.f = -static_cast<double>(significand);
  } else {
    out.kind = Number::Kind::signed_int;
    // The negation is done on the unsigned value, since 2^63 has no positive signed counterpart to
    // negate. For 5 it gives 2^64 - 5, which converts to -5.
    out.i = static_cast<std::int64_t>(~significand + 1);
  }
  return true;
}

// The rest of a float: an optional fraction and exponent after the integer
// digits that begin at `start`; then the conversion of the whole text.
bool Scanner::parse_float_tail(bool positive, std::size_t start, Number& out) {
  const std::size_t n = in_.size();
  if (pos_ < n && in_[pos_] == '.') {
    ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
    if (pos_ == digits) {
      // "1." at the end of the input is a value cut short; "1.x" is an invalid number, placed at
      // the x.
      return fail_peek(pos_ < n ? Code::invalid_number : Code::eof_value);
    }
  }
  if (pos_ < n && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
    if (pos_ >= n) return fail_now(Code::eof_value);
    if (!is_digit(in_[pos_++])) return fail_now(Code::invalid_number);
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
  }
  // The slice begins at the first digit, after any minus sign, so the conversion sees a positive
  // number and the sign is applied at the end.
  const std::string_view text = in_.substr(start, pos_ - start);
  double value = 0.0;
  const auto res =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // from_chars gives the same error for too large and too small, and leaves value untouched, so
  // the text itself has to tell which it was. 1e400 fails, while 1e-400 becomes 0.
  if (res.ec == std::errc::result_out_of_range || std::isinf(value)) {
    if (decimal_overflows(text)) return fail_now(Code::number_out_of_range);
    value = 0.0;
  }
  out.kind = Number::Kind::floating;
  out.f = positive ? value : -value;
  return true;
}

bool Scanner::scan_number(Number& out) {
  // Reads the byte without a bounds check, so the caller must have seen through peek that one is
  // there.
  const bool positive = in_[pos_] != '-';
  if (!positive) ++pos_;
  return parse_number(positive, out);
}

bool Scanner::skip_number() {
  // Starts at the first digit, after any minus sign. It follows the grammar of parse_number but
  // converts nothing, so 1e999 passes here though scan_number refuses it. A number cut short by
  // the end of the input is reported as invalid_number, where parse_number reports eof_value.
  const std::size_t n = in_.size();
  if (pos_ >= n) return fail_now(Code::invalid_number);
  const char first = in_[pos_++];
  if (first == '0') {
    if (pos_ < n && is_digit(in_[pos_])) return fail_peek(Code::invalid_number);
  } else if (first >= '1' && first <= '9') {
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
  } else {
    return fail_now(Code::invalid_number);
  }
  if (pos_ < n && in_[pos_] == '.') {
    ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
    if (pos_ == digits) return fail_peek(Code::invalid_number);
  }
  if (pos_ < n && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
    if (pos_ >= n) return fail_now(Code::invalid_number);
    if (!is_digit(in_[pos_++])) return fail_now(Code::invalid_number);
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
  }
  return true;
}

// ---- strings -------------------------------------------------------------

bool Scanner::decode_hex4(std::uint16_t& out) {
  const std::size_t n = in_.size();
  // With fewer than four bytes left the cursor moves to the end first, so the failure is placed
  // there and not at the first digit.
  if (n - pos_ < 4) {
    pos_ = n;
    return fail_now(Code::eof_string);
  }
  unsigned value = 0;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(in_[pos_++]);
    if (h < 0) return fail_now(Code::invalid_escape);
    // Each digit shifts the earlier ones up by four bits: 00e9 builds 0, 0, 0xE and then 0xE9.
    value = (value << 4) | static_cast<unsigned>(h);
  }
  out = static_cast<std::uint16_t>(value);
  return true;
}

bool Scanner::parse_escape(std::string& out) {
  const std::size_t n = in_.size();
  if (pos_ >= n) return fail_now(Code::eof_string);
  switch (in_[pos_++]) {
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case '/':
      out += '/';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      break;
    default:
      return fail_now(Code::invalid_escape);
  }
  std::uint16_t lead = 0;
  if (!decode_hex4(lead)) return false;
  // A trailing surrogate with no leading one before it gets this same code.
  if (lead >= 0xDC00 && lead <= 0xDFFF) return fail_now(Code::lone_leading_surrogate);
  if (lead < 0xD800 || lead > 0xDBFF) {
    append_utf8(out, lead);
    return true;
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (const char expected : {'\\', 'u'}) {
    if (pos_ >= n) return fail_now(Code::eof_string);
    if (in_[pos_++] != expected) return fail_now(Code::unexpected_end_of_hex_escape);
  }
  std::uint16_t trail = 0;
  if (!decode_hex4(trail)) return false;
  if (trail < 0xDC00 || trail > 0xDFFF) return fail_now(Code::lone_leading_surrogate);
  // Each half carries ten bits. For D83D and DE00 the parts are 0x3D and 0x200, which join to
  // 0xF600, and adding 0x10000 gives U+1F600.
  append_utf8(out, ((static_cast<std::uint32_t>(lead - 0xD800) << 10) |
                    static_cast<std::uint32_t>(trail - 0xDC00)) +
                       0x10000);
  return true;
}

bool Scanner::scan_string(std::string& out) {
  out.clear();
  const char* s = in_.data();
  const std::size_t n = in_.size();
  // start marks the first byte not yet copied to out. Plain bytes are copied as whole runs, at an
  // escape or at the closing quote, and not one by one. On failure out may hold only part of the
  // string.
  std::size_t start = pos_;
  bool bad_utf8 = false;
  for (;;) {
    std::size_t i = pos_;
    while (i < n) {
      // Whole words are read only while eight bytes remain; the tail goes byte by byte. memcpy
      // makes the read valid at any alignment.
      if (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        // A false answer skips all eight bytes unseen, so it must mean that none is a quote, a
        // backslash, a control character or outside ASCII.
        if (!word_needs_care(w)) {
          i += 8;
          continue;
        }
      }
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++i;
        continue;
      }
      const Utf8Char ch = decode_utf8(in_, i);
      // Only noted here, so a bad escape, a control character or a missing closing quote further
      // on is reported instead. The length must be at least 1 even for an invalid character, or
      // the loop would not advance.
      if (!ch.valid) bad_utf8 = true;
      i += ch.length;
    }
    pos_ = i;
    if (i == n) return fail_now(Code::eof_string);
    const char c = s[i];
    if (c == '"') {
      out.append(s + start, i - start);
      ++pos_;
      // Reported only once the string is complete, at its closing quote.
      if (bad_utf8) return fail_now(Code::invalid_unicode_code_point);
      return true;
    }
    if (c == '\\') {
      // The run before the backslash must go out before the escape adds its character, and the
      // next run starts after the escape. For ab\ncd this appends ab, a line feed, then cd.
      out.append(s + start, i - start);
      ++pos_;
      if (!parse_escape(out)) return false;
      start = pos_;
      continue;
    }
    // Steps over the control character so that the column counts it.
    ++pos_;
    return fail_now(Code::control_character);
  }
}

bool Scanner::scan_buffered_string(std::string_view& out) {
  // The buffer is cleared and refilled on each call, which is why an earlier view goes stale. On
  // failure out is left as it was.
  if (!scan_string(scratch_)) return false;
  out = scratch_;
  return true;
}

bool Scanner::skip_string() {
  const char* s = in_.data();
  const std::size_t n = in_.size();
  for (;;) {
    while (pos_ < n) {
      if (pos_ + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, s + pos_, 8);
        // As in scan_string, a false answer must mean that no byte of the word is a quote, a
        // backslash or a control character.
        if (!word_stops_skip(w)) {
          pos_ += 8;
          continue;
        }
      }
      const auto c = static_cast<unsigned char>(s[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++pos_;
    }
    if (pos_ == n) return fail_now(Code::eof_string);
    const char c = s[pos_];
    if (c == '"') {
      ++pos_;
      return true;
    }
    ++pos_;
    // Placed as the tree parser places it: on the character itself.
    if (c != '\\') return fail_now(Code::control_character);
    if (pos_ >= n) return fail_now(Code::eof_string);
    switch (s[pos_++]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        break;
      case 'u': {
        std::uint16_t ignored = 0;
        if (!decode_hex4(ignored)) return false;
        break;
      }
      default:
        return fail_now(Code::invalid_escape);
    }
  }
}

// ---- skipping ------------------------------------------------------------

bool Scanner::skip_value() {
  // Works in a loop with its own stack of one byte per open bracket, so deep nesting uses no call
  // stack and does not touch the depth count of descend. Clearing drops what an earlier failed
  // skip may have left.
  frames_.clear();
  // The innermost open bracket while one of its values is read, or 0 at the top level. It is held
  // outside frames_, so a container of plain values never touches the stack.
  char enclosing = 0;
  for (;;) {
    const int c = peek();
    if (c < 0) return fail_peek(Code::eof_value);
    char frame = 0;
    switch (c) {
      case 'n':
        ++pos_;
        if (!eat_ident("ull")) return false;
        break;
      case 't':
        ++pos_;
        if (!eat_ident("rue")) return false;
        break;
      case 'f':
        ++pos_;
        if (!eat_ident("alse")) return false;
        break;
      case '-':
        ++pos_;
        if (!skip_number()) return false;
        break;
      case '"':
        ++pos_;
        if (!skip_string()) return false;
        break;
      case '[':
      case '{':
        // The outer bracket is saved only when another opens inside it. For [[1],2] the stack
        // holds one [ while the inner array is read, and gets it back at the inner closing byte.
        if (enclosing != 0) frames_ += enclosing;
        enclosing = 0;
        ++pos_;
        frame = static_cast<char>(c);
        break;
      default:
        if (!is_digit(static_cast<char>(c))) return fail_peek(Code::expected_value);
        if (!skip_number()) return false;
    }

    // Stays false just after an opening bracket, where a closing byte is fine but a comma is not.
    // It turns true once a value has ended.
    bool accept_comma = false;
    if (frame == 0) {
      if (enclosing != 0) {
        frame = enclosing;
        enclosing = 0;
      } else if (!frames_.empty()) {
        frame = frames_.back();
        frames_.pop_back();
      } else {
        return true;
      }
      accept_comma = true;
    }

    // Goes round once for each closing byte in a row, as in ]]}, since each closed container is
    // itself a finished value of the one around it. It leaves at a comma or at the first element.
    for (;;) {
      const int d = peek();
      if (d == ',' && accept_comma) {
        ++pos_;
        break;
      }
      const bool closes = (d == ']' && frame == '[') || (d == '}' && frame == '{');
      if (!closes) {
        if (d < 0) return fail_peek(frame == '[' ? Code::eof_list : Code::eof_object);
        if (accept_comma) {
          return fail_peek(frame == '[' ? Code::expected_list_comma_or_end
                                        : Code::expected_object_comma_or_end);
        }
        break;
      }
      ++pos_;
      // An empty stack means the outermost container has just closed, and the cursor stands right
      // after it.
      if (frames_.empty()) return true;
      frame = frames_.back();
      frames_.pop_back();
      accept_comma = true;
    }

    // A member's key and colon are consumed here, so the outer loop starts at a value for both
    // kinds of container. After a comma in an object, a closing brace fails here as
    // key_must_be_string.
    if (frame == '{') {
      int d = peek();
      if (d != '"') return fail_peek(d < 0 ? Code::eof_object : Code::key_must_be_string);
      ++pos_;
      if (!skip_string()) return false;
      d = peek();
      if (d != ':') return fail_peek(d < 0 ? Code::eof_object : Code::expected_colon);
      ++pos_;
    }
    enclosing = frame;
  }
}

}  // namespace vp::json
