/*
 * Walks two JSON values in step and stops at the first difference. Integers are settled first, by
 * value across signed and unsigned storage. Other values need the same type tag and are then
 * compared within that type, arrays and objects by recursion.
 */
#include "storage/json_equal.hpp"

#include <cstdint>

namespace vp::storage {

namespace {

bool is_integer(const Json& v) { return v.is_number_integer(); }  // signed or unsigned

bool integers_equal(const Json& a, const Json& b) {
  if (a.is_number_unsigned() && b.is_number_unsigned()) {
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
  }
  if (!a.is_number_unsigned() && !b.is_number_unsigned()) {
    return a.get<std::int64_t>() == b.get<std::int64_t>();
  }
  // One unsigned, one signed: equal only when the signed one is not negative.
  const Json& u = a.is_number_unsigned() ? a : b;
  const Json& s = a.is_number_unsigned() ? b : a;
  const std::int64_t sv = s.get<std::int64_t>();
  // The sign test has to come before the cast: -1 cast to unsigned is 18446744073709551615 and
  // would match that number.
  return sv >= 0 && static_cast<std::uint64_t>(sv) == u.get<std::uint64_t>();
}

}  // namespace

bool json_equal(const Json& a, const Json& b) {
  // Has to precede the type check, which would call a signed 5 and an unsigned 5 different.
  if (is_integer(a) || is_integer(b)) return is_integer(a) && is_integer(b) && integers_equal(a, b);
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::null:
      return true;
    case Json::value_t::boolean:
      return a.get<bool>() == b.get<bool>();
    case Json::value_t::number_float:
      return a.get<double>() == b.get<double>();
    case Json::value_t::string:
      return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!json_equal(a[i], b[i])) return false;
      }
      return true;
    }
    case Json::value_t::object: {
      // With sizes equal and keys unique, finding each key of `a` in `b` proves the key sets the
      // same, so `b` needs no pass of its own.
      if (a.size() != b.size()) return false;
      auto hint = b.begin();
      for (auto it = a.begin(); it != a.end(); ++it) {
        // Documents saved by the same writer keep their member order, so try
        // the member at the same place before searching.
        const Json* other = nullptr;
        if (hint != b.end() && hint.key() == it.key()) {
          other = &hint.value();
          ++hint;
        } else {
          auto found = b.find(it.key());
          if (found == b.end()) return false;
          other = &found.value();
          // After a search the walk resumes behind the match: for x,y,z against y,z,x, the members
          // x and y are searched and z is met at the hint.
          hint = std::next(found);
        }
        if (!json_equal(it.value(), *other)) return false;
      }
      return true;
    }
    case Json::value_t::binary:
      return a.get_binary() == b.get_binary();
    default:
      return false;
  }
}

}  // namespace vp::storage
