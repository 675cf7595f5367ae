#pragma once
// The messages of the broker queue. Each request carries its payload, moved in
// by the sender, and last a one-shot `reply` on which the broker sends exactly
// one result: a value of the request's `Value` type or an error text.
//
//   auto meta = broker.call(BrokerRequest::OpenProject{.path = folder});
//   auto written = broker.call(BrokerRequest::SaveNode{.name = id, .content = doc});
//
// Nodes are addressed by name: the node file's name without "nodes/" and
// ".json" (a command that receives "nodes/<id>.json" reduces it first).
//
// The integrity requests (the scan, the cleanup of unused resources, the data
// checks and the migration) are declared in integrity_requests.hpp beside the
// code that serves them, and are part of the variant below like the rest.
// Every request joins the list together with the code that serves it; the
// broker's dispatch refuses to compile while a request has no handler.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "project/asset_records.hpp"
#include "project/project_metadata.hpp"
#include "runtime/oneshot.hpp"
#include "storage/asset_data_request.hpp"
#include "storage/asset_removal.hpp"
#include "storage/broker/export_request.hpp"
#include "storage/broker/integrity_requests.hpp"
#include "storage/import_resources.hpp"
#include "storage/reply_records.hpp"
#include "storage/shared_document.hpp"

namespace vp::storage {

// The queue holds at most this many waiting requests; a sender waits for room.
inline constexpr std::size_t kBrokerQueueCapacity = 100;

template <class T>
using BrokerReply = runtime::OneShotSender<Result<T>>;

namespace broker_requests {

// ---- Project lifecycle ------------------------------------------------------

// `path` may start with "file://", which is removed.
struct OpenProject {
  using Value = project::ProjectMetadata;
  std::string path;
  BrokerReply<Value> reply;
};
struct CreateProject {
  using Value = project::ProjectMetadata;
  std::string path;
  std::string name;
  BrokerReply<Value> reply;
};
struct CloseProject {
  using Value = void;
  BrokerReply<Value> reply;
};
struct RenameProject {
  using Value = void;
  std::string new_name;
  BrokerReply<Value> reply;
};
// The whole metadata document, unconverted.
struct LoadProjectMetadata {
  using Value = Json;
  BrokerReply<Value> reply;
};
struct SaveProjectMetadata {
  using Value = void;
  Json value;
  BrokerReply<Value> reply;
};

// ---- Nodes and binds ----------------------------------------------------------

struct FindBindContainingNode {
  using Value = std::optional<BindSummary>;
  std::string node_id;
  BrokerReply<Value> reply;
};
struct GetInitialNodeId {
  using Value = std::optional<std::string>;
  BrokerReply<Value> reply;
};
struct LoadNode {
  using Value = Json;  // the node's content
  std::string name;
  BrokerReply<Value> reply;
};
// True when the file was written, false when it already held this content.
// `project_root`, when set, is the project folder the save was made for (a
// leading "file://" is removed): a save for a project that is no longer the
// open one is refused, so a chapter never lands in another project.
struct SaveNode {
  using Value = bool;
  std::string name;
  SharedDocument content;
  std::optional<std::string> project_root;
  BrokerReply<Value> reply;
};
// A whole node file's text, laid out as SaveNode lays out its content,
// written only while the file still holds `expected`: true when written,
// false when the file held `text` already, none when it holds anything else
// (the caller then saves the content itself). `project_root` as for SaveNode.
struct SaveNodeText {
  using Value = std::optional<bool>;
  std::string name;
  // Shared with the caller, who keeps it as the text written last: a
  // chapter's worth is not copied for the trip.
  std::shared_ptr<const std::string> text;
  std::shared_ptr<const std::string> expected;
  std::optional<std::string> project_root;
  BrokerReply<Value> reply;
};
struct RemoveNodeFile {
  using Value = void;
  std::string name;
  BrokerReply<Value> reply;
};
// The bind file's text, unparsed.
struct LoadBind {
  using Value = std::string;
  std::string bind_id;
  BrokerReply<Value> reply;
};
struct SaveBind {
  using Value = void;
  std::string bind_id;
  std::string content;
  BrokerReply<Value> reply;
};
struct ListBinds {
  using Value = std::vector<std::string>;
  BrokerReply<Value> reply;
};
struct DeleteBindFile {
  using Value = void;
  std::string bind_id;
  BrokerReply<Value> reply;
};

// ---- Settings -----------------------------------------------------------------

struct LoadUiState {
  using Value = Json;
  BrokerReply<Value> reply;
};
struct SaveUiState {
  using Value = void;
  Json value;
  BrokerReply<Value> reply;
};
struct LoadConvertSettings {
  using Value = Json;
  BrokerReply<Value> reply;
};
struct SaveConvertSettings {
  using Value = void;
  Json value;
  BrokerReply<Value> reply;
};
// `name` is the file name in "config", extension included.
struct LoadConfigFile {
  using Value = Json;
  std::string name;
  BrokerReply<Value> reply;
};
struct SaveConfigFile {
  using Value = void;
  std::string name;
  Json value;
  BrokerReply<Value> reply;
};

// ---- Asset store ----------------------------------------------------------------

// {"assets": {id: record, …}} as text.
struct LoadAssets {
  using Value = std::string;
  BrokerReply<Value> reply;
};
struct SaveAssets {
  using Value = void;
  std::string asset_id;
  std::string record;  // the record's JSON text, written as given
  BrokerReply<Value> reply;
};
struct DeleteAsset {
  using Value = void;
  std::string asset_id;
  BrokerReply<Value> reply;
};
struct GetAssetData {
  using Value = GetAssetDataResponse;
  GetAssetDataRequest request;
  BrokerReply<Value> reply;
};
struct SaveAssetData {
  using Value = void;
  std::string asset_id;
  Bytes data;
  BrokerReply<Value> reply;
};

// ---- Import into resources ---------------------------------------------------

// Copies or downloads the asset's file into "resources" and makes the record
// point at it. `fetched`: a web asset's body the sender has downloaded
// already, outside the broker, so that other requests are not held meanwhile.
struct InternalizeAsset {
  using Value = project::AssetMetadata;
  std::string asset_id;
  std::optional<FetchedDownload> fetched;
  BrokerReply<Value> reply;
};

// ---- Asset operations ------------------------------------------------------------
// Each answers "No active project" while no project is open.

// A new record for an HTTPS address or a file path; `title` none for the
// default.
struct RegisterAsset {
  using Value = project::AssetMetadata;
  std::optional<std::string> title;
  std::string asset_type;
  std::string input;
  BrokerReply<Value> reply;
};
// A pasted image: stored in "resources" with a new image record.
struct SaveImageBinary {
  using Value = project::AssetMetadata;
  std::vector<std::uint8_t> data;
  std::string extension;
  BrokerReply<Value> reply;
};
struct RenameAsset {
  using Value = void;
  std::string asset_id;
  std::string new_title;
  BrokerReply<Value> reply;
};
struct ExternalizeAsset {
  using Value = project::AssetMetadata;
  std::string asset_id;
  std::string target_path;
  bool remove_original = true;
  BrokerReply<Value> reply;
};
struct ReconnectAsset {
  using Value = project::AssetMetadata;
  std::string asset_id;
  std::string input;
  bool remove_previous_resource = true;
  BrokerReply<Value> reply;
};
// Removes the trashed assets; an empty report without an open project.
struct EmptyTrash {
  using Value = TrashReport;
  BrokerReply<Value> reply;
};

}  // namespace broker_requests

using BrokerRequestVariant = std::variant<
    broker_requests::OpenProject, broker_requests::CreateProject, broker_requests::CloseProject,
    broker_requests::RenameProject, broker_requests::FindBindContainingNode,
    broker_requests::GetInitialNodeId, broker_requests::LoadNode, broker_requests::SaveNode,
    broker_requests::SaveNodeText, broker_requests::LoadBind, broker_requests::SaveBind,
    broker_requests::LoadAssets, broker_requests::SaveAssets, broker_requests::DeleteAsset,
    broker_requests::GetAssetData, broker_requests::SaveAssetData,
    broker_requests::LoadProjectMetadata, broker_requests::SaveProjectMetadata,
    broker_requests::RemoveNodeFile, broker_requests::ListBinds, broker_requests::LoadUiState,
    broker_requests::SaveUiState, broker_requests::LoadConvertSettings,
    broker_requests::SaveConvertSettings, broker_requests::LoadConfigFile,
    broker_requests::SaveConfigFile, broker_requests::DeleteBindFile,
    broker_requests::InternalizeAsset, broker_requests::ScanConsistency,
    broker_requests::CleanupUnusedResources, broker_requests::CheckProjectData,
    broker_requests::RepairProjectData, broker_requests::CheckMigrationNeeded,
    broker_requests::MigrateProject, broker_requests::CheckNodeData, broker_requests::RegisterAsset,
    broker_requests::SaveImageBinary, broker_requests::RenameAsset,
    broker_requests::ExternalizeAsset, broker_requests::ReconnectAsset, broker_requests::EmptyTrash,
    broker_requests::RunExport>;

// One message of the broker queue: a std::variant of the request structs,
// which are also reachable as BrokerRequest::OpenProject and so on.
struct BrokerRequest : BrokerRequestVariant {
  using BrokerRequestVariant::BrokerRequestVariant;

  using OpenProject = broker_requests::OpenProject;
  using CreateProject = broker_requests::CreateProject;
  using CloseProject = broker_requests::CloseProject;
  using RenameProject = broker_requests::RenameProject;
  using FindBindContainingNode = broker_requests::FindBindContainingNode;
  using GetInitialNodeId = broker_requests::GetInitialNodeId;
  using LoadNode = broker_requests::LoadNode;
  using SaveNode = broker_requests::SaveNode;
  using SaveNodeText = broker_requests::SaveNodeText;
  using LoadBind = broker_requests::LoadBind;
  using SaveBind = broker_requests::SaveBind;
  using LoadAssets = broker_requests::LoadAssets;
  using SaveAssets = broker_requests::SaveAssets;
  using DeleteAsset = broker_requests::DeleteAsset;
  using GetAssetData = broker_requests::GetAssetData;
  using SaveAssetData = broker_requests::SaveAssetData;
  using LoadProjectMetadata = broker_requests::LoadProjectMetadata;
  using SaveProjectMetadata = broker_requests::SaveProjectMetadata;
  using RemoveNodeFile = broker_requests::RemoveNodeFile;
  using ListBinds = broker_requests::ListBinds;
  using LoadUiState = broker_requests::LoadUiState;
  using SaveUiState = broker_requests::SaveUiState;
  using LoadConvertSettings = broker_requests::LoadConvertSettings;
  using SaveConvertSettings = broker_requests::SaveConvertSettings;
  using LoadConfigFile = broker_requests::LoadConfigFile;
  using SaveConfigFile = broker_requests::SaveConfigFile;
  using DeleteBindFile = broker_requests::DeleteBindFile;
  using InternalizeAsset = broker_requests::InternalizeAsset;
  using ScanConsistency = broker_requests::ScanConsistency;
  using CleanupUnusedResources = broker_requests::CleanupUnusedResources;
  using CheckProjectData = broker_requests::CheckProjectData;
  using RepairProjectData = broker_requests::RepairProjectData;
  using CheckMigrationNeeded = broker_requests::CheckMigrationNeeded;
  using MigrateProject = broker_requests::MigrateProject;
  using CheckNodeData = broker_requests::CheckNodeData;
  using RegisterAsset = broker_requests::RegisterAsset;
  using SaveImageBinary = broker_requests::SaveImageBinary;
  using RenameAsset = broker_requests::RenameAsset;
  using ExternalizeAsset = broker_requests::ExternalizeAsset;
  using ReconnectAsset = broker_requests::ReconnectAsset;
  using EmptyTrash = broker_requests::EmptyTrash;
  using RunExport = broker_requests::RunExport;

  const BrokerRequestVariant& variant() const noexcept { return *this; }
  BrokerRequestVariant& variant() noexcept { return *this; }
};

// A request struct of the queue: it names its reply value and carries a reply.
template <class R>
concept broker_request_type = requires(R r) {
  typename R::Value;
  { r.reply } -> std::same_as<BrokerReply<typename R::Value>&>;
}
&&std::is_constructible_v<BrokerRequestVariant, R&&>;

}  // namespace vp::storage
