#pragma once
// The JSON value type of the whole program.

#include <nlohmann/json.hpp>

namespace vp {

// Every JSON value held in memory keeps its object members in insertion order.
using Json = nlohmann::ordered_json;

}  // namespace vp

namespace vp::json {
using vp::Json;
}  // namespace vp::json
