#pragma once
// Small helpers for building insertion-ordered JSON values quickly: containers
// are sized before they are filled and members are appended without the
// map's key search, which is safe because the builders never repeat a key.

#include <cstddef>
#include <string_view>
#include <utility>

#include "base/json.hpp"

namespace vp::document::build {

inline Json object(std::size_t members) {
  Json value = Json::object();
  value.get_ref<Json::object_t&>().reserve(members);
  return value;
}

inline Json array(std::size_t items) {
  Json value = Json::array();
  value.get_ref<Json::array_t&>().reserve(items);
  return value;
}

inline void put(Json& object, std::string_view key, Json value) {
  auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
  members.emplace_back(std::string(key), std::move(value));
}

inline void push(Json& array, Json value) {
  array.get_ref<Json::array_t&>().push_back(std::move(value));
}

// The member `key` of an object, or null when `value` is no object or has no
// such member.
inline const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto& members = value.get_ref<const Json::object_t&>();
  for (const auto& [k, v] : members) {
    if (k == key) return &v;
  }
  return nullptr;
}

// The member's text when it is a string.
inline const std::string* string_member(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  return m != nullptr && m->is_string() ? &m->get_ref<const std::string&>() : nullptr;
}

}  // namespace vp::document::build
