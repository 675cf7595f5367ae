#pragma once
// Small project folders for the tests of the scan, the cleanup, the data check
// and the validation commands: a temporary folder and writers for the files
// a project holds.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "project/asset_records.hpp"
#include "project/project_bind.hpp"

namespace vp::storage::integrity_testing {

class TempProject {
 public:
  TempProject() {
    static std::atomic<int> counter{0};
    base_ = std::filesystem::temp_directory_path() /
            ("vp_integrity_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(base_);
    root_ = base_ / "novel";
    std::filesystem::create_directories(root_);
  }
  ~TempProject() {
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  TempProject(const TempProject&) = delete;
  TempProject& operator=(const TempProject&) = delete;

  // The project folder, "novel" inside a folder of its own (backups of a
  // migration go beside it, and so stay inside the temporary folder).
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& base() const { return base_; }
  std::filesystem::path operator/(const std::filesystem::path& sub) const { return root_ / sub; }

  void write(const std::filesystem::path& relative, const std::string& bytes) const {
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string read(const std::filesystem::path& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  bool has(const std::filesystem::path& relative) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(root_ / relative, ec));
  }

  void project_file(const std::string& version) const {
    write("project.json.vpen",
          "{\n  \"id\": \"0195726d-0000-7000-8000-000000000001\",\n  \"software\": "
          "\"virako-pennwick\",\n  \"version\": \"" +
              version +
              "\",\n  \"name\": \"Novel\",\n  \"created_at\": "
              "\"2025-03-07T00:00:00+00:00\",\n  \"updated_at\": \"2025-03-07T00:00:00+00:00\"\n}");
  }

  void record(const std::string& id, const std::string& source, const std::string& path,
              bool trashed = false, const std::filesystem::path& folder = "AssetMetadata") const {
    project::AssetMetadata r;
    r.id = id;
    r.asset_type = "image";
    r.source = source;
    r.path = path;
    r.title = "Picture";
    r.is_trashed = trashed;
    r.created_at = "2025-03-07T00:00:00+00:00";
    r.updated_at = r.created_at;
    write(folder / (id + ".json"), project::asset_metadata_to_pretty_json(r));
  }

  // A bind file holding one entry per (key, asset id), an empty asset id
  // meaning an entry without one.
  void bind(const std::string& file_id, const std::string& id,
            const std::vector<std::pair<std::string, std::string>>& entries) const {
    project::ProjectBind b;
    b.id = id;
    b.name = "Bind " + id;
    for (const auto& [key, asset] : entries) {
      project::VirtualNode node;
      node.id = key;
      if (!asset.empty()) node.asset_id = asset;
      node.link_type = "primary";
      b.nodes[key] = node;
      b.edges.push_back(project::BindEdge{"root", key, "0|010000:"});
    }
    write(std::filesystem::path("binds") / (file_id + ".json"),
          project::project_bind_to_pretty_json(b));
  }

  // A node file whose content mentions the given texts (asset ids, mostly).
  void node(const std::string& name, const std::vector<std::string>& mentions) const {
    std::string data;
    for (const auto& m : mentions) {
      if (!data.empty()) data += ",";
      data += "{\"node\":{\"type\":\"image\",\"data\":{\"src\":\"asset://" + m +
              "\",\"alt\":\"\"}},\"attributes\":{\"id\":\"0195726d-0000-7000-8000-00000000ffff\","
              "\"extra\":{}}}";
    }
    write(std::filesystem::path("nodes") / (name + ".json"),
          "{\"id\":\"" + name +
              "\",\"format_version\":1,\"content\":{\"type\":\"root\",\"data\":[" + data + "]}}");
  }

  // The names of the entries directly in a folder of the project.
  std::set<std::string> entries(const std::filesystem::path& relative) const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root_ / relative, ec)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path base_;
  std::filesystem::path root_;
};

template <class C>
std::multiset<std::string> as_set(const C& items) {
  return std::multiset<std::string>(items.begin(), items.end());
}

}  // namespace vp::storage::integrity_testing
