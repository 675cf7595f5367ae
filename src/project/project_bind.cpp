/*
 * Turns binds and their summaries into JSON and back, and builds the empty trash and main binds.
 * Parsing and the pretty form go through the field lists of the Record specialisations, while the
 * compact bind is written out by hand. A field added to a bind, node or edge must therefore be
 * added to the compact writer too, or replies will lack it.
 */
#include "project/project_bind.hpp"

#include "base/json_kit.hpp"
#include "project/folder_names.hpp"
#include "project/record_writing.hpp"

namespace vp::project {

Result<ProjectBind> parse_project_bind(std::string_view bytes) {
  return json::from_text<ProjectBind>(bytes);
}

Result<ProjectBind> project_bind_from_value(const Json& value) {
  return json::from_value<ProjectBind>(value);
}

std::string project_bind_to_pretty_json(const ProjectBind& bind) {
  return json::to_pretty(json::to_json(bind));
}

// Written straight from the bind: the thousands of nodes and edges of a long
// book, built as a tree of values only to be written out, kept the binder
// waiting for its reply.
std::string project_bind_to_json(const ProjectBind& bind) {
  std::string out;
  // A size estimate to limit reallocations, not a bound: longer ids or many primary asset ids just
  // make the string grow.
  out.reserve(64 + bind.nodes.size() * 128 + bind.edges.size() * 96);
  out += '{';
  append_key(out, "id");
  json::append_quoted(out, bind.id);
  out += ',';
  append_key(out, "name");
  json::append_quoted(out, bind.name);
  out += ",\"nodes\":{";
  bool first = true;
  for (const auto& [key, node] : bind.nodes) {
    if (!first) out += ',';
    first = false;
    // The map key and the node's own id are written separately, so an entry whose two ids differ
    // keeps both.
    append_key(out, key);
    append_text_record(out, {{"id", node.id},
                             {"asset_id", text_of(node.asset_id)},
                             {"link_type", node.link_type},
                             {"export_state", text_of(node.export_state)}});
  }
  out += "},\"edges\":[";
  first = true;
  for (const BindEdge& edge : bind.edges) {
    if (!first) out += ',';
    first = false;
    append_text_record(out, {{"parent", edge.parent}, {"child", edge.child}, {"rank", edge.rank}});
  }
  out += "],\"primary_asset_ids\":[";
  first = true;
  for (const std::string& id : bind.primary_asset_ids) {
    if (!first) out += ',';
    first = false;
    json::append_quoted(out, id);
  }
  out += "]}";
  return out;
}

std::string bind_summary_to_json(const BindSummary& summary) {
  return json::to_compact(json::to_json(summary));
}

// No summaries give "[]".
std::string bind_summaries_to_json(const std::vector<BindSummary>& summaries) {
  std::string out = "[";
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    if (i > 0) out += ',';
    json::append_compact(out, json::to_json(summaries[i]));
  }
  out += ']';
  return out;
}

// Used as the include set of filter_excluded_nodes, this hides each excluded entry together with
// its subtree, because "exclude" is absent.
std::set<std::string> node_status_names() { return {"outline", "candidate", "wip", "ready"}; }

ProjectBind make_trash_bind() {
  ProjectBind bind;
  bind.id = kTrashBindId;
  bind.name = kTrashBindName;
  return bind;
}

ProjectBind make_main_bind(std::string id) {
  ProjectBind bind;
  bind.id = std::move(id);
  bind.name = kMainBindName;
  return bind;
}

}  // namespace vp::project
