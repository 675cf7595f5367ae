// A node save that remembers what it last wrote must still see every change
// made to the file behind its back, and answer exactly as a save that reads
// and compares the file every time.

#include "storage/node_save_memo.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "storage/json_equal.hpp"
#include "storage/shared_document.hpp"
#include "storage/stores.hpp"
#include "storage/test_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

Json paragraph(const std::string& text) {
  return Json{{"type", "root"},
              {"data", Json::array({Json{{"type", "paragraph"}, {"data", text}}})}};
}

// Overwrites the file in place, as another program would: same inode.
void overwrite_in_place(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST(NodeSaveMemo, ASaveSeesWhatHappenedToTheFileSinceTheLastWrite) {
  const Json a = paragraph("はじめの一行");
  const Json b = paragraph("つぎの一行だ");  // as many bytes as `a`
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> meanwhile;
    Json saved;
    bool written;
    Json on_disk;
  } cases[] = {
      {"nothing, the same content", [](const fs::path&) {}, a, false, a},
      {"nothing, new content", [](const fs::path&) {}, b, true, b},
      {"rewritten with other content of the same size",
       [&](const fs::path& f) {
         std::string text = testing::slurp(f);
         const std::string from = "はじめの一行", to = "つぎの一行だ";
         ASSERT_EQ(from.size(), to.size());
         text.replace(text.find(from), from.size(), to);
         overwrite_in_place(f, text);
       },
       a, true, a},
      {"rewritten with the same value in another member order",
       [&](const fs::path& f) {
         overwrite_in_place(
             f, R"({"content": {"data": [{"data": "はじめの一行", "type": "paragraph"}],)"
                R"( "type": "root"}, "format_version": 1, "id": "n"})");
       },
       a, false, a},
      {"removed", [](const fs::path& f) { fs::remove(f); }, a, true, a},
      {"made unreadable as JSON", [](const fs::path& f) { overwrite_in_place(f, "{broken"); }, a,
       true, a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const ProjectStores stores = create_project_stores_at(tmp.path());
    const fs::path file = tmp / "nodes" / "n.json";
    ASSERT_TRUE(stores.node_bind->save_node_file("n", a).value());
    c.meanwhile(file);
    const std::string before = fs::exists(file) ? testing::slurp(file) : "";
    auto written = stores.node_bind->save_node_file("n", c.saved);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, c.written);
    if (!c.written) EXPECT_EQ(testing::slurp(file), before);  // left alone
    // A fresh store reads the file from disk, with nothing remembered.
    const Json stored = create_project_stores_at(tmp.path()).node_bind->load_node_file("n").value();
    EXPECT_TRUE(json_equal(stored, c.on_disk)) << stored.dump();
    // And the same save once more changes nothing.
    EXPECT_FALSE(stores.node_bind->save_node_file("n", c.saved).value());
  }
}

TEST(NodeSaveMemo, WhatALoadReadIsWhatTheNextSaveComparesWith) {
  TempDir tmp;
  const Json a = paragraph("読んだまま");
  ASSERT_TRUE(create_project_stores_at(tmp.path()).node_bind->save_node_file("n", a).value());
  const ProjectStores stores = create_project_stores_at(tmp.path());
  ASSERT_EQ(stores.node_bind->load_node_file("n").value(), a);
  EXPECT_FALSE(stores.node_bind->save_node_file("n", a).value());
  // Deleted and saved again: written, not answered from memory.
  ASSERT_TRUE(stores.node_bind->delete_node_file("n"));
  EXPECT_TRUE(stores.node_bind->save_node_file("n", a).value());
}

// A save that builds on the text it wrote last writes the same bytes as a
// store that remembers nothing, whatever came between.
TEST(NodeSaveMemo, ASaveAfterAnotherWritesTheSameBytesAsAFirstSave) {
  const Json a = Json{{"type", "root"},
                      {"data", Json::array({paragraph("一つ目")["data"][0],
                                            paragraph("二つ目 \"引用\" \\")["data"][0]})}};
  Json b = a;
  b["data"][1]["data"] = "二つ目、書き直し";
  Json c = b;
  c["data"].insert(c["data"].begin(), paragraph("前に足した")["data"][0]);
  Json d = c;
  d["data"][0]["attributes"] = {{"id", "x"}, {"extra", Json::object()}, {"w", -0.0}};
  const struct {
    const char* name;
    std::function<void(const ProjectStores& stores, const fs::path& file)> meanwhile;
    Json saved;
  } steps[] = {
      {"first save", [](const ProjectStores&, const fs::path&) {}, a},
      {"a paragraph rewritten", [](const ProjectStores&, const fs::path&) {}, b},
      {"a paragraph put before the others", [](const ProjectStores&, const fs::path&) {}, c},
      {"attributes added", [](const ProjectStores&, const fs::path&) {}, d},
      {"after a load",
       [](const ProjectStores& stores, const fs::path&) {
         ASSERT_TRUE(stores.node_bind->load_node_file("n"));
       },
       b},
      {"after another program wrote it compactly",
       [&](const ProjectStores&, const fs::path& file) {
         overwrite_in_place(file, Json{{"id", "n"}, {"format_version", 1}, {"content", b}}.dump());
       },
       c},
      {"after another program wrote the same value in its own way",
       [&](const ProjectStores& stores, const fs::path& file) {
         // Laid out as this store would, but for one character written as an escape.
         std::string text = testing::slurp(file);
         const std::string plain = "一つ目";
         text.replace(text.find(plain), std::string("一").size(), "\\u4e00");
         overwrite_in_place(file, text);
         ASSERT_FALSE(stores.node_bind->save_node_file("n", c).value());
       },
       d},
  };
  TempDir tmp;
  const ProjectStores stores = create_project_stores_at(tmp.path());
  const fs::path file = tmp / "nodes" / "n.json";
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.meanwhile(stores, file);
    ASSERT_TRUE(stores.node_bind->save_node_file("n", step.saved).value());
    TempDir fresh;
    ASSERT_TRUE(create_project_stores_at(fresh.path()).node_bind->save_node_file("n", step.saved));
    EXPECT_EQ(testing::slurp(file), testing::slurp(fresh / "nodes" / "n.json"));
  }
}

// Freeing the previous chapter is part of the save, not left for later, when
// it would compete with the caller's next request.
TEST(NodeSaveMemo, AChangedSaveHasLetGoOfThePreviousContentWhenItAnswers) {
  TempDir tmp;
  const ProjectStores stores = create_project_stores_at(tmp.path());
  const SharedDocument first(paragraph("一つ目")), second(paragraph("二つ目"));
  ASSERT_TRUE(stores.node_bind->save_node_file("n", first).value());
  EXPECT_EQ(first.shared().use_count(), 2);  // remembered
  ASSERT_TRUE(stores.node_bind->save_node_file("n", second).value());
  EXPECT_EQ(first.shared().use_count(), 1);
  EXPECT_EQ(second.shared().use_count(), 2);
}

TEST(NodeSaveMemo, KeepsFewEntriesWithinItsBudget) {
  NodeSaveMemo memo;
  for (int i = 0; i < 40; ++i) memo.remember("/p/nodes/" + std::to_string(i), "{}", Json(i));
  EXPECT_EQ(memo.size(), NodeSaveMemo::kMaxEntries);
  EXPECT_FALSE(memo.find("/p/nodes/0"));  // the least recently used went first
  ASSERT_TRUE(memo.find("/p/nodes/39"));
  EXPECT_EQ(*memo.find("/p/nodes/39")->content, Json(39));

  memo.remember("/p/nodes/huge", std::string(NodeSaveMemo::kMaxBytes + 1, ' '), Json(0));
  EXPECT_FALSE(memo.find("/p/nodes/huge"));
  memo.forget("/p/nodes/39");
  EXPECT_FALSE(memo.find("/p/nodes/39"));

  // The trees count as well as the texts: small files with large contents.
  NodeSaveMemo trees;
  const std::size_t tree_bytes = NodeSaveMemo::kMaxBytes / 8;
  for (int i = 0; i < 20; ++i) {
    trees.remember(
        "/p/nodes/t" + std::to_string(i), "{}",
        Json::array({std::string(tree_bytes / 2, 'a'), std::string(tree_bytes / 2, 'b')}));
  }
  EXPECT_GE(trees.size(), 6u);
  EXPECT_LT(trees.size(), 8u);
  ASSERT_TRUE(trees.find("/p/nodes/t19"));
  EXPECT_FALSE(trees.find("/p/nodes/t11"));
  trees.remember("/p/nodes/big", "{}", Json(std::string(NodeSaveMemo::kMaxBytes, 'c')));
  EXPECT_FALSE(trees.find("/p/nodes/big"));
  EXPECT_TRUE(trees.find("/p/nodes/t19"));
}

// The tree a changed save remembers is measured while the disk works, before
// it is remembered; that measure must still keep the memo within its budget.
TEST(NodeSaveMemo, AMeasureTakenBeforehandKeepsTheMemoWithinItsBudget) {
  const struct Case {
    const char* name;
    Json next;
    bool kept;
  } cases[] = {
      {"a chapter's tree", paragraph("つぎの一行"), true},
      {"a tree above the budget", Json(std::string(NodeSaveMemo::kMaxBytes, 'c')), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodeSaveMemo memo;
    const SharedDocument previous(paragraph("はじめの一行")), next(c.next);
    memo.remember("/p/nodes/n", "{}", previous);
    memo.forget("/p/nodes/n");
    memo.release_dropped();
    EXPECT_EQ(previous.shared().use_count(), 1);
    const std::size_t measure = NodeSaveMemo::measure(*next);
    EXPECT_GT(measure, 0u);
    memo.remember("/p/nodes/n", "{}", next, true, measure);
    EXPECT_EQ(memo.find("/p/nodes/n").has_value(), c.kept);
  }
}

TEST(NodeSaveMemo, WhatItLetsGoOfIsFreedOnReleaseOrWithTheNextChange) {
  NodeSaveMemo memo;
  const SharedDocument first(Json("first")), second(Json("second")), third(Json("third"));
  memo.remember("/p/nodes/n", "1", first);
  memo.remember("/p/nodes/n", "2", second);
  EXPECT_EQ(*memo.find("/p/nodes/n")->content, Json("second"));
  EXPECT_EQ(first.shared().use_count(), 2);  // set aside, not yet freed
  memo.release_dropped();
  EXPECT_EQ(first.shared().use_count(), 1);

  // Without a release, only the latest batch is kept.
  memo.forget("/p/nodes/n");
  EXPECT_EQ(second.shared().use_count(), 2);
  memo.remember("/p/nodes/n", "3", third);
  EXPECT_EQ(second.shared().use_count(), 1);
  memo.clear();
  EXPECT_FALSE(memo.find("/p/nodes/n"));
  EXPECT_EQ(third.shared().use_count(), 1);
}

}  // namespace
}  // namespace vp::storage
