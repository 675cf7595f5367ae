#pragma once
// Equality of JSON documents as a save compares them: members of an object in
// any order, elements of an array position by position, and an integer never
// equal to a floating-point number (1 and 1.0 differ, so a change of number
// kind is written).

#include "base/json.hpp"

namespace vp::storage {

bool json_equal(const Json& a, const Json& b);

}  // namespace vp::storage
