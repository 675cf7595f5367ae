#pragma once
// What part of an asset's file a reader wants, as the asset-data command hands
// it to the asset store.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.hpp"
#include "base/json_record.hpp"

namespace vp::storage {

struct AssetRequestType {
  struct Full {
    friend bool operator==(const Full&, const Full&) = default;
  };
  struct Preview {
    friend bool operator==(const Preview&, const Preview&) = default;
  };
  // `length` bytes from byte `offset`; fewer near the end, none past it.
  struct Partial {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    friend bool operator==(const Partial&, const Partial&) = default;
  };
  // A path inside an archive.
  struct SubPath {
    std::string path;
    friend bool operator==(const SubPath&, const SubPath&) = default;
  };

  std::variant<Full, Preview, Partial, SubPath> kind;

  friend bool operator==(const AssetRequestType&, const AssetRequestType&) = default;
};

// The most bytes one asset-data reply carries. The reply travels as a list of
// numbers inside a JSON text (some four bytes of text per byte of the file),
// so a larger file is for the asset protocol, which streams it.
inline constexpr std::uint64_t kMaxAssetDataBytes = std::uint64_t{64} << 20;

// "<what> is too large for an asset data reply (<size> bytes, more than 64
// MiB); load it through the asset protocol, which streams it"
std::string asset_data_too_large(std::string_view what, std::uint64_t size);

struct GetAssetDataRequest {
  std::string asset_id;
  AssetRequestType request_type;

  friend bool operator==(const GetAssetDataRequest&, const GetAssetDataRequest&) = default;
};

}  // namespace vp::storage

// The JSON forms the asset-data command reads. A request type is an object
// {"type": "Full" | "Preview" | "Partial" | "SubPath", "params": …} (the two
// keys in either order, others skipped) or the array [type, params]; the
// request is {"asset_id": …, "request_type": …} or [asset_id, request_type].
namespace vp::json {
template <>
struct Codec<vp::storage::AssetRequestType> {
  static bool read(const Json& value, vp::storage::AssetRequestType& out, std::string& error);
  static Json write(const vp::storage::AssetRequestType& value);
};
template <>
struct Record<vp::storage::AssetRequestType::Partial> {
  using T = vp::storage::AssetRequestType::Partial;
  static constexpr std::string_view name = "Partial";
  static constexpr auto fields =
      std::tuple{field("offset", &T::offset), field("length", &T::length)};
};
template <>
struct Record<vp::storage::GetAssetDataRequest> {
  using T = vp::storage::GetAssetDataRequest;
  static constexpr std::string_view name = "GetAssetDataRequest";
  static constexpr auto fields =
      std::tuple{field("asset_id", &T::asset_id), field("request_type", &T::request_type)};
};
}  // namespace vp::json
