/*
 * Damages files in a temporary project, repairs them, and then looks at the report's counts, at
 * what was kept under a ".broken-" name, and at a second check, which must find no issues. The
 * first test runs the whole-folder repair on a bind and asset records; the other two repair single
 * node files, including entries that are not regular files.
 */
#include "storage/project_repair.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json_reader.hpp"
#include "base/paths.hpp"
#include "project/asset_records.hpp"
#include "project/project_bind.hpp"
#include "storage/damaged_files.hpp"
#include "storage/data_check.hpp"
#include "storage/integrity_test_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using integrity_testing::TempProject;

// The ids differ only in their last digit, so they sort as a, b, c; the order expected of the
// rebuilt bind agrees with that.
constexpr const char* kA = "0195726d-0000-7000-8000-00000000000a";
constexpr const char* kB = "0195726d-0000-7000-8000-00000000000b";
constexpr const char* kC = "0195726d-0000-7000-8000-00000000000c";

// The one entry of `folder` whose name starts with `name` + ".broken-".
fs::path kept_copy(const fs::path& folder, const std::string& name) {
  // The suffix holds the time of the repair, which the test cannot know, so the copy is found by
  // its prefix. Any count but one fails the test without stopping it, hence the empty path for the
  // case of none.
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().starts_with(name + ".broken-")) found.push_back(e.path());
  }
  EXPECT_EQ(found.size(), 1u) << folder << " " << name;
  return found.empty() ? fs::path() : found.front();
}

std::string bytes_of(const fs::path& file) {
  // Binary mode, because the damaged contents include zero bytes and must compare exactly.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(RepairProjectFolder, DamagedBindAndAssetRecordsAreKeptAsideAndRebuilt) {
  TempProject p;
  p.project_file("0.1.0");
  p.record(kA, "relative", "nodes/a.json");
  // Intact but in the trash: this record must not turn up in the rebuilt bind.
  p.record(kC, "relative", "nodes/c.json", /*trashed=*/true);
  p.write(std::string("nodes/") + kB + ".json",
          R"({"id":"b","format_version":1,"content":{"type":"root","data":[]}})");
  // Cut in the middle of a key, after the id and the name, which can therefore still be recovered.
  const std::string cut_bind = R"({"id":"0195","name":"本編","nodes":{"n1":{"id":"n1","asset_)";
  p.write("binds/0195.json", cut_bind);
  // The record of a text whose node file is still there, and one of nothing.
  const std::string cut_record =
      std::string(R"({"id":")") + kB + R"(","asset_type":"text","title":"第二章","pa)";
  p.write(std::string("AssetMetadata/") + kB + ".json", cut_record);
  // The length is given because a string built from the literal alone would end at its first zero
  // byte. No node file has this id.
  p.write("AssetMetadata/0195726d-0000-7000-8000-00000000000d.json", std::string("\0\0\0", 3));
  // Cut off before its title: the chapter's first words name it.
  constexpr const char* kE = "0195726d-0000-7000-8000-00000000000e";
  p.write(std::string("nodes/") + kE + ".json",
          R"({"id":"e","format_version":1,"content":{"type":"root","data":[{"attributes":{"id":)"
          R"("0195726d-0000-7000-8000-000000000003","extra":{}},"node":{"type":"paragraph","data":)"
          R"([{"type":"text","data":"雨の日の朝、駅前の古い喫茶店で彼女を待っていた。"}]}}]}})");
  p.write(std::string("AssetMetadata/") + kE + ".json",
          std::string(R"({"id":")") + kE + R"(","as)");

  auto r = repair_project_folder(p.root());
  ASSERT_TRUE(r) << r.error();
  // The bind and the records ending in b, d and e. The one ending in d is only set aside, yet it
  // counts.
  EXPECT_EQ(r->fixed_files, 4u);
  EXPECT_EQ(r->issues_found, 0u);
  for (const auto& e : r->results) {
    EXPECT_TRUE(e.status == "OK" || e.status == "FIXED") << e.file << " " << e.status;
  }

  // The damaged bytes are kept exactly as they were.
  EXPECT_EQ(bytes_of(kept_copy(p / "binds", "0195.json")), cut_bind);
  EXPECT_EQ(bytes_of(kept_copy(p / "AssetMetadata", std::string(kB) + ".json")), cut_record);
  EXPECT_EQ(bytes_of(kept_copy(p / "AssetMetadata", "0195726d-0000-7000-8000-00000000000d.json")),
            std::string("\0\0\0", 3));
  EXPECT_FALSE(p.has("AssetMetadata/0195726d-0000-7000-8000-00000000000d.json"));

  // The bind keeps its id and name and holds the chapters that are not in
  // the trash, in the order they were made.
  auto bind = project::parse_project_bind(p.read("binds/0195.json"));
  ASSERT_TRUE(bind) << bind.error();
  EXPECT_EQ(bind->id, "0195");
  EXPECT_EQ(bind->name, "本編");
  std::vector<std::string> held;
  for (const auto& edge : bind->edges) {
    EXPECT_EQ(edge.parent, "root");
    held.push_back(*bind->nodes.at(edge.child).asset_id);
  }
  // The chapters ending in b and e can be here only if their records were rebuilt before the bind
  // was.
  EXPECT_EQ(held, (std::vector<std::string>{kA, kB, kE}));

  auto record = project::parse_asset_metadata(p.read(std::string("AssetMetadata/") + kB + ".json"));
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->title, "第二章");
  EXPECT_EQ(record->path, std::string("nodes/") + kB + ".json");

  auto named = project::parse_asset_metadata(p.read(std::string("AssetMetadata/") + kE + ".json"));
  ASSERT_TRUE(named) << named.error();
  // The first 20 of the paragraph's 24 characters. The cut counts characters, not bytes, as each
  // of these takes three bytes in UTF-8.
  EXPECT_EQ(named->title, "雨の日の朝、駅前の古い喫茶店で彼女を待っ");

  auto again = check_project_data_files(p.root());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->issues_found, 0u);
}

TEST(RepairNodeFile, TheReadableTextIsKeptAndTheDamagedFileSetAside) {
  // The first paragraph is whole, with its text split over two nodes and a JSON escape; the second
  // breaks off inside a string. The salvage joins the nodes of a paragraph, giving one string for
  // each paragraph.
  const std::string ir_start =
      R"({"id":"n","format_version":1,"content":{"type":"root","data":[)"
      R"({"attributes":{"id":"0195726d-0000-7000-8000-000000000001","extra":{}},"node":{"type":"paragraph","data":[{"type":"text","data":"一行目"},{"type":"text","data":"\u3042\n"}]}},)"
      R"({"attributes":{"id":"0195726d-0000-7000-8000-000000000002","extra":{}},"node":{"type":"paragraph","data":[{"type":"text","data":"二行)";
  // In the zeroed case 4096 zero bytes follow the cut and closing brackets come after them; the
  // text must still end at the zeros. The last case holds no text at all and must still be
  // repaired.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> text;
  } cases[] = {
      {"cut off", ir_start, {"一行目あ\n", "二行"}},
      {"zeroed block", ir_start + std::string(4096, '\0') + "\"]}}]}}", {"一行目あ\n", "二行"}},
      {"editor form",
       R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"三"})",
       {"三"}},
      {"no text", "{{{{{{{{{{", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProject p;
    p.project_file("0.1.0");
    p.write("nodes/n.json", c.bytes);
    EXPECT_EQ(salvage_node_text(p.root(), p / "nodes/n.json"), c.text);
    auto r = repair_node_file(p.root(), p / "nodes/n.json");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->fixed_files, 1u);
    EXPECT_EQ(bytes_of(kept_copy(p / "nodes", "n.json")), c.bytes);
    EXPECT_EQ(check_data_file(p.root(), p / "nodes/n.json").issues_found, 0u);
    // The renewed file yields the same text as the damaged one did, so the repair lost nothing
    // that was readable.
    EXPECT_EQ(salvage_node_text(p.root(), p / "nodes/n.json"), c.text);
  }
}

TEST(RepairNodeFile, APipeOrALinkOutIsMovedAsideUnread) {
  TempProject p;
  p.project_file("0.1.0");
  fs::create_directories(p / "nodes");
  // Opening a pipe for reading normally blocks until a writer appears, so code that tried to read
  // this one would hang the test.
  ASSERT_EQ(::mkfifo((p / "nodes/fifo.json").c_str(), 0600), 0);
  const fs::path outside = p.base() / "outside.json";
  {
    std::ofstream out(outside);
    out << "{\"type\":\"text\",\"data\":\"secret\"}";
  }
  fs::create_symlink(outside, p / "nodes/link.json");

  for (const char* name : {"fifo.json", "link.json"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(salvage_node_text(p.root(), p / "nodes" / name).empty());
    auto r = repair_node_file(p.root(), p / "nodes" / name);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->fixed_files, 1u);
    // Asked of the entry itself: a link left in place would fail here even though its target is a
    // regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p / "nodes" / name)));
    EXPECT_EQ(check_data_file(p.root(), p / "nodes" / name).issues_found, 0u);
  }
  // The originals were moved, not copied: what is kept is still a pipe and still a link.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(kept_copy(p / "nodes", "fifo.json"))));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(kept_copy(p / "nodes", "link.json"))));
  // A renewal that wrote through the link would have changed this file.
  EXPECT_EQ(bytes_of(outside), "{\"type\":\"text\",\"data\":\"secret\"}");
}

}  // namespace
}  // namespace vp::storage
