#pragma once
// What part of an asset's file a reader wants, as the asset-data command hands
// it to the asset store.

#include <cstdint>
#include <string>
#include <variant>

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

struct GetAssetDataRequest {
  std::string asset_id;
  AssetRequestType request_type;

  friend bool operator==(const GetAssetDataRequest&, const GetAssetDataRequest&) = default;
};

}  // namespace vp::storage
