/*
 * Decides which local file an asset request may get. resolve_asset turns the requested path into
 * its real location and refuses it with 403 unless that lies in one of the roots, which
 * asset_roots can gather. A regular file inside them goes on to asset_file_answer, which adds the
 * content type.
 */
#include "shell/webview/asset_protocol.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/paths.hpp"
#include "shell/webview/serving.hpp"

namespace vp::shell::webview {

namespace fs = std::filesystem;

std::vector<fs::path> asset_roots(const PathPlaces& places, const std::vector<fs::path>& extra) {
  std::vector<fs::path> roots = places.picked;
  if (!places.app_data.empty()) roots.push_back(places.app_data);
  roots.insert(roots.end(), extra.begin(), extra.end());
  return roots;
}

AssetAnswer resolve_asset(std::string_view decoded_path, const std::vector<fs::path>& roots) {
  AssetAnswer answer;
  const std::string shown(decoded_path);
  // The refusal is filled in first, so the early returns below hand back 403.
  answer.status = 403;
  answer.error = fmt::format("The file `{}` is outside the folders the page may show", shown);
  if (decoded_path.empty() || decoded_path.find('\0') != std::string_view::npos) return answer;
  const fs::path given = path_from_utf8(decoded_path);
  if (!given.is_absolute()) return answer;
  std::error_code ec;
  // Links are followed first, so none leads out of a root.
  const fs::path resolved = fs::weakly_canonical(normalize_lexically(given), ec);
  if (ec) return answer;
  // Roots are resolved like the file, or a root reached through a link would not match. A root
  // that is a file matches only itself.
  const bool inside = std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
    std::error_code root_ec;
    const fs::path base = fs::weakly_canonical(root, root_ec);
    if (root_ec || root.empty()) return false;
    return fs::is_directory(base, root_ec) ? is_within(base, resolved) : base == resolved;
  });
  if (!inside) return answer;
  // This comes after the root check, so 404 is told only about paths inside the roots.
  if (!fs::is_regular_file(resolved, ec)) {
    answer.status = 404;
    answer.error = fmt::format("There is no file `{}`", shown);
    return answer;
  }
  return asset_file_answer(resolved);
}

AssetAnswer asset_file_answer(fs::path file) {
  AssetAnswer answer;
  answer.content_type = std::string(content_type_for(path_to_utf8(file.filename())));
  answer.file = std::move(file);
  return answer;
}

}  // namespace vp::shell::webview
