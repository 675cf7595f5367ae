#include "commands/project/rank.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace vp::commands {
namespace {

constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kNone = -1;        // no lower bound at this position
constexpr int kUnbounded = 256;  // no upper bound at this position

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 0;
}

bool is_digit_char(int byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z');
}

int byte_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// The rank generators' first choice: a short rank that keeps the neighbour's
// digits and changes one place. It does not always sort on the right side of
// its neighbours ("0|h00001:" and "0|h00001b:" give "0|h000015:", which sorts
// before both); the public functions check it and fall back to midpoint().
std::string plain_after(std::string_view rank) {
  std::string text(rank);
  if (text.empty()) return std::string(kDefaultRank);
  const bool colon = text.back() == ':';
  if (colon) text.pop_back();
  if (text.empty()) return "m:";
  char& last = text.back();
  if ((last >= '0' && last <= '8') || (last >= 'a' && last <= 'y')) {
    ++last;
  } else if (last == '9') {
    last = 'a';
  } else {
    text.push_back('m');
  }
  if (colon) text.push_back(':');
  return text;
}

std::string plain_before(std::string_view rank) {
  SplitRank split = split_rank(rank);
  for (std::size_t i = split.digits.size(); i-- > 0;) {
    char& c = split.digits[i];
    if (static_cast<unsigned char>(c) <= '0') continue;
    if (c == 'a') {
      c = '9';
    } else if ((c >= 'b' && c <= 'z') || (c >= '1' && c <= '9')) {
      --c;
    }
    return split.bucket + split.digits + ":";
  }
  return split.bucket + "00000:";
}

std::string plain_between(std::string_view a, std::string_view b) {
  const SplitRank sa = split_rank(a);
  const SplitRank sb = split_rank(b);
  if (!(sa.digits < sb.digits)) return plain_after(a);
  std::size_t i = 0;
  while (i < sa.digits.size() && sa.digits[i] == sb.digits[i]) ++i;
  const int f = i < sa.digits.size() ? digit_value(sa.digits[i]) : 0;
  const int g = digit_value(sb.digits[i]);
  std::string digits;
  if (g > f + 1) {
    digits = sa.digits.substr(0, i);
    digits.push_back(kDigits[static_cast<std::size_t>(f + (g - f) / 2)]);
  } else {
    digits = sa.digits + "m";
  }
  return sa.bucket + digits + ":";
}

// A text ending in ":" that sorts strictly after `lo` (when given) and strictly
// before `hi` (when given), built from digits and lower-case letters and the
// common start of the neighbours; nothing when no such text exists (an upper
// neighbour holding bytes below "0").
std::optional<std::string> midpoint(std::optional<std::string_view> lo,
                                    std::optional<std::string_view> hi) {
  std::string out;
  bool lo_tight = lo.has_value();
  bool hi_tight = hi.has_value();
  for (std::size_t i = 0;; ++i) {
    const int l = lo_tight && i < lo->size() ? byte_at(*lo, i) : kNone;
    if (hi_tight && i >= hi->size()) return std::nullopt;  // `out` would extend `hi`
    const int h = hi_tight ? byte_at(*hi, i) : kUnbounded;
    // A digit strictly between the two bounds ends the search.
    std::string room;
    for (char c : kDigits) {
      if (c > l && c < h) room.push_back(c);
    }
    if (!room.empty()) {
      out.push_back(room[room.size() / 2]);
      out.push_back(':');
      return out;
    }
    if (l < ':' && ':' < h) {
      out.push_back(':');
      return out;
    }
    if (l == h) {
      out.push_back(static_cast<char>(l));
      continue;
    }
    // The bounds are neighbours here: follow one of them and leave the other.
    if (h == kUnbounded) {
      out.push_back(static_cast<char>(l));
    } else if (l == kNone || (l == ':' && is_digit_char(h))) {
      out.push_back(static_cast<char>(h));
      lo_tight = false;
    } else {
      out.push_back(static_cast<char>(l));
      hi_tight = false;
    }
  }
}

}  // namespace

SplitRank split_rank(std::string_view rank) {
  SplitRank out;
  const std::size_t bar = rank.find('|');
  if (bar == std::string_view::npos) {
    out.bucket = "0|";
    out.digits = std::string(rank);
  } else {
    out.bucket = std::string(rank.substr(0, bar + 1));
    std::string_view rest = rank.substr(bar + 1);
    out.digits = std::string(rest.substr(0, rest.find('|')));
  }
  if (!out.digits.empty() && out.digits.back() == ':') out.digits.pop_back();
  return out;
}

std::string rank_after(std::optional<std::string_view> rank) {
  // Stepping the last place up or appending a letter always sorts later.
  return plain_after(rank.value_or(kDefaultRank));
}

std::string rank_before(std::optional<std::string_view> rank) {
  const std::string_view r = rank.value_or(kDefaultRank);
  std::string plain = plain_before(r);
  if (plain < r) return plain;
  // Keep the bucket when the rank has one, so the result stays a rank.
  const std::size_t bar = r.find('|');
  if (bar != std::string_view::npos) {
    if (auto below = midpoint(std::nullopt, r.substr(bar + 1))) {
      return std::string(r.substr(0, bar + 1)) + *below;
    }
  }
  if (auto below = midpoint(std::nullopt, r)) return *below;
  return plain;
}

std::string rank_between(std::string_view a, std::string_view b) {
  std::string plain = plain_between(a, b);
  if (!(a < b)) return plain;  // no room: neighbours equal or out of order
  if (a < plain && plain < b) return plain;
  if (auto mid = midpoint(a, b)) return *mid;
  return plain;
}

SiblingList sorted_siblings(std::vector<project::BindEdge>& edges, std::string_view parent,
                            std::optional<std::string_view> except) {
  SiblingList out;
  for (project::BindEdge& edge : edges) {
    if (edge.parent != parent) continue;
    if (except && edge.child == *except) continue;
    out.emplace_back(edge);
  }
  std::stable_sort(
      out.begin(), out.end(),
      [](const project::BindEdge& x, const project::BindEdge& y) { return x.rank < y.rank; });
  return out;
}

std::optional<std::size_t> find_edge_index(const std::vector<project::BindEdge>& edges,
                                           std::string_view node_id) {
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].child == node_id) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> find_sibling_position(const SiblingList& siblings,
                                                 std::string_view node_id) {
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get().child == node_id) return i;
  }
  return std::nullopt;
}

void sync_primary_asset_ids(project::ProjectBind& bind) {
  std::set<std::string> ids;
  for (const auto& [key, node] : bind.nodes) {
    if (node.link_type == project::kPrimaryLinkType && node.asset_id) ids.insert(*node.asset_id);
  }
  bind.primary_asset_ids.assign(ids.begin(), ids.end());
}

}  // namespace vp::commands
