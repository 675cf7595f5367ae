/*
 * Checks the bind lookups and normalisers against small trees built in memory, with no file
 * involved. Entries are made first, joined with edges into a bind, and the bind is passed to the
 * function under test, with the export filter going through a wrapper that starts at "root". Ranks
 * and edge order are picked so that file order and rank order give different answers. Damaged
 * shapes such as missing entries, shared children and cycles are covered beside the plain trees.
 */
#include "project/bind_lookups.hpp"

#include <gtest/gtest.h>

namespace vp::project {
namespace {

using project::BindEdge;
using project::ProjectBind;
using project::VirtualNode;

// The initialiser fills the fields by position: id, asset id (left absent), link type, export
// state. The parameters take the state before the link type, so a change to the field order of
// VirtualNode must be carried over here.
VirtualNode entry(std::string id, std::optional<std::string> state = std::nullopt,
                  std::string link = "primary") {
  return VirtualNode{std::move(id), std::nullopt, std::move(link), std::move(state)};
}

// Each entry is stored under its own id, so a later entry with the same id replaces the earlier
// one. Edges are not matched against the entries, which lets a test build an edge whose child has
// no entry.
ProjectBind bind_of(std::vector<BindEdge> edges, std::vector<VirtualNode> nodes) {
  ProjectBind bind;
  bind.id = "b";
  bind.name = "B";
  bind.edges = std::move(edges);
  for (auto& n : nodes) bind.nodes[n.id] = n;
  return bind;
}

// The filter appends to its output, so every call starts from a new vector.
std::vector<std::string> filtered(const ProjectBind& bind, std::set<std::string> include) {
  std::vector<std::string> out;
  filter_excluded_nodes(bind, "root", include, out);
  return out;
}

// Only edges are read for this lookup, so the binds here carry no entries.
TEST(FindRootEntry, TakesTheLowestRankAndKeepsFileOrderForTies) {
  EXPECT_EQ(find_root_entry(bind_of({}, {})), std::nullopt);
  // An edge below "x" is not top-level, so a bind can have edges and still no root entry.
  EXPECT_EQ(find_root_entry(bind_of({{"x", "a", "0"}}, {})), std::nullopt);
  // The ranks first differ at the fourth character, where "1" sorts before "2", so b wins although
  // a comes first in the file.
  EXPECT_EQ(find_root_entry(bind_of({{"root", "a", "0|020000:"}, {"root", "b", "0|010000:"}}, {})),
            "b");
  EXPECT_EQ(find_root_entry(bind_of({{"root", "a", "5"}, {"root", "b", "5"}}, {})), "a");
  EXPECT_EQ(find_root_entry(bind_of({{"root", "long", "ab"}, {"root", "short", "a"}}, {})),
            "short");
  // Bytes are compared, not letters: "B" is 0x42 and "a" is 0x61, so the upper-case rank comes
  // first.
  EXPECT_EQ(find_root_entry(bind_of({{"root", "lower", "a"}, {"root", "upper", "B"}}, {})),
            "upper");
}

TEST(FilterExcludedNodes, WalksDepthFirstInRankOrder) {
  // Both b before a and b2 before b1 are out of rank order here, so the expected list holds only
  // if the children of each parent are sorted.
  const ProjectBind bind = bind_of({{"root", "b", "2"},
                                    {"b", "b2", "2"},
                                    {"root", "a", "1"},
                                    {"b", "b1", "1"},
                                    {"a", "a1", "1"}},
                                   {entry("a"), entry("a1"), entry("b"), entry("b1"), entry("b2")});
  EXPECT_EQ(filtered(bind, {"wip"}), (std::vector<std::string>{"a", "a1", "b", "b1", "b2"}));
  EXPECT_TRUE(filtered(bind, {}).empty());
}

TEST(FilterExcludedNodes, StatesDecideWhatIsListedAndWhatIsHidden) {
  // An excluded entry hides its subtree unless "exclude" is asked for.
  const ProjectBind excluded = bind_of({{"root", "top", "1"}, {"top", "kid", "1"}},
                                       {entry("top", "exclude"), entry("kid", "wip")});
  EXPECT_TRUE(filtered(excluded, {"wip"}).empty());
  // With "exclude" in the set, top is walked like any other entry, and kid is then listed for its
  // own "wip" state.
  EXPECT_EQ(filtered(excluded, {"wip", "exclude"}), (std::vector<std::string>{"top", "kid"}));

  // An entry outside the set is left out, its children are still visited.
  const ProjectBind outline = bind_of({{"root", "top", "1"}, {"top", "kid", "1"}},
                                      {entry("top", "outline"), entry("kid", "ready")});
  EXPECT_EQ(filtered(outline, {"ready"}), std::vector<std::string>{"kid"});

  // Unknown and absent states read as "wip".
  const ProjectBind unknown =
      bind_of({{"root", "x", "1"}, {"root", "y", "2"}}, {entry("x", "WIP"), entry("y")});
  EXPECT_EQ(filtered(unknown, {"wip"}), (std::vector<std::string>{"x", "y"}));
}

TEST(FilterExcludedNodes, SkipsEdgesWithoutEntryAndListsSharedChildrenPerEdge) {
  // The ghost edge is dropped before its children are looked at, so real stays unlisted despite
  // having an entry. The node shared leaves the current path once its visit under p ends, so
  // meeting it again under q is no cycle and it is listed twice.
  const ProjectBind bind = bind_of({{"root", "ghost", "1"},
                                    {"ghost", "real", "1"},
                                    {"root", "p", "2"},
                                    {"root", "q", "3"},
                                    {"p", "shared", "1"},
                                    {"q", "shared", "1"}},
                                   {entry("real"), entry("p"), entry("q"), entry("shared")});
  EXPECT_EQ(filtered(bind, {"wip"}), (std::vector<std::string>{"p", "shared", "q", "shared"}));
}

TEST(FilterExcludedNodes, ACycleEndsTheWalkAtTheRepeatedNode) {
  // The walk lists a, then b, skips the edge from b back to a, goes on to c, and skips c's edge to
  // itself. Skipping a repeated node must not end the loop over its siblings, or c would be lost.
  const ProjectBind bind = bind_of(
      {{"root", "a", "1"}, {"a", "b", "1"}, {"b", "a", "1"}, {"b", "c", "2"}, {"c", "c", "1"}},
      {entry("a"), entry("b"), entry("c")});
  EXPECT_EQ(filtered(bind, {"wip"}), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(FindNodeEntry, FindsDescendantsOnly) {
  const std::vector<BindEdge> edges = {
      {"root", "a", "1"}, {"a", "b", "1"}, {"b", "c", "1"}, {"root", "x", "2"}, {"x", "y", "1"}};
  EXPECT_TRUE(find_node_entry(edges, "a", "c"));
  EXPECT_TRUE(find_node_entry(edges, "root", "y"));
  EXPECT_FALSE(find_node_entry(edges, "a", "y"));
  // A node does not count as lying below itself unless a cycle leads back to it.
  EXPECT_FALSE(find_node_entry(edges, "a", "a"));
  EXPECT_FALSE(find_node_entry(edges, "c", "a"));
}

TEST(FindNodeEntry, EndsOnCyclesAndAnswersThemHonestly) {
  const std::vector<BindEdge> edges = {
      {"a", "b", "1"}, {"b", "c", "1"}, {"c", "a", "1"}, {"c", "d", "1"}, {"d", "b", "1"}};
  EXPECT_TRUE(find_node_entry(edges, "a", "d"));
  // The target is compared with the children of each node before the check for repeated nodes, so
  // the edge from c to a is found although a is already on the path.
  EXPECT_TRUE(find_node_entry(edges, "a", "a"));  // a lies below itself here
  // The search has to run through both cycles, c to a and d to b, before it can answer no.
  EXPECT_FALSE(find_node_entry(edges, "a", "zzz"));
}

TEST(NormalizeBindNodes, SetsLinkTypeAndStateAndNothingElse) {
  ProjectBind bind = bind_of({{"root", "n1", "1"}}, {entry("n1", std::nullopt, "secondary"),
                                                     entry("n2", "exclude"), entry("n3", " wip ")});
  // Fields the normaliser must leave alone get non-default values before the copy is taken, so a
  // change to them would show in the comparison of the whole bind.
  bind.nodes["n1"].asset_id = "asset";
  bind.primary_asset_ids = {"p"};
  ProjectBind expected = bind;
  expected.nodes["n1"].link_type = "primary";
  expected.nodes["n1"].export_state = "wip";
  expected.nodes["n3"].export_state = "wip";
  normalize_bind_nodes(bind);
  EXPECT_EQ(bind, expected);

  ProjectBind empty = bind_of({}, {});
  normalize_bind_nodes(empty);
  EXPECT_EQ(empty, bind_of({}, {}));
}

TEST(NormalizeExportState, KeepsTheFiveStatesExactly) {
  for (const char* known : {"outline", "candidate", "wip", "ready", "exclude"}) {
    EXPECT_EQ(normalize_export_state(std::string(known)), known);
  }
  // Matching neither trims nor folds case, so " ready" and "Exclude" fall back to "wip" instead of
  // their near matches.
  for (const char* other : {"", "WIP", " ready", "Exclude", "done"}) {
    EXPECT_EQ(normalize_export_state(std::string(other)), "wip") << other;
  }
  EXPECT_EQ(normalize_export_state(std::nullopt), "wip");
}

}  // namespace
}  // namespace vp::project
