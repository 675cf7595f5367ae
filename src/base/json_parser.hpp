#pragma once
// The tree parser of the strict JSON reader: text to a `Json` value. Users
// include json_reader.hpp, which brings this in.
//
// Beyond the token rules of the scanner (json_scanner.hpp): nothing but
// whitespace may follow the document ("trailing characters"), at most 127
// levels of arrays and objects ("recursion limit exceeded"), and in an object
// a repeated key keeps its first position and its last value.

#include <string_view>

#include "base/json.hpp"
#include "base/json_scanner.hpp"
#include "base/result.hpp"

namespace vp::json {

// Parses one whole JSON document.
Result<Json> parse(std::string_view text);

// Parses the next value of `scanner` into `out`, counting its nesting on the
// scanner; on failure the scanner holds the reason.
bool parse_value(Scanner& scanner, Json& out);

}  // namespace vp::json
