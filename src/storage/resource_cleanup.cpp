/*
 * Removes the files below the resources folder that no asset record refers to. The cleanup loads
 * every record, makes sure the folder really belongs to the project, gathers the references, walks
 * the folder and collects the unused files, and only then starts removing. A file counts as
 * referred to when either its normalised text key or its identity on disk matches, for itself or
 * for a folder above it. The text test needs no file to exist, while the identity test catches
 * links and spellings that the text cannot.
 */
#include "storage/resource_cleanup.hpp"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "assets/asset_record_files.hpp"
#include "base/files.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "project/project_layout.hpp"
#include "storage/store_support.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

using FileId = std::pair<std::uint64_t, std::uint64_t>;

// Device and file number of what the path leads to, links followed.
std::optional<FileId> file_identity(const fs::path& path, bool* is_dir = nullptr) {
#ifdef _WIN32
  // Access 0 asks for metadata only, and the full sharing flags let a file that others hold open
  // be queried. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened at all.
  HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL ok = ::GetFileInformationByHandle(h, &info);
  ::CloseHandle(h);
  if (!ok) return std::nullopt;
  if (is_dir != nullptr) *is_dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The two 32-bit halves form one number: high 1 and low 2 give 0x100000002.
  return FileId{info.dwVolumeSerialNumber,
                (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
#else
  struct stat st {};
  // stat, unlike lstat, follows links, so a link and its target give the same pair. A missing
  // target or a broken link gives none.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (is_dir != nullptr) *is_dir = S_ISDIR(st.st_mode);
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#endif
}

// Whether the project's file system ignores letter case: the same entry is
// found under a name spelt in other letters.
bool ignores_case(const fs::path& root) {
  // The first of these names that exists decides. Where letter case matters, the other spelling
  // normally leads to nothing, so equivalent gives false or an error, and both mean that case is
  // kept.
  const std::pair<const char*, const char*> probes[] = {
      {project::kResourcesDir, "RESOURCES"},
      {project::kAssetMetadataDir, "assetmetadata"},
      {project::kProjectFileName, "PROJECT.JSON.VPEN"},
  };
  for (const auto& [name, other] : probes) {
    std::error_code ec;
    if (!fs::exists(root / name, ec) || ec) continue;
    const bool same = fs::equivalent(root / name, root / other, ec);
    return !ec && same;
  }
  // With nothing to probe, keys are compared exactly as spelt.
  return false;
}

// Folds A to Z only. The bytes of other UTF-8 letters pass unchanged, so paths that differ in the
// case of "É" have different keys and can match only by identity.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Enough for a normalised relative path, where ".." can remain only at the front. It compares a
// whole component, so a folder named "..a" does not count.
bool first_component_climbs(const fs::path& p) { return !p.empty() && *p.begin() == ".."; }

}  // namespace

std::optional<std::string> record_path_key(const fs::path& project_root,
                                           std::string_view record_path) {
  if (record_path.empty()) return std::nullopt;
  const fs::path stored = path_from_utf8(to_forward_slashes(record_path));
  fs::path relative;
  if (stored.is_absolute()) {
    std::error_code ec;
    // Both sides must be absolute and normal, because lexically_relative only compares components:
    // root /p/novel and /p/novel/nodes/../resources/a.png give resources/a.png.
    const fs::path root = normalize_lexically(fs::absolute(project_root, ec));
    if (ec) return std::nullopt;
    relative = normalize_lexically(stored).lexically_relative(root);
  } else if (stored.has_root_path()) {
    return std::nullopt;  // "\x" or "C:x" on Windows: not below the project
  } else {
    relative = normalize_lexically(stored);
  }
  // An empty result comes from paths with different roots, such as two drives, and "." is the
  // project folder itself.
  if (relative.empty() || relative == "." || first_component_climbs(relative)) return std::nullopt;
  return to_forward_slashes(path_to_utf8(relative));
}

ResourceReferences ResourceReferences::build(
    const fs::path& project_root, const std::map<std::string, project::AssetMetadata>& records) {
  ResourceReferences refs;
  // Must be set before the first add, which stores its keys already folded.
  refs.fold_case_ = ignores_case(project_root);
  for (const auto& [id, record] : records) refs.add(project_root, record);
  return refs;
}

ResourceReferences ResourceReferences::build_from_list(
    const fs::path& project_root, const std::vector<project::AssetMetadata>& records) {
  ResourceReferences refs;
  refs.fold_case_ = ignores_case(project_root);
  for (const project::AssetMetadata& record : records) refs.add(project_root, record);
  return refs;
}

void ResourceReferences::add(const fs::path& project_root, const project::AssetMetadata& record) {
  if (record.path.empty()) return;
  // A path without a key still goes on to the identity step below, so "../novel/resources/a.png"
  // can keep a file of the project folder "novel".
  if (auto key = record_path_key(project_root, record.path)) keys_.insert(comparable(*key));
  const fs::path stored = path_from_utf8(to_forward_slashes(record.path));
  bool is_dir = false;
  const fs::path target = stored.is_absolute() ? stored : project_root / stored;
  if (auto identity = file_identity(target, &is_dir)) {
    (is_dir ? folders_ : files_).insert(*identity);
  }
}

std::string ResourceReferences::comparable(std::string_view key) const {
  return fold_case_ ? ascii_lower(key) : std::string(key);
}

bool ResourceReferences::refers_to(const fs::path& file, std::string_view key) const {
  // The key itself, or a folder above it that a record names (an asset made
  // of a whole folder).
  const std::string text = comparable(key);
  std::string_view rest = text;
  // For "resources/book/sub/page2.png" this tries the key itself, then "resources/book/sub",
  // "resources/book" and "resources". Cutting only at "/" keeps "resources/boo" from matching.
  while (!rest.empty()) {
    if (keys_.contains(std::string(rest))) return true;
    const std::size_t slash = rest.rfind('/');
    if (slash == std::string_view::npos) break;
    rest = rest.substr(0, slash);
  }
  if (auto identity = file_identity(file); identity && files_.contains(*identity)) return true;
  if (!folders_.empty()) {
    // Up to the project folder; `key` has one component per level.
    fs::path folder = file.parent_path();
    // One turn for each "/" in the key: "resources/book/a.png" has two, so the folders book and
    // resources are tested, and the project folder itself is not.
    for (std::size_t slash = key.find('/'); slash != std::string_view::npos;
         slash = key.find('/', slash + 1)) {
      if (auto identity = file_identity(folder); identity && folders_.contains(*identity)) {
        return true;
      }
      folder = folder.parent_path();
    }
  }
  return false;
}

Result<std::uint32_t> cleanup_unused_resources(const fs::path& project_root) {
  // Every record file counts, not only the copy a load reads.
  auto record_files = assets::load_all_asset_record_files_strict(project_root);
  // Going on without an unreadable record would make the file it names look unused.
  if (!record_files) return fail("Nothing was removed: " + record_files.error());
  std::vector<project::AssetMetadata> records;
  records.reserve(record_files->size());
  for (assets::AssetRecordFile& f : *record_files) records.push_back(std::move(f.record));

  const fs::path resources = project_root / project::kResourcesDir;
  // A failed status query also counts as missing here, so it gives 0 and no error.
  if (!entry_exists(resources)) return 0u;

  // A "resources" that is a link to another folder (the nodes, or something
  // outside the project) is not ours to empty.
  std::error_code ec;
  // The root is resolved as well, so a project opened through a link still compares equal below.
  const fs::path real_root = fs::canonical(project_root, ec);
  if (ec) return fail("Failed to canonicalize project path: " + os_error_text(ec));
  const fs::path real_resources = fs::canonical(resources, ec);
  if (ec) return fail("Failed to canonicalize resources path: " + os_error_text(ec));
  if (real_resources != real_root / project::kResourcesDir) {
    return fail(
        fmt::format("Refusing to clean up {}: it leads to {}, not to a folder of the project",
                    quoted_path(resources), quoted_path(real_resources)));
  }

  const ResourceReferences refs = ResourceReferences::build_from_list(project_root, records);
  auto entries = walk_dir(resources);
  if (!entries) {
    return fail(fmt::format("Cannot list {}: {}", quoted_path(resources), entries.error()));
  }

  // Every decision before the first removal.
  std::vector<fs::path> unused;
  for (const WalkEntry& e : *entries) {
    if (e.target_type != fs::file_type::regular) continue;
    auto key = path_to_utf8_strict(fs::path(project::kResourcesDir) / e.relative);
    // A name that has no UTF-8 form cannot be compared with the keys. Returning here, ahead of the
    // removal loop, leaves every file in place.
    if (!key) return fail(std::move(key.error()));
    if (!refs.refers_to(e.path, to_forward_slashes(*key))) unused.push_back(e.path);
  }

  std::uint32_t removed = 0;
  for (const fs::path& file : unused) {
    std::error_code rec;
    fs::remove(file, rec);
    // The first failure ends the run. Files already removed stay removed, which is why the message
    // carries their count.
    if (rec) {
      return fail(fmt::format("Cannot remove {}: {} ({} unused files were removed before it)",
                              quoted_path(file), os_error_text(rec), removed));
    }
    ++removed;
  }
  return removed;
}

Result<std::uint32_t> serve_cleanup_unused_resources(const std::optional<fs::path>& open_root) {
  if (!open_root) return 0u;
  return cleanup_unused_resources(*open_root);
}

}  // namespace vp::storage
