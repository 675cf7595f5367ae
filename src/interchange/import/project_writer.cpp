#include "interchange/import/project_writer.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/file_sync.hpp"
#include "base/files.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "base/os_error.hpp"
#include "base/uuid.hpp"
#include "document/ir_writer.hpp"
#include "interchange/import/parallel_ranges.hpp"
#include "project/folder_names.hpp"
#include "project/project_layout.hpp"
#include "project/project_lock.hpp"

namespace vp::interchange {
namespace {

namespace fs = std::filesystem;
using document::KvzIrElement;
using document::KvzIrNode;

// UTC with exactly three fraction digits and "Z", as asset records are dated.
std::string timestamp_now() {
  using namespace std::chrono;
  const auto now = floor<milliseconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count(),
                     time.subseconds().count());
}

// What one import has written, so that a failure can take it back.
class Undo {
 public:
  ~Undo() {
    if (committed_) return;
    std::error_code ignored;
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) fs::remove(*it, ignored);
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
      if (fs::is_empty(*it, ignored)) fs::remove(*it, ignored);
    }
  }
  // Creates `folder` and its missing parents, remembering the ones it made.
  Status folder(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
      missing.push_back(p);
      if (p == p.parent_path()) break;
    }
    if (auto ok = create_dirs(folder); !ok) return ok;
    folders_.insert(folders_.end(), missing.rbegin(), missing.rend());
    return {};
  }
  void wrote(fs::path file) { files_.push_back(std::move(file)); }
  void commit() { committed_ = true; }

 private:
  std::vector<fs::path> files_;
  std::vector<fs::path> folders_;
  bool committed_ = false;
};

struct NodeEntry {
  std::string title;
  std::uint8_t level = 0;
  KvzIrElement root;
};

// One file of the book: its bytes are made by `render` when it is written, so
// that the node files (many times the source's size) are never all held at once
// and are serialised on the writing threads.
struct PlannedFile {
  fs::path path;
  std::function<Result<std::string>()> render;
};

// Syncing a file waits on the disk far more than on the processor, so a few
// more threads than cores still help; more than this only queue at the disk.
constexpr std::size_t kWriteThreads = 8;

// Writes every file (none may exist yet), each synced, then syncs `folder`
// once: nothing counts as written before that. A failure removes this batch's
// files that were written and answers the first error.
Status write_batch(const fs::path& folder, const std::vector<PlannedFile>& files, Undo& undo,
                   const ImportHooks& hooks) {
  std::vector<std::string> errors(files.size());
  std::vector<char> written(files.size(), 0);
  std::atomic<bool> failed{false};
  run_pieces_in_turn(files.size(), kWriteThreads, [&](std::size_t k) {
    if (failed.load(std::memory_order_relaxed)) return;
    const PlannedFile& file = files[k];
    std::error_code ec;
    Status ok{};
    if (fs::exists(file.path, ec)) {
      // Every file but the colophon has a fresh id for its name; a clash would
      // replace someone's file, and removing it on failure would lose it.
      ok = fail(fmt::format("{} exists already", file.path.filename().string()));
    } else if (auto bytes = file.render(); !bytes) {
      ok = fail(std::move(bytes.error()));
    } else {
      ok = write_file_atomic_folder_unsynced(file.path, *bytes);
    }
    if (!ok) {
      errors[k] = std::move(ok.error());
      failed = true;
      return;
    }
    written[k] = 1;
    if (hooks.after_file) hooks.after_file(file.path);
  });
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (written[k]) undo.wrote(files[k].path);
  }
  for (std::string& error : errors) {
    if (!error.empty()) return fail(std::move(error));
  }
  return sync_folder(folder);
}

Result<std::string> pretty(const Json& value) { return json::to_pretty(value); }

}  // namespace

std::string next_child_rank(std::size_t index) {
  // Counted up from "i00000" in six base-36 places of one width, so that the
  // ranks sort as the children do and stay nine characters long: a book of
  // thousands of chapters keeps a bind of ordinary size (each rank made by
  // appending to the one before grew the bind with the square of the count).
  // The six places leave room for over a billion children of one parent.
  constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::size_t value = 18 * 36 * 36 * 36 * 36 * 36 + index;
  std::string places(6, '0');
  for (std::size_t k = places.size(); k-- > 0; value /= 36) places[k] = digits[value % 36];
  return "0|" + places + ":";
}

Result<PersistedBook> persist_imported_document(const fs::path& project_dir,
                                                const ImportedDocument& document,
                                                const std::string& fallback_title,
                                                const ImportHooks& hooks) {
  const std::string book_title = document.title.value_or(fallback_title);
  if (document.sections.empty() && !document.body) return fail("Empty document");

  Undo undo;
  const fs::path nodes_dir = project_dir / project::kNodesDir;
  const fs::path records_dir = project_dir / project::kAssetMetadataDir;
  const fs::path binds_dir = project_dir / project::kBindsDir;
  if (auto ok = undo.folder(nodes_dir); !ok) return fail(ok.error());

  const std::string bind_id = new_uuid_v7().to_string();
  const std::string timestamp = timestamp_now();

  std::vector<NodeEntry> entries;
  if (!document.sections.empty()) {
    for (const ImportedSection& section : document.sections) {
      entries.push_back({section.title, section.level,
                         KvzIrElement::with_fresh_id(KvzIrNode::root(section.blocks))});
    }
  } else {
    entries.push_back({book_title, 0, *document.body});
  }

  Json nodes = Json::object();
  Json edges = Json::array();
  Json primary = Json::array();
  std::vector<PlannedFile> node_files;
  std::vector<PlannedFile> record_files;
  std::vector<std::pair<std::uint8_t, std::string>> headings;
  std::map<std::string, std::size_t> children;
  std::string first_node;
  for (const NodeEntry& entry : entries) {
    const std::string asset_id = new_uuid_v7().to_string();
    const std::string node_id = new_uuid_v7().to_string();
    if (first_node.empty()) first_node = node_id;

    node_files.push_back(
        {nodes_dir / (asset_id + ".json"), [&entry, asset_id]() -> Result<std::string> {
           auto content = document::ir_node_to_json_at(entry.root.node, 2);
           if (!content) return fail(content.error());
           Json node_file = Json::object();
           node_file["id"] = asset_id;
           node_file["format_version"] = 1;
           node_file["content"] = std::move(*content);
           return json::to_pretty(node_file);
         }});

    std::string parent = "root";
    if (entry.level != 0) {
      while (!headings.empty() && headings.back().first >= entry.level) headings.pop_back();
      if (!headings.empty()) parent = headings.back().second;
      headings.emplace_back(entry.level, node_id);
    }

    Json record = Json::object();
    record["id"] = asset_id;
    record["asset_type"] = "cjk";
    record["kind"] = "composite";
    record["source"] = "managed";
    record["path"] = "nodes/" + asset_id + ".json";
    record["title"] = entry.title;
    record["is_trashed"] = false;
    record["created_at"] = timestamp;
    record["updated_at"] = timestamp;
    record["meta"] = nullptr;
    record_files.push_back({records_dir / (asset_id + ".json"),
                            [record = std::move(record)] { return pretty(record); }});

    nodes[node_id] = Json{{"id", node_id}, {"asset_id", asset_id}, {"link_type", "primary"}};
    primary.push_back(asset_id);
    const std::string rank = next_child_rank(children[parent]++);
    edges.push_back(Json{{"parent", parent}, {"child", node_id}, {"rank", rank}});
  }

  // The node files, then their records, then the bind that lists them: an
  // import cut short anywhere leaves files no bind lists (which the integrity
  // scan reports), never a bind naming a node that is not there.
  if (auto ok = write_batch(nodes_dir, node_files, undo, hooks); !ok) return fail(ok.error());
  if (auto ok = undo.folder(records_dir); !ok) return fail(ok.error());
  if (auto ok = write_batch(records_dir, record_files, undo, hooks); !ok) {
    return fail(ok.error());
  }

  Json bind = Json::object();
  bind["id"] = bind_id;
  bind["name"] = book_title;
  bind["nodes"] = std::move(nodes);
  bind["edges"] = std::move(edges);
  bind["primary_asset_ids"] = std::move(primary);
  if (auto ok = undo.folder(binds_dir); !ok) return fail(ok.error());
  const std::vector<PlannedFile> bind_file{
      {binds_dir / (bind_id + ".json"), [&bind] { return pretty(bind); }}};
  if (auto ok = write_batch(binds_dir, bind_file, undo, hooks); !ok) return fail(ok.error());

  // Last, so that a colophon that cannot be written takes the whole import
  // back, and an earlier book's colophon is replaced only by a complete import.
  if (document.colophon) {
    Json colophon = Json::object();
    colophon["content"] = *document.colophon;
    if (auto ok = write_file_atomic(project_dir / "endofbook.json", json::to_pretty(colophon));
        !ok) {
      return fail("Could not write endofbook.json: " + ok.error());
    }
  }
  undo.commit();
  return PersistedBook{bind_id, first_node};
}

// ---- A book as a new project ------------------------------------------------------

namespace {

constexpr std::string_view kBuildingSuffix = ".importing";

// ".<name>.<32 hex digits>.importing": the folder a new project is built in
// beside its target.
fs::path building_folder_for(const fs::path& target) {
  std::string hex = new_uuid_v7().to_string();
  std::erase(hex, '-');
  return target.parent_path() /
         fs::path("." + target.filename().string() + "." + hex + std::string(kBuildingSuffix));
}

// Any import's building folder, whatever target it was building: an import
// killed on the way leaves its folder behind, and the writer may never import
// to that target again.
bool is_building_folder(const fs::path& name) {
  const std::string text = name.string();
  constexpr std::size_t kHex = 32;
  // "." + a name of at least one character + "." + hex + suffix.
  if (text.size() < 1 + 1 + 1 + kHex + kBuildingSuffix.size()) return false;
  if (!text.starts_with('.') || !text.ends_with(kBuildingSuffix)) return false;
  const std::size_t hex_at = text.size() - kBuildingSuffix.size() - kHex;
  if (text[hex_at - 1] != '.') return false;
  const std::string_view hex = std::string_view(text).substr(hex_at, kHex);
  return std::all_of(hex.begin(), hex.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The abandoned building folders in `folder`, removed.
void remove_abandoned_in(const fs::path& folder, std::vector<fs::path>& removed) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (!is_building_folder(e.path().filename())) continue;
    std::error_code type_ec;
    if (!e.is_directory(type_ec) || e.is_symlink(type_ec)) continue;
    // An import makes its folder and then takes its lock: an empty one is an
    // import only just begun (one killed right then leaves nothing to speak of).
    if (fs::is_empty(e.path(), type_ec) || type_ec) continue;
    // An import still running holds the lock of its folder.
    auto lock = project::acquire_project_lock(e.path());
    if (!lock) continue;
    std::move(*lock).release_and_remove();
    if (remove_tree_no_follow(e.path())) removed.push_back(e.path());
  }
}

fs::path folder_of(const fs::path& path) {
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

}  // namespace

std::vector<fs::path> remove_abandoned_imports(const fs::path& target) {
  std::vector<fs::path> removed;
  remove_abandoned_in(folder_of(target), removed);
  return removed;
}

std::vector<fs::path> remove_abandoned_imports_beside(const std::vector<fs::path>& projects) {
  std::vector<fs::path> removed;
  std::set<fs::path> seen;
  for (const fs::path& project : projects) {
    const fs::path folder = folder_of(project.lexically_normal());
    if (seen.insert(folder).second) remove_abandoned_in(folder, removed);
  }
  return removed;
}

Result<PersistedBook> persist_as_new_project(const fs::path& target,
                                             const ImportedDocument& document,
                                             const std::string& title, const ImportHooks& hooks) {
  (void)remove_abandoned_imports(target);
  const fs::path building = building_folder_for(target);
  std::error_code ec;
  if (!fs::create_directory(building, ec)) {
    return fail(ec ? os_error_text(ec) : fmt::format("{} exists already", building.string()));
  }
  const auto give_up = [&](std::string error) -> Result<PersistedBook> {
    (void)remove_tree_no_follow(building);
    return fail(std::move(error));
  };
  auto lock = project::acquire_project_lock(building);
  if (!lock) return give_up(lock.error());
  if (auto made = project::create_project_skeleton(building, title); !made) {
    std::move(*lock).release_and_remove();
    return give_up(made.error());
  }
  auto book = persist_imported_document(building, document, title, hooks);
  std::move(*lock).release_and_remove();
  if (!book) return give_up(book.error());
  // Every file and folder of the project is on disk; the rename makes it
  // appear whole or not at all. An empty folder at the target is replaced.
  if (auto ok = sync_folder(building); !ok) return give_up(ok.error());
#ifdef _WIN32
  // Windows moves a folder only to a name that is free.
  if (fs::is_directory(target, ec) && fs::is_empty(target, ec)) fs::remove(target, ec);
#endif
  fs::rename(building, target, ec);
  if (ec) return give_up(os_error_text(ec));
  if (auto ok = sync_folder(folder_of(target)); !ok) return fail(ok.error());
  return book;
}

}  // namespace vp::interchange
