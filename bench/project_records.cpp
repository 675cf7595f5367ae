// Reading and writing the two largest project files a writer's project grows:
// a bind of 5,000 nodes and a table of 5,000 asset records.

#include <benchmark/benchmark.h>

#include <string>

#include "project/asset_records.hpp"
#include "project/project_bind.hpp"

namespace {

using namespace vp::project;

// The read benchmarks also compare their results with this count, so the builders must produce
// exactly this many distinct ids.
constexpr int kCount = 5000;

// The same prefix and number give the same id, which lets edges and assets refer to nodes without
// a lookup. For "node" and 3 the result is "node-00000003-7000-8000-000000000021".
std::string id_of(const char* prefix, int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s-%08d-7000-8000-%012d", prefix, i, i * 7);
  return buf;
}

ProjectBind big_bind() {
  ProjectBind bind = make_main_bind(id_of("bind", 0));
  for (int i = 0; i < kCount; ++i) {
    const std::string node = id_of("node", i);
    const std::string asset = id_of("asst", i);
    // Every tenth node hangs from "root" and is the parent of the nine after it: 20 goes under
    // "root", while 23 goes under 23 - 3 = 20.
    bind.nodes[node] = VirtualNode{node, asset, "primary", i % 7 == 0 ? "exclude" : "wip"};
    // Starting at 10000 keeps the number at five digits up to 14999, so the ranks sort as text in
    // the order of i.
    bind.edges.push_back(BindEdge{i % 10 == 0 ? "root" : id_of("node", i - i % 10), node,
                                  "0|h" + std::to_string(10000 + i) + ":"});
    bind.primary_asset_ids.push_back(asset);
  }
  return bind;
}

ProjectAssets big_table() {
  ProjectAssets table;
  for (int i = 0; i < kCount; ++i) {
    AssetMetadata a;
    a.id = id_of("asst", i);
    a.asset_type = i % 3 == 0 ? "image" : "text";
    a.source = "internal";
    a.path = "nodes/" + a.id + ".json";
    a.title = "第" + std::to_string(i) + "章 the chapter title";
    a.is_trashed = i % 50 == 0;
    a.kind = AssetSourceKind::Blob;
    a.created_at = "2025-03-01T21:04:05.123456700+09:00";
    a.updated_at = "2025-03-01T21:04:05.123456700+09:00";
    if (i % 4 == 0) a.meta = vp::Json::parse(R"({"width":1024,"height":768,"ratio":1.5})");
    if (i % 5 == 0) a.todos = std::vector<AssetTodoItem>{{"t1", "check names", false}};
    // std::move is only a cast, so a.id is still intact when it is read as the key; the record is
    // emptied by the assignment that follows.
    table.assets[a.id] = std::move(a);
  }
  return table;
}

void BM_WriteBind(benchmark::State& state) {
  const ProjectBind bind = big_bind();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = project_bind_to_pretty_json(bind);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_WriteBind)->Unit(benchmark::kMillisecond);

void BM_ReadBind(benchmark::State& state) {
  const std::string text = project_bind_to_pretty_json(big_bind());
  for (auto _ : state) {
    auto bind = parse_project_bind(text);
    // The count also catches entries lost or merged on the way, which a successful parse alone
    // would not show.
    if (!bind || bind->nodes.size() != kCount) state.SkipWithError("bind did not read back");
    benchmark::DoNotOptimize(bind);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ReadBind)->Unit(benchmark::kMillisecond);

// Each pass writes both forms, so the figure is the sum of the two writers.
void BM_WriteAssetTable(benchmark::State& state) {
  const ProjectAssets table = big_table();
  for (auto _ : state) {
    std::string pretty = project_assets_to_pretty_json(table);
    std::string compact = project_assets_to_json(table);
    benchmark::DoNotOptimize(pretty);
    benchmark::DoNotOptimize(compact);
  }
}
BENCHMARK(BM_WriteAssetTable)->Unit(benchmark::kMillisecond);

void BM_ReadAssetTable(benchmark::State& state) {
  const std::string text = project_assets_to_pretty_json(big_table());
  for (auto _ : state) {
    auto table = parse_project_assets(text);
    if (!table || table->assets.size() != kCount) state.SkipWithError("table did not read back");
    benchmark::DoNotOptimize(table);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ReadAssetTable)->Unit(benchmark::kMillisecond);

// One record file at a time, as the broker reads the AssetMetadata folder.
void BM_ReadAssetRecordFiles(benchmark::State& state) {
  std::vector<std::string> files;
  // The loop binds to a member of the temporary table, which keeps the whole table alive until the
  // loop ends.
  for (const auto& [id, record] : big_table().assets)
    files.push_back(asset_metadata_to_pretty_json(record));
  for (auto _ : state) {
    std::size_t ok = 0;
    // Each success adds one, so a single failed record leaves the sum short of files.size().
    for (const std::string& f : files) ok += parse_asset_metadata(f).has_value();
    if (ok != files.size()) state.SkipWithError("a record did not read back");
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_ReadAssetRecordFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
