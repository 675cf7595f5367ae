/*
 * Turns a file path, an address or pasted bytes into an asset record and writes it to the
 * project's metadata folder. Input for registering and reconnecting passes through
 * `normalize_asset_source`, which picks the source kind, the stored path and a title. Operations
 * on an existing asset load its record, check that its type allows the change, alter a copy in
 * memory and then write it back. Files are put in place before the record that names them is
 * written, and a released path is reported after that write has succeeded. No state is kept
 * between calls: the project folder holds it all.
 */
#include "assets/asset_operations.hpp"

#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "assets/asset_capabilities.hpp"
#include "assets/asset_record_files.hpp"
#include "base/files.hpp"
#include "base/json_writer.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "project/project_layout.hpp"

namespace vp::assets {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kHttp = "http://";
constexpr std::size_t kMaxImageExtension = 10;

// Covers the code points with the Unicode White_Space property. Zero-width characters such as
// U+200B are not among them and count as text.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// `fs::canonical` fails for a path that does not exist. The path then comes back as it was given,
// with links and ".." unresolved, so a missing file can still be recorded.
fs::path canonical_or(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

// The path of `inner` below `outer`, "/"-separated without leading "/", or
// none when it does not lie there.
Result<std::optional<std::string>> relative_below(const fs::path& outer, const fs::path& inner) {
  if (!is_within(outer, inner)) return std::optional<std::string>();
  fs::path rest = inner.lexically_relative(outer);
  // For the folder itself `lexically_relative` yields ".". Clearing it makes the result an engaged
  // optional holding "", which callers can tell from the empty optional that means "outside".
  if (rest == ".") rest.clear();
  auto text = path_to_utf8_strict(rest);
  if (!text) return fail(std::move(text.error()));
  std::string out = to_forward_slashes(*text);
  out.erase(
      0, out.find_first_not_of('/') == std::string::npos ? out.size() : out.find_first_not_of('/'));
  return std::optional<std::string>(std::move(out));
}

// The stem of the input's last component, when it is usable as a title.
std::optional<std::string> input_stem(std::string_view input) {
  const fs::path name = path_from_utf8(input).filename();
  // An input that is empty or ends in a separator has no last component, so the caller falls back
  // to the default label.
  if (name.empty()) return std::nullopt;
  auto stem = path_to_utf8_strict(name.stem());
  if (!stem || stem->empty()) return std::nullopt;
  return std::move(*stem);
}

Status ensure_folder(const fs::path& folder) {
  std::error_code ec;
  // `is_directory` follows links, so a link to a folder is accepted as it is. An error here counts
  // as "not a folder" and leaves the outcome to `create_dirs`.
  if (fs::is_directory(folder, ec)) return {};
  return create_dirs(folder);
}

// Fills in what new records share. `source`, `path` and `title` are left for the caller to set
// before writing.
AssetMetadata new_record(std::string asset_type, AssetSourceKind kind) {
  AssetMetadata record;
  record.id = new_asset_id();
  record.asset_type = std::move(asset_type);
  record.kind = kind;
  record.is_trashed = false;
  record.created_at = asset_record_timestamp();
  // Copied rather than read from the clock again, so a fresh record has two equal timestamps.
  record.updated_at = record.created_at;
  return record;
}

Status write_new_record(const fs::path& root, const AssetMetadata& record) {
  if (auto ok = ensure_folder(root / project::kAssetMetadataDir); !ok) return ok;
  return write_asset_metadata(root, record);
}

// Whether a file below "AssetMetadata" is the record file of the id.
bool has_record_file(const fs::path& root, std::string_view asset_id) {
  // The walk looks at file names, not at the ids stored inside the records. A failed walk is
  // reported as "no record file".
  auto entries = walk_dir_inside(root, root / project::kAssetMetadataDir);
  if (!entries) return false;
  for (const WalkEntry& e : *entries) {
    if (e.is_file() && asset_id_from_file_name(e.path) == asset_id) return true;
  }
  auto named = project::asset_record_path(root, asset_id);
  std::error_code ec;
  // `symlink_status` does not follow links, so a link at the expected place does not count as a
  // record file.
  return named && fs::is_regular_file(fs::symlink_status(*named, ec));
}

std::string not_found(std::string_view asset_id) {
  return fmt::format("Asset {} not found", asset_id);
}

}  // namespace

std::string_view default_asset_label(std::string_view asset_type) {
  return asset_type == "video" ? "Video" : "Image";
}

bool is_automatic_title(std::string_view title) {
  // Titles must match exactly, so "image" or "Image 2" is kept as the user's own. The empty string
  // is listed so that an untitled asset gains a title.
  static constexpr std::string_view kTitles[] = {
      "",          "Image",       "Video",       "Web Image",
      "Web Video", "Local Image", "Local Video", "\u26A0\uFE0F Broken Link"};
  for (std::string_view t : kTitles) {
    if (t == title) return true;
  }
  return false;
}

// One pass remembers where the first non-space character begins and where the last one ends. For "
// a b " these are 1 and 4, which gives "a b"; the inner space stays because `end` moves on past
// it.
std::string trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    // Bytes that are not valid UTF-8 count as text, so they are kept rather than trimmed.
    if (!c.valid || !is_unicode_space(c.code_point)) {
      if (!seen) begin = pos;
      seen = true;
      end = pos + c.length;
    }
    pos += c.length;
  }
  return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

Result<NormalizedAssetSource> normalize_asset_source(const fs::path& root, std::string_view input,
                                                     std::string_view asset_type,
                                                     std::optional<std::string_view> title) {
  const std::string_view label = default_asset_label(asset_type);
  std::string chosen = title ? trim_unicode_space(*title) : std::string();
  // A title of nothing but white space is treated like no title at all.
  if (chosen.empty()) {
    if (input.starts_with(kHttps)) {
      chosen = label;
    } else {
      chosen = input_stem(input).value_or(std::string(label));
    }
  }
  if (input.starts_with(kHttps)) return NormalizedAssetSource{"web", std::string(input), chosen};
  if (input.starts_with(kHttp)) return fail(std::string(kHttpRefused));

  const fs::path canonical_root = canonical_or(root);
  const fs::path given = path_from_utf8(input);
  // Relative input is taken from the project folder, not from the process's working directory.
  // Canonicalising before the comparison lets "..", links and different spellings of a folder be
  // judged by where they lead.
  const fs::path candidate = canonical_or(given.is_absolute() ? given : root / given);
  auto inside = relative_below(canonical_root, candidate);
  if (!inside) return fail(std::move(inside.error()));
  // The outer result carries an error and the inner optional says whether the path lies inside. An
  // engaged but empty string is still "relative": it is the project folder itself.
  if (*inside) return NormalizedAssetSource{"relative", std::move(**inside), chosen};
  auto absolute = path_to_utf8_strict(candidate);
  if (!absolute) return fail(std::move(absolute.error()));
  return NormalizedAssetSource{"absolute", std::move(*absolute), chosen};
}

Result<AssetMetadata> register_asset(const fs::path& root, std::string_view input,
                                     std::string_view asset_type,
                                     std::optional<std::string_view> title) {
  auto source = normalize_asset_source(root, input, asset_type, title);
  if (!source) return fail(std::move(source.error()));
  auto kind = require_known_asset_type(asset_type);
  if (!kind) return fail(std::move(kind.error()));
  AssetMetadata record = new_record(std::string(asset_type), *kind);
  record.source = std::move(source->source);
  record.path = std::move(source->path);
  record.title = std::move(source->title);
  if (auto ok = write_new_record(root, record); !ok) return fail(std::move(ok.error()));
  return record;
}

Status check_image_extension(std::string_view extension) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  bool ok = !extension.empty() && extension.size() <= kMaxImageExtension;
  // Without the dot and separators among the accepted characters, an extension cannot lead the
  // file name into another folder.
  for (char c : extension) ok = ok && plain(c);
  if (ok) return {};
  std::string shown;
  // The refused text may hold broken UTF-8, so it is sanitised and quoted before it enters the
  // message.
  json::append_quoted(shown, sanitize_utf8(extension));
  return fail(fmt::format(
      "Invalid image extension {}: use 1 to {} letters or digits without a dot, such as png", shown,
      kMaxImageExtension));
}

Result<AssetMetadata> save_pasted_image(const fs::path& root, std::span<const std::uint8_t> data,
                                        std::string_view extension) {
  // Checked before the first write, so a refused extension leaves no file or folder behind.
  if (auto ok = check_image_extension(extension); !ok) return fail(std::move(ok.error()));
  auto kind = require_known_asset_type("image");
  if (!kind) return fail(std::move(kind.error()));
  // The record comes first because its new id names the image file.
  AssetMetadata record = new_record("image", *kind);
  const std::string file_name = record.id + "." + std::string(extension);
  const fs::path resources = root / project::kResourcesDir;
  if (auto ok = ensure_folder(resources); !ok) return fail(std::move(ok.error()));
  const fs::path file = resources / file_name;
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (auto ok = write_file_inside(root, file, bytes); !ok) return fail(std::move(ok.error()));

  // Images pasted within a minute share the id's first 8 characters.
  std::set<std::string> titles;
  for (const auto& [id, other] : load_all_asset_metadata(root)) titles.insert(other.title);
  const std::string base = "Pasted Image " + record.id.substr(0, 8);
  record.title = base;
  // Counting starts at 2 because the plain title stands for the first image. With "Pasted Image
  // 0195726d" and "Pasted Image 0195726d (2)" taken, the loop stops at "(3)".
  for (int n = 2; titles.contains(record.title); ++n)
    record.title = fmt::format("{} ({})", base, n);
  record.source = "relative";
  // Joined with "/" by hand, so the stored path has the same form on every platform.
  record.path = std::string(project::kResourcesDir) + "/" + file_name;

  if (auto ok = write_new_record(root, record); !ok) {
    std::error_code ec;
    fs::remove(file, ec);  // an image without its record would be an unused file
    return fail(std::move(ok.error()));
  }
  return record;
}

Status rename_asset(const fs::path& root, std::string_view asset_id, std::string_view new_title) {
  // Being among the loaded records is not enough; the id must also have its record file in the
  // metadata folder. Either lack gives the same message.
  if (!load_all_asset_metadata(root).contains(std::string(asset_id)) ||
      !has_record_file(root, asset_id)) {
    return fail(not_found(asset_id));
  }
  return rename_asset_metadata_title(root, asset_id, new_title);
}

Result<PlacementResult> reconnect_asset(const fs::path& root, std::string_view asset_id,
                                        std::string_view input, bool remove_previous_resource) {
  auto record = read_asset_metadata_file(root, asset_id);
  if (!record) return fail(std::move(record.error()));
  if (auto ok = check_asset_path_op(record->asset_type, kReconnectOp); !ok) {
    return fail(std::move(ok.error()));
  }
  // Kept before the record is overwritten, because the decision about the released file needs the
  // old values.
  const std::string old_source = record->source;
  const std::string old_path = record->path;
  // No title is passed on, so the one returned comes from the new input: a file's stem or the
  // default label of the record's type.
  auto source = normalize_asset_source(root, input, record->asset_type, std::nullopt);
  if (!source) return fail(std::move(source.error()));
  record->source = std::move(source->source);
  record->path = std::move(source->path);
  if (is_automatic_title(record->title)) record->title = std::move(source->title);
  record->updated_at = asset_record_timestamp();
  // The file is named by the id asked for, whatever id the record holds.
  record->id = std::string(asset_id);
  if (auto ok = write_asset_metadata(root, *record); !ok) return fail(std::move(ok.error()));

  // `record` is moved from here; the code below reads `out.record`.
  PlacementResult out{std::move(*record), std::nullopt};
  // Separators are evened out first, so "resources\a.png" and "resources/a.png" count as one file.
  // Without this, the file the record still uses could be released.
  const bool same_file = out.record.source == "relative" &&
                         to_forward_slashes(out.record.path) == to_forward_slashes(old_path);
  if (remove_previous_resource && old_source == "relative" &&
      is_resources_relative_path(old_path) && !same_file) {
    out.released_path = old_path;
  }
  return out;
}

Result<PlacementResult> externalize_asset(const fs::path& root, std::string_view asset_id,
                                          std::string_view target_path, bool remove_original) {
  auto records = load_all_asset_metadata(root);
  auto found = records.find(std::string(asset_id));
  if (found == records.end()) return fail(not_found(asset_id));
  // A copy, so that `found->second` still holds the old path when the released file is named at
  // the end.
  AssetMetadata record = found->second;
  if (auto ok = check_asset_path_op(record.asset_type, kExportFromResourcesOp); !ok) {
    return fail(std::move(ok.error()));
  }
  if (record.source != "relative" || !is_resources_relative_path(record.path)) {
    return fail("Asset is not a resources/ relative asset");
  }
  auto source = resolve_inside(root, to_forward_slashes(record.path));
  if (!source) return fail("Asset is not a resources/ relative asset");
  std::error_code ec;
  if (!fs::is_regular_file(*source, ec)) {
    return fail("Source file does not exist: " + path_to_utf8(*source));
  }
  const fs::path canonical_root = fs::canonical(root, ec);
  // Unlike `canonical_or`, this stops on failure: the checks on the target compare against the
  // canonical root.
  if (ec) return fail("Failed to canonicalize project path: " + os_error_text(ec));
  const fs::path canonical_source = canonical_or(*source);

  fs::path target = path_from_utf8(target_path);
  if (target_path.empty() || !target.is_absolute()) {
    return fail("Refusing to export to " + quoted_path(target) +
                ": choose the target file with its full path");
  }
  const auto refuse_folder = [](const fs::path& t) -> Status {
    std::error_code dir_ec;
    if (!fs::is_directory(t, dir_ec)) return {};
    return fail("Refusing to export to " + quoted_path(t) +
                ": it is a folder; choose a file name inside it");
  };
  if (auto ok = refuse_folder(target); !ok) return fail(std::move(ok.error()));
  // A target "picture" for the source "cover.png" becomes "picture.png". That is a new path, so
  // the folder check is repeated below: "picture.png" may be a folder even though "picture" is
  // not.
  if (!target.has_extension() && source->has_extension()) target += source->extension();
  if (auto ok = refuse_folder(target); !ok) return fail(std::move(ok.error()));
  // Looks at the entry itself, so a link whose destination is missing also counts as existing.
  const bool exists = fs::exists(fs::symlink_status(target, ec));
  const fs::path canonical_target = canonical_or(fs::absolute(target, ec));
  // Both sides are canonical, so another spelling of the asset's own path, or a link to it, is
  // recognised. The copy is then skipped and the original is not released.
  const bool onto_source = exists && canonical_target == canonical_source;
  if (exists && !onto_source && is_within(canonical_root, canonical_target)) {
    return fail("Refusing to export to " + quoted_path(target) +
                ": it would replace a file of the project");
  }
  if (!onto_source) {
    if (target.has_parent_path()) {
      if (auto ok = ensure_folder(target.parent_path()); !ok) return fail(std::move(ok.error()));
    }
    // Existing files outside the project are replaced. Those inside were refused above, apart from
    // the asset's own.
    fs::copy_file(*source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(os_error_text(ec));
  }
  // Resolved again because the target may not have existed before the copy, when `canonical_or`
  // could only hand back the path as given.
  const fs::path copy = canonical_or(fs::absolute(target, ec));
  auto inside = relative_below(canonical_root, copy);
  if (!inside) return fail(std::move(inside.error()));
  if (*inside) {
    record.source = "relative";
    record.path = std::move(**inside);
  } else {
    auto text = path_to_utf8_strict(copy);
    if (!text) return fail(std::move(text.error()));
    record.source = "absolute";
    record.path = to_forward_slashes(*text);
  }
  record.updated_at = asset_record_timestamp();
  record.id = std::string(asset_id);
  const std::string old_path = found->second.path;
  if (auto ok = write_asset_metadata(root, record); !ok) return fail(std::move(ok.error()));
  PlacementResult out{std::move(record), std::nullopt};
  // When the target is the source, the record still points at that file, so it must not be
  // released.
  if (remove_original && !onto_source) out.released_path = old_path;
  return out;
}

}  // namespace vp::assets
