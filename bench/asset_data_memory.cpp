// Peak resident memory of an asset-data reply against the size of the file it
// carries: cmd_get_asset_data through the broker, then the reply laid out as
// the compact JSON text a backend sends, for files of 8, 32 and 60 MiB (after
// a first one of 1 MiB that is not counted). The
// yardstick is the file's size, measured in the same run; the goal is a peak
// growth of at most six times it (the text alone is some 3.6 bytes per byte).
// A file above the reply bound must be refused without any growth.
//
// The peak is the kernel's high-water mark (VmHWM), reset before each case
// through /proc/self/clear_refs.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "base/json_writer.hpp"
#include "commands/assets/asset_commands.hpp"
#include "project/asset_records.hpp"
#include "storage/broker/broker.hpp"
#include "storage/broker/broker_state.hpp"
#include "verdict.hpp"

namespace {

namespace fs = std::filesystem;
using vp::Json;

constexpr double kGoal = 6.0;

// A field of /proc/self/status in bytes.
std::uint64_t status_bytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::stoull(line.substr(key.size())) * 1024;
  }
  return 0;
}

bool reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out.flush());
}

void write_asset(const fs::path& root, const std::string& id, std::uint64_t size) {
  std::string bytes(size, '\0');
  std::mt19937_64 random(size);
  for (char& c : bytes) c = static_cast<char>(random());
  bytes.replace(0, 8, "\x89PNG\r\n\x1A\n");
  std::ofstream(root / "resources" / (id + ".png"), std::ios::binary) << bytes;
  vp::project::AssetMetadata record;
  record.id = id;
  record.asset_type = "image";
  record.source = "relative";
  record.path = "resources/" + id + ".png";
  record.title = id;
  record.created_at = record.updated_at = "2025-01-01T00:00:00+09:00";
  std::ofstream(root / "AssetMetadata" / (id + ".json"))
      << vp::project::asset_metadata_to_pretty_json(record);
}

}  // namespace

int main() {
  const fs::path root =
      fs::temp_directory_path() / ("vp_bench_asset_data_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "resources");
  fs::create_directories(root / "AssetMetadata");
  auto queue = vp::storage::make_broker_queue();
  std::optional<vp::storage::BrokerTask> task;
  task.emplace(std::move(queue.receiver), vp::storage::create_project_stores_at(root));

  struct Case {
    const char* id;
    std::uint64_t size;
  };
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // The first reply also pays for what any first call does once (the
  // broker's and the allocator's first use): not counted.
  const Case cases[] = {{"0195726d-1a2b-7c3d-8e4f-000000000001", 1 * kMiB},
                        {"0195726d-1a2b-7c3d-8e4f-000000000008", 8 * kMiB},
                        {"0195726d-1a2b-7c3d-8e4f-000000000032", 32 * kMiB},
                        {"0195726d-1a2b-7c3d-8e4f-000000000060", 60 * kMiB}};
  bool all_met = true;
  std::printf("%-12s %14s %14s %8s\n", "file", "peak growth", "reply text", "ratio");
  for (const Case& c : cases) {
    write_asset(root, c.id, c.size);
    const Json args = {{"request", {{"asset_id", c.id}, {"request_type", {{"type", "Full"}}}}}};
    if (!reset_peak()) {
      std::printf("cannot reset the peak (/proc/self/clear_refs)\n");
      return 1;
    }
    const std::uint64_t before = status_bytes("VmRSS");
    std::size_t text_size = 0;
    {
      auto reply = vp::commands::cmd_get_asset_data(args, queue.state);
      if (!reply) {
        std::printf("%s: %s\n", c.id, reply.error().c_str());
        return 1;
      }
      text_size = vp::json::to_compact(*reply).size();
    }
    const std::uint64_t growth = status_bytes("VmHWM") - before;
    const double ratio = static_cast<double>(growth) / static_cast<double>(c.size);
    fs::remove(root / "resources" / (std::string(c.id) + ".png"));
    if (&c == &cases[0]) continue;
    all_met = all_met && ratio <= kGoal;
    vp::bench::report_verdict("peak growth / file size, " + std::to_string(c.size / kMiB) + " MiB",
                              vp::bench::figure_text(ratio, "x"),
                              "<= " + vp::bench::figure_text(kGoal, "x"), ratio <= kGoal);
    std::printf("%6llu MiB %11.1f MiB %10.1f MiB %7.2fx  goal <= %.0fx  %s\n",
                static_cast<unsigned long long>(c.size / kMiB), static_cast<double>(growth) / kMiB,
                static_cast<double>(text_size) / kMiB, ratio, kGoal,
                ratio <= kGoal ? "met" : "NOT MET");
  }

  // Above the bound: refused before anything is read.
  const char* big = "0195726d-1a2b-7c3d-8e4f-000000000099";
  write_asset(root, big, 8);
  fs::resize_file(root / "resources" / (std::string(big) + ".png"),
                  vp::storage::kMaxAssetDataBytes + 1);
  reset_peak();
  const std::uint64_t before = status_bytes("VmRSS");
  auto refused = vp::commands::cmd_get_asset_data(
      Json{{"request", {{"asset_id", big}, {"request_type", {{"type", "Full"}}}}}}, queue.state);
  const std::uint64_t growth = status_bytes("VmHWM") - before;
  const bool refused_ok = !refused && growth < 4 * kMiB;
  std::printf("64 MiB + 1: %s, peak growth %.1f MiB  %s\n", refused ? "answered" : "refused",
              static_cast<double>(growth) / kMiB, refused_ok ? "met" : "NOT MET");
  vp::bench::report_verdict("64 MiB + 1 refused, peak growth",
                            vp::bench::figure_text(static_cast<double>(growth) / kMiB, " MiB") +
                                (refused ? " (answered)" : ""),
                            "refused, < 4 MiB", refused_ok);

  task.reset();
  fs::remove_all(root);
  return all_met && refused_ok ? 0 : 1;
}
