/*
 * Builds a small project on disk from fixed constants. The clock overload of cli_generate_fixture
 * drives it: it refuses a target that exists, creates the folders, reads the clock once, then
 * writes the project file, asset metadata, mock resource, bind and node files in turn. The first
 * step to fail ends the run with its error, and what was written before stays on disk. The helpers
 * above it hold the contents, while the file names are put together in the generator, so a change
 * to an id or path must suit both.
 */
#include "cli/fixture_generator.hpp"

#include "base/files.hpp"
#include "base/json_writer.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/time.hpp"
#include "document/derived_id.hpp"
#include "document/ir_node.hpp"
#include "document/ir_writer.hpp"
#include "platform/clock.hpp"
#include "project/asset_records.hpp"
#include "project/project_bind.hpp"
#include "project/project_layout.hpp"
#include "project/project_metadata.hpp"

namespace vp::cli {
namespace fs = std::filesystem;
namespace {

constexpr const char* kProjectId = "fixture-project-001";
constexpr const char* kProjectName = "Comprehensive Fixture Test Project";
constexpr const char* kAssetId = "fixture-asset-001";
constexpr const char* kAssetTitle = "Mock Text Asset";
constexpr const char* kBindId = "fixture-bind-001";
constexpr const char* kNodeText = "Fixture test text";
constexpr const char* kMockAssetContent = "Mock asset content";

project::AssetMetadata fixture_asset(const std::string& now) {
  project::AssetMetadata asset;
  asset.id = kAssetId;
  asset.asset_type = "cjk";
  asset.source = "managed";
  // A text asset's document is a node file, which is what the editor opens;
  // the mock resource beside it is only test input.
  asset.path = std::string(project::kNodesDir) + "/" + kAssetId + ".json";
  asset.title = kAssetTitle;
  asset.is_trashed = false;
  asset.kind = project::AssetSourceKind::Composite;
  asset.created_at = now;
  asset.updated_at = now;
  Json meta = Json::object();
  meta["char_count"] = 1200;  // a fixed figure, not the length of the mock text
  meta["language"] = "ja";
  asset.meta = std::move(meta);
  return asset;
}

// The bind joins node1, which carries the asset, to node2, which carries none. Each map key
// repeats the id inside its node, and the edge uses the same ids, so a renamed node has to change
// in all these places.
project::ProjectBind fixture_bind() {
  project::ProjectBind bind;
  bind.id = kBindId;
  bind.name = project::kMainBindName;
  bind.nodes["node1"] = {"node1", std::string(kAssetId), project::kPrimaryLinkType, "wip"};
  bind.nodes["node2"] = {"node2", std::nullopt, project::kPrimaryLinkType, "wip"};
  bind.edges.push_back({"node1", "node2", "a"});
  // This list takes asset ids, not node keys.
  bind.primary_asset_ids.push_back(kAssetId);
  return bind;
}

// The editor's document form, without the node-file envelope.
Json fixture_node_document() {
  // Built from the inside out: the text moves into the paragraph and the paragraph into the doc,
  // so neither local may be read after its move.
  Json text = Json::object();
  text["type"] = "text";
  text["text"] = kNodeText;
  Json paragraph = Json::object();
  paragraph["type"] = "paragraph";
  paragraph["content"] = Json::array({std::move(text)});
  Json doc = Json::object();
  doc["type"] = "doc";
  doc["content"] = Json::array({std::move(paragraph)});
  return doc;
}

// The asset's node file as the application writes one: the envelope, and the
// document holding the node text, with an id fixed like every other.
Result<std::string> fixture_asset_node_file() {
  document::NodeList text;
  text.push_back(document::KvzIrNode::text(kNodeText));
  document::ElementList elements;
  // The seed spells the asset id out instead of using kAssetId, so a new asset id does not change
  // the paragraph id by itself.
  elements.push_back(document::KvzIrElement{
      document::KvzIrAttributes{document::derived_uuid("fixture-asset-001|paragraph"), {}},
      document::KvzIrNode::paragraph(std::move(text))});
  auto content = document::ir_node_to_json(document::KvzIrNode::root(std::move(elements)));
  if (!content) return fail(std::move(content.error()));
  Json file = Json::object();
  file["id"] = kAssetId;
  file["format_version"] = 1;
  file["content"] = std::move(*content);
  return json::to_pretty(file);
}

}  // namespace

Status write_fixture_mock_asset(const fs::path& path) {
  return write_file_atomic(path, kMockAssetContent);
}

Result<CliResult<FixtureReport>> cli_generate_fixture(const std::string& out,
                                                      const std::string& version) {
  return cli_generate_fixture(out, version, *platform::default_clock());
}

Result<CliResult<FixtureReport>> cli_generate_fixture(const std::string& out,
                                                      const std::string& version,
                                                      const platform::Clock& clock) {
  const fs::path root = path_from_utf8(out);
  // With ec a failed query does not throw. It yields a status that counts as not existing, so the
  // run goes on to create_dirs.
  std::error_code ec;
  // A dangling link counts too: creating folders through it would fail later
  // or land somewhere else.
  if (fs::exists(fs::symlink_status(root, ec))) {
    return fail("Output directory already exists: " + out);
  }
  for (const fs::path& dir : {root, root / project::kAssetMetadataDir, root / project::kBindsDir,
                              root / project::kNodesDir, root / project::kResourcesDir}) {
    if (auto ok = create_dirs(dir); !ok) return fail(ok.error());
  }

  // Read once, so that the project and its asset carry the same stamp as both creation and update
  // time.
  const std::string now = format_rfc3339(clock.utc_now());
  const project::ProjectMetadata metadata{
      kProjectId, project::kSoftwareId, version, kProjectName, now, now};
  // From here a failed write leaves a partial project behind, and a second run with the same `out`
  // is refused until that folder is gone.
  if (auto ok = write_file_atomic(root / project::kProjectFileName,
                                  project::project_metadata_to_pretty_json(metadata));
      !ok) {
    return fail(ok.error());
  }
  if (auto ok =
          write_file_atomic(root / project::kAssetMetadataDir / (std::string(kAssetId) + ".json"),
                            project::asset_metadata_to_pretty_json(fixture_asset(now)));
      !ok) {
    return fail(ok.error());
  }
  if (auto ok = write_fixture_mock_asset(root / project::kResourcesDir /
                                         (std::string(kAssetId) + ".txt"));
      !ok) {
    return fail(ok.error());
  }
  // The file is named after the bind's id, not its name.
  if (auto ok = write_file_atomic(root / project::kBindsDir / (std::string(kBindId) + ".json"),
                                  project::project_bind_to_pretty_json(fixture_bind()));
      !ok) {
    return fail(ok.error());
  }
  auto asset_node = fixture_asset_node_file();
  if (!asset_node) return fail(std::move(asset_node.error()));
  // Folder and name must match asset.path in fixture_asset, or the asset would point at no file.
  if (auto ok = write_file_atomic(root / project::kNodesDir / (std::string(kAssetId) + ".json"),
                                  *asset_node);
      !ok) {
    return fail(ok.error());
  }
  // Named after the bind's node key, not an asset id. node2 gets no such file.
  if (auto ok = write_file_atomic(root / project::kNodesDir / "node1.json",
                                  json::to_pretty(fixture_node_document()));
      !ok) {
    return fail(ok.error());
  }
  // The done message travels in the report, so the general message is left empty.
  return cli_success<FixtureReport>(std::nullopt, FixtureReport{out, version, kFixtureDoneMessage});
}

}  // namespace vp::cli
