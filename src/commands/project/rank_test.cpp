/*
 * Pins down the rank generators and the sibling helpers that rely on their order. Fixed tables
 * give exact results, a shared JSON table does the same for cases kept outside the code, and
 * random and repeated placements check only the ordering rule. That rule is plain byte order, in
 * which ":" sorts after the digits and before the lower-case letters, and many of the expected
 * values follow from it.
 */
#include "commands/project/rank.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_parser.hpp"

namespace vp::commands {
namespace {

using project::BindEdge;
using project::ProjectBind;
using project::VirtualNode;

struct Case {
  // Empty stands for no neighbour given, in which case the generators start from kDefaultRank. An
  // empty string is a different input: rank_after answers it with the default rank itself.
  std::optional<std::string> in;
  std::string out;
};

TEST(Rank, After) {
  // The last place steps up, with "9" going to "a". A last character that cannot step, such as
  // "z", "Z" or the "|" of "0|:", gets an "m" appended instead. A final ":" is kept only if the
  // input had one.
  const std::vector<Case> cases = {
      {std::nullopt, "0|h00001:"},
      {"", "0|h00000:"},
      {"0|h00000:", "0|h00001:"},
      {"0|h00009:", "0|h0000a:"},
      {"0|h0000z:", "0|h0000zm:"},
      {"0|h0000Z:", "0|h0000Zm:"},
      {"0|h00000", "0|h00001"},
      {":", "m:"},
      {"0|:", "0|m:"},
  };
  for (const auto& c : cases) EXPECT_EQ(rank_after(c.in), c.out) << c.in.value_or("(none)");
}

TEST(Rank, Before) {
  // The rightmost place above "0" steps down and zeros to its right stay, so "0|h00010:" gives
  // "0|h00000:". For "0|hA000:" the "A" cannot step, so midpoint() looks below "h": 17 digits fit
  // and the one at index 8 is "8". For "0|000000:" it copies the six zeros and then picks "5"
  // below the ":".
  const std::vector<Case> cases = {
      {std::nullopt, "0|g00000:"},
      {"0|h00001:", "0|h00000:"},
      {"0|h00010:", "0|h00000:"},
      {"0|a00000:", "0|900000:"},
      {"0|100000:", "0|000000:"},
      {"h00000", "0|g00000:"},
      {"1|b2|x:", "1|b1:"},
      {"0|:", "0|00000:"},
      {"0|0000:", "0|00000:"},
      // Stepping one place down would give the rank itself or a later one:
      // these sort strictly before their neighbour instead.
      {"0|hA000:", "0|8:"},
      {"0|000000:", "0|0000005:"},
  };
  for (const auto& c : cases) EXPECT_EQ(rank_before(c.in), c.out) << c.in.value_or("(none)");
}

TEST(Rank, Between) {
  struct Pair {
    std::string a, b, out;
  };
  // Where the first differing digits leave a gap, the middle one is taken and the rest dropped: h
  // is 17 and z is 35, so 17 + 9 = 26 gives "q". Without a gap "m" is appended to the first rank.
  // Neighbours that are equal or out of order get a result built from the first one alone, and the
  // bucket also comes from the first.
  const std::vector<Pair> cases = {
      {"0|h00000:", "0|h00002:", "0|h00001:"},
      {"0|h00001:", "0|h00002:", "0|h00001m:"},
      {"0|h00001:", "0|h00001m:", "0|h00001b:"},
      {"0|h00000:", "0|z00000:", "0|q:"},
      {"0|100000:", "0|300000:", "0|2:"},
      {"0|y:", "0|z:", "0|ym:"},
      {"1|h00000:", "0|h00002:", "1|h00001:"},
      {"0|h00000:", "0|h00000:", "0|h00001:"},
      {"0|h00005:", "0|h00001:", "0|h00006:"},
      // A digit appended after the shared digits sorts before them (":" lies
      // between "9" and "a"), so these take a letter in the gap instead.
      {"0|h00001:", "0|h00001b:", "0|h00001a:"},
      {"0|h:", "0|hh:", "0|hd:"},
  };
  for (const auto& c : cases) EXPECT_EQ(rank_between(c.a, c.b), c.out) << c.a << " " << c.b;
}

// The page computes ranks with its own port of these functions; both sides
// read this one table, so the two can never drift apart unnoticed.
TEST(Rank, SharedTableOfCasesHolds) {
  // Without the variable the path is relative to the working directory, which must then be the
  // source root.
  const char* source = std::getenv("VP_TEST_SOURCE_DIR");
  const std::filesystem::path file =
      std::filesystem::path(source ? source : ".") / "tests" / "fixtures" / "rank_cases.json";
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  std::stringstream bytes;
  bytes << in.rdbuf();
  const auto table = json::parse(bytes.str());
  ASSERT_TRUE(table.has_value()) << table.error();
  const Json& t = table.value();
  // A JSON null in the table means no neighbour, as the empty optional does in Case.
  auto optional_rank = [](const Json& v) -> std::optional<std::string> {
    if (v.is_null()) return std::nullopt;
    return v.get<std::string>();
  };
  // An empty list would let the loop below pass without checking anything; the same holds for the
  // other two lists.
  ASSERT_FALSE(t.at("after").empty());
  for (const Json& row : t.at("after")) {
    const auto in_rank = optional_rank(row.at(0));
    EXPECT_EQ(rank_after(in_rank), row.at(1).get<std::string>()) << row.dump();
  }
  ASSERT_FALSE(t.at("before").empty());
  for (const Json& row : t.at("before")) {
    const auto in_rank = optional_rank(row.at(0));
    EXPECT_EQ(rank_before(in_rank), row.at(1).get<std::string>()) << row.dump();
  }
  ASSERT_FALSE(t.at("between").empty());
  for (const Json& row : t.at("between")) {
    EXPECT_EQ(rank_between(row.at(0).get<std::string>(), row.at(1).get<std::string>()),
              row.at(2).get<std::string>())
        << row.dump();
  }
}

TEST(Rank, Split) {
  struct Row {
    std::string in, bucket, digits;
  };
  // A text without "|" gets the bucket "0|". Digits end at a second "|", so "c:" is dropped from
  // "a|b|c:".
  const std::vector<Row> rows = {{"0|h00000:", "0|", "h00000"},
                                 {"h00000:", "0|", "h00000"},
                                 {"a|b|c:", "a|", "b"},
                                 {"0|", "0|", ""}};
  for (const auto& r : rows) {
    const SplitRank s = split_rank(r.in);
    EXPECT_EQ(s.bucket, r.bucket) << r.in;
    EXPECT_EQ(s.digits, r.digits) << r.in;
  }
}

// Ranks as the tree commands make them: from the default, by random steps.
std::vector<std::string> grown_ranks(std::mt19937& rng, std::size_t count) {
  std::vector<std::string> ranks = {std::string(kDefaultRank)};
  while (ranks.size() < count) {
    // x and y refer into `ranks`. Each new rank is complete before push_back may move the
    // elements, and neither reference is used after that.
    const std::string& x = ranks[rng() % ranks.size()];
    const std::string& y = ranks[rng() % ranks.size()];
    switch (rng() % 3) {
      case 0:
        ranks.push_back(rank_after(x));
        break;
      case 1:
        ranks.push_back(rank_before(x));
        break;
      default:
        // The same element may be drawn twice; rank_between then steps past it as rank_after
        // would.
        ranks.push_back(x < y ? rank_between(x, y) : rank_between(y, x));
        break;
    }
  }
  return ranks;
}

std::string random_rank(std::mt19937& rng) {
  static constexpr char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string digits;
  // From 0 to 7 digits in one of three buckets, so empty digits, trailing zeros and neighbours in
  // different buckets turn up, which stepping from the default alone would not cover.
  const std::size_t n = rng() % 8;
  for (std::size_t i = 0; i < n; ++i) digits.push_back(kChars[rng() % 36]);
  return std::string(1, kChars[rng() % 3]) + "|" + digits + ":";
}

TEST(Rank, NewRanksSortStrictlyBetweenTheirNeighbours) {
  // The fixed seed makes a failing pair come up again on the next run.
  std::mt19937 rng(20261215);
  std::vector<std::string> ranks = grown_ranks(rng, 2000);
  for (int i = 0; i < 2000; ++i) ranks.push_back(random_rank(rng));
  for (int i = 0; i < 6000; ++i) {
    std::string a = ranks[rng() % ranks.size()];
    std::string b = ranks[rng() % ranks.size()];
    // Equal ranks leave no room between them, so the strict checks below cannot hold for them.
    if (a == b) continue;
    if (b < a) std::swap(a, b);
    const std::string mid = rank_between(a, b);
    ASSERT_LT(a, mid) << a << " " << b;
    ASSERT_LT(mid, b) << a << " " << b;
    ASSERT_EQ(mid.back(), ':') << a << " " << b;
    ASSERT_LT(rank_before(b), b) << b;
    ASSERT_GT(rank_after(a), a) << a;
  }
}

TEST(Rank, RepeatedPlacementAtEitherEndKeepsSorting) {
  std::string front = "0|h00001:";
  std::string back = front;
  // Enough steps to leave the simple cases behind. After 18 steps `front` is "0|000000:" and can
  // only go lower through midpoint(); after 34 steps `back` ends in "z" and starts to grow by an
  // appended "m".
  for (int i = 0; i < 500; ++i) {
    const std::string earlier = rank_before(front);
    ASSERT_LT(earlier, front) << "step " << i;
    front = earlier;
    const std::string later = rank_after(back);
    ASSERT_GT(later, back) << "step " << i;
    back = later;
  }
  // Halving one gap again and again (always just after the same rank).
  std::string lo = "0|h00001:";
  std::string hi = "0|h00002:";
  for (int i = 0; i < 300; ++i) {
    const std::string mid = rank_between(lo, hi);
    ASSERT_LT(lo, mid) << "step " << i;
    ASSERT_LT(mid, hi) << "step " << i;
    // Only the upper bound moves, so the gap narrows towards `lo`: the first results are
    // "0|h00001m:", "0|h00001b:", "0|h00001a:" and then "0|h00001a5:", where no single letter fits
    // any more.
    hi = mid;
  }
}

TEST(Rank, SiblingsSortByRankAndKeepEdgeOrderForTies) {
  std::vector<BindEdge> edges = {{"root", "c", "0|h00002:"},
                                 {"root", "a", "0|h00001:"},
                                 {"x", "o", "0|a:"},
                                 {"root", "b", "0|h00001:"},
                                 {"root", "d", "0|g:"}};
  auto names = [](const SiblingList& list) {
    std::string out;
    for (const BindEdge& e : list) out += e.child;
    return out;
  };
  EXPECT_EQ(names(sorted_siblings(edges, "root")), "dabc");
  EXPECT_EQ(names(sorted_siblings(edges, "root", "a")), "dbc");
  EXPECT_EQ(names(sorted_siblings(edges, "x")), "o");
  const SiblingList list = sorted_siblings(edges, "root");
  // A position counts within the sorted siblings d, a, b, c, while find_edge_index below counts in
  // the unsorted `edges`. The two numbers are not interchangeable.
  EXPECT_EQ(find_sibling_position(list, "b"), 2u);
  EXPECT_EQ(find_sibling_position(list, "o"), std::nullopt);
  EXPECT_EQ(find_edge_index(edges, "b"), 3u);
  EXPECT_EQ(find_edge_index(edges, "zz"), std::nullopt);
}

TEST(Rank, PrimaryAssetIdsAreRecomputedFromTheNodeTable) {
  ProjectBind bind;
  // A leftover value that must vanish, since the list is replaced and not added to.
  bind.primary_asset_ids = {"stale"};
  bind.nodes["n1"] = VirtualNode{"n1", "b", "primary", "wip"};
  bind.nodes["n2"] = VirtualNode{"n2", "a", "primary", "wip"};
  bind.nodes["n3"] = VirtualNode{"n3", "b", "primary", "ready"};
  bind.nodes["n4"] = VirtualNode{"n4", "c", "reference", "wip"};
  bind.nodes["n5"] = VirtualNode{"n5", std::nullopt, "primary", "wip"};
  sync_primary_asset_ids(bind);
  // "b" appears once although n1 and n3 both hold it; n4 is not primary and n5 has no asset.
  EXPECT_EQ(bind.primary_asset_ids, (std::vector<std::string>{"a", "b"}));
  bind.nodes.clear();
  bind.nodes["n4"] = VirtualNode{"n4", "c", "reference", "wip"};
  sync_primary_asset_ids(bind);
  EXPECT_TRUE(bind.primary_asset_ids.empty());
}

}  // namespace
}  // namespace vp::commands
