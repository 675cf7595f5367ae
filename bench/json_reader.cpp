// The strict JSON reader on a generated document of about 1 MB: objects,
// arrays, Japanese text and numbers, shaped like a large bind with its nodes.
// Parsing into a value, the typed read of the same text, and the writers.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json_kit.hpp"

namespace {

// The mix of members is deliberate work for the typed read: optional strings, a vector of doubles,
// a signed integer and an untyped JSON value. The names must stay in step with the keys that
// document() writes.
struct BenchNode {
  std::string id;
  std::optional<std::string> asset_id;
  std::string link_type;
  std::optional<std::string> export_state;
  std::string title;
  std::vector<double> scores;
  std::int64_t count = 0;
  std::optional<vp::Json> meta;
};

struct BenchEdge {
  std::string parent;
  std::string child;
  std::string rank;
};

struct BenchDoc {
  std::string id;
  std::string name;
  std::unordered_map<std::string, BenchNode> nodes;
  std::vector<BenchEdge> edges;
  std::vector<std::string> primary_asset_ids;
};

}  // namespace

// These specializations tie each JSON key to a struct member. They stand between the two unnamed
// namespaces because a template can't be specialized from inside an unrelated namespace, and they
// must come before the first from_text or from_value that uses them.
template <>
struct vp::json::Record<BenchNode> {
  static constexpr std::string_view name = "BenchNode";
  static constexpr auto fields =
      std::tuple{field("id", &BenchNode::id),
                 field("asset_id", &BenchNode::asset_id).defaulted(),
                 field("link_type", &BenchNode::link_type).defaulted(),
                 field("export_state", &BenchNode::export_state).defaulted(),
                 field("title", &BenchNode::title),
                 field("scores", &BenchNode::scores),
                 field("count", &BenchNode::count),
                 field("meta", &BenchNode::meta)};
};
template <>
struct vp::json::Record<BenchEdge> {
  static constexpr std::string_view name = "BenchEdge";
  static constexpr auto fields =
      std::tuple{field("parent", &BenchEdge::parent), field("child", &BenchEdge::child),
                 field("rank", &BenchEdge::rank)};
};
template <>
struct vp::json::Record<BenchDoc> {
  static constexpr std::string_view name = "BenchDoc";
  static constexpr auto fields = std::tuple{
      field("id", &BenchDoc::id), field("name", &BenchDoc::name),
      field("nodes", &BenchDoc::nodes).defaulted(), field("edges", &BenchDoc::edges).defaulted(),
      field("primary_asset_ids", &BenchDoc::primary_asset_ids).defaulted()};
};

namespace {

// Fills 32 of the 36 places with hex digits, each from the low four bits of one draw, and leaves
// the dashes at 8, 13, 18 and 23. No version or variant bits are set, so only the shape is that of
// a UUID.
std::string uuid_like(std::mt19937_64& rng) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(36, '-');
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    s[i] = kHex[rng() & 15];
  }
  return s;
}

// The text is built on the first call and shared by the benchmarks here. The fixed seed gives the
// same draws in every run, so figures from different runs compare the same input.
const std::string& document() {
  static const std::string text = [] {
    std::mt19937_64 rng(42);
    // The last two entries hold real backslashes and quotes, not a newline, so the writer must
    // escape them and the readers must undo the escapes.
    const char* const words[] = {"吾輩",   "は",         "猫",      "である。", "名前",
                                 "はまだ", "無い。",     "どこで",  "生れたか", "とんと",
                                 "見当",   "がつかぬ。", "chapter", "\\n",      "\\\"q\\\""};
    vp::Json doc = vp::Json::object();
    doc["id"] = uuid_like(rng);
    doc["name"] = "長編 第一部";
    vp::Json nodes = vp::Json::object();
    vp::Json edges = vp::Json::array();
    vp::Json primary = vp::Json::array();
    std::string previous = "root";
    std::size_t size = 0;
    // The size is a running estimate from the node and edge serialized on their own plus a flat
    // 60, so the final text is only roughly a megabyte.
    while (size < 1'000'000) {
      const std::string id = uuid_like(rng);
      vp::Json node = vp::Json::object();
      node["id"] = id;
      node["asset_id"] = uuid_like(rng);
      node["link_type"] = "primary";
      node["export_state"] = (rng() % 5 == 0) ? vp::Json(nullptr) : vp::Json("wip");
      std::string title;
      for (int w = 0; w < 12; ++w) title += words[rng() % std::size(words)];
      node["title"] = title;
      vp::Json scores = vp::Json::array();
      // Division by 97 gives mostly long fractions, such as 1 / 97 = 0.010309..., so number
      // parsing and printing get real work.
      for (int k = 0; k < 6; ++k) scores.push_back(static_cast<double>(rng() % 100000) / 97.0);
      node["scores"] = scores;
      // The cast comes before the subtraction because the draw is unsigned and would wrap below
      // zero. A remainder of 5 gives -999995; the range is -1000000 to 999999.
      node["count"] = static_cast<std::int64_t>(rng() % 2000000) - 1000000;
      node["meta"] = {
          {"words", rng() % 10000}, {"flags", {true, false, nullptr}}, {"note", "メモ"}};
      primary.push_back(node["asset_id"]);
      vp::Json edge = {{"parent", previous},
                       {"child", id},
                       {"rank", "0|h" + std::to_string(rng() % 100000) + ":"}};
      // Both values must be measured, and the asset id copied, before the moves below empty them.
      size += vp::json::to_pretty(node).size() + vp::json::to_pretty(edge).size() + 60;
      nodes[id] = std::move(node);
      edges.push_back(std::move(edge));
      // Each node becomes the parent of the next, so the edges form one long chain that starts at
      // "root".
      previous = id;
    }
    doc["nodes"] = std::move(nodes);
    doc["edges"] = std::move(edges);
    doc["primary_asset_ids"] = primary;
    return vp::json::to_pretty(doc);
  }();
  return text;
}

// Calling document() before the loop keeps its construction out of the timing. The parsed value is
// destroyed at the end of each pass, so freeing it is timed too.
void BM_Parse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto value = vp::json::parse(text);
    if (!value) state.SkipWithError(value.error().c_str());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// Goes from the text to a filled BenchDoc, to be set against BM_Parse, which stops at the untyped
// value.
void BM_TypedReadFromText(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto doc = vp::json::from_text<BenchDoc>(text);
    if (!doc) state.SkipWithError(doc.error().c_str());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TypedReadFromText)->Unit(benchmark::kMillisecond);

// Parses once before the loop, so only the conversion from value to structs is timed.
void BM_TypedReadFromValue(benchmark::State& state) {
  const auto value = vp::json::parse(document());
  for (auto _ : state) {
    auto doc = vp::json::from_value<BenchDoc>(*value);
    if (!doc) state.SkipWithError(doc.error().c_str());
    benchmark::DoNotOptimize(doc);
  }
}
BENCHMARK(BM_TypedReadFromValue)->Unit(benchmark::kMillisecond);

void BM_WritePretty(benchmark::State& state) {
  const auto value = vp::json::parse(document());
  for (auto _ : state) {
    auto text = vp::json::to_pretty(*value);
    benchmark::DoNotOptimize(text);
  }
  // The document is itself to_pretty output, so its length stands for the bytes written in each
  // pass.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(BM_WritePretty)->Unit(benchmark::kMillisecond);

void BM_WriteCompact(benchmark::State& state) {
  const auto value = vp::json::parse(document());
  for (auto _ : state) {
    auto text = vp::json::to_compact(*value);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);

// For comparison: the JSON library's own (lenient) parser on the same text.
void BM_LibraryParseForComparison(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    // The null argument means no parser callback, and false turns exceptions off, so bad input
    // would give a discarded value instead of a throw.
    auto value = vp::Json::parse(text, nullptr, false);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LibraryParseForComparison)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
