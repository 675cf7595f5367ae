#pragma once
// Writing JSON values as text. Files get the two-space-indented form without a
// final line break, replies the compact form without whitespace. Both keep the
// member order of the value, write non-ASCII text as plain UTF-8, and write a
// float always with a fraction or an exponent (2.0, 1e300, 1.5e-7), so a float
// stays a float when it is read back.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace vp::json {

// Two-space indentation, ": " after keys, "{}" and "[]" for empty containers,
// no line break after the last bracket.
std::string to_pretty(const Json& value);
// No whitespace at all.
std::string to_compact(const Json& value);

void append_pretty(std::string& out, const Json& value);
// The same layout as a member `level` levels deep: every line after the first
// indented by 2 * `level` more spaces (for writing a value into a larger
// document without laying it out twice).
void append_pretty(std::string& out, const Json& value, std::size_t level);
void append_compact(std::string& out, const Json& value);

// The same text as append_pretty(out, value, level), but every part of `value`
// that would be written exactly as the part at the same place of `previous`
// is copied from `previous_text` instead of being laid out again (a save of a
// long chapter changes a paragraph or two and keeps the rest).
// `previous_text` must be append_pretty's text of `previous` at `level`; where
// it is found not to be, the rest is laid out afresh.
void append_pretty_reusing(std::string& out, const Json& value, std::size_t level,
                           const Json& previous, std::string_view previous_text);

// The shortest text that reads back as the same double: "2.0", "0.1",
// "1e300", "1.5e-7", "-0.0", "100000000000000.0". Non-finite values give
// "NaN", "inf", "-inf" (the writers put null for them, as JSON has no such numbers).
std::string format_float(double value);
void append_float(std::string& out, double value);
// The same text written at `at`, which has room for kLongestFloat characters
// ("-2.2250738585072014e-308"); gives the end of what was written.
inline constexpr std::size_t kLongestFloat = 32;
char* write_float(char* at, double value);

// `text` as a JSON string literal: quotation mark and backslash escaped,
// \b \f \n \r \t, other controls below 0x20 as \u00xx (lower-case hex), all
// else unchanged. Bytes that are not UTF-8 are written as U+FFFD so that the
// output is always readable again.
void append_quoted(std::string& out, std::string_view text);

}  // namespace vp::json
