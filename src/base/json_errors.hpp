#pragma once
// The wording of every reading failure. Readers of files, command arguments and
// plans build their messages only from these pieces, so a refused value reads
// the same wherever it is refused.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json.hpp"

namespace vp::json {

// What a reader expected, in the words the messages use.
namespace expect {
inline constexpr std::string_view string = "a string";
inline constexpr std::string_view boolean = "a boolean";
inline constexpr std::string_view sequence = "a sequence";
inline constexpr std::string_view map = "a map";
inline constexpr std::string_view f64 = "f64";
inline constexpr std::string_view any_value = "any valid JSON value";
inline constexpr std::string_view unit = "unit";
inline constexpr std::string_view unit_variant = "unit variant";
inline constexpr std::string_view string_or_map = "string or map";
inline constexpr std::string_view single_key_map = "map with a single key";
inline constexpr std::string_view fewer_in_array = "fewer elements in array";
inline constexpr std::string_view fewer_in_map = "fewer elements in map";
inline constexpr std::string_view variant_identifier = "variant identifier";
}  // namespace expect

// The name of an integer type as the messages give it: "u8", "i32", "u64".
template <class I>
constexpr std::string_view integer_name() {
  static_assert(std::is_integral_v<I> && !std::is_same_v<I, bool>);
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

// Descriptions of a value that was met where something else was expected.
std::string found_bool(bool value);               // boolean `true`
std::string found_unsigned(std::uint64_t value);  // integer `5`
std::string found_signed(std::int64_t value);     // integer `-5`
std::string found_float(double value);            // floating point `2.0`
std::string found_string(
    std::string_view value);  // string "x" (quotes, backslashes, controls escaped)
inline constexpr std::string_view found_null = "null";
inline constexpr std::string_view found_sequence = "sequence";
inline constexpr std::string_view found_map = "map";

// The description of an in-memory value: null, boolean `true`, integer `5`,
// floating point `2.0`, string "x", sequence, map.
std::string describe(const Json& value);

// "invalid type: {found}, expected {expected}"
std::string invalid_type(std::string_view found, std::string_view expected);
// The same with the description of `value` as what was found.
std::string invalid_type_of(const Json& value, std::string_view expected);
// "invalid value: {found}, expected {expected}"
std::string invalid_value(std::string_view found, std::string_view expected);
// "invalid length {n}, expected {expected}"
std::string invalid_length(std::size_t n, std::string_view expected);
// "missing field `{key}`"
std::string missing_field(std::string_view key);
// "duplicate field `{key}`"
std::string duplicate_field(std::string_view key);
// "unknown variant `{name}`, expected `A`" / "`A` or `B`" / "one of `A`, `B`, `C`"
// ("there are no variants" when `names` is empty).
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
// The list part of the unknown-variant text: "`A`", "`A` or `B`", "one of `A`, `B`, ...".
std::string one_of(std::span<const std::string_view> names);
// "struct {name}"
std::string struct_expected(std::string_view name);
// "struct {name} with {n} elements" ("1 element" for one).
std::string struct_length_expected(std::string_view name, std::size_t n);
// "{message} at line {line} column {column}"
std::string with_position(std::string_view message, std::size_t line, std::size_t column);

}  // namespace vp::json
