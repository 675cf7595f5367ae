// Adding a node to a bind, moving it within the bind's tree, and renaming a
// node (the title of its asset record). Changes of one bind are serialised by
// the bind's lock from the load to the save, so overlapping adds and moves
// never lose each other's edges.

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "assets/asset_capabilities.hpp"
#include "base/json.hpp"
#include "base/json_reader.hpp"
#include "commands/common/arg_helpers.hpp"
#include "commands/project/project_guards.hpp"
#include "commands/project/project_internal.hpp"
#include "commands/project/rank.hpp"
#include "project/asset_records.hpp"
#include "project/bind_lookups.hpp"
#include "project/project_bind.hpp"
#include "project/project_layout.hpp"
#include "workflow/fsm_manager.hpp"
#include "workflow/project_write_guard.hpp"

namespace vp::commands::project_cmds {
namespace {

using BR = storage::BrokerRequest;
using project::AssetMetadata;
using project::BindEdge;
using project::ProjectBind;

// Broker failures and parse failures both come back as the error of the Result. A caller that
// means to save the bind again must hold its lock before this load, or a change saved in between
// is overwritten.
Result<ProjectBind> load_bind(CommandContext& c, const std::string& bind_id) {
  auto text = broker(c).call(BR::LoadBind{.bind_id = bind_id, .reply = {}});
  if (!text) return fail(std::move(text.error()));
  return project::parse_project_bind(*text);
}

// The bind is taken by non-const reference because its primary asset ids are synced just before it
// is written. The caller's copy therefore matches the stored text and can be used for the reply.
Status save_bind(CommandContext& c, const std::string& bind_id, ProjectBind& bind) {
  sync_primary_asset_ids(bind);
  return broker(c).call(BR::SaveBind{
      .bind_id = bind_id, .content = project::project_bind_to_pretty_json(bind), .reply = {}});
}

// The one record of `asset_id` from the project's asset table, or none when
// the table has no such record. Only that record is read as a record: a
// damaged record of another asset must not stop work on this one.
Result<std::optional<AssetMetadata>> asset_record(CommandContext& c, const std::string& asset_id) {
  auto text = broker(c).call(BR::LoadAssets{});
  if (!text) return fail(std::move(text.error()));
  auto table = json::parse(*text);
  if (!table) return fail(std::move(table.error()));
  // A table that is not an object is given the end iterator, so it falls into the same refusal as
  // an object without `assets`.
  const auto assets = table->is_object() ? table->find("assets") : table->end();
  if (assets == table->end() || !assets->is_object()) return fail("missing field `assets`");
  const auto found = assets->find(asset_id);
  // A missing record is a success holding an empty optional, apart from a read error, so that each
  // caller can word its own refusal.
  if (found == assets->end()) return std::optional<AssetMetadata>();
  auto record = project::asset_metadata_from_value(*found);
  if (!record) {
    return fail(fmt::format("The asset record {}/{}.json cannot be read: {}",
                            project::kAssetMetadataDir, asset_id, record.error()));
  }
  return std::optional<AssetMetadata>(std::move(*record));
}

// Turns the three outcomes of asset_record into two: a record, or an error that also covers the
// missing one.
Result<AssetMetadata> existing_asset(CommandContext& c, const std::string& asset_id) {
  auto record = asset_record(c, asset_id);
  if (!record) return fail(std::move(record.error()));
  if (!*record) return fail(fmt::format("Existing asset {} not found", asset_id));
  return std::move(**record);
}

// A root holding one empty paragraph: the document of a new asset.
Json empty_document(std::string paragraph_id) {
  // The finished value is
  // {"type":"root","data":[{"attributes":{"id":paragraph_id,"extra":{}},"node":{"type":"paragraph","data":[]}}]}.
  Json attributes = Json::object();
  attributes["id"] = std::move(paragraph_id);
  attributes["extra"] = Json::object();
  Json node = Json::object();
  node["type"] = "paragraph";
  node["data"] = Json::array();
  Json block = Json::object();
  block["attributes"] = std::move(attributes);
  block["node"] = std::move(node);
  Json root = Json::object();
  root["type"] = "root";
  root["data"] = Json::array({std::move(block)});
  return root;
}

// Works in two modes. Without `assetIdArg` it creates an asset with its record and document; with
// it, the new node points at an existing asset, whose record is only read. `title` and `nodeType`
// must be present in both modes but shape only a new asset.
Result<Json> add_node(const CommandArgs& args, CommandContext& c, const SharedServices& services) {
  auto title = args.get<std::string>("title");
  if (!title) return fail(std::move(title.error()));
  auto node_type = args.get<std::string>("nodeType");
  if (!node_type) return fail(std::move(node_type.error()));
  auto parent_id = args.get<std::optional<std::string>>("parentId");
  if (!parent_id) return fail(std::move(parent_id.error()));
  auto bind_arg = args.get<std::optional<std::string>>("bindId");
  if (!bind_arg) return fail(std::move(bind_arg.error()));
  auto asset_arg = args.get<std::optional<std::string>>("assetIdArg");
  if (!asset_arg) return fail(std::move(asset_arg.error()));

  // Asked before the first broker call, so a refusal leaves the project as it was.
  if (auto guard = workflow::ensure_project_io_writable(c.state<workflow::FsmManager>()); !guard) {
    return fail(std::move(guard.error()));
  }
  // The node has an id of its own, apart from the asset's: the edge places the node in the tree,
  // and the bind's `nodes` entry leads from it to the asset.
  const std::string node_id = services->new_id();
  const std::string now = services->now_text();

  AssetMetadata asset;
  const bool is_new = !*asset_arg;
  if (is_new) {
    // An unknown type is refused here, before anything is stored under the new id.
    auto kind = assets::require_known_asset_type(*node_type);
    if (!kind) return fail(std::move(kind.error()));
    asset.id = services->new_id();
    asset.asset_type = *node_type;
    asset.source = "relative";
    // The document is saved further down under the name asset.id, so the path and that name must
    // stay built from the same id.
    asset.path = "nodes/" + asset.id + ".json";
    asset.title = std::move(*title);
    asset.is_trashed = false;
    asset.kind = *kind;
    asset.created_at = now;
    asset.updated_at = now;
    if (*node_type == "toc" || *node_type == "hierarchy") {
      Json meta = Json::object();
      meta["subtype"] = "chapter";
      asset.meta = std::move(meta);
    }
  } else {
    auto found = existing_asset(c, **asset_arg);
    if (!found) return fail(std::move(found.error()));
    asset = std::move(*found);
  }

  auto bind_id = require_bind_id(*bind_arg);
  if (!bind_id) return fail(std::move(bind_id.error()));
  // The handle is declared before the guard, so it is destroyed after it and the mutex is still
  // there when the guard unlocks. The load has to come after this point, since it is the start of
  // the read, change and save sequence.
  const auto lock = services->bind_locks.lock_project_io(*bind_id);
  std::lock_guard hold(*lock);
  auto bind = load_bind(c, *bind_id);
  if (!bind) return fail(std::move(bind.error()));

  const std::string parent = parent_or_root(*parent_id);
  // The entries refer to edges inside the bind, so the rank is worked out before push_back, which
  // may move those edges in memory.
  const SiblingList siblings = sorted_siblings(bind->edges, parent);
  // A new node goes last: after the highest ranked sibling, or with a starting rank when the
  // parent has no children.
  std::string rank =
      siblings.empty() ? rank_after(std::nullopt) : rank_after(siblings.back().get().rank);
  bind->edges.push_back(BindEdge{parent, node_id, std::move(rank)});
  bind->nodes[node_id] = project::VirtualNode{node_id, asset.id, project::kPrimaryLinkType, "wip"};
  sync_primary_asset_ids(*bind);

  // The record and the document are stored before the bind. A failed save returns early, so the
  // stored bind does not gain a node whose asset was not saved.
  if (is_new) {
    if (auto saved =
            broker(c).call(BR::SaveAssets{.asset_id = asset.id,
                                          .record = project::asset_metadata_to_pretty_json(asset),
                                          .reply = {}});
        !saved) {
      return fail(std::move(saved.error()));
    }
    if (auto saved = broker(c).call(BR::SaveNode{
            .name = asset.id, .content = empty_document(services->new_id()), .reply = {}});
        !saved) {
      return fail(std::move(saved.error()));
    }
  }
  if (auto saved = save_bind(c, *bind_id, *bind); !saved) return fail(std::move(saved.error()));

  auto bind_json = json_reply(project::project_bind_to_json(*bind));
  if (!bind_json) return fail(std::move(bind_json.error()));
  auto asset_json = json_reply(project::asset_metadata_to_json(asset));
  if (!asset_json) return fail(std::move(asset_json.error()));
  Json out = Json::object();
  out["vnode_id"] = node_id;
  out["asset_id"] = asset.id;
  out["updated_bind"] = std::move(*bind_json);
  // Holds the asset's record in both modes, so for a linked asset it is the existing record.
  out["new_asset"] = std::move(*asset_json);
  return out;
}

// Where the moved node lands among the siblings of its new parent.
std::string moved_rank(const ProjectBind& bind, const SiblingList& siblings, const BindEdge& active,
                       const std::string& active_id, const std::string& parent,
                       const std::optional<std::string>& over_id, std::optional<bool> moving_down) {
  // With no target, or a target that is not a child of the new parent, the node is appended at the
  // end.
  const auto position = over_id ? find_sibling_position(siblings, *over_id) : std::nullopt;
  if (!position) {
    return siblings.empty() ? rank_after(std::nullopt) : rank_after(siblings.back().get().rank);
  }
  // An explicit direction decides. Without one, a move under the same parent compares the
  // positions of the two edges in bind.edges, and a move from another parent lands before the
  // target.
  bool after = false;
  if (moving_down) {
    after = *moving_down;
  } else if (active.parent == parent) {
    const auto active_index = find_edge_index(bind.edges, active_id);
    const auto over_index = find_edge_index(bind.edges, *over_id);
    after = active_index && over_index && *active_index < *over_index;
  }
  // The list does not contain the moved node. For siblings A, B, C and target B, p is 1: `after`
  // gives a rank between B and C, otherwise one between A and B. Past C or ahead of A there is
  // only one neighbour, hence the two open-ended calls.
  const std::size_t p = *position;
  if (after) {
    if (p + 1 == siblings.size()) return rank_after(siblings[p].get().rank);
    return rank_between(siblings[p].get().rank, siblings[p + 1].get().rank);
  }
  if (p == 0) return rank_before(siblings[0].get().rank);
  return rank_between(siblings[p - 1].get().rank, siblings[p].get().rank);
}

// Changes the parent and rank of a single edge. The other siblings keep their ranks, because the
// new rank is chosen to fit between its neighbours.
Result<Json> reorder_nodes(const CommandArgs& args, CommandContext& c,
                           const SharedServices& services) {
  auto active_id = args.get<std::string>("activeId");
  if (!active_id) return fail(std::move(active_id.error()));
  auto over_id = args.get<std::optional<std::string>>("overId");
  if (!over_id) return fail(std::move(over_id.error()));
  auto new_parent = args.get<std::optional<std::string>>("newParentId");
  if (!new_parent) return fail(std::move(new_parent.error()));
  auto bind_id = args.get<std::string>("bindId");
  if (!bind_id) return fail(std::move(bind_id.error()));
  auto moving_down = args.get<std::optional<bool>>("isMovingDownArg");
  if (!moving_down) return fail(std::move(moving_down.error()));

  if (auto guard = workflow::ensure_project_io_writable(c.state<workflow::FsmManager>()); !guard) {
    return fail(std::move(guard.error()));
  }
  const auto lock = services->bind_locks.lock_project_io(*bind_id);
  std::lock_guard hold(*lock);
  auto bind = load_bind(c, *bind_id);
  if (!bind) return fail(std::move(bind.error()));

  const auto active_index = find_edge_index(bind->edges, *active_id);
  if (!active_index) return fail("Active node edge not found");
  const std::string parent = parent_or_root(*new_parent);
  // A node may not go under itself or under a node of its own subtree, since that would cut the
  // subtree off from the root as a loop. With no new parent the node goes to the root and the
  // check is not needed.
  if (*new_parent &&
      (parent == *active_id || project::find_node_entry(bind->edges, *active_id, parent))) {
    return fail("Circular move blocked");
  }
  std::string rank;
  {
    // Leaving out the active node keeps it from being its own neighbour. The list refers to the
    // bind's edges and lives only in this block, and moved_rank compares the old parent with the
    // new one, so the edge is changed only afterwards.
    const SiblingList siblings = sorted_siblings(bind->edges, parent, *active_id);
    rank = moved_rank(*bind, siblings, bind->edges[*active_index], *active_id, parent, *over_id,
                      *moving_down);
  }
  BindEdge& active = bind->edges[*active_index];
  active.parent = parent;
  active.rank = std::move(rank);
  if (auto saved = save_bind(c, *bind_id, *bind); !saved) return fail(std::move(saved.error()));
  return json_reply(project::project_bind_to_json(*bind));
}

// Here `nodeId` is the key of the asset table. No bind is loaded, locked or saved, and the tree is
// not touched.
Result<Json> rename_node(const CommandArgs& args, CommandContext& c,
                         const SharedServices& services) {
  auto node_id = args.get<std::string>("nodeId");
  if (!node_id) return fail(std::move(node_id.error()));
  auto new_title = args.get<std::string>("newTitle");
  if (!new_title) return fail(std::move(new_title.error()));
  if (auto guard = guard_node_rename(c.state<workflow::FsmManager>()); !guard) {
    return fail(std::move(guard.error()));
  }
  auto found = asset_record(c, *node_id);
  if (!found) return fail(std::move(found.error()));
  if (!*found) return fail(fmt::format("Asset metadata for id {} not found", *node_id));
  // The whole record is read, changed and written back, so the fields other than the title and the
  // update time carry over.
  AssetMetadata record = std::move(**found);
  record.title = std::move(*new_title);
  record.updated_at = services->now_text();
  if (auto saved =
          broker(c).call(BR::SaveAssets{.asset_id = *node_id,
                                        .record = project::asset_metadata_to_pretty_json(record),
                                        .reply = {}});
      !saved) {
    return fail(std::move(saved.error()));
  }
  return Json(nullptr);
}

}  // namespace

Status add_tree_commands(Dispatcher& dispatcher, const SharedServices& services) {
  // The handler keeps its own copy of `services`, so it does not depend on the reference passed at
  // registration.
  auto with = [services](auto fn) -> CommandHandlerFn {
    return [services, fn](const CommandArgs& a, CommandContext& c) { return fn(a, c, services); };
  };
  const std::pair<std::string_view, CommandHandlerFn> rows[] = {
      {"cmd_add_node", with(add_node)},
      {"cmd_reorder_nodes", with(reorder_nodes)},
      {"cmd_rename_node", with(rename_node)},
  };
  for (const auto& [name, handler] : rows) {
    // The first name the dispatcher refuses ends the registration, and its error is returned.
    if (auto added = dispatcher.add(name, handler); !added) return added;
  }
  return {};
}

}  // namespace vp::commands::project_cmds
