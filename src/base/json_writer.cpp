#include "base/json_writer.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/utf8.hpp"

namespace vp::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void write_scalar(std::string& out, const Json& v);

void write_compact(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: {
      const auto& o = v.get_ref<const Json::object_t&>();
      out += '{';
      bool first = true;
      for (const auto& [key, value] : o) {
        if (!first) out += ',';
        first = false;
        append_quoted(out, key);
        out += ':';
        write_compact(out, value);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      const auto& a = v.get_ref<const Json::array_t&>();
      out += '[';
      bool first = true;
      for (const auto& e : a) {
        if (!first) out += ',';
        first = false;
        write_compact(out, e);
      }
      out += ']';
      return;
    }
    default:
      write_scalar(out, v);
  }
}

// About the length of the compact text, rather more than less: a number is
// counted at 12 characters (most are shorter, none is longer than 24) and a
// string without its escapes. Room it leaves unused is never touched.
std::size_t compact_size_bound(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: {
      std::size_t size = 2;
      for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
        size += key.size() + 4 + compact_size_bound(value);
      }
      return size;
    }
    case Json::value_t::array: {
      std::size_t size = 2;
      for (const auto& e : v.get_ref<const Json::array_t&>()) size += 1 + compact_size_bound(e);
      return size;
    }
    case Json::value_t::string:
      return v.get_ref<const std::string&>().size() + 2;
    case Json::value_t::binary:
      return v.get_binary().size() * 4 + 2;
    default:
      return 12;
  }
}

void newline_indent(std::string& out, std::size_t level) {
  out += '\n';
  out.append(level * 2, ' ');
}

void write_pretty(std::string& out, const Json& v, std::size_t level) {
  switch (v.type()) {
    case Json::value_t::object: {
      const auto& o = v.get_ref<const Json::object_t&>();
      if (o.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, value] : o) {
        if (!first) out += ',';
        first = false;
        newline_indent(out, level + 1);
        append_quoted(out, key);
        out += ": ";
        write_pretty(out, value, level + 1);
      }
      newline_indent(out, level);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      const auto& a = v.get_ref<const Json::array_t&>();
      if (a.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& e : a) {
        if (!first) out += ',';
        first = false;
        newline_indent(out, level + 1);
        write_pretty(out, e, level + 1);
      }
      newline_indent(out, level);
      out += ']';
      return;
    }
    default:
      write_scalar(out, v);
  }
}

template <class I>
void append_integer(std::string& out, I value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void write_scalar(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      return;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      append_integer(out, v.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      append_integer(out, v.get<std::uint64_t>());
      return;
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      if (std::isfinite(d)) {
        append_float(out, d);
      } else {
        out += "null";
      }
      return;
    }
    case Json::value_t::string:
      append_quoted(out, v.get_ref<const std::string&>());
      return;
    case Json::value_t::binary: {
      // No JSON form of its own: written as the list of its bytes.
      const auto& b = v.get_binary();
      // At most three digits and a comma a byte: one allocation, not a chain
      // of doublings that each copy what came before (a reply can carry
      // tens of megabytes this way).
      out.reserve(out.size() + b.size() * 4 + 2);
      out += '[';
      for (std::size_t i = 0; i < b.size(); ++i) {
        if (i > 0) out += ',';
        append_integer(out, static_cast<unsigned>(b[i]));
      }
      out += ']';
      return;
    }
    case Json::value_t::object:
    case Json::value_t::array:
      write_compact(out, v);
      return;
  }
}

// Whether `a` and `b` are written as the same text. False when unsure: the
// caller then only lays the part out again.
bool same_text(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return true;
    case Json::value_t::boolean:
      return a.get<bool>() == b.get<bool>();
    case Json::value_t::number_integer:
      return a.get<std::int64_t>() == b.get<std::int64_t>();
    case Json::value_t::number_unsigned:
      return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    case Json::value_t::number_float:
      // 0.0 and -0.0 are equal but written apart.
      return std::bit_cast<std::uint64_t>(a.get<double>()) ==
             std::bit_cast<std::uint64_t>(b.get<double>());
    case Json::value_t::string:
      return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case Json::value_t::binary:
      return a.get_binary() == b.get_binary();
    case Json::value_t::array: {
      const auto& x = a.get_ref<const Json::array_t&>();
      const auto& y = b.get_ref<const Json::array_t&>();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!same_text(x[i], y[i])) return false;
      }
      return true;
    }
    case Json::value_t::object: {
      const auto& x = a.get_ref<const Json::object_t&>();
      const auto& y = b.get_ref<const Json::object_t&>();
      if (x.size() != y.size()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->first != j->first || !same_text(i->second, j->second)) return false;
      }
      return true;
    }
  }
  return false;
}

// Walks the pretty text of the previous value alongside the new value. `pos_`
// is where the previous part that the next write replaces begins.
class ReusingWriter {
 public:
  ReusingWriter(std::string& out, std::string_view previous) : out_(out), old_(previous) {}

  void write(const Json& value, const Json& previous, std::size_t level) {
    if (lost_) {
      write_pretty(out_, value, level);
      return;
    }
    const std::size_t start = pos_;
    if (skip_same(value, previous, level)) {
      out_.append(old_.substr(start, pos_ - start));
      return;
    }
    if (lost_) {
      write_pretty(out_, value, level);
      return;
    }
    pos_ = start;
    if (value.is_array() && previous.is_array() && !value.empty() && !previous.empty()) {
      write_array(value.get_ref<const Json::array_t&>(), previous.get_ref<const Json::array_t&>(),
                  level);
      return;
    }
    if (value.is_object() && previous.is_object() && !value.empty() && !previous.empty()) {
      write_object(value.get_ref<const Json::object_t&>(),
                   previous.get_ref<const Json::object_t&>(), level);
      return;
    }
    write_pretty(out_, value, level);
    skip_value();
  }

 private:
  void write_array(const Json::array_t& a, const Json::array_t& b, std::size_t level) {
    out_ += '[';
    expect("[");
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (i > 0) out_ += ',';
      newline_indent(out_, level + 1);
      if (i < b.size() && next_member(i, level)) {
        write(a[i], b[i], level + 1);
      } else {
        write_pretty(out_, a[i], level + 1);
      }
    }
    for (std::size_t i = a.size(); i < b.size() && next_member(i, level); ++i) skip_value();
    close(']', level);
  }

  void write_object(const Json::object_t& a, const Json::object_t& b, std::size_t level) {
    out_ += '{';
    expect("{");
    auto old = b.begin();
    std::size_t i = 0;
    for (const auto& [key, value] : a) {
      if (i > 0) out_ += ',';
      newline_indent(out_, level + 1);
      append_quoted(out_, key);
      out_ += ": ";
      // The previous member at the same place, whatever its key: the text of
      // a value depends on the value and its depth alone.
      if (old != b.end() && next_member(i, level) && skip_value() && expect(": ")) {
        write(value, old->second, level + 1);
      } else {
        write_pretty(out_, value, level + 1);
      }
      if (old != b.end()) ++old;
      ++i;
    }
    for (; old != b.end() && next_member(i, level); ++old, ++i) {
      if (skip_value() && expect(": ")) skip_value();
    }
    close('}', level);
  }

  // Steps over the separator before the previous container's member `i`.
  bool next_member(std::size_t i, std::size_t level) {
    return (i == 0 || expect(",")) && expect_indent(level + 1);
  }

  void close(char bracket, std::size_t level) {
    newline_indent(out_, level);
    out_ += bracket;
    if (expect_indent(level)) expect(std::string_view(&bracket, 1));
  }

  bool expect(std::string_view s) {
    if (lost_ || pos_ > old_.size() || old_.substr(pos_, s.size()) != s) return lose();
    pos_ += s.size();
    return true;
  }

  bool expect_indent(std::size_t level) {
    if (lost_ || pos_ >= old_.size() || old_[pos_] != '\n') return lose();
    const std::size_t spaces = level * 2;
    if (old_.size() - pos_ - 1 < spaces) return lose();
    for (std::size_t k = 1; k <= spaces; ++k) {
      if (old_[pos_ + k] != ' ') return lose();
    }
    pos_ += spaces + 1;
    return true;
  }

  // Whether `v` is written as the previous text of `p` laid out at `level`,
  // which begins at pos_, moving past that text if so: one walk over both
  // values and the text, where the layout says where every part ends and
  // only strings need a search. A value that differs stops the walk with
  // pos_ anywhere (the caller puts it back); a text that is not the layout
  // of `p` loses it, as everywhere.
  bool skip_same(const Json& v, const Json& p, std::size_t level) {
    if (lost_ || v.type() != p.type()) return false;
    switch (v.type()) {
      case Json::value_t::string:
        return *v.get_ptr<const Json::string_t*>() == *p.get_ptr<const Json::string_t*>() &&
               skip_string();
      case Json::value_t::array: {
        const auto& a = v.get_ref<const Json::array_t&>();
        const auto& b = p.get_ref<const Json::array_t&>();
        if (a.size() != b.size()) return false;
        if (a.empty()) return expect("[]");
        ++pos_;  // '['
        for (std::size_t i = 0; i < a.size(); ++i) {
          pos_ += (i > 0 ? 2 : 1) + 2 * (level + 1);  // [','] '\n' indent
          if (!skip_same(a[i], b[i], level + 1)) return false;
        }
        return skip_close(']', level);
      }
      case Json::value_t::object: {
        const auto& a = v.get_ref<const Json::object_t&>();
        const auto& b = p.get_ref<const Json::object_t&>();
        if (a.size() != b.size()) return false;
        if (a.empty()) return expect("{}");
        ++pos_;  // '{'
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
          if (i->first != j->first) return false;
          pos_ += (i == a.begin() ? 1 : 2) + 2 * (level + 1);
          if (!skip_string()) return false;
          pos_ += 2;  // ": "
          if (!skip_same(i->second, j->second, level + 1)) return false;
        }
        return skip_close('}', level);
      }
      default:
        return same_text(v, p) && skip_value();
    }
  }

  // Past the line break, indentation and bracket that close a container, which
  // must be where the layout puts them.
  bool skip_close(char bracket, std::size_t level) {
    pos_ += 1 + 2 * level;
    if (pos_ >= old_.size() || old_[pos_] != bracket) return lose();
    ++pos_;
    return true;
  }

  // Moves past the previous value that begins at pos_.
  bool skip_value() {
    if (lost_ || pos_ >= old_.size()) return lose();
    const char c = old_[pos_];
    if (c == '"') return skip_string();
    if (c == '[' || c == '{') {
      std::size_t depth = 0;
      while (pos_ < old_.size()) {
        const char d = old_[pos_];
        if (d == '"') {
          if (!skip_string()) return false;
          continue;
        }
        ++pos_;
        if (d == '[' || d == '{') {
          ++depth;
        } else if ((d == ']' || d == '}') && --depth == 0) {
          return true;
        }
      }
      return lose();
    }
    // A number, true, false or null: up to the next separator.
    while (pos_ < old_.size() && !ends_scalar(old_[pos_])) ++pos_;
    return true;
  }

  // Moves past the string literal that begins at pos_: to the first quotation
  // mark after it not escaped by an odd number of backslashes.
  bool skip_string() {
    if (pos_ >= old_.size() || old_[pos_] != '"') return lose();
    std::size_t i = pos_ + 1;
    while (i < old_.size()) {
      const void* q = std::memchr(old_.data() + i, '"', old_.size() - i);
      if (q == nullptr) break;
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - old_.data());
      std::size_t backslashes = 0;
      while (at - backslashes > pos_ + 1 && old_[at - backslashes - 1] == '\\') ++backslashes;
      if (backslashes % 2 == 0) {
        pos_ = at + 1;
        return true;
      }
      i = at + 1;
    }
    return lose();
  }

  static bool ends_scalar(char c) { return c == ',' || c == '\n' || c == ']' || c == '}'; }

  bool lose() {
    lost_ = true;
    return false;
  }

  std::string& out_;
  std::string_view old_;
  std::size_t pos_ = 0;
  bool lost_ = false;
};

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // The common well-formed sequences (all of Japanese text) inline; the
      // rest, and anything broken, through the decoder.
      const auto cont = [&](std::size_t k) {
        return k < n && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80;
      };
      if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
        i += 2;
        continue;
      }
      if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && cont(i + 1) && cont(i + 2)) {
        i += 3;
        continue;
      }
      // A broken piece (the lead byte with the continuation bytes that fitted
      // it) becomes one replacement character.
      const Utf8Char ch = decode_utf8(text, i);
      if (!ch.valid) {
        out.append(text.data() + run, i - run);
        out += "\xEF\xBF\xBD";
        run = i + ch.length;
      }
      i += ch.length;
      continue;
    }
    out.append(text.data() + run, i - run);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, 6);
      }
    }
    ++i;
    run = i;
  }
  out.append(text.data() + run, n - run);
  out += '"';
}

char* write_float(char* at, double value) {
  auto put = [&](std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  };
  if (std::isnan(value)) return put("NaN");
  if (std::isinf(value)) return put(value < 0 ? "-inf" : "inf");
  if (value == 0.0) return put(std::signbit(value) ? "-0.0" : "0.0");
  // A whole number below 2^53 (counts of milliseconds, most figures of a
  // reply) is its integer's digits and ".0", which is what the layout below
  // gives it, without finding its shortest digits first.
  if (constexpr double kExactIntegers = 9007199254740992.0; std::abs(value) < kExactIntegers) {
    const auto whole = static_cast<std::int64_t>(value);
    if (static_cast<double>(whole) == value) {
      at = std::to_chars(at, at + 20, whole).ptr;
      return put(".0");
    }
  }
  // The shortest digits that read back as the same double, then laid out
  // with a decimal point when the exponent is moderate and as d.ddde±x otherwise.
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const char* p = buf;
  if (*p == '-') {
    *at++ = '-';
    ++p;
  }
  char digits[24];
  int length = 0;
  while (p < res.ptr && *p != 'e') {
    if (*p != '.') digits[length++] = *p;
    ++p;
  }
  int exp10 = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, exp10);
  const int kk = exp10 + 1;  // 10^(kk-1) <= |value| < 10^kk
  const int k = kk - length;
  const auto part = [&](const char* from, int count) {
    return put(std::string_view(from, static_cast<std::size_t>(count)));
  };
  if (k >= 0 && kk <= 16) {
    at = part(digits, length);
    at = std::fill_n(at, k, '0');
    return put(".0");
  }
  if (kk > 0 && kk <= 16) {
    at = part(digits, kk);
    *at++ = '.';
    return part(digits + kk, length - kk);
  }
  if (kk > -5 && kk <= 0) {
    at = put("0.");
    at = std::fill_n(at, -kk, '0');
    return part(digits, length);
  }
  *at++ = digits[0];
  if (length > 1) {
    *at++ = '.';
    at = part(digits + 1, length - 1);
  }
  *at++ = 'e';
  return std::to_chars(at, at + 8, kk - 1).ptr;
}

void append_float(std::string& out, double value) {
  char buf[kLongestFloat];
  out.append(buf, write_float(buf, value));
}

std::string format_float(double value) {
  std::string out;
  append_float(out, value);
  return out;
}

void append_pretty(std::string& out, const Json& value) { write_pretty(out, value, 0); }

void append_pretty(std::string& out, const Json& value, std::size_t level) {
  write_pretty(out, value, level);
}

void append_compact(std::string& out, const Json& value) { write_compact(out, value); }

void append_pretty_reusing(std::string& out, const Json& value, std::size_t level,
                           const Json& previous, std::string_view previous_text) {
  ReusingWriter(out, previous_text).write(value, previous, level);
}

std::string to_pretty(const Json& value) {
  std::string out;
  write_pretty(out, value, 0);
  return out;
}

std::string to_compact(const Json& value) {
  std::string out;
  // Room for the whole text at once: a reply of megabytes grown by doubling
  // writes every part again into fresh memory at each step, and touching
  // fresh memory costs more than laying out the numbers in it.
  out.reserve(compact_size_bound(value));
  write_compact(out, value);
  return out;
}

}  // namespace vp::json
