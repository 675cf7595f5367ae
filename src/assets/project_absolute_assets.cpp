#include "assets/project_absolute_assets.hpp"

#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "assets/absolute_asset_file.hpp"
#include "assets/asset_record_files.hpp"
#include "base/files.hpp"
#include "base/paths.hpp"
#include "project/folder_names.hpp"

namespace vp::assets {

namespace fs = std::filesystem;

std::vector<ProjectAbsoluteAssets::Stamp> ProjectAbsoluteAssets::stamps(const fs::path& root) {
  // The same files a load of the records reads; a write replaces a file as a
  // whole, so a changed record shows in its time and size.
  std::vector<Stamp> found;
  for (const char* name : {project::kAssetMetadataDir, project::kNodesDir}) {
    auto entries = walk_dir_inside(root, root / name,
                                   WalkOptions{.recursive = true, .on_error = WalkErrors::Skip});
    if (!entries) continue;
    for (const WalkEntry& entry : *entries) {
      if (!entry.is_file() || entry.path.extension() != ".json") continue;
      std::error_code ec;
      Stamp stamp{path_to_utf8(entry.path), fs::last_write_time(entry.path, ec), 0, 0};
      if (!ec) stamp.size = fs::file_size(entry.path, ec);
#ifndef _WIN32
      struct stat st {};
      if (::stat(entry.path.c_str(), &st) == 0)
        stamp.number = static_cast<std::uintmax_t>(st.st_ino);
#endif
      found.push_back(std::move(stamp));
    }
  }
  return found;
}

std::optional<fs::path> ProjectAbsoluteAssets::file_to_show(const fs::path& root,
                                                            const fs::path& requested) {
  if (!requested.is_absolute()) return std::nullopt;
  const fs::path wanted = normalize_lexically(requested);
  std::vector<std::pair<fs::path, std::string>> named;
  {
    std::lock_guard lock(mutex_);
    std::vector<Stamp> now = stamps(root);
    if (root_ != root || now != stamps_) {
      named_.clear();
      for (const auto& [id, record] : load_all_asset_metadata(root)) {
        if (record.source != "absolute") continue;
        const fs::path stored = path_from_utf8(record.path);
        if (stored.is_absolute())
          named_.emplace_back(normalize_lexically(stored), record.asset_type);
      }
      root_ = root;
      stamps_ = std::move(now);
    }
    named = named_;
  }
  // The file is looked at on every request, never remembered: it may have
  // been moved, replaced or reconnected since.
  for (const auto& [path, kind] : named) {
    if (path != wanted) continue;
    if (auto file = check_absolute_asset_file(path_to_utf8(path), kind)) return std::move(*file);
  }
  return std::nullopt;
}

}  // namespace vp::assets
