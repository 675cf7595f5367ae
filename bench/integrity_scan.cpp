// The integrity scan of a large project: 5,000 node files and 2,000 asset
// records with their files in "resources", about 20 MB in all, generated once
// in a temporary folder. The baseline reads every file of the project once
// with read_file, alternating with the scans, so the report shows what the scan adds to
// the reading itself (walks, record parsing, the id search, the existence
// tests). Both run on a warm page cache after the first iteration.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/files.hpp"
#include "project/asset_records.hpp"
#include "project/project_bind.hpp"
#include "ratio_report.hpp"
#include "storage/integrity_scan.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kNodes = 5000;
constexpr int kAssets = 2000;
constexpr std::size_t kNodeBytes = 3200;      // a short scene of Japanese text
constexpr std::size_t kResourceBytes = 1500;  // a small image file

std::string asset_id(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "0195726d-aaaa-7000-8000-%012d", i);
  return text;
}
std::string node_id(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "0195726d-bbbb-7000-8000-%012d", i);
  return text;
}

void write(const fs::path& path, const std::string& bytes) {
  if (auto ok = vp::write_file_atomic(path, bytes); !ok) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), ok.error().c_str());
    std::abort();
  }
}

// A node file with one paragraph of text and an image of asset (i % kAssets),
// so that most assets are mentioned and a few are orphans.
std::string node_file(int i) {
  static const char* const kSyllables[] = {"あ", "い", "う", "え", "お", "か", "き", "く",
                                           "け", "こ", "さ", "し", "す", "せ", "そ", "。"};
  std::string text;
  for (std::size_t k = 0; text.size() < kNodeBytes; ++k) text += kSyllables[(k * 7 + i) % 16];
  const std::string image = i % 7 == 6 ? std::string() : asset_id(i % kAssets);
  std::string out =
      "{\n  \"id\": \"" + node_id(i) +
      "\",\n  \"format_version\": 1,\n  \"content\": {\"type\": \"root\", \"data\": [";
  out += "{\"node\": {\"type\": \"paragraph\", \"data\": [{\"type\": \"text\", \"data\": \"" +
         text + "\"}]}, \"attributes\": {\"id\": \"" + node_id(i) + "\", \"extra\": {}}}";
  if (!image.empty()) {
    out += ", {\"node\": {\"type\": \"image\", \"data\": {\"src\": \"asset://" + image +
           "\", \"alt\": \"\"}}, \"attributes\": {\"id\": \"" + node_id(i + kNodes) +
           "\", \"extra\": {}}}";
  }
  out += "]}\n}";
  return out;
}

struct Project {
  Project() {
    root = fs::temp_directory_path() / ("vp_bench_integrity_scan_" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* dir : {"nodes", "binds", "AssetMetadata", "resources"}) {
      fs::create_directories(root / dir);
    }
    for (int i = 0; i < kNodes; ++i) write(root / "nodes" / (node_id(i) + ".json"), node_file(i));

    const std::string blob(kResourceBytes, 'x');
    for (int i = 0; i < kAssets; ++i) {
      vp::project::AssetMetadata r;
      r.id = asset_id(i);
      r.asset_type = "image";
      r.source = "relative";
      r.path = "resources/" + r.id + ".png";
      r.title = "Image " + std::to_string(i);
      r.is_trashed = false;
      r.created_at = "2025-03-07T00:00:00+00:00";
      r.updated_at = r.created_at;
      write(root / "AssetMetadata" / (r.id + ".json"),
            vp::project::asset_metadata_to_pretty_json(r));
      // Every tenth file is missing (broken assets); a few files are extra.
      if (i % 10 != 9) write(root / r.path, blob);
      if (i % 100 == 0) write(root / "resources" / ("extra-" + std::to_string(i) + ".png"), blob);
    }

    vp::project::ProjectBind main = vp::project::make_main_bind(node_id(2 * kNodes));
    for (int i = 0; i < kNodes; ++i) {
      vp::project::VirtualNode entry;
      entry.id = node_id(i);
      // Every 50th entry points at an asset that has no record (a ghost).
      if (i % 50 == 0) entry.asset_id = asset_id(kAssets + i);
      entry.link_type = "primary";
      main.nodes[entry.id] = entry;
      main.edges.push_back({"root", entry.id, "0|" + std::to_string(100000 + i) + ":"});
    }
    write(root / "binds" / (main.id + ".json"), vp::project::project_bind_to_pretty_json(main));
    write(root / "binds" / "trush.json",
          vp::project::project_bind_to_pretty_json(vp::project::make_trash_bind()));

    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) {
        ++files;
        bytes += e.file_size();
      }
    }
  }
  ~Project() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
  std::int64_t files = 0;
  std::int64_t bytes = 0;
};

Project& project() {
  static Project p;
  return p;
}

std::size_t scan(benchmark::State& st, const Project& p) {
  vp::storage::ScanOptions options;
  options.note = [](std::string_view) {};
  auto report = vp::storage::scan_project_consistency(p.root, options);
  if (!report) {
    st.SkipWithError(report.error().c_str());
    return 0;
  }
  return report->ghosts.size() + report->orphans.size() + report->broken_assets.size() +
         report->unimported_files.size();
}

// Every file of the project read once, whole, as the floor for the scan.
void read_every_file(benchmark::State& st, const Project& p) {
  auto entries = vp::walk_dir(p.root);
  if (!entries) {
    st.SkipWithError(entries.error().c_str());
    return;
  }
  std::size_t total = 0;
  for (const vp::WalkEntry& e : *entries) {
    if (!e.is_file()) continue;
    if (auto bytes = vp::read_file(e.path)) total += bytes->size();
  }
  benchmark::DoNotOptimize(total);
}

// The scan and its floor alternate one by one (which goes first alternates
// too), each timed on its own, so both meet the same load.
void BM_ScanProjectConsistency(benchmark::State& st) {
  const Project& p = project();
  std::size_t findings = 0;
  bool floor_first = false;
  for (auto _ : st) {
    if (floor_first)
      vp::bench::time_operation("ReadEveryFileOnce", [&] { read_every_file(st, p); });
    vp::bench::time_operation("ScanProjectConsistency", [&] { findings = scan(st, p); });
    if (!floor_first)
      vp::bench::time_operation("ReadEveryFileOnce", [&] { read_every_file(st, p); });
    benchmark::DoNotOptimize(findings);
    floor_first = !floor_first;
  }
  st.counters["files"] = static_cast<double>(p.files);
  st.counters["MB"] = static_cast<double>(p.bytes) / 1e6;
  st.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_ScanProjectConsistency)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return vp::bench::run_with_ratios(argc, argv,
                                    {{"ScanProjectConsistency", "ReadEveryFileOnce", 2.0}});
}
