/*
 * Turns the JSON of an asset request type into a variant and back, and words the refusal of an
 * oversized asset. Reading takes the object or the array form, checks the type name first and then
 * reads the content that this name calls for. Failures return false with the reason in `error`.
 * Writing produces the object form alone.
 */
#include "storage/asset_data_request.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/json_errors.hpp"

namespace vp::storage {

// Formats the text without comparing sizes; the caller decides when the limit is passed. The shift
// turns bytes into MiB: 67108864 >> 20 = 64.
std::string asset_data_too_large(std::string_view what, std::uint64_t size) {
  return fmt::format(
      "{} is too large for an asset data reply ({} bytes, more than {} MiB); load it through "
      "the asset protocol, which streams it",
      what, size, kMaxAssetDataBytes >> 20);
}

}  // namespace vp::storage

namespace vp::json {

namespace {

using vp::storage::AssetRequestType;

constexpr std::string_view kEnumName = "AssetRequestType";
constexpr std::string_view kTagged = "adjacently tagged enum AssetRequestType";
// Keep this in step with read_variant: a name added here without a branch there would be read as
// Partial, the last case.
constexpr std::array<std::string_view, 4> kVariants = {"Full", "Preview", "Partial", "SubPath"};

// The content of the variant `name`; `params` none when the key was absent.
bool read_variant(std::string_view name, const Json* params, AssetRequestType& out,
                  std::string& error) {
  // A variant without content accepts an absent or null `params`; even an empty object is refused.
  if (name == "Full" || name == "Preview") {
    if (params != nullptr && !params->is_null()) {
      error = invalid_type_of(*params,
                              "unit variant " + std::string(kEnumName) + "::" + std::string(name));
      return false;
    }
    if (name == "Full") {
      out.kind = AssetRequestType::Full{};
    } else {
      out.kind = AssetRequestType::Preview{};
    }
    return true;
  }
  // Only an absent key is a missing field. A null goes on and is judged as a value of the wrong
  // type for Partial.
  if (params == nullptr) {
    error = missing_field("params");
    return false;
  }
  if (name == "SubPath") {
    AssetRequestType::SubPath sub;
    if (!Codec<std::string>::read(*params, sub.path, error)) return false;
    out.kind = std::move(sub);
    return true;
  }
  // Records can also be read from arrays, as the request itself is, so this check is what keeps
  // [0, 1] from passing as offset and length.
  if (!params->is_object()) {
    error = invalid_type_of(*params, "struct variant AssetRequestType::Partial");
    return false;
  }
  AssetRequestType::Partial part;
  if (!Codec<AssetRequestType::Partial>::read(*params, part, error)) return false;
  out.kind = part;
  return true;
}

bool read_name(const Json& value, std::string& name, std::string& error) {
  if (!value.is_string()) {
    error = invalid_type_of(value, expect::variant_identifier);
    return false;
  }
  name = value.get<std::string>();
  for (std::string_view known : kVariants) {
    if (known == name) return true;
  }
  error = unknown_variant(name, kVariants);
  return false;
}

}  // namespace

bool Codec<AssetRequestType>::read(const Json& value, AssetRequestType& out, std::string& error) {
  if (value.is_array()) {
    if (value.size() < 2) {
      error = invalid_length(value.size(), kTagged);
      return false;
    }
    std::string name;
    if (!read_name(value[0], name, error)) return false;
    if (!read_variant(name, &value[1], out, error)) return false;
    // Checked last, so a bad name or bad content is reported before a surplus element. `out` may
    // already be set when this fails; go by the return value.
    if (value.size() > 2) {
      error = invalid_length(value.size(), expect::fewer_in_array);
      return false;
    }
    return true;
  }
  if (!value.is_object()) {
    error = invalid_type_of(value, kTagged);
    return false;
  }
  // The parser has refused repeated keys already.
  const Json* type = nullptr;
  const Json* params = nullptr;
  // Both members are found before either is read, since `params` can come first and means nothing
  // until the type is known. The pointers borrow from `value`.
  for (const auto& [key, member] : value.items()) {
    if (key == "type") type = &member;
    if (key == "params") params = &member;
  }
  if (type == nullptr) {
    error = missing_field("type");
    return false;
  }
  std::string name;
  if (!read_name(*type, name, error)) return false;
  return read_variant(name, params, out, error);
}

Json Codec<AssetRequestType>::write(const AssetRequestType& value) {
  Json out = Json::object();
  std::visit(
      [&out](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, AssetRequestType::Full>) {
          out["type"] = "Full";
        } else if constexpr (std::is_same_v<K, AssetRequestType::Preview>) {
          out["type"] = "Preview";
        } else if constexpr (std::is_same_v<K, AssetRequestType::Partial>) {
          out["type"] = "Partial";
          out["params"] = to_json(kind);
        } else {
          // This last branch takes whatever the tests above did not, so a new alternative needs
          // its own branch before it.
          out["type"] = "SubPath";
          out["params"] = kind.path;
        }
      },
      value.kind);
  return out;
}

}  // namespace vp::json
