#pragma once
// Walks over a bind's tree that touch no file, and the normalisers that bring a
// bind's entries into their canonical form.
//
// The edges of a bind should form a tree below "root"; a hand-edited or
// damaged file can hold a cycle. The walks detect it, skip the node that
// repeats on the current path (and what lies below it there), and log a
// warning, so they always end.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "project/project_bind.hpp"

namespace vp::project {

// The export states, and the one an absent or unknown state reads as.
inline constexpr std::string_view kExportStates[] = {"outline", "candidate", "wip", "ready",
                                                     "exclude"};
inline constexpr std::string_view kDefaultExportState = "wip";
inline constexpr std::string_view kExcludeExportState = "exclude";

// The child of the first top-level edge in rank order: ranks compared byte by
// byte, a prefix first, equal ranks in file order.
std::optional<std::string> find_root_entry(const project::ProjectBind& bind);

// Appends to `out`, depth first in pre-order below `parent` (not listed
// itself), every entry whose normalised export state is in `include`. An edge
// whose child has no entry is skipped with its subtree; an "exclude" entry
// hides its subtree unless "exclude" is included; other entries outside
// `include` are left out while their children are still visited.
void filter_excluded_nodes(const project::ProjectBind& bind, std::string_view parent,
                           const std::set<std::string>& include, std::vector<std::string>& out);

// Whether `target` lies below `ancestor` at any depth.
bool find_node_entry(const std::vector<project::BindEdge>& edges, std::string_view ancestor,
                     std::string_view target);

// Every entry's link type becomes "primary" and its export state one of the
// five states; nothing else changes.
void normalize_bind_nodes(project::ProjectBind& bind);

// A known state unchanged (exact, case-sensitive); anything else "wip".
std::string normalize_export_state(const std::optional<std::string>& state);

}  // namespace vp::project
