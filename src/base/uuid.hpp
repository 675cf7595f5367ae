#pragma once
// 128-bit identifiers. The core names everything it creates with time-ordered
// (version 7) ids, so that ids made later sort after ids made earlier, and it
// reads ids in the four usual textual forms.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vp {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  static constexpr Uuid nil() { return Uuid{}; }
  constexpr bool is_nil() const {
    for (auto b : bytes) {
      if (b != 0) return false;
    }
    return true;
  }
  // The version nibble (7 for ids made by new_uuid_v7, 4 for random ones).
  constexpr unsigned version() const { return bytes[6] >> 4; }

  // 36 characters, lower case, hyphens after the 8th, 12th, 16th and 20th digit.
  std::string to_string() const;
  // 32 lower-case hexadecimal digits without hyphens.
  std::string to_simple_string() const;

  friend constexpr auto operator<=>(const Uuid&, const Uuid&) = default;
};

// A new version 7 id: 48 bits of Unix milliseconds, then a counter seeded with
// random bits whenever the millisecond changes, then random bits. Safe to call
// from any thread; every id is greater than every id made before it in this
// process, even within one millisecond or when the system clock steps back.
Uuid new_uuid_v7();

// A new version 4 (random) id.
Uuid new_uuid_v4();

// Reads the simple (32 digits), hyphenated (36), braced ({…}, 38) and URN
// (urn:uuid:…, 45) forms, digits in either case. The error is the bare reason,
// e.g. "invalid group count: expected 5, found 4"; readers of records put
// kUuidParseFailed in front of it.
Result<Uuid> parse_uuid(std::string_view text);

inline constexpr std::string_view kUuidParseFailed = "UUID parsing failed: ";

}  // namespace vp

template <>
struct std::hash<vp::Uuid> {
  std::size_t operator()(const vp::Uuid& id) const noexcept {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
    for (int i = 0; i < 8; ++i) hi = (hi << 8) | id.bytes[i];
    for (int i = 8; i < 16; ++i) lo = (lo << 8) | id.bytes[i];
    return static_cast<std::size_t>(hi ^ (lo * 0x9E3779B97F4A7C15ULL));
  }
};
