/*
 * Exposes the two embedded JSON tables as string views made from a pointer and an explicit size.
 * Nothing is copied or scanned for a terminator, and the linker must supply the extern symbols.
 */
#include <cstddef>
#include <string_view>

#include "rhythm/archetypes.hpp"

namespace vp::embedded {
extern const char archetypes_json[];
extern const std::size_t archetypes_json_size;
extern const char l2_willpower_archetypes_json[];
extern const std::size_t l2_willpower_archetypes_json_size;
}  // namespace vp::embedded

namespace vp::rhythm {

std::string_view builtin_archetypes_json() {
  return {embedded::archetypes_json, embedded::archetypes_json_size};
}

std::string_view builtin_willpower_json() {
  return {embedded::l2_willpower_archetypes_json, embedded::l2_willpower_archetypes_json_size};
}

}  // namespace vp::rhythm
