#include "interchange/import/project_writer.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "base/uuid.hpp"
#include "document/ir_writer.hpp"
#include "project/folder_names.hpp"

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
  Status write(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    if (fs::exists(file, ec)) {
      // Every file but the colophon has a fresh id for its name; a clash would
      // replace someone's file, and removing it on failure would lose it.
      return fail(fmt::format("{} exists already", file.filename().string()));
    }
    if (auto ok = write_file_atomic(file, bytes); !ok) return ok;
    files_.push_back(file);
    return {};
  }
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

}  // namespace

std::string next_child_rank(const std::string* previous) {
  return previous ? *previous + "z" : std::string("0|i00000:");
}

Result<PersistedBook> persist_imported_document(const fs::path& project_dir,
                                                const ImportedDocument& document,
                                                const std::string& fallback_title) {
  const std::string book_title = document.title.value_or(fallback_title);
  if (document.sections.empty() && !document.body) return fail("Empty document");

  Undo undo;
  if (auto ok = undo.folder(project_dir / project::kNodesDir); !ok) return fail(ok.error());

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
  std::vector<std::pair<std::uint8_t, std::string>> headings;
  std::map<std::string, std::string> last_rank;
  std::string first_node;
  bool assets_ready = false;
  for (const NodeEntry& entry : entries) {
    const std::string asset_id = new_uuid_v7().to_string();
    const std::string node_id = new_uuid_v7().to_string();
    if (first_node.empty()) first_node = node_id;

    auto content = document::ir_node_to_json_at(entry.root.node, 2);
    if (!content) return fail(content.error());
    Json node_file = Json::object();
    node_file["id"] = asset_id;
    node_file["format_version"] = 1;
    node_file["content"] = std::move(*content);
    const fs::path node_path = project_dir / project::kNodesDir / (asset_id + ".json");
    if (auto ok = undo.write(node_path, json::to_pretty(node_file)); !ok) return fail(ok.error());

    std::string parent = "root";
    if (entry.level != 0) {
      while (!headings.empty() && headings.back().first >= entry.level) headings.pop_back();
      if (!headings.empty()) parent = headings.back().second;
      headings.emplace_back(entry.level, node_id);
    }

    if (!assets_ready) {
      if (auto ok = undo.folder(project_dir / project::kAssetMetadataDir); !ok) {
        return fail(ok.error());
      }
      assets_ready = true;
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
    const fs::path record_path = project_dir / project::kAssetMetadataDir / (asset_id + ".json");
    if (auto ok = undo.write(record_path, json::to_pretty(record)); !ok) return fail(ok.error());

    nodes[node_id] = Json{{"id", node_id}, {"asset_id", asset_id}, {"link_type", "primary"}};
    primary.push_back(asset_id);
    auto found = last_rank.find(parent);
    const std::string rank = next_child_rank(found == last_rank.end() ? nullptr : &found->second);
    last_rank[parent] = rank;
    edges.push_back(Json{{"parent", parent}, {"child", node_id}, {"rank", rank}});
  }

  Json bind = Json::object();
  bind["id"] = bind_id;
  bind["name"] = book_title;
  bind["nodes"] = std::move(nodes);
  bind["edges"] = std::move(edges);
  bind["primary_asset_ids"] = std::move(primary);
  if (auto ok = undo.folder(project_dir / project::kBindsDir); !ok) return fail(ok.error());
  if (auto ok =
          undo.write(project_dir / project::kBindsDir / (bind_id + ".json"), json::to_pretty(bind));
      !ok) {
    return fail(ok.error());
  }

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

}  // namespace vp::interchange
