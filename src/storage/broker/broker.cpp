/*
 * Answers storage requests one at a time on a single thread, so the handlers use the stores and
 * the open folder without a lock. The loop receives a request, the visit in serve picks the
 * handler by the request's type, and the result goes back through the request's own reply before
 * the next one is taken. Opening or creating a project builds new stores beside the current ones
 * and swaps them in, together with the folder, as the last step; closing clears both. Requests
 * that work on the project folder itself depend on that folder being set. Stopping takes effect
 * between requests, or inside an import, which is given the stop token.
 */
#include "storage/broker/broker.hpp"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "assets/asset_operations.hpp"
#include "assets/asset_record_files.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/paths.hpp"
#include "base/time.hpp"
#include "platform/clock.hpp"
#include "project/bind_lookups.hpp"
#include "project/project_bind.hpp"
#include "project/project_metadata.hpp"
#include "project/project_version.hpp"
#include "storage/asset_removal.hpp"
#include "storage/store_support.hpp"

namespace vp::storage {

namespace fs = std::filesystem;
namespace rq = broker_requests;

namespace {

// Has no lock of its own: serve and the handlers must stay on one thread. Handlers may move values
// out of their request, so a request is served once.
class Broker {
 public:
  // The open folder starts empty whatever stores are handed in. Until a project is opened or
  // created here, requests that need the folder refuse.
  Broker(ProjectStores stores, BrokerOptions options, std::stop_token stop)
      : stores_(std::move(stores)), options_(std::move(options)), stop_(std::move(stop)) {}

  void serve(BrokerRequest& request) {
    std::visit([this](auto& r) { r.reply.send(guarded(r)); }, request.variant());
    // With the caller answered, what the store set aside can take its time.
    if (stores_.node_bind) stores_.node_bind->release_dropped();
  }

 private:
  // A failure inside a handler that was not foreseen (a library exception)
  // becomes the reply's error; the loop goes on with the next request.
  template <class R>
  Result<typename R::Value> guarded(R& r) {
    // The caller waits for a reply, and an exception that left the thread's function would end the
    // process, so both kinds of throw are turned into an error here.
    try {
      return handle(r);
    } catch (const std::exception& e) {
      return fail(fmt::format("Internal error in the storage broker: {}", e.what()));
    } catch (...) {
      // Something thrown that is not a std::exception carries no text to pass on.
      return fail("Internal error in the storage broker");
    }
  }

  std::string time_text() const { return format_rfc3339(options_.ids.clock->utc_now()); }

  // ---- Project lifecycle --------------------------------------------------

  Result<project::ProjectMetadata> handle(rq::OpenProject& r) {
    const fs::path folder = path_from_utf8(strip_file_prefix(std::move(r.path)));
    // Built beside the current stores: when the project file cannot be loaded or read as metadata,
    // the reply is an error and the project open before stays open.
    ProjectStores next = create_project_stores_at(folder);
    auto doc = next.project_files->load_project_json();
    if (!doc) return fail(std::move(doc.error()));
    auto metadata = project::read_project_metadata_json(*doc);
    if (!metadata) return fail(std::move(metadata.error()));
    // Temporary files of writes that a killed run never finished; this run
    // has written nothing into the project yet.
    remove_leftover_temporary_files(folder);
    install(std::move(next), folder);
    return metadata;
  }

  Result<project::ProjectMetadata> handle(rq::CreateProject& r) {
    const fs::path folder = path_from_utf8(strip_file_prefix(std::move(r.path)));
    // A project already there keeps its id, metadata and binds.
    if (auto ok = project::ensure_no_project_at(folder); !ok) return fail(std::move(ok.error()));
    // Comes after the check above, so that refusing an existing project creates no folders in it.
    if (auto ok = project::ensure_project_dirs(folder); !ok) return fail(std::move(ok.error()));
    ProjectStores next = create_project_stores_at(folder);

    project::ProjectMetadata metadata;
    metadata.id = options_.ids.new_id();
    metadata.software = project::kSoftwareId;
    metadata.version = project::kSupportedFormatVersion;
    metadata.name = std::move(r.name);
    metadata.created_at = time_text();
    // Copied instead of reading the clock again, so a new project has two equal times.
    metadata.updated_at = metadata.created_at;
    if (auto ok = next.project_files->save_project_json(json::to_json(metadata)); !ok) {
      return fail(std::move(ok.error()));
    }
    // The main bind gets a new id for each project. The trash bind below takes none from the
    // generator.
    const project::ProjectBind main_bind = project::make_main_bind(options_.ids.new_id());
    if (auto ok = next.node_bind->save_bind_file(main_bind.id,
                                                 project::project_bind_to_pretty_json(main_bind));
        !ok) {
      return fail(std::move(ok.error()));
    }
    const project::ProjectBind trash = project::make_trash_bind();
    if (auto ok =
            next.node_bind->save_bind_file(trash.id, project::project_bind_to_pretty_json(trash));
        !ok) {
      return fail(std::move(ok.error()));
    }
    install(std::move(next), folder);
    return metadata;
  }

  Status handle(rq::CloseProject&) {
    // Stores without a project take the place of the old ones rather than null pointers, so later
    // requests still reach a store and get its refusal.
    stores_ = create_project_stores();
    open_root_.reset();
    return {};
  }

  Status handle(rq::RenameProject& r) {
    // The loaded document is changed in place and not rebuilt from the typed metadata, so its
    // other members are written back as they were.
    auto doc = stores_.project_files->load_project_json();
    if (!doc) return fail(std::move(doc.error()));
    // Checked before members are set by name: an array or a bare value gives this error and the
    // file is left alone.
    if (!doc->is_object()) {
      return fail("Cannot rename the project: its project.json.vpen does not hold a JSON object");
    }
    (*doc)["name"] = std::move(r.new_name);
    (*doc)["updated_at"] = time_text();
    return stores_.project_files->save_project_json(*doc);
  }

  Result<Json> handle(rq::LoadProjectMetadata&) {
    return stores_.project_files->load_project_json();
  }
  Status handle(rq::SaveProjectMetadata& r) {
    return stores_.project_files->save_project_json(r.value);
  }

  // ---- Nodes and binds ------------------------------------------------------

  Result<std::optional<BindSummary>> handle(rq::FindBindContainingNode& r) {
    auto ids = stores_.node_bind->list_bind_files();
    if (!ids) return fail(std::move(ids.error()));
    for (const std::string& id : *ids) {
      auto bind = read_bind(id);
      // A bind that cannot be read or parsed is passed over, so one damaged file does not hide a
      // match in the others. The first match in list order wins, and finding none is a success
      // without a value.
      if (!bind) continue;
      for (const project::BindEdge& edge : bind->edges) {
        if (edge.child == r.node_id || edge.parent == r.node_id) {
          return BindSummary{bind->id, bind->name};
        }
      }
    }
    return std::nullopt;
  }

  Result<std::optional<std::string>> handle(rq::GetInitialNodeId&) {
    auto ids = stores_.node_bind->list_bind_files();
    if (!ids) return fail(std::move(ids.error()));
    for (const std::string& id : *ids) {
      // The initial node must not come from the trash. FindBindContainingNode, in contrast,
      // searches the trash too.
      if (id == project::kTrashBindId) continue;
      auto bind = read_bind(id);
      if (!bind) continue;
      // A bind without a root entry is no failure; the next one is tried.
      if (auto node = project::find_root_entry(*bind)) return node;
    }
    return std::nullopt;
  }

  Result<Json> handle(rq::LoadNode& r) { return stores_.node_bind->load_node_file(r.name); }
  Result<bool> handle(rq::SaveNode& r) {
    // The request may have waited in the queue while another project was opened, and its node
    // would then be written into the wrong one. A request without a root goes to whatever project
    // is open.
    if (r.project_root && !is_open_project(*r.project_root)) {
      return fail(fmt::format("The project {} is no longer open; the node {} was not saved",
                              *r.project_root, r.name));
    }
    return stores_.node_bind->save_node_file(r.name, std::move(r.content));
  }
  Result<std::optional<bool>> handle(rq::SaveNodeText& r) {
    if (r.project_root && !is_open_project(*r.project_root)) {
      return fail(fmt::format("The project {} is no longer open; the node {} was not saved",
                              *r.project_root, r.name));
    }
    // Both text and expected are dereferenced here, so the sender must have set both.
    return stores_.node_bind->save_node_text(r.name, *r.text, *r.expected);
  }
  Status handle(rq::RemoveNodeFile& r) { return stores_.node_bind->delete_node_file(r.name); }
  Result<std::string> handle(rq::LoadBind& r) {
    return stores_.node_bind->load_bind_file(r.bind_id);
  }
  // The content is handed on as text and is not parsed here; a bind that does not parse shows only
  // when it is read.
  Status handle(rq::SaveBind& r) { return stores_.node_bind->save_bind_file(r.bind_id, r.content); }
  Result<std::vector<std::string>> handle(rq::ListBinds&) {
    return stores_.node_bind->list_bind_files();
  }
  Status handle(rq::DeleteBindFile& r) { return stores_.node_bind->delete_bind_file(r.bind_id); }

  // ---- Settings -------------------------------------------------------------

  Result<Json> handle(rq::LoadUiState&) { return stores_.project_files->load_ui_state_json(); }
  Status handle(rq::SaveUiState& r) { return stores_.project_files->save_ui_state_json(r.value); }
  Result<Json> handle(rq::LoadConvertSettings&) {
    return stores_.project_files->load_convert_json();
  }
  Status handle(rq::SaveConvertSettings& r) {
    return stores_.project_files->save_convert_json(r.value);
  }
  Result<Json> handle(rq::LoadConfigFile& r) {
    return stores_.project_files->load_config_file(r.name);
  }
  Status handle(rq::SaveConfigFile& r) {
    return stores_.project_files->save_config_file(r.name, r.value);
  }

  // ---- Asset store ----------------------------------------------------------

  Result<std::string> handle(rq::LoadAssets&) { return stores_.assets->load_asset_records(); }
  Status handle(rq::SaveAssets& r) {
    return stores_.assets->save_asset_records(r.asset_id, r.record);
  }
  // Only record files go. The file that a record points to stays on disk.
  Status handle(rq::DeleteAsset& r) { return stores_.assets->delete_asset_record(r.asset_id); }
  Result<GetAssetDataResponse> handle(rq::GetAssetData& r) {
    // A web asset's path is an address: its sender fetches it outside the
    // queue, since a download here would hold every save behind it.
    if (open_root_) {
      // A record that cannot be read is no error at this point: read_asset_data below looks it up
      // again and replies with its own message.
      auto record = assets::read_asset_metadata_file(*open_root_, r.request.asset_id);
      if (record && record->source == "web") {
        return fail("The data of a web asset is fetched from its address, not read as a file: " +
                    record->path);
      }
    }
    return stores_.assets->read_asset_data(r.request);
  }
  Status handle(rq::SaveAssetData& r) {
    return stores_.assets->write_asset_data(r.asset_id, r.data);
  }

  // ---- Import into resources ----------------------------------------------------

  Result<project::AssetMetadata> handle(rq::InternalizeAsset& r) {
    if (!open_root_) return fail(std::string(kNoActiveProject));
    // Record access handed in with the options comes before the project's own.
    const AssetRecordAccess& records =
        options_.asset_records ? *options_.asset_records : *project_asset_record_access();
    // The stop token goes along because the loop looks at it only between requests, and an import
    // can be long. The fetched data is a null pointer when the sender brought none.
    return import_asset_into_resources(*open_root_, r.asset_id, records, options_.import,
                                       *options_.ids.clock, stop_,
                                       r.fetched ? &*r.fetched : nullptr);
  }

  // ---- Asset operations -------------------------------------------------------

  Result<project::AssetMetadata> handle(rq::RegisterAsset& r) {
    if (!open_root_) return fail(std::string(kNoActiveProject));
    // A view into the request, which outlives the call. No title stays distinct from an empty one.
    std::optional<std::string_view> title;
    if (r.title) title = *r.title;
    return assets::register_asset(*open_root_, r.input, r.asset_type, title);
  }
  Result<project::AssetMetadata> handle(rq::SaveImageBinary& r) {
    if (!open_root_) return fail(std::string(kNoActiveProject));
    return assets::save_pasted_image(*open_root_, r.data, r.extension);
  }
  Status handle(rq::RenameAsset& r) {
    if (!open_root_) return fail(std::string(kNoActiveProject));
    return assets::rename_asset(*open_root_, r.asset_id, r.new_title);
  }
  // The old file goes, if at all, only after the record was written, and
  // under the rule of which files an asset may take with it.
  Result<project::AssetMetadata> placed(Result<assets::PlacementResult> result) {
    // The callers have checked open_root_, which is dereferenced below. On an error nothing is
    // removed. Example: kA moves from resources/old.png to resources/new.png while kB still names
    // old.png, so the file stays; once kB has moved as well, it goes.
    if (!result) return fail(std::move(result.error()));
    if (result->released_path) {
      remove_released_asset_file(*open_root_, *result->released_path, result->record.id,
                                 result->record.asset_type);
    }
    return std::move(result->record);
  }
  Result<project::AssetMetadata> handle(rq::ExternalizeAsset& r) {
    if (!open_root_) return fail(std::string(kNoActiveProject));
    return placed(
        assets::externalize_asset(*open_root_, r.asset_id, r.target_path, r.remove_original));
  }
  Result<project::AssetMetadata> handle(rq::ReconnectAsset& r) {
    if (!open_root_) return fail(std::string(kNoActiveProject));
    return placed(
        assets::reconnect_asset(*open_root_, r.asset_id, r.input, r.remove_previous_resource));
  }
  Result<TrashReport> handle(rq::EmptyTrash&) {
    if (!open_root_) return TrashReport{};
    return empty_asset_trash(*open_root_);
  }

  // ---- Export ----------------------------------------------------------------

  Result<ExportReply> handle(rq::RunExport& r) {
    // The bind is loaded only for the error it gives. Should the load succeed although no folder
    // is open, the general refusal is used, so this branch fails either way.
    if (!open_root_) {
      // The store of a set without a project refuses with its own words.
      auto bind = stores_.node_bind->load_bind_file(r.target_bind_id);
      return fail(bind ? std::string(kNoActiveProject) : std::move(bind.error()));
    }
    return serve_export_request(r, *open_root_);
  }

  // ---- Integrity: scan, cleanup, data checks, migration --------------------------

  template <class R>
  requires requires(R& r, const std::optional<fs::path>& root, const ScanOptions& scan) {
    // This overload takes part only for request types that serve_integrity_request accepts. A new
    // request of that kind needs no handler of its own here, and a handler written for one exact
    // type is still preferred over the template.
    serve_integrity_request(r, root, scan);
  }
  Result<typename R::Value> handle(R& r) {
    ScanOptions scan;
    scan.new_id = options_.ids.new_id;
    // The folder is passed as an optional, without a check here, so what happens with no open
    // project is decided by the called function.
    return serve_integrity_request(r, open_root_, scan);
  }

  // ---- Helpers ----------------------------------------------------------------

  Result<project::ProjectBind> read_bind(const std::string& id) const {
    // An unreadable file and text that does not parse come back as the same kind of error, so the
    // searches above skip both with one test.
    auto text = stores_.node_bind->load_bind_file(id);
    if (!text) return fail(std::move(text.error()));
    return project::parse_project_bind(*text);
  }

  bool is_open_project(std::string root) const {
    if (!open_root_) return false;
    // Both sides are normalized because open_root_ keeps the spelling of the request that opened
    // it: "/p/x/../book" matches "/p/book". The comparison is by text, so a path that reaches the
    // folder through a link does not match.
    return normalize_lexically(path_from_utf8(strip_file_prefix(std::move(root)))) ==
           normalize_lexically(*open_root_);
  }

  // Stores and folder must change together, or requests that use one would work on a different
  // project than those that use the other. The assignment lets go of the previous stores, so it
  // comes after every step that can fail.
  void install(ProjectStores next, fs::path folder) {
    stores_ = std::move(next);
    open_root_ = std::move(folder);
  }

  ProjectStores stores_;
  // Empty while no project is open; handlers test it before they dereference it.
  std::optional<fs::path> open_root_;
  BrokerOptions options_;
  std::stop_token stop_;
};

}  // namespace

void run_broker(runtime::Receiver<BrokerRequest> requests, ProjectStores stores,
                BrokerOptions options, std::stop_token stop) {
  Broker broker(std::move(stores), std::move(options), stop);
  // A stop is noticed before the next request is taken, so requests still queued at that moment
  // are not served.
  while (!stop.stop_requested()) {
    auto request = requests.recv(stop);
    if (!request) return;  // closed and drained, or asked to stop
    broker.serve(*request);
  }
}

// The thread starts here and owns the receiver, stores and options. The lambda is mutable because
// captured values are const otherwise and could not be moved on into run_broker.
BrokerTask::BrokerTask(runtime::Receiver<BrokerRequest> requests, ProjectStores stores,
                       BrokerOptions options)
    : thread_([requests = std::move(requests), stores = std::move(stores),
               options = std::move(options)](std::stop_token stop) mutable {
        run_broker(std::move(requests), std::move(stores), std::move(options), std::move(stop));
      }) {}

// Waits for the request in hand to finish. A second call does nothing, since a joined thread is no
// longer joinable. It must not be called from the broker's own thread, which cannot join itself.
void BrokerTask::stop() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

}  // namespace vp::storage
