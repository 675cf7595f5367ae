#pragma once
// Pieces of the compact JSON the record writers put out straight from their
// records, without a tree of values in between.

#include <optional>
#include <string>
#include <string_view>

#include "base/json_writer.hpp"

namespace vp::project {

// `"key":`
inline void append_key(std::string& out, std::string_view key) {
  json::append_quoted(out, key);
  out += ':';
}

// The text quoted, or null when there is none.
inline void append_optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    json::append_quoted(out, *text);
  } else {
    out += "null";
  }
}

}  // namespace vp::project
