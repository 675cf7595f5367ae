// The store set itself: its shared root, the frame without a project, and a
// root over a folder that does not exist yet.

#include "storage/stores.hpp"

#include <gtest/gtest.h>

#include "storage/test_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(ProjectStores, ASetSharesOneRootAcrossItsThreeStores) {
  ProjectStores set = create_project_stores_at("/some/where");
  auto* a = dynamic_cast<Sitter*>(set.node_bind.get());
  auto* b = dynamic_cast<Sitter*>(set.assets.get());
  auto* c = dynamic_cast<Sitter*>(set.project_files.get());
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->root(), b->root());
  EXPECT_EQ(b->root(), c->root());
  auto held = a->root()->read();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->get(), fs::path("/some/where"));  // kept exactly as given
}

TEST(ProjectStores, WithoutAPathEveryOperationFailsAndTouchesNothing) {
  TempDir tmp;
  const fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  ProjectStores set = create_project_stores();
  const std::string expected = "No active project path set";
  EXPECT_EQ(set.node_bind->save_node_file("n", Json(1)).error(), expected);
  EXPECT_EQ(set.node_bind->save_bind_file("b", "{}").error(), expected);
  EXPECT_EQ(set.node_bind->delete_bind_file("b").error(), expected);
  EXPECT_EQ(set.assets->save_asset_records("a", "{}").error(), expected);
  EXPECT_EQ(set.assets->write_asset_data("a", {}).error(), expected);
  EXPECT_EQ(set.project_files->save_convert_json(Json::object()).error(), expected);
  EXPECT_EQ(set.project_files->save_config_file("todos.json", Json::object()).error(), expected);
  EXPECT_EQ(set.project_files->load_config_file("a/b").error(), expected);  // tested first
  fs::current_path(before);
  EXPECT_TRUE(testing::entries_of(tmp.path()).empty());
}

TEST(ProjectStores, AFolderThatDoesNotExistBehavesAsEmpty) {
  TempDir tmp;
  const fs::path folder = tmp / "later";
  ProjectStores set = create_project_stores_at(folder);
  EXPECT_EQ(set.node_bind->list_bind_files().value(), std::vector<std::string>{});
  EXPECT_EQ(set.assets->load_asset_records().value(), "{\n  \"assets\": {}\n}");
  EXPECT_EQ(set.project_files->load_ui_state_json().value(), Json::object());
  EXPECT_FALSE(set.node_bind->load_node_file("n"));
  EXPECT_FALSE(fs::exists(folder));

  // A save that creates its folder creates the project folder as well.
  ASSERT_TRUE(set.node_bind->save_node_file("n", Json("x")).value());
  EXPECT_TRUE(fs::exists(folder / "nodes" / "n.json"));
  EXPECT_EQ(set.node_bind->load_node_file("n").value(), Json("x"));
}

}  // namespace
}  // namespace vp::storage
