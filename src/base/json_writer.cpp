#include "base/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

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

void append_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // The shortest digits that read back as the same double, then laid out
  // with a decimal point when the exponent is moderate and as d.ddde±x otherwise.
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const char* p = buf;
  if (*p == '-') {
    out += '-';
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
  if (k >= 0 && kk <= 16) {
    out.append(digits, static_cast<std::size_t>(length));
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits + kk, static_cast<std::size_t>(length - kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits, static_cast<std::size_t>(length));
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits + 1, static_cast<std::size_t>(length - 1));
    }
    out += 'e';
    append_integer(out, kk - 1);
  }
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

std::string to_pretty(const Json& value) {
  std::string out;
  write_pretty(out, value, 0);
  return out;
}

std::string to_compact(const Json& value) {
  std::string out;
  write_compact(out, value);
  return out;
}

}  // namespace vp::json
