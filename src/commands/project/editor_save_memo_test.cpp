/*
 * Takes one memo through hits, near misses, a change of project and a clear, comparing what
 * shared() returns to prove that the stored document itself comes back.
 */
#include "commands/project/editor_save_memo.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vp::commands::project_cmds {
namespace {

TEST(EditorSaveMemo, AnswersOnlyTheSameTextOfTheSameNodeInTheSameProject) {
  const std::optional<std::string> one = "/books/one", two = "/books/two";
  const storage::SharedDocument a(Json("document a")), b(Json("document b"));
  EditorSaveMemo memo;
  EXPECT_FALSE(memo.find(one, "n", "text a"));
  memo.remember(one, "n", "text a", a);
  memo.remember(one, "m", "text b", b);
  // The remembered document itself, not a copy.
  ASSERT_TRUE(memo.find(one, "n", "text a"));
  EXPECT_EQ(memo.find(one, "n", "text a")->shared(), a.shared());
  ASSERT_TRUE(memo.find(one, "m", "text b"));
  EXPECT_EQ(memo.find(one, "m", "text b")->shared(), b.shared());
  EXPECT_FALSE(memo.find(one, "n", "text b"));  // another text
  EXPECT_FALSE(memo.find(one, "x", "text a"));  // another node
  // No project differs from the first one too, so this lookup also empties the memo; that is why
  // the node is remembered again below.
  EXPECT_FALSE(memo.find(std::nullopt, "n", "text a"));

  // Asking for another project forgets the first one's nodes.
  memo.remember(one, "n", "text a", a);
  EXPECT_FALSE(memo.find(two, "n", "text a"));
  // Going back restores nothing: the lookup under the second project already dropped the entries.
  EXPECT_FALSE(memo.find(one, "n", "text a"));

  memo.remember(two, "n", "text a", a);
  memo.clear();
  EXPECT_FALSE(memo.find(two, "n", "text a"));
}

}  // namespace
}  // namespace vp::commands::project_cmds
