/*
 * Fetches the file behind a web asset's address into a temporary file and answers with all of it
 * or with a byte range. Requests that cannot be served are refused before anything touches the
 * disk or the network. The size limit is applied to the download for whole bodies, but to the
 * requested range for partial ones.
 */
#include "storage/web_asset_data.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/uuid.hpp"
#include "storage/store_support.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

// The lower-case extension of the address's last path segment.
std::optional<std::string> address_extension(std::string_view url) {
  url = url.substr(0, std::min(url.find('?'), url.find('#')));
  const std::size_t slash = url.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  // A leading dot marks a hidden name, not an extension, so ".env" gives none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext(last.substr(dot + 1));
  // The cast to unsigned char is needed because tolower is undefined for negative values.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Removes the temporary file however the reading ends.
struct RemoveOnExit {
  fs::path file;
  ~RemoveOnExit() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove(file, ignored);
  }
};

}  // namespace

Result<GetAssetDataResponse> read_web_asset_data(const project::AssetMetadata& record,
                                                 const AssetRequestType& request_type,
                                                 const fs::path& work_folder,
                                                 const DownloadSettings& settings,
                                                 const std::stop_token& stop) {
  if (!record.path.starts_with("https://")) {
    return fail("Only HTTPS addresses can be fetched for web assets: " + record.path);
  }
  if (const auto* sub = std::get_if<AssetRequestType::SubPath>(&request_type.kind)) {
    return fail("ZIP archive extraction for sub-path '" + sub->path + "' is not supported yet");
  }
  if (auto ok = ensure_folder(work_folder); !ok) return fail(std::move(ok.error()));
  // Declared before the download so that a partly written file is removed on failure too. The
  // fresh UUID keeps simultaneous requests apart.
  const RemoveOnExit temp{work_folder / fmt::format(".web-{}.part", new_uuid_v4().to_string())};
  // A whole body larger than a reply can carry is not fetched to the end.
  DownloadSettings bounded = settings;
  const bool whole = !std::holds_alternative<AssetRequestType::Partial>(request_type.kind);
  // A partial request keeps the caller's limit, since a small range may lie in a large file.
  if (whole) bounded.max_bytes = std::min(settings.max_bytes, kMaxAssetDataBytes);
  if (auto ok = download_https(record.path, temp.file, bounded, stop); !ok) {
    return fail(std::move(ok.error()));
  }
  // The type comes from the address, as the temporary name always ends in ".part".
  std::string mime_type = asset_mime_type(address_extension(record.path));
  if (const auto* part = std::get_if<AssetRequestType::Partial>(&request_type.kind)) {
    if (part->length > kMaxAssetDataBytes) {
      std::error_code ec;
      const std::uint64_t size = fs::file_size(temp.file, ec);
      // Only the bytes that exist count: with size 1000 and offset 900, a huge length still wants
      // just 100. Testing the offset first keeps the subtraction from wrapping around.
      const std::uint64_t wanted = ec || part->offset >= size
                                       ? 0
                                       : std::min<std::uint64_t>(part->length, size - part->offset);
      if (wanted > kMaxAssetDataBytes) {
        return fail(asset_data_too_large("The requested part of " + record.path, wanted));
      }
    }
    auto got = read_file_part(temp.file, part->offset, part->length);
    if (!got) return fail(std::move(got.error()));
    return GetAssetDataResponse{std::move(mime_type), Bytes(got->bytes.begin(), got->bytes.end()),
                                got->size};
  }
  auto body = read_file(temp.file, bounded.max_bytes);
  if (!body) return fail(std::move(body.error()));
  return GetAssetDataResponse{std::move(mime_type), Bytes(body->begin(), body->end()),
                              std::nullopt};
}

}  // namespace vp::storage
