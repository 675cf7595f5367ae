#pragma once
// The integrity scan of a project folder: bind entries whose asset is gone
// (ghosts), asset records nothing mentions (orphans), records whose file is
// missing (broken assets), files in "resources" no record names (unimported
// files), and node files or node records that no bind lists (unlisted: an
// import cut short). It reports and changes nothing, except that a project
// missing its trash bind or every other bind gets them created first.
//
//   auto report = scan_project_consistency(folder);
//
// The asset records come from assets::load_all_asset_metadata: a record file
// that cannot be read makes its asset a ghost rather than stopping the scan.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "project/project_bind.hpp"
#include "storage/reply_records.hpp"

namespace vp::storage {

// ---- The scan -------------------------------------------------------------------

struct ScanOptions {
  // New bind ids; a version 7 UUID when not set.
  std::function<std::string()> new_id;
  // The notes on created default binds; an Info entry with StgInfoGeneric
  // through the process-wide log manager when not set (standard error before
  // logging has started).
  std::function<void(std::string_view)> note;
};

inline constexpr std::string_view kTrashBindCreatedNote =
    "Auto-generated Trash Bind because it was missing";
// The main bind's note, "{}" standing for its new id.
std::string main_bind_created_note(std::string_view bind_id);

Result<ConsistencyReport> scan_project_consistency(const std::filesystem::path& project_root,
                                                   const ScanOptions& options = {});

// Makes sure the project has "binds/trush.json" and at least one other bind,
// creating what is missing; lists the binds other than the trash bind in
// folder order (never empty on success).
Result<std::vector<BindSummary>> ensure_default_binds(const std::filesystem::path& project_root,
                                                      const ScanOptions& options = {});

// binds/<id>.json read and normalised; "Bind <id>.json not found" when there
// is no such file (or the id cannot name a file in "binds").
Result<project::ProjectBind> load_bind_for_scan(const std::filesystem::path& project_root,
                                                std::string_view bind_id);

// Normalises the bind and writes it to binds/<id>.json, creating the folder.
Status save_default_bind(const std::filesystem::path& project_root, project::ProjectBind bind);

// What the broker answers for the scan: empty lists without an open project.
Result<ConsistencyReport> serve_scan_consistency(
    const std::optional<std::filesystem::path>& open_root, const ScanOptions& options = {});

// Each match of a lower-case hyphenated UUID in `text`, left to right without
// overlap (the pattern is not anchored, so it also matches inside longer text).
template <class F>
void for_each_uuid_match(std::string_view text, F&& on_match);

// ---- Inline -----------------------------------------------------------------------

namespace detail {
inline bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
// Whether a UUID in lower-case hyphenated form starts at `p` (36 bytes available).
inline bool uuid_at(const char* p) {
  for (int i = 0; i < 36; ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? p[i] != '-' : !is_lower_hex(p[i])) return false;
  }
  return true;
}
}  // namespace detail

template <class F>
void for_each_uuid_match(std::string_view text, F&& on_match) {
  constexpr std::size_t kLen = 36;
  if (text.size() < kLen) return;
  const char* data = text.data();
  const std::size_t last = text.size() - kLen;
  std::size_t i = 0;
  while (i <= last) {
    // A match needs a hyphen 8 bytes in; most positions fail on that one test.
    if (data[i + 8] != '-' || !detail::uuid_at(data + i)) {
      ++i;
      continue;
    }
    on_match(text.substr(i, kLen));
    i += kLen;
  }
}

}  // namespace vp::storage
