#pragma once
// Rank strings order the children of one parent in a bind: bucket, "|", base-36
// digits, ":" (default "0|h00000:"), compared as plain byte strings. A node is
// placed before, after or between its siblings by giving its own edge a new
// rank; no sibling is ever renumbered.
//
// The generators take any text, malformed ranks included, and always return a
// rank. Given neighbours in order, the new rank sorts strictly after, before or
// between them (only equal neighbours leave no room between).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/project_bind.hpp"

namespace vp::commands {

inline constexpr std::string_view kDefaultRank = "0|h00000:";

struct SplitRank {
  std::string bucket;  // always ends in "|"
  std::string digits;  // without the final ":"
};
SplitRank split_rank(std::string_view rank);

std::string rank_after(std::optional<std::string_view> rank);
std::string rank_before(std::optional<std::string_view> rank);
std::string rank_between(std::string_view a, std::string_view b);

// The edges under `parent` in rank order (equal ranks keep their order in
// `edges`), leaving out the edge whose child is `except` when given.
using SiblingList = std::vector<std::reference_wrapper<project::BindEdge>>;
SiblingList sorted_siblings(std::vector<project::BindEdge>& edges, std::string_view parent,
                            std::optional<std::string_view> except = std::nullopt);

// The first edge whose child is `node_id`.
std::optional<std::size_t> find_edge_index(const std::vector<project::BindEdge>& edges,
                                           std::string_view node_id);
std::optional<std::size_t> find_sibling_position(const SiblingList& siblings,
                                                 std::string_view node_id);

// The bind's primary assets recomputed from its node table: the asset ids of
// the "primary" entries, without repeats, in byte order.
void sync_primary_asset_ids(project::ProjectBind& bind);

}  // namespace vp::commands
