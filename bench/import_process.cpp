// The whole `import` of the largest fixture book (about 1 MB of Shift_JIS) as
// a writer runs it, one process from start to exit, against a yardstick
// process that only decodes the same bytes with ICU and writes the same node
// files with write_file_atomic (each synced, as the import's are). Rounds
// interleave the two, each into a fresh folder; the figure is the ratio of
// their medians, with a goal of 2x. The yardstick takes the node files' bytes
// from one prepared file, which stays in the page cache.
//
//   vp_bench_import_process [path/to/virako-pennwick] [rounds]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "icu_decode.hpp"
#include "process_timing.hpp"
#include "project/project_layout.hpp"
#include "verdict.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kBook =
    fs::path(VP_SOURCE_DIR) / "tests" / "fixtures" / "aozora" / "nagatsuka-takashi_tsuchi.txt";

using vp::bench::icu_decode;

// The prepared file: for each node file a line "<name> <size>\n" and its bytes.
int yardstick(const fs::path& book, const fs::path& blob, const fs::path& out) {
  auto bytes = vp::read_file(book);
  if (!bytes) return 1;
  const std::string text = icu_decode(*bytes);
  if (text.empty()) return 1;
  auto files = vp::read_file(blob);
  if (!files) return 1;
  std::size_t at = 0;
  while (at < files->size()) {
    const std::size_t space = files->find(' ', at);
    const std::size_t end = files->find('\n', space);
    const std::string name = files->substr(at, space - at);
    const std::size_t size = std::stoul(files->substr(space + 1, end - space - 1));
    if (!vp::write_file_atomic(out / name, std::string_view(*files).substr(end + 1, size))) {
      return 1;
    }
    at = end + 1 + size;
  }
  return 0;
}

double run(const std::vector<std::string>& command) {
  return vp::bench::run_process(command).wall_ms;
}

fs::path fresh_project(const fs::path& where) {
  fs::remove_all(where);
  if (!vp::project::create_project_skeleton(where, "bench")) std::exit(1);
  return where;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--yardstick") {
    return yardstick(argv[2], argv[3], argv[4]);
  }
  const std::string program = argc > 1 ? argv[1] : VP_PROGRAM;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  const std::string self = fs::canonical("/proc/self/exe").string();
  const fs::path work =
      fs::temp_directory_path() / ("vp_bench_import_process_" + std::to_string(::getpid()));
  fs::create_directories(work);

  // One import gives the node files the yardstick writes.
  const fs::path first = fresh_project(work / "first");
  run({program, "import", "-f", kBook.string(), "-p", first.string()});
  std::string blob;
  std::size_t count = 0;
  for (const auto& e : fs::directory_iterator(first / "nodes")) {
    auto bytes = vp::read_file(e.path());
    if (!bytes) return 1;
    blob += e.path().filename().string() + " " + std::to_string(bytes->size()) + "\n" + *bytes;
    ++count;
  }
  const fs::path blob_file = work / "nodes.blob";
  if (!vp::write_file_atomic(blob_file, blob)) return 1;

  std::vector<double> import_ms, yard_ms;
  for (int r = 0; r < rounds; ++r) {
    const fs::path project = fresh_project(work / "project");
    import_ms.push_back(run({program, "import", "-f", kBook.string(), "-p", project.string()}));
    const fs::path out = work / "yardstick";
    fs::remove_all(out);
    fs::create_directories(out);
    yard_ms.push_back(run({self, "--yardstick", kBook.string(), blob_file.string(), out.string()}));
  }
  fs::remove_all(work);

  const double import_median = vp::bench::median_of(import_ms);
  const double yard_median = vp::bench::median_of(yard_ms);
  const double ratio = import_median / yard_median;
  std::printf("medians of %d interleaved rounds; load average %.1f; %zu node files, %.1f MB\n",
              rounds, vp::bench::load_average(), count, static_cast<double>(blob.size()) / 1e6);
  std::printf("yardstick (ICU decode + write_file_atomic) %8.1f ms\n", yard_median);
  std::printf("virako-pennwick import                    %8.1f ms\n", import_median);
  std::printf("import / yardstick %6.2fx   goal <= 2x  %s\n", ratio,
              ratio <= 2.0 ? "met" : "NOT MET");
  vp::bench::report_verdict("import / ICU decode and atomic write",
                            vp::bench::figure_text(ratio, "x"), "<= 2x", ratio <= 2.0);
  return vp::bench::exit_status();
}
