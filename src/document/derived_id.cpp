/*
 * Hashes the seed twice from different starting values, mixes the two results into two 64-bit
 * halves and stamps the version and variant bits on top. No state or randomness is involved, so
 * changing a constant or a step changes the ids derived from existing documents.
 */
#include "document/derived_id.hpp"

#include <cstdint>

namespace vp::document {
namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t fnv1a(std::string_view text, std::uint64_t basis) {
  std::uint64_t h = basis;
  for (unsigned char c : text) {
    h ^= c;
    h *= kFnvPrime;
  }
  return h;
}

// The finaliser of splitmix64: spreads every input bit over the whole word.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

}  // namespace

Uuid derived_uuid(std::string_view seed) {
  const std::uint64_t a = fnv1a(seed, 0xcbf29ce484222325ULL);
  const std::uint64_t b = fnv1a(seed, 0x84222325cbf29ce4ULL ^ seed.size());
  const std::uint64_t hi = mix(a ^ mix(b));
  // An odd factor times an odd constant is never zero modulo 2^64, so b is always shifted.
  const std::uint64_t lo = mix(b + 0x9e3779b97f4a7c15ULL * (a | 1));
  Uuid id;
  for (int i = 0; i < 8; ++i) {
    // Highest byte first: i = 0 shifts by 56, i = 7 by 0.
    id.bytes[i] = static_cast<std::uint8_t>(hi >> (56 - 8 * i));
    id.bytes[8 + i] = static_cast<std::uint8_t>(lo >> (56 - 8 * i));
  }
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x80);  // version 8
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // RFC 9562 variant
  return id;
}

}  // namespace vp::document
