#pragma once
// Every read and write of the open project's files goes through three store
// interfaces over one shared project root. `Sitter` implements all three; a
// set of three Sitters built together shares one root, and opening, creating
// or closing a project replaces the whole set rather than changing a root.
//
// Every operation runs in the same frame: it takes the shared side of the root
// lock, fails with "No active project path set" when no project is open
// (touching nothing), then works on files below a copy of the path. Names that
// become file names are checked first; files are read, written and listed as
// files of the project folder (read_file_inside, write_file_inside,
// walk_dir_inside), so a link never carries an operation out of the project,
// and a pipe or device in place of a file is an error, never a wait.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/poisoned_lock.hpp"
#include "base/result.hpp"
#include "storage/asset_data_request.hpp"
#include "storage/reply_records.hpp"
#include "storage/shared_document.hpp"

namespace vp::storage {

// The contracts below say what each operation takes, in what order a list
// comes, and what a missing folder or file does. "The rule for file names" is
// check_file_name (store_support.hpp): a name it refuses fails the operation
// before any file work. A folder that does not exist, the project folder
// included, reads as empty: loads find nothing, lists are empty. A save that
// writes into a subfolder ("nodes", "binds", "AssetMetadata", "config")
// creates it, with the project folder if that is missing too; a save into the
// project folder itself creates nothing and fails when it is missing.

// Node files in "nodes", bind files in "binds".
class NodeBindStore {
 public:
  virtual ~NodeBindStore() = default;
  // `name`: the node file's name without "nodes/" and ".json", under the rule
  // for file names. The `content` member of nodes/<name>.json; a missing file
  // fails as "Node file "<path>" not found", one without `content` as
  // "Invalid node file format: missing content".
  virtual Result<Json> load_node_file(std::string_view name) const = 0;
  // Writes {"id": name, "format_version": 1, "content"} to nodes/<name>.json.
  // True when written, false when the stored content already equals `content`
  // (compared as a value) and the file was left alone.
  // The store keeps `content` to compare later saves with.
  virtual Result<bool> save_node_file(std::string_view name, SharedDocument content) const = 0;
  // Writes `text`, a whole node file as save_node_file lays it out, to
  // nodes/<name>.json, but only while the file holds `expected` (what the
  // caller saw written last): true when written, false when the file held
  // `text` already, none when it holds anything else or is missing.
  virtual Result<std::optional<bool>> save_node_text(std::string_view name, std::string_view text,
                                                     std::string_view expected) const = 0;
  // Removes nodes/<name>.json; a missing file is no error.
  virtual Status delete_node_file(std::string_view name) const = 0;
  // `id`: the bind id, the file binds/<id>.json. The file's text, unparsed; a
  // missing file fails as "Bind file "<path>" not found".
  virtual Result<std::string> load_bind_file(std::string_view id) const = 0;
  // Writes `content` as given, unchecked.
  virtual Status save_bind_file(std::string_view id, std::string_view content) const = 0;
  // The ids of the bind files: the stems of the regular files (links
  // followed) directly in "binds" whose extension is exactly "json", sorted
  // in byte order of their file names (so "a-b" before "a", as "a-b.json"
  // sorts before "a.json"). A stem that is not UTF-8 is left out. Empty when
  // "binds" is missing.
  virtual Result<std::vector<std::string>> list_bind_files() const = 0;
  // Removes binds/<id>.json; a missing file is no error.
  virtual Status delete_bind_file(std::string_view id) const = 0;
  // Frees what the operations before set aside rather than keep their caller
  // waiting (the documents a node save no longer remembers). Called once the
  // caller has its answer.
  virtual void release_dropped() const {}
};

// Asset records in "AssetMetadata" and the files they point to.
class AssetStore {
 public:
  virtual ~AssetStore() = default;
  // {"assets": {id: record, …}} with two-space indentation, from the files
  // directly in "AssetMetadata" whose extension is exactly "json", in byte
  // order of their file names; a file that is not an object with a string
  // `id` is passed over, one that cannot be read or parsed fails the whole
  // load. A repeated id keeps the place of its first file and the object of
  // its last. {"assets": {}} when "AssetMetadata" is missing.
  virtual Result<std::string> load_asset_records() const = 0;
  // `id`: the asset id, the file AssetMetadata/<id>.json; `record` is the
  // record's JSON text, written as given.
  virtual Status save_asset_records(std::string_view id, std::string_view record) const = 0;
  // Removes AssetMetadata/<id>.json and every other file there that holds
  // the record of the id or is named for it; a missing file is no error.
  virtual Status delete_asset_record(std::string_view id) const = 0;
  // The bytes of the file the record of `request.asset_id` names (see
  // asset_store.cpp for where that file may be); a missing record fails as
  // "Asset metadata for <id> not found", a missing file as
  // "Asset file "<path>" not found".
  virtual Result<GetAssetDataResponse> read_asset_data(
      const GetAssetDataRequest& request) const = 0;
  // Replaces the file the record of `id` names, only ever inside the project
  // folder, creating its folder; a missing record fails as
  // "Asset metadata for <id> not found to save data".
  virtual Status write_asset_data(std::string_view id, const Bytes& data) const = 0;
};

// "project.json.vpen", "ui_state.json", "config/convert.json" and the other
// settings files in "config". The loads but the first answer a fresh default
// document for a missing file; a present file must read and parse.
class ProjectFileStore {
 public:
  virtual ~ProjectFileStore() = default;
  // A missing "project.json.vpen" fails as "Settings file "<path>" not found".
  virtual Result<Json> load_project_json() const = 0;
  virtual Status save_project_json(const Json& value) const = 0;
  // {} for a missing "ui_state.json".
  virtual Result<Json> load_ui_state_json() const = 0;
  virtual Status save_ui_state_json(const Json& value) const = 0;
  // {"cards": []} for a missing "config/convert.json".
  virtual Result<Json> load_convert_json() const = 0;
  virtual Status save_convert_json(const Json& value) const = 0;
  // `name`: the file name in "config", extension included, under the rule for
  // file names. {"items": []} for a missing file.
  virtual Result<Json> load_config_file(std::string_view name) const = 0;
  virtual Status save_config_file(std::string_view name, const Json& value) const = 0;
};

// The project folder, or none while no project is open. Fixed when a set is
// built; nothing takes the exclusive side.
using ProjectRoot = PoisonSharedMutex<std::optional<std::filesystem::path>>;

class NodeSaveMemo;

class Sitter final : public NodeBindStore, public AssetStore, public ProjectFileStore {
 public:
  explicit Sitter(std::shared_ptr<ProjectRoot> root);

  const std::shared_ptr<ProjectRoot>& root() const { return root_; }

  Result<Json> load_node_file(std::string_view name) const override;
  Result<bool> save_node_file(std::string_view name, SharedDocument content) const override;
  Result<std::optional<bool>> save_node_text(std::string_view name, std::string_view text,
                                             std::string_view expected) const override;
  Status delete_node_file(std::string_view name) const override;
  Result<std::string> load_bind_file(std::string_view id) const override;
  Status save_bind_file(std::string_view id, std::string_view content) const override;
  Result<std::vector<std::string>> list_bind_files() const override;
  Status delete_bind_file(std::string_view id) const override;
  void release_dropped() const override;

  Result<std::string> load_asset_records() const override;
  Status save_asset_records(std::string_view id, std::string_view record) const override;
  Status delete_asset_record(std::string_view id) const override;
  Result<GetAssetDataResponse> read_asset_data(const GetAssetDataRequest& request) const override;
  Status write_asset_data(std::string_view id, const Bytes& data) const override;

  Result<Json> load_project_json() const override;
  Status save_project_json(const Json& value) const override;
  Result<Json> load_ui_state_json() const override;
  Status save_ui_state_json(const Json& value) const override;
  Result<Json> load_convert_json() const override;
  Status save_convert_json(const Json& value) const override;
  Result<Json> load_config_file(std::string_view name) const override;
  Status save_config_file(std::string_view name, const Json& value) const override;

 private:
  // The frame of every operation: the shared side of the root lock, held
  // until the access goes, and a copy of the path.
  struct RootAccess {
    ProjectRoot::ReadGuard guard;
    std::filesystem::path path;
  };
  Result<RootAccess> open_root() const;
  // Writes a node file's text and remembers what it holds.
  Result<bool> write_node_text(const std::filesystem::path& root, const std::filesystem::path& file,
                               std::string text, SharedDocument content) const;

  std::shared_ptr<ProjectRoot> root_;
  // What the node saves and loads last saw of each node file.
  std::shared_ptr<NodeSaveMemo> node_memo_;
};

// The broker's three store handles over one root.
struct ProjectStores {
  std::shared_ptr<NodeBindStore> node_bind;
  std::shared_ptr<AssetStore> assets;
  std::shared_ptr<ProjectFileStore> project_files;
};

// A set whose root holds no path: every operation fails with
// "No active project path set". Touches no file.
ProjectStores create_project_stores();

// A set over `folder`, taken as given: neither tested nor normalised.
ProjectStores create_project_stores_at(std::filesystem::path folder);

}  // namespace vp::storage
