/*
 * Keeps node texts as JSON files in a recovery folder, one file per project and node, and lists or
 * deletes them. A file name joins a hash of the project path to the node id, so keep, saved and
 * discard reach a copy through file_of without a search, while list scans the folder by prefix.
 * The set kept_ holds the names written by this object; the mutex makes each file change and its
 * set entry one step.
 */
#include "commands/project/recovery_copies.hpp"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/json_parser.hpp"
#include "commands/project/project_guards.hpp"
#include "commands/project/siphash.hpp"
#include "platform/known_folders.hpp"

namespace vp::commands::project_cmds {
namespace fs = std::filesystem;

namespace {

// Copies of one project share a prefix: the hash of its folder's path.
std::string project_prefix(std::string_view project_root) {
  // The 64-bit hash is padded to 16 hex digits, so with the dash the prefix is 17 characters.
  // Copies on disk are found only through it: another key, or another spelling of the path, leads
  // to other names.
  return fmt::format("{:016x}-", siphash13(project_root, 0x7265636f76657279ULL));
}

Result<fs::path> default_folder() {
  auto data = platform::app_data_dir();
  if (!data) return fail(std::move(data.error()));
  return *data / "recovery";
}

}  // namespace

// An empty function is replaced here, so folder_ can be called without a check. It runs at each
// use, which lets a failing folder lookup reach the caller as an error.
RecoveryCopies::RecoveryCopies(Folder folder)
    : folder_(folder ? std::move(folder) : Folder(default_folder)) {}

Result<fs::path> RecoveryCopies::file_of(std::string_view project_root,
                                         std::string_view node_id) const {
  if (!is_plain_node_id(node_id)) return fail(fmt::format("Invalid node id: {}", node_id));
  auto folder = folder_();
  if (!folder) return fail(std::move(folder.error()));
  return *folder / fmt::format("{}{}.json", project_prefix(project_root), node_id);
}

Status RecoveryCopies::keep(std::string_view project_root, std::string_view node_id,
                            std::string_view content, std::string_view saved_at) const {
  auto file = file_of(project_root, node_id);
  if (!file) return fail(std::move(file.error()));
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  if (ec)
    return fail(fmt::format("Cannot create {}: {}", file->parent_path().string(), ec.message()));
  // The writer's text: readable by its owner alone.
  fs::permissions(file->parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
  const Json record{{"project", project_root},
                    {"nodeId", node_id},
                    {"relPath", fmt::format("nodes/{}.json", node_id)},
                    {"savedAt", saved_at},
                    {"content", content}};
  // Held over both the write and the insert, so that saved cannot run between them and miss the
  // new copy.
  std::lock_guard lock(mutex_);
  if (auto written = write_file_atomic(*file, record.dump()); !written) return written;
  kept_.insert(file->filename().string());
  return {};
}

void RecoveryCopies::saved(std::string_view project_root, std::string_view node_id) const {
  std::lock_guard lock(mutex_);
  // The usual case after a good save: nothing was kept, so no path is worked out.
  if (kept_.empty()) return;
  auto file = file_of(project_root, node_id);
  if (!file) return;
  auto found = kept_.find(file->filename().string());
  if (found == kept_.end()) return;
  std::error_code ec;
  fs::remove(*file, ec);
  kept_.erase(found);
}

Result<Json> RecoveryCopies::list(std::string_view project_root) const {
  auto folder = folder_();
  if (!folder) return fail(std::move(folder.error()));
  const std::string prefix = project_prefix(project_root);
  std::vector<Json> copies;
  std::error_code ec;
  // A folder that does not exist yet sets ec, the loop is skipped and the result is an empty list.
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(".json") || !it->is_regular_file(ec)) {
      continue;
    }
    auto text = read_file_no_follow(it->path());
    if (!text) continue;
    auto record = json::parse(*text);
    // Another project whose path shares the hash, or a copy that is not ours.
    if (!record || !record->is_object() || record->value("project", "") != project_root ||
        !record->contains("content") || !(*record)["content"].is_string()) {
      continue;
    }
    // The id is what stands between the prefix and ".json": a name of 25 characters gives 25 - 17
    // - 5 = 3. The dash and the dot keep prefix and ending from overlapping, so the length cannot
    // go below zero.
    copies.push_back(Json{{"id", name.substr(prefix.size(), name.size() - prefix.size() - 5)},
                          {"nodeId", record->value("nodeId", "")},
                          {"relPath", record->value("relPath", "")},
                          {"savedAt", record->value("savedAt", "")},
                          {"content", (*record)["content"]}});
  }
  std::ranges::sort(copies, {}, [](const Json& c) {
    return std::pair(c["savedAt"].get<std::string>(), c["id"].get<std::string>());
  });
  return Json(std::move(copies));
}

Status RecoveryCopies::discard(std::string_view project_root, std::string_view id) const {
  auto file = file_of(project_root, id);
  if (!file) return fail(std::move(file.error()));
  std::lock_guard lock(mutex_);
  std::error_code ec;
  // A file already gone is no error for fs::remove, so discarding twice succeeds.
  fs::remove(*file, ec);
  if (ec) return fail(fmt::format("Cannot remove the recovery copy {}: {}", id, ec.message()));
  kept_.erase(file->filename().string());
  return {};
}

}  // namespace vp::commands::project_cmds
