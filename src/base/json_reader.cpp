#include "base/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "base/utf8.hpp"

namespace vp::json {

enum class TextReader::Code : std::uint8_t {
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

namespace {

using Code = TextReader::Code;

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
  return "invalid JSON";
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether any of the eight bytes in `w` needs a closer look inside a string:
// a quotation mark, a backslash, a control character or a non-ASCII byte.
inline bool word_needs_care(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  const std::uint64_t quote = w ^ (ones * '"');
  const std::uint64_t backslash = w ^ (ones * '\\');
  const std::uint64_t found =
      ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | (w - ones * 0x20) | w;
  return (found & highs) != 0;
}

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
      exp = std::min<long long>(exp * 10 + (text[i] - '0'), 1'000'000'000'000LL);
    }
    if (negative) exp = -exp;
  }
  return magnitude + exp > 0;
}

// Finds repeated keys of a large object in constant time; small objects are
// searched directly.
class KeyIndex {
 public:
  static constexpr std::size_t kDirect = 16;

  std::size_t find(const Json::object_t& obj, std::string_view key) {
    if (obj.size() <= kDirect) {
      for (std::size_t i = 0; i < obj.size(); ++i) {
        if (obj.data()[i].first == key) return i;
      }
      return npos;
    }
    if (slots_.empty() || obj.size() * 2 > slots_.size()) rebuild(obj);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = hash(key) & mask;; s = (s + 1) & mask) {
      const std::uint32_t v = slots_[s];
      if (v == 0) return npos;
      if (obj.data()[v - 1].first == key) return v - 1;
    }
  }

  // Records the member just appended (only once the index is in use).
  void added(const Json::object_t& obj) {
    if (slots_.empty()) return;
    if (obj.size() * 2 > slots_.size()) {
      rebuild(obj);
      return;
    }
    insert(obj.back().first, obj.size() - 1);
  }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  void rebuild(const Json::object_t& obj) {
    std::size_t size = 64;
    while (size < obj.size() * 4) size *= 2;
    slots_.assign(size, 0);
    for (std::size_t i = 0; i < obj.size(); ++i) insert(obj.data()[i].first, i);
  }

  void insert(std::string_view key, std::size_t index) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = hash(key) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = static_cast<std::uint32_t>(index + 1);
  }

  std::vector<std::uint32_t> slots_;
};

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

TextReader::TextReader(std::string_view input) noexcept : in_(input) {}

// ---- failure state --------------------------------------------------------

std::size_t TextReader::error_line() const {
  const std::size_t at = std::min(positioned_ ? error_at_ : pos_, in_.size());
  const std::size_t last_nl = in_.substr(0, at).rfind('\n');
  const std::size_t start = last_nl == std::string_view::npos ? 0 : last_nl + 1;
  return 1 + static_cast<std::size_t>(
                 std::count(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
}

std::size_t TextReader::error_column() const {
  const std::size_t at = std::min(positioned_ ? error_at_ : pos_, in_.size());
  const std::size_t last_nl = in_.substr(0, at).rfind('\n');
  const std::size_t start = last_nl == std::string_view::npos ? 0 : last_nl + 1;
  return at - start;
}

std::string TextReader::error() const {
  if (!failed_) return {};
  return with_position(message_, error_line(), error_column());
}

bool TextReader::fail_here(std::string message) {
  if (failed_) return false;
  failed_ = true;
  positioned_ = true;
  error_at_ = pos_;
  message_ = std::move(message);
  return false;
}

bool TextReader::fail_deferred(std::string message) {
  if (failed_) return false;
  failed_ = true;
  positioned_ = false;
  message_ = std::move(message);
  return false;
}

void TextReader::fix_position() noexcept {
  if (failed_ && !positioned_) {
    positioned_ = true;
    error_at_ = pos_;
  }
}

bool TextReader::fail_code_at(Code code, std::size_t at) {
  if (failed_) return false;
  failed_ = true;
  positioned_ = true;
  error_at_ = at;
  message_ = code_text(code);
  return false;
}

bool TextReader::fail_peek(Code code) { return fail_code_at(code, std::min(pos_ + 1, in_.size())); }

bool TextReader::fail_now(Code code) { return fail_code_at(code, pos_); }

// ---- input ---------------------------------------------------------------

int TextReader::peek() noexcept {
  const std::size_t n = in_.size();
  while (pos_ < n) {
    const char c = in_[pos_];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++pos_;
    } else {
      return static_cast<unsigned char>(c);
    }
  }
  return -1;
}

bool TextReader::finish() {
  if (failed_) return false;
  if (peek() >= 0) return fail_peek(Code::trailing_characters);
  return true;
}

bool TextReader::enter() {
  if (--depth_left_ == 0) return fail_peek(Code::recursion_limit);
  first_[static_cast<std::size_t>(128 - depth_left_)] = true;
  return true;
}

bool TextReader::eat_ident(std::string_view rest) {
  for (const char expected : rest) {
    if (pos_ >= in_.size()) return fail_now(Code::eof_value);
    if (in_[pos_++] != expected) return fail_now(Code::expected_ident);
  }
  return true;
}

// ---- numbers ---------------------------------------------------------------

bool TextReader::parse_number(bool positive, Number& out) {
  const std::size_t n = in_.size();
  const std::size_t start = pos_;
  if (pos_ >= n) return fail_now(Code::eof_value);
  const char first = in_[pos_++];
  std::uint64_t significand = 0;
  if (first == '0') {
    if (pos_ < n && is_digit(in_[pos_])) return fail_peek(Code::invalid_number);
  } else if (first >= '1' && first <= '9') {
    significand = static_cast<std::uint64_t>(first - '0');
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    while (pos_ < n && is_digit(in_[pos_])) {
      const auto digit = static_cast<std::uint64_t>(in_[pos_] - '0');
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
    out.f = -static_cast<double>(significand);
  } else {
    out.kind = Number::Kind::signed_int;
    out.i = static_cast<std::int64_t>(~significand + 1);
  }
  return true;
}

// The rest of a float: an optional fraction and exponent after the integer
// digits that begin at `start`; then the conversion of the whole text.
bool TextReader::parse_float_tail(bool positive, std::size_t start, Number& out) {
  const std::size_t n = in_.size();
  if (pos_ < n && in_[pos_] == '.') {
    ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < n && is_digit(in_[pos_])) ++pos_;
    if (pos_ == digits) {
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
  const std::string_view text = in_.substr(start, pos_ - start);
  double value = 0.0;
  const auto res =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range || std::isinf(value)) {
    if (decimal_overflows(text)) return fail_now(Code::number_out_of_range);
    value = 0.0;
  }
  out.kind = Number::Kind::floating;
  out.f = positive ? value : -value;
  return true;
}

bool TextReader::skip_number() {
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

bool TextReader::decode_hex4(std::uint16_t& out) {
  const std::size_t n = in_.size();
  if (n - pos_ < 4) {
    pos_ = n;
    return fail_now(Code::eof_string);
  }
  unsigned value = 0;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(in_[pos_++]);
    if (h < 0) return fail_now(Code::invalid_escape);
    value = (value << 4) | static_cast<unsigned>(h);
  }
  out = static_cast<std::uint16_t>(value);
  return true;
}

bool TextReader::parse_escape(std::string& out) {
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
  append_utf8(out, ((static_cast<std::uint32_t>(lead - 0xD800) << 10) |
                    static_cast<std::uint32_t>(trail - 0xDC00)) +
                       0x10000);
  return true;
}

bool TextReader::parse_string(std::string& out) {
  out.clear();
  const char* s = in_.data();
  const std::size_t n = in_.size();
  std::size_t start = pos_;
  bool bad_utf8 = false;
  for (;;) {
    std::size_t i = pos_;
    while (i < n) {
      if (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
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
      out.append(s + start, i - start);
      ++pos_;
      if (!parse_escape(out)) return false;
      start = pos_;
      continue;
    }
    ++pos_;
    return fail_now(Code::control_character);
  }
}

bool TextReader::skip_string() {
  const char* s = in_.data();
  const std::size_t n = in_.size();
  for (;;) {
    while (pos_ < n) {
      if (pos_ + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, s + pos_, 8);
        if (!word_needs_care(w)) {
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
    if (c != '\\') return fail_now(Code::control_character);
    ++pos_;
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

// ---- whole values --------------------------------------------------------

bool TextReader::parse_any(Json& out) {
  const int c = peek();
  if (c < 0) return fail_peek(Code::eof_value);
  switch (c) {
    case 'n':
      ++pos_;
      if (!eat_ident("ull")) return false;
      out = nullptr;
      return true;
    case 't':
      ++pos_;
      if (!eat_ident("rue")) return false;
      out = true;
      return true;
    case 'f':
      ++pos_;
      if (!eat_ident("alse")) return false;
      out = false;
      return true;
    case '"':
      ++pos_;
      if (!parse_string(scratch_)) return false;
      out = scratch_;
      return true;
    case '[': {
      if (--depth_left_ == 0) return fail_peek(Code::recursion_limit);
      ++pos_;
      out = Json::array();
      auto& arr = out.get_ref<Json::array_t&>();
      bool first = true;
      for (;;) {
        int d = peek();
        if (d == ']') break;
        if (d == ',' && !first) {
          ++pos_;
          d = peek();
        } else if (d >= 0) {
          if (!first) return fail_peek(Code::expected_list_comma_or_end);
          first = false;
        } else {
          return fail_peek(Code::eof_list);
        }
        if (d == ']') return fail_peek(Code::trailing_comma);
        if (d < 0) return fail_peek(Code::eof_value);
        arr.emplace_back();
        if (!parse_any(arr.back())) return false;
      }
      ++depth_left_;
      ++pos_;
      return true;
    }
    case '{': {
      if (--depth_left_ == 0) return fail_peek(Code::recursion_limit);
      ++pos_;
      out = Json::object();
      auto& obj = out.get_ref<Json::object_t&>();
      KeyIndex index;
      bool first = true;
      for (;;) {
        int d = peek();
        if (d == '}') break;
        if (d == ',' && !first) {
          ++pos_;
          d = peek();
        } else if (d >= 0) {
          if (!first) return fail_peek(Code::expected_object_comma_or_end);
          first = false;
        } else {
          return fail_peek(Code::eof_object);
        }
        if (d != '"') {
          if (d == '}') return fail_peek(Code::trailing_comma);
          if (d >= 0) return fail_peek(Code::key_must_be_string);
          return fail_peek(Code::eof_value);
        }
        ++pos_;
        if (!parse_string(scratch_)) return false;
        if (!colon()) return false;
        const std::size_t existing = index.find(obj, scratch_);
        if (existing == KeyIndex::npos) {
          obj.emplace_back(scratch_, Json());
          index.added(obj);
          if (!parse_any(obj.back().second)) return false;
        } else {
          // A repeated key keeps its place and takes the later value.
          Json later;
          if (!parse_any(later)) return false;
          obj.data()[existing].second = std::move(later);
        }
      }
      ++depth_left_;
      ++pos_;
      return true;
    }
    default:
      if (c == '-' || is_digit(static_cast<char>(c))) {
        const bool positive = c != '-';
        if (!positive) ++pos_;
        Number num;
        if (!parse_number(positive, num)) return false;
        switch (num.kind) {
          case Number::Kind::unsigned_int:
            out = num.u;
            break;
          case Number::Kind::signed_int:
            out = num.i;
            break;
          case Number::Kind::floating:
            out = num.f;
            break;
        }
        return true;
      }
      return fail_peek(Code::expected_value);
  }
}

Result<Json> parse(std::string_view text) {
  TextReader reader(text);
  Json value;
  if (!reader.parse_any(value) || !reader.finish()) return fail(reader.error());
  return value;
}

bool TextReader::read_json(Json& out) { return parse_any(out); }

bool TextReader::skip_value() {
  frames_.clear();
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
        if (enclosing != 0) frames_ += enclosing;
        enclosing = 0;
        ++pos_;
        frame = static_cast<char>(c);
        break;
      default:
        if (!is_digit(static_cast<char>(c))) return fail_peek(Code::expected_value);
        if (!skip_number()) return false;
    }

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
      if (frames_.empty()) return true;
      frame = frames_.back();
      frames_.pop_back();
      accept_comma = true;
    }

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

// ---- typed pieces --------------------------------------------------------

int TextReader::take_null() {
  if (peek() != 'n') return 0;
  ++pos_;
  return eat_ident("ull") ? 1 : -1;
}

bool TextReader::invalid_type(std::string_view expected) {
  const int c = peek();
  std::string found;
  switch (c) {
    case 'n':
      ++pos_;
      if (!eat_ident("ull")) return false;
      found = found_null;
      break;
    case 't':
      ++pos_;
      if (!eat_ident("rue")) return false;
      found = found_bool(true);
      break;
    case 'f':
      ++pos_;
      if (!eat_ident("alse")) return false;
      found = found_bool(false);
      break;
    case '"':
      ++pos_;
      if (!parse_string(scratch_)) return false;
      found = found_string(scratch_);
      break;
    case '[':
      found = found_sequence;
      break;
    case '{':
      found = found_map;
      break;
    default: {
      if (c != '-' && (c < 0 || !is_digit(static_cast<char>(c)))) {
        return fail_peek(Code::expected_value);
      }
      const bool positive = c != '-';
      if (!positive) ++pos_;
      Number num;
      if (!parse_number(positive, num)) return false;
      found = num.describe();
    }
  }
  return fail_here(json::invalid_type(found, expected));
}

bool TextReader::read_string(std::string& out, std::string_view expected) {
  const int c = peek();
  if (c < 0) return fail_peek(Code::eof_value);
  if (c != '"') return invalid_type(expected);
  ++pos_;
  return parse_string(out);
}

bool TextReader::read_bool(bool& out) {
  const int c = peek();
  if (c < 0) return fail_peek(Code::eof_value);
  if (c == 't') {
    ++pos_;
    out = true;
    return eat_ident("rue");
  }
  if (c == 'f') {
    ++pos_;
    out = false;
    return eat_ident("alse");
  }
  return invalid_type(expect::boolean);
}

bool TextReader::read_number(Number& out, std::string_view expected) {
  const int c = peek();
  if (c < 0) return fail_peek(Code::eof_value);
  if (c == '-') {
    ++pos_;
    return parse_number(false, out);
  }
  if (is_digit(static_cast<char>(c))) return parse_number(true, out);
  return invalid_type(expected);
}

bool TextReader::read_f64(double& out) {
  Number num;
  if (!read_number(num, expect::f64)) return false;
  switch (num.kind) {
    case Number::Kind::unsigned_int:
      out = static_cast<double>(num.u);
      break;
    case Number::Kind::signed_int:
      out = static_cast<double>(num.i);
      break;
    case Number::Kind::floating:
      out = num.f;
      break;
  }
  return true;
}

bool TextReader::begin_seq(std::string_view expected) {
  const int c = peek();
  if (c < 0) return fail_peek(Code::eof_value);
  if (c != '[') return invalid_type(expected);
  if (!enter()) return false;
  ++pos_;
  return true;
}

bool TextReader::begin_map(std::string_view expected) {
  const int c = peek();
  if (c < 0) return fail_peek(Code::eof_value);
  if (c != '{') return invalid_type(expected);
  if (!enter()) return false;
  ++pos_;
  return true;
}

TextReader::Shape TextReader::begin_struct(std::string_view expected) {
  const int c = peek();
  if (c < 0) {
    fail_peek(Code::eof_value);
    return Shape::fail;
  }
  if (c != '[' && c != '{') {
    invalid_type(expected);
    return Shape::fail;
  }
  if (!enter()) return Shape::fail;
  ++pos_;
  return c == '[' ? Shape::seq : Shape::map;
}

TextReader::Next TextReader::next_element() {
  bool& first = first_[static_cast<std::size_t>(128 - depth_left_)];
  int c = peek();
  if (c == ']') return Next::end;
  if (c == ',' && !first) {
    ++pos_;
    c = peek();
  } else if (c >= 0) {
    if (!first) {
      fail_peek(Code::expected_list_comma_or_end);
      return Next::fail;
    }
    first = false;
  } else {
    fail_peek(Code::eof_list);
    return Next::fail;
  }
  if (c == ']') {
    fail_peek(Code::trailing_comma);
    return Next::fail;
  }
  if (c < 0) {
    fail_peek(Code::eof_value);
    return Next::fail;
  }
  return Next::item;
}

TextReader::Next TextReader::next_key(std::string_view& key) {
  bool& first = first_[static_cast<std::size_t>(128 - depth_left_)];
  int c = peek();
  if (c == '}') return Next::end;
  if (c == ',' && !first) {
    ++pos_;
    c = peek();
  } else if (c >= 0) {
    if (!first) {
      fail_peek(Code::expected_object_comma_or_end);
      return Next::fail;
    }
    first = false;
  } else {
    fail_peek(Code::eof_object);
    return Next::fail;
  }
  if (c == '"') {
    ++pos_;
    if (!parse_string(scratch_)) return Next::fail;
    key = scratch_;
    return Next::item;
  }
  if (c == '}') {
    fail_peek(Code::trailing_comma);
  } else if (c >= 0) {
    fail_peek(Code::key_must_be_string);
  } else {
    fail_peek(Code::eof_value);
  }
  return Next::fail;
}

bool TextReader::colon() {
  const int c = peek();
  if (c == ':') {
    ++pos_;
    return true;
  }
  return fail_peek(c < 0 ? Code::eof_object : Code::expected_colon);
}

// The closing bracket is looked for even when the body failed: a failure the
// body left unpositioned (missing field, short array) is placed after it.
bool TextReader::end_seq(bool body_ok) {
  ++depth_left_;
  const bool record = body_ok && !failed_;
  int c = peek();
  bool ok = false;
  if (c == ']') {
    ++pos_;
    ok = true;
  } else if (c == ',') {
    ++pos_;
    c = peek();
    if (record) fail_peek(c == ']' ? Code::trailing_comma : Code::trailing_characters);
  } else if (record) {
    fail_peek(c < 0 ? Code::eof_list : Code::trailing_characters);
  }
  if (!body_ok || failed_) {
    fix_position();
    return false;
  }
  return ok;
}

bool TextReader::end_map(bool body_ok) {
  ++depth_left_;
  const bool record = body_ok && !failed_;
  const int c = peek();
  bool ok = false;
  if (c == '}') {
    ++pos_;
    ok = true;
  } else if (record) {
    fail_peek(c == ',' ? Code::trailing_comma
                       : (c < 0 ? Code::eof_object : Code::trailing_characters));
  }
  if (!body_ok || failed_) {
    fix_position();
    return false;
  }
  return ok;
}

bool TextReader::read_unit_variant(std::span<const std::string_view> names, std::size_t& index) {
  const auto find = [&](std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return names.size();
  };
  const int c = peek();
  if (c == '"') {
    ++pos_;
    if (!parse_string(scratch_)) return false;
    const std::size_t i = find(scratch_);
    if (i == names.size()) return fail_here(unknown_variant(scratch_, names));
    index = i;
    return true;
  }
  if (c < 0) return fail_peek(Code::eof_value);
  if (c != '{') return invalid_type(expect::string_or_map);

  // A value held in memory is refused for its number of members before its
  // member is looked at; reading the object ahead once to count them gives
  // text the same verdicts in the same order.
  const std::size_t start = pos_;
  std::size_t members = 0;
  if (!begin_map(expect::string_or_map)) return false;
  bool ok = true;
  for (;;) {
    std::string_view key;
    const Next next = next_key(key);
    if (next == Next::end) break;
    if (next == Next::fail || !colon() || !skip_value()) {
      ok = false;
      break;
    }
    ++members;
  }
  if (!end_map(ok)) return false;
  if (members != 1) return fail_here(invalid_value(found_map, expect::single_key_map));

  pos_ = start;
  if (!begin_map(expect::string_or_map)) return false;
  std::string_view key;
  ok = next_key(key) == Next::item;
  if (ok) {
    const std::size_t i = find(key);
    if (i == names.size()) {
      ok = fail_here(unknown_variant(key, names));
    } else {
      index = i;
      ok = colon();
    }
  }
  if (ok) {
    const int null = take_null();
    if (null == 0) invalid_type(expect::unit_variant);
    ok = null == 1;
  }
  return end_map(ok);
}

}  // namespace vp::json
