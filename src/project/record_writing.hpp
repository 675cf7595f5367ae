#pragma once
// Pieces of the compact JSON the record writers put out straight from their
// records, without a tree of values in between.

#include <initializer_list>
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

// One member of a record whose values are all texts; none written as null.
struct TextMember {
  std::string_view key;
  std::optional<std::string_view> text;
};

inline std::optional<std::string_view> text_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// `{"key":"text",...}`, the members in the order given.
inline void append_text_record(std::string& out, std::initializer_list<TextMember> members) {
  out += '{';
  bool first = true;
  for (const TextMember& member : members) {
    if (!first) out += ',';
    first = false;
    append_key(out, member.key);
    if (member.text) {
      json::append_quoted(out, *member.text);
    } else {
      out += "null";
    }
  }
  out += '}';
}

}  // namespace vp::project
