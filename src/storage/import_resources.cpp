#include "storage/import_resources.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include <fmt/format.h>

#include "assets/absolute_asset_file.hpp"
#include "base/files.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/time.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "project/project_layout.hpp"
#include "storage/store_support.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kImportOp = "import_to_resources";

// Extensions under which a downloaded file could be started as a program or
// script by a double click.
constexpr std::array<std::string_view, 28> kExecutableExtensions = {
    "exe", "com", "bat", "cmd", "scr",  "pif", "msi", "msp", "ps1", "psm1",
    "vbs", "vbe", "js",  "jse", "wsf",  "wsh", "hta", "cpl", "jar", "lnk",
    "dll", "sys", "reg", "sh",  "bash", "app", "run", "apk"};

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Whether the text ends in a UUID written in lower-case hexadecimal.
bool ends_with_lower_uuid(std::string_view text) {
  constexpr std::size_t kLength = 36;
  if (text.size() < kLength) return false;
  const std::string_view tail = text.substr(text.size() - kLength);
  for (std::size_t i = 0; i < kLength; ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? tail[i] != '-' : !is_lower_hex(tail[i])) return false;
  }
  return true;
}

bool name_taken(const fs::path& file) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(file, ec));
}

// `base` + "." + `ext` in `folder`, or, when that is taken, the first free
// "base-2.ext", "base-3.ext", ….
std::string free_file_name(const fs::path& folder, const std::string& base,
                           const std::string& ext) {
  auto name = [&](int n) {
    std::string out = n < 2 ? base : fmt::format("{}-{}", base, n);
    if (!ext.empty()) out += "." + ext;
    return out;
  };
  for (int n = 1;; ++n) {
    std::string candidate = name(n);
    if (!name_taken(folder / path_from_utf8(candidate))) return candidate;
  }
}

fs::path temporary_in(const fs::path& folder, std::string_view what) {
  return folder / fmt::format(".{}-{}.part", what, new_uuid_v4().to_string());
}

void remove_quietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

// Moves a finished temporary file to its final name; on failure the temporary
// file goes.
Status place_file(const fs::path& temp, const fs::path& target) {
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    remove_quietly(temp);
    return fail(os_error_text(ec));
  }
  return {};
}

struct Placed {
  std::string relative_path;        // "resources/…" or the path below the project
  std::optional<fs::path> created;  // the file this import put into resources
};

Result<Placed> download_into(const fs::path& resources, const project::AssetMetadata& record,
                             const ImportSettings& settings, const std::stop_token& stop,
                             const FetchedDownload* fetched) {
  if (!record.path.starts_with("https://")) {
    return fail("Only HTTPS URLs can be imported into resources");
  }
  const fs::path temp = temporary_in(resources, "download");
  if (fetched != nullptr) {
    if (fetched->url != record.path) {
      return fail("Failed to download asset: its address changed during the download");
    }
    if (auto ok = copy_file_exclusive(fetched->file, temp); !ok) {
      remove_quietly(temp);
      return fail(std::move(ok.error()));
    }
  } else if (auto ok = download_https(record.path, temp, settings.download, stop); !ok) {
    remove_quietly(temp);
    return fail(std::move(ok.error()));
  }
  const std::string name = free_file_name(resources, "web_" + record.id,
                                          download_extension(record.path, record.asset_type));
  const fs::path target = resources / path_from_utf8(name);
  if (auto ok = place_file(temp, target); !ok) return fail(std::move(ok.error()));
  return Placed{std::string(project::kResourcesDir) + "/" + name, target};
}

// The file an "absolute" record may be copied from: the one its reads may
// take (an absolute path outside the kernel's and the devices' folders, a
// regular file of the record's media kind), no larger than a download may be,
// so that a received project can neither copy a secret into itself nor fill
// the disk from a sparse file.
Result<fs::path> source_to_copy(const project::AssetMetadata& record,
                                const ImportSettings& settings) {
  const fs::path source = path_from_utf8(record.path);
  if (source.is_absolute() && !entry_exists(source)) {
    return fail("Source file does not exist: " + record.path);
  }
  auto checked = assets::check_absolute_asset_file(record.path, record.asset_type);
  if (!checked) return fail(std::move(checked.error()));
  std::error_code ec;
  const std::uint64_t size = fs::file_size(*checked, ec);
  if (ec) return fail(os_error_text(ec));
  if (size > settings.download.max_bytes) {
    return fail(
        fmt::format("Asset file {} is too large to import into resources ({} bytes, more "
                    "than {})",
                    quoted_path(source), size, settings.download.max_bytes));
  }
  return checked;
}

Result<Placed> copy_into(const fs::path& root, const fs::path& resources,
                         const project::AssetMetadata& record, const ImportSettings& settings) {
  std::error_code ec;
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return fail("Failed to canonicalize project path: " + os_error_text(ec));
  auto checked = source_to_copy(record, settings);
  if (!checked) return fail(std::move(checked.error()));
  const fs::path& real_source = *checked;

  if (is_within(real_root, real_source)) {
    // Already part of the project: point at it where it is.
    auto text = path_to_utf8_strict(real_source.lexically_relative(real_root));
    if (!text) return fail(std::move(text.error()));
    return Placed{to_forward_slashes(*text), std::nullopt};
  }

  std::string base;
  std::string ext;
  auto stem = path_to_utf8_strict(real_source.stem());
  if (stem && ends_with_lower_uuid(*stem)) {
    // Named after an asset id already: keep the name.
    auto own = path_extension(real_source);
    if (own && !is_valid_utf8(*own)) return fail("Invalid path encoding");
    base = *stem;
    ext = own.value_or("");
  } else {
    base = (stem && !stem->empty()) ? *stem : "image";
    base += "_" + record.id;
    auto own = path_extension(real_source);
    if (own && is_valid_utf8(*own)) ext = *own;
  }
  const std::string name = free_file_name(resources, base, ext);
  const fs::path target = resources / path_from_utf8(name);
  const fs::path temp = temporary_in(resources, "import");
  // Never through a link put in the checked file's place meanwhile.
  if (auto ok = copy_file_exclusive(real_source, temp); !ok) {
    remove_quietly(temp);
    return fail(std::move(ok.error()));
  }
  if (auto ok = place_file(temp, target); !ok) return fail(std::move(ok.error()));
  return Placed{std::string(project::kResourcesDir) + "/" + name, target};
}

}  // namespace

std::string download_extension(std::string_view url, std::string_view asset_type) {
  std::string ext = project::guess_resource_extension(url, asset_type);
  const bool plain = !ext.empty() && std::all_of(ext.begin(), ext.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
  const bool executable = std::find(kExecutableExtensions.begin(), kExecutableExtensions.end(),
                                    ext) != kExecutableExtensions.end();
  if (plain && !executable) return ext;
  return asset_type == "video" ? "mp4" : "png";
}

Result<project::AssetMetadata> import_asset_into_resources(
    const fs::path& project_root, std::string_view asset_id, const AssetRecordAccess& records,
    const ImportSettings& settings, const platform::Clock& clock, const std::stop_token& stop,
    const FetchedDownload* fetched) {
  auto all = records.load_all_asset_metadata(project_root);
  if (!all) return fail(std::move(all.error()));
  auto found = all->find(std::string(asset_id));
  if (found == all->end()) return fail(fmt::format("Asset {} not found", asset_id));
  project::AssetMetadata record = found->second;
  // The record is written back under its own id; one read from a file named
  // by another id would go elsewhere and leave the file read unchanged.
  if (record.id != asset_id) {
    return fail(
        fmt::format("The record file of asset {} holds another id: {}", asset_id, record.id));
  }
  // The id becomes part of the file name in resources.
  if (auto ok = check_file_name(record.id); !ok) return fail(std::move(ok.error()));

  if (auto ok = records.check_asset_path_op(record.asset_type, kImportOp); !ok) {
    return fail(std::move(ok.error()));
  }
  if (record.source != "web" && record.source != "absolute") {
    return fail("Asset must be an absolute path or web URL to import into resources");
  }
  const fs::path resources = project_root / project::kResourcesDir;
  if (!entry_exists(resources)) {
    if (auto ok = create_dirs(resources); !ok) return fail(std::move(ok.error()));
  }

  auto placed = record.source == "web" ? download_into(resources, record, settings, stop, fetched)
                                       : copy_into(project_root, resources, record, settings);
  if (!placed) return fail(std::move(placed.error()));

  record.source = "relative";
  record.path = placed->relative_path;
  record.updated_at = format_rfc3339(clock.utc_now());
  if (auto ok = records.write_asset_metadata(project_root, record); !ok) {
    // The record still names the file outside; the copy would only be clutter.
    if (placed->created) remove_quietly(*placed->created);
    return fail(std::move(ok.error()));
  }
  return record;
}

}  // namespace vp::storage
