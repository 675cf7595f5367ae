/*
 * Maps missing arguments and failed file-system steps to fixed error texts, and does the small
 * path work that goes with them. Values that are present pass through unchanged. strip_path_prefix
 * produces the optional that prefix_not_found_error takes, so the two can be chained.
 */
#include "commands/common/arg_helpers.hpp"

#include <iterator>
#include <utility>

#include "base/os_error.hpp"
#include "base/paths.hpp"

namespace vp::commands {

namespace fs = std::filesystem;

Result<std::string> require_bind_id(const std::optional<std::string>& bind_id) {
  if (!bind_id) return fail("bind_id is required");
  return *bind_id;
}

std::string parent_or_root(const std::optional<std::string>& parent_id) {
  return parent_id ? *parent_id : std::string("root");
}

Result<std::string> require_local_path(const std::optional<std::string>& local_path) {
  if (!local_path) return fail("Local path is not specified for target 'local'");
  return *local_path;
}

Result<fs::path> project_path_canonicalize_error(FsResult<fs::path> canonical) {
  if (!canonical) {
    return fail("Failed to canonicalize project path: " + os_error_text(canonical.error()));
  }
  return std::move(*canonical);
}

Result<fs::path> source_path_canonicalize_error(FsResult<fs::path> canonical) {
  if (!canonical) {
    return fail("Failed to canonicalize source path: " + os_error_text(canonical.error()));
  }
  return std::move(*canonical);
}

Result<fs::path> prefix_not_found_error(std::optional<fs::path> relative) {
  if (!relative) return fail("prefix not found");
  return std::move(*relative);
}

Status exports_dir_error(FsResult<void> created) {
  if (!created) {
    return fail("Failed to create exports directory: " + os_error_text(created.error()));
  }
  return {};
}

std::string normalize_path_separators(std::string_view text) { return to_forward_slashes(text); }

// Walks both paths in step, so "/p/proj" does not match "/p/project2". Equal paths give an empty
// path, which is a match and differs from nullopt. An empty prefix matches every path.
std::optional<fs::path> strip_path_prefix(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q) {
    // A trailing separator of the prefix shows as an empty last component.
    if (q->empty() && std::next(q) == prefix.end()) break;
    if (p == path.end() || *p != *q) return std::nullopt;
    ++p;
  }
  fs::path rest;
  for (; p != path.end(); ++p) {
    // Appending an empty component would add a trailing separator; skipping it makes "/p/proj/a/"
    // below "/p/proj" come out as "a".
    if (!p->empty()) rest /= *p;
  }
  return rest;
}

}  // namespace vp::commands
