/*
 * Words the messages for values a reader refuses. The found_ functions describe what was met,
 * describe picks the wording by the JSON type of a value, and invalid_type and invalid_value join
 * such a description to what was expected. with_position adds the place in the text to a finished
 * message, so the same wording serves readers that have no position. The functions share no state
 * and return new strings.
 */
#include "base/json_errors.hpp"

#include <fmt/format.h>

#include "base/json_writer.hpp"
#include "base/utf8.hpp"

namespace vp::json {

namespace {

// Characters that a debug-quoted string shows as \u{...}: controls, spaces
// other than the ASCII blank, format characters, private use, noncharacters
// and the common combining (grapheme-extending) marks.
bool needs_unicode_escape(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  // What remains below 0xA0 is printable ASCII, so ordinary text leaves here without a search of
  // the table.
  if (c < 0xA0) return false;
  struct Range {
    char32_t lo, hi;
  };
  // Must stay sorted and free of overlaps, because the search below stops at the first range that
  // starts above the character. For U+3042 it passes 0x302A to 0x302F, meets 0x3099 and answers
  // false; U+0301 falls within 0x0300 to 0x036F and answers true.
  static constexpr Range ranges[] = {
      {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0300, 0x036F},   {0x0483, 0x0489},
      {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
      {0x1680, 0x1680},   {0x180E, 0x180E},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},
      {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},
      {0x20D0, 0x20FF},   {0x3000, 0x3000},   {0x302A, 0x302F},   {0x3099, 0x309A},
      {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},
      {0xFEFF, 0xFEFF},   {0xFF9E, 0xFF9F},   {0xFFF9, 0xFFFB},   {0xFFFE, 0xFFFF},
      {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF}, {0xF0000, 0x10FFFF},
  };
  for (const auto& r : ranges) {
    if (c < r.lo) return false;
    if (c <= r.hi) return true;
  }
  return false;
}

}  // namespace

std::string found_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string found_unsigned(std::uint64_t value) { return fmt::format("integer `{}`", value); }

std::string found_signed(std::int64_t value) { return fmt::format("integer `{}`", value); }

// Leaves the digits to append_float from the writer, so a whole number still shows as floating
// point: 2 gives `2.0`.
std::string found_float(double value) {
  std::string out = "floating point `";
  append_float(out, value);
  out += '`';
  return out;
}

std::string found_string(std::string_view value) {
  std::string out;
  // Nine bytes cover the opening word, its space and the two quotes; escapes can make the text
  // longer, and the string then grows.
  out.reserve(value.size() + 9);
  out += "string \"";
  std::size_t i = 0;
  while (i < value.size()) {
    const Utf8Char ch = decode_utf8(value, i);
    const char32_t c = ch.code_point;
    const std::size_t len = ch.length;
    if (!ch.valid) {
      out += "\xEF\xBF\xBD";  // not UTF-8: shown as the replacement character
      // Steps one byte, whatever length was decoded, so each following byte is tried again as the
      // start of a character.
      ++i;
      continue;
    }
    switch (c) {
      case U'\0':
        out += "\\0";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'"':
        out += "\\\"";
        break;
      default:
        if (needs_unicode_escape(c)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          out.append(value.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return std::string(found_null);
    case Json::value_t::boolean:
      return found_bool(value.get<bool>());
    case Json::value_t::number_unsigned:
      return found_unsigned(value.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return found_signed(value.get<std::int64_t>());
    case Json::value_t::number_float:
      return found_float(value.get<double>());
    case Json::value_t::string:
      // Taken by reference, which spares a copy of a long text.
      return found_string(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return std::string(found_sequence);
    case Json::value_t::object:
      return std::string(found_map);
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      // Leaves the switch and is described as null.
      break;
  }
  return std::string(found_null);
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_type_of(const Json& value, std::string_view expected) {
  return invalid_type(describe(value), expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(std::size_t n, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", n, expected);
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) {
  return fmt::format("duplicate field `{}`", key);
}

std::string one_of(std::span<const std::string_view> names) {
  switch (names.size()) {
    case 0:
      return {};
    case 1:
      return fmt::format("`{}`", names[0]);
    case 2:
      return fmt::format("`{}` or `{}`", names[0], names[1]);
    default:
      break;
  }
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out.append(names[i]);
    out += '`';
  }
  return out;
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  // Handled first because one_of returns empty text for no names, which would leave the message
  // ending after "expected".
  if (names.empty()) return fmt::format("unknown variant `{}`, there are no variants", name);
  return fmt::format("unknown variant `{}`, expected {}", name, one_of(names));
}

std::string struct_expected(std::string_view name) { return fmt::format("struct {}", name); }

std::string struct_length_expected(std::string_view name, std::size_t n) {
  // Only a count of one drops the plural; zero reads "0 elements".
  return fmt::format("struct {} with {} element{}", name, n, n == 1 ? "" : "s");
}

std::string with_position(std::string_view message, std::size_t line, std::size_t column) {
  return fmt::format("{} at line {} column {}", message, line, column);
}

}  // namespace vp::json
