// The export of the largest fixture book (about 1 MB of Shift_JIS, imported
// into a project once, before any timing) to each format and encoding, each
// against write_file_atomic of as many bytes as that export writes, in the
// same run: the ratio is what reading the nodes, rendering and encoding add
// to the write itself.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "interchange/export/export_runner.hpp"
#include "interchange/import/text_import.hpp"
#include "ratio_report.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vp::interchange;

// One export to measure. The label only builds the benchmark names; format and encoding are what
// run_of hands to the exporter.
struct Target {
  std::string format;
  // With nullopt the exporter gets no encoding at all; the label of such a text target then reads
  // utf-8.
  std::optional<std::string> encoding;
  std::string label;  // "txt/utf-8", …
};

const std::vector<Target> kTargets = {
    {"txt", std::nullopt, "txt/utf-8"},
    {"txt", "shift_jis", "txt/shift_jis"},
    {"aozora", std::nullopt, "aozora/utf-8"},
    {"aozora", "shift_jis", "aozora/shift_jis"},
    {"rtf", std::nullopt, "rtf"},
};

// The path is the same in each run, so main's first remove_all also clears what a run ended by
// give_up left behind.
const fs::path& work_dir() {
  static const fs::path dir = fs::temp_directory_path() / "vp_bench_export_book";
  return dir;
}

ExportRun run_of(const std::string& project, const std::string& bind_id, const Target& target) {
  return ExportRun{.project_root = project,
                   .format = target.format,
                   .target = "project",
                   .bind_id = bind_id,
                   .include_export_states = {"outline", "candidate", "wip", "ready", "exclude"},
                   .default_name = "book",
                   .encoding = target.encoding};
}

// Log sink that drops each message, so printing adds nothing to the timed exports.
void quiet(vp::logging::LogLevel, vp::logging::LogCode, std::string_view) {}

// For failures before the benchmarks start. Inside the timed loops an error goes to SkipWithError
// instead, which marks that benchmark alone as failed.
[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "export_book: %s\n", why.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  fs::remove_all(work_dir());
  const fs::path project = work_dir() / "project";
  const fs::path book =
      fs::path(VP_SOURCE_DIR) / "tests" / "fixtures" / "aozora" / "nagatsuka-takashi_tsuchi.txt";
  auto imported = import_text_file(project, book, false, "aozora");
  if (!imported) give_up(imported.error());
  const std::string root = vp::path_to_utf8(project);

  std::vector<vp::bench::Ratio> ratios;
  for (const Target& target : kTargets) {
    const ExportRun run = run_of(root, imported->bind_id, target);
    // One export outside the timing gives the size the baseline writes.
    auto first = run_export_internal(run, quiet);
    if (!first) give_up(first.error());
    const auto size = fs::file_size(vp::path_from_utf8(first->path));
    // Only the length has to match the export: the filler spares the baseline any reading,
    // rendering or encoding.
    const std::string bytes(size, 'x');
    const std::string name = "BM_Export/" + target.label;
    const std::string baseline = "BM_WriteFileAtomic/" + target.label;
    // The lambda copies run because it is called from run_with_ratios, after this loop and its
    // locals are gone.
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) {
      for (auto _ : state) {
        auto done = run_export_internal(run, quiet);
        if (!done) state.SkipWithError(done.error().c_str());
        benchmark::DoNotOptimize(done);
      }
    })->Unit(benchmark::kMillisecond);
    // The label holds a slash in most targets, so the file is numbered instead. One ratio is
    // pushed at the end of each round, which gives plain-0 for txt/utf-8 up to plain-4 for rtf.
    const fs::path plain = work_dir() / ("plain-" + std::to_string(ratios.size()));
    benchmark::RegisterBenchmark(baseline.c_str(), [plain, bytes](benchmark::State& state) {
      for (auto _ : state) {
        auto done = vp::write_file_atomic(plain, bytes);
        if (!done) state.SkipWithError(done.error().c_str());
      }
      state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    })->Unit(benchmark::kMillisecond);
    ratios.push_back({name, baseline, 0});
  }

  // The registered benchmarks run here. The exports read the project and the baselines write
  // beside it, so the folder may go only after this returns.
  const int status = vp::bench::run_with_ratios(argc, argv, ratios);
  fs::remove_all(work_dir());
  return status;
}
