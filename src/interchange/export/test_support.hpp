#pragma once
// A small project folder for the export tests: a bind over node files whose
// documents the test gives, removed at the end.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/paths.hpp"
#include "base/testing/temp_dir.hpp"
#include "document/ir_node.hpp"
#include "document/ir_writer.hpp"
#include "project/project_bind.hpp"

namespace vp::interchange::testing {

struct Entry {
  std::string id;
  std::optional<std::string> export_state;
  std::optional<std::string> asset_id;
  std::string parent = "root";
};

class ExportProject {
 public:
  ExportProject() {
    std::filesystem::create_directories(dir_ / "binds");
    std::filesystem::create_directories(dir_ / "nodes");
  }

  std::string root() const { return path_to_utf8(dir_.path()); }
  std::filesystem::path path(const std::string& rel) const { return dir_ / rel; }

  // Edges in the order given; ranks keep that order among siblings.
  void bind(const std::string& id, const std::vector<Entry>& entries) {
    project::ProjectBind bind{.id = id, .name = id};
    int rank = 0;
    for (const auto& e : entries) {
      bind.nodes[e.id] = {.id = e.id,
                          .asset_id = e.asset_id,
                          .link_type = "primary",
                          .export_state = e.export_state};
      bind.edges.push_back({e.parent, e.id, "r" + std::to_string(100 + rank++)});
    }
    vp::testing::spit(dir_ / "binds" / (id + ".json"), project::project_bind_to_pretty_json(bind));
  }

  void node(const std::string& stem, const document::KvzIrNode& doc) {
    Json file{{"id", stem}, {"content", *document::ir_node_to_json(doc)}};
    raw_node(stem, file.dump());
  }
  void raw_node(const std::string& stem, const std::string& text) {
    vp::testing::spit(dir_ / "nodes" / (stem + ".json"), text);
  }

 private:
  vp::testing::TempDir dir_{"vp_export_project"};
};

// A root holding one paragraph of text per line given.
inline document::KvzIrNode text_doc(const std::vector<std::string>& lines) {
  document::ElementList elements;
  for (const auto& line : lines) {
    elements.push_back(document::KvzIrElement::with_fresh_id(
        document::KvzIrNode::paragraph({document::KvzIrNode::text(line)})));
  }
  return document::KvzIrNode::root(std::move(elements));
}

}  // namespace vp::interchange::testing
