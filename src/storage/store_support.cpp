/*
 * Gives the store operations one way to read, write and name files. Text passes a UTF-8 check
 * before it is returned, and JSON reading builds on that text reading, so both refuse the same
 * files. Failures travel up as results for the caller to report.
 */
#include "storage/store_support.hpp"

#include <system_error>

#include "base/files.hpp"
#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "project/project_layout.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

// The error_code form reports a failure without throwing. A link whose target is gone counts as
// missing.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  return !ec && fs::exists(st);
}

Status ensure_folder(const fs::path& folder) {
  if (entry_exists(folder)) return {};
  return create_dirs(folder);
}

namespace {

// A read that already failed passes through with its own message.
Result<std::string> utf8_only(Result<std::string> text, const fs::path& path) {
  if (!text) return text;
  if (!is_valid_utf8(*text)) return fail("File " + quoted_path(path) + " is not valid UTF-8 text");
  return text;
}

}  // namespace

Result<std::string> read_text_file(const fs::path& root, const fs::path& path) {
  return utf8_only(read_file_inside(root, path), path);
}

Result<std::string> read_walked_text_file(const fs::path& root, const fs::path& real_folder,
                                          const WalkEntry& entry) {
  // A link has to be resolved from the root again, to see whether it leads out of the project.
  if (!entry.is_file()) return read_text_file(root, entry.path);
  // The walk descends only through folders that are no links, so the entry's
  // path below the folder holds none either.
  return utf8_only(read_file_no_follow(real_folder / entry.relative), entry.path);
}

Result<Json> read_json_file(const fs::path& root, const fs::path& path) {
  auto text = read_text_file(root, path);
  if (!text) return fail(std::move(text.error()));
  return json::parse(*text);
}

Status write_json_file(const fs::path& root, const fs::path& path, const Json& value) {
  return write_file_inside(root, path, json::to_pretty(value));
}

std::string strip_file_prefix(std::string path) {
  constexpr std::string_view prefix = "file://";
  if (path.starts_with(prefix)) path.erase(0, prefix.size());
  return path;
}

Status check_file_name(std::string_view name) { return project::check_file_name_id(name); }

Result<fs::path> named_file(const fs::path& folder, std::string_view name,
                            std::string_view suffix) {
  // Checked before the suffix is added, since "" and ".." would become ".json" and "...json" and
  // no longer look like refused names.
  if (auto ok = check_file_name(name); !ok) return fail(std::move(ok.error()));
  std::string file(name);
  file.append(suffix);
  return folder / path_from_utf8(file);
}

std::optional<std::string> path_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  // "a.tar.gz" gives "gz" and ".hidden" gives none, while "name." gives an empty extension, which
  // is not the same as none.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string asset_mime_type(const std::optional<std::string>& ext) {
  if (ext) {
    // The comparison is exact, so the caller must lower the letters first: "PNG" would get the
    // general type.
    if (*ext == "svg") return "image/svg+xml";
    if (*ext == "png") return "image/png";
    if (*ext == "jpg" || *ext == "jpeg") return "image/jpeg";
    if (*ext == "gif") return "image/gif";
  }
  return "application/octet-stream";
}

bool has_json_extension(const fs::path& path) {
  // A file named just ".json" has no extension and gives false.
  const auto ext = path_extension(path);
  return ext && *ext == "json";
}

}  // namespace vp::storage
