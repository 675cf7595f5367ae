#include "project/bind_lookups.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "logging/log_code.hpp"
#include "logging/log_manager.hpp"

namespace vp::project {

namespace {

using project::BindEdge;

// Ranks compare as unsigned bytes; std::string_view's comparison does exactly
// that, a prefix ordering first.
bool rank_less(const BindEdge* a, const BindEdge* b) { return a->rank < b->rank; }

// The edges below each parent, in file order.
using ChildIndex = std::unordered_map<std::string_view, std::vector<const BindEdge*>>;

ChildIndex index_children(const std::vector<BindEdge>& edges, bool sorted_by_rank) {
  ChildIndex index;
  for (const BindEdge& edge : edges) index[edge.parent].push_back(&edge);
  if (sorted_by_rank) {
    for (auto& [parent, children] : index) {
      std::stable_sort(children.begin(), children.end(), rank_less);
    }
  }
  return index;
}

const std::vector<const BindEdge*>& children_of(const ChildIndex& index, std::string_view parent) {
  static const std::vector<const BindEdge*> none;
  auto it = index.find(parent);
  return it == index.end() ? none : it->second;
}

void log_cycle(std::string_view where, std::string_view node) {
  const std::string message = fmt::format(
      "Bind edges form a cycle at node {} ({}); the repeated node was skipped", node, where);
  if (logging::LogManager* manager = logging::global_log_manager_if_set()) {
    manager->write_log(logging::LogLevel::Warn, logging::LogOrigin::Core,
                       logging::log_code_number(logging::LogCode::StgInfoGeneric),
                       logging::log_code_name(logging::LogCode::StgInfoGeneric), message);
  } else {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
}

}  // namespace

std::optional<std::string> find_root_entry(const project::ProjectBind& bind) {
  const BindEdge* first = nullptr;
  for (const BindEdge& edge : bind.edges) {
    if (edge.parent != project::kRootParentId) continue;
    // Strictly smaller only: among equal ranks the earliest edge stays.
    if (first == nullptr || edge.rank < first->rank) first = &edge;
  }
  if (first == nullptr) return std::nullopt;
  return first->child;
}

void filter_excluded_nodes(const project::ProjectBind& bind, std::string_view parent,
                           const std::set<std::string>& include, std::vector<std::string>& out) {
  const ChildIndex index = index_children(bind.edges, true);
  const bool keep_excluded = include.contains(std::string(kExcludeExportState));

  // An explicit stack instead of recursion, so a deep (or damaged) bind cannot
  // exhaust the thread's stack. Each frame walks the children of one node;
  // `on_path` holds the nodes from `parent` down to the current one.
  struct Frame {
    std::string_view node;
    const std::vector<const BindEdge*>* children;
    std::size_t next = 0;
  };
  std::vector<Frame> stack{{parent, &children_of(index, parent), 0}};
  std::unordered_set<std::string_view> on_path{parent};
  bool cycle_logged = false;

  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.children->size()) {
      on_path.erase(frame.node);
      stack.pop_back();
      continue;
    }
    const std::string& child = (*frame.children)[frame.next++]->child;
    auto entry = bind.nodes.find(child);
    if (entry == bind.nodes.end()) continue;
    const std::string state = normalize_export_state(entry->second.export_state);
    if (state == kExcludeExportState && !keep_excluded) continue;
    if (on_path.contains(child)) {
      if (!cycle_logged) log_cycle(bind.id, child);
      cycle_logged = true;
      continue;
    }
    if (include.contains(state)) out.push_back(child);
    on_path.insert(child);
    stack.push_back(Frame{child, &children_of(index, child), 0});
  }
}

bool find_node_entry(const std::vector<BindEdge>& edges, std::string_view ancestor,
                     std::string_view target) {
  const ChildIndex index = index_children(edges, false);
  auto has_child = [&](std::string_view node) {
    const auto& children = children_of(index, node);
    return std::any_of(children.begin(), children.end(),
                       [&](const BindEdge* e) { return e->child == target; });
  };
  if (has_child(ancestor)) return true;

  // Depth first with an explicit stack. A node met again on the current path
  // is a cycle and is skipped; a node whose subtree was already searched
  // (reached along a second way) is not searched again.
  struct Frame {
    std::string_view node;
    const std::vector<const BindEdge*>* children;
    std::size_t next = 0;
  };
  std::vector<Frame> stack{{ancestor, &children_of(index, ancestor), 0}};
  std::unordered_set<std::string_view> on_path{ancestor};
  std::unordered_set<std::string_view> searched;
  bool cycle_logged = false;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.children->size()) {
      searched.insert(frame.node);
      on_path.erase(frame.node);
      stack.pop_back();
      continue;
    }
    const std::string_view child = (*frame.children)[frame.next++]->child;
    if (on_path.contains(child)) {
      if (!cycle_logged) log_cycle("reorder check", child);
      cycle_logged = true;
      continue;
    }
    if (searched.contains(child)) continue;
    if (has_child(child)) return true;
    on_path.insert(child);
    stack.push_back(Frame{child, &children_of(index, child), 0});
  }
  return false;
}

void normalize_bind_nodes(project::ProjectBind& bind) {
  for (auto& [key, node] : bind.nodes) {
    if (node.link_type != project::kPrimaryLinkType) node.link_type = project::kPrimaryLinkType;
    node.export_state = normalize_export_state(node.export_state);
  }
}

std::string normalize_export_state(const std::optional<std::string>& state) {
  if (state) {
    for (std::string_view known : kExportStates) {
      if (*state == known) return *state;
    }
  }
  return std::string(kDefaultExportState);
}

}  // namespace vp::project
