#pragma once
// Reading one argument of an interface command from its JSON arguments. The
// page sends one object; each parameter is read from the member under its key
// with the in-memory reader, and a failure rejects the whole call with
// "invalid args `key` for command `name`: reason".

#include <optional>
#include <string>
#include <string_view>

#include "base/json_record.hpp"
#include "base/result.hpp"

namespace vp::json {

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason);
// The reason for an absent required argument: "command {command} missing required key {key}".
std::string missing_key_reason(std::string_view command, std::string_view key);
// The reason for a call that carried raw bytes instead of JSON:
// "command {command} expected a value for key {key} but the IPC call used a bytes payload".
std::string bytes_payload_reason(std::string_view command, std::string_view key);

// Reads argument `key` of `command` as T. A std::optional<T> is none when the
// key is absent, when `args` is not an object, or when the value is null; any
// other T must be present (a present null is read as T reads null: a Json
// argument takes it, a text argument refuses it).
template <class T>
Result<T> read_arg(const Json& args, std::string_view command, std::string_view key) {
  const Json* value = nullptr;
  if (args.is_object()) {
    const auto& o = args.get_ref<const Json::object_t&>();
    for (const auto& member : o) {
      if (member.first == key) {
        value = &member.second;
        break;
      }
    }
  }
  if (value == nullptr) {
    if constexpr (detail::is_optional_v<T>) {
      return T{};
    } else {
      return fail(invalid_args(command, key, missing_key_reason(command, key)));
    }
  }
  T out{};
  std::string error;
  if (!Codec<T>::read(*value, out, error)) return fail(invalid_args(command, key, error));
  return out;
}

}  // namespace vp::json
