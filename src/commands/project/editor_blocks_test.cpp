// A save of only the blocks the page changed writes the very bytes a save of
// the whole document writes, and never a file it cannot vouch for.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "commands/project/editor_blocks.hpp"
#include "commands/project/test_support.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;
using project_cmds::convert_blocks;
using project_cmds::spliced_blocks;
using project_cmds::whole_blocks;
using testing::ProjectCommands;
using vp::storage::testing::slurp;
using vp::storage::testing::spit;

std::string uuid(int n) { return fmt::format("0195726d-2222-7000-8000-{:012d}", n); }

// A paragraph; without an id, as the editor leaves the second half of a split.
Json para(std::string_view text, int id = 0) {
  Json block{{"type", "paragraph"}};
  if (id != 0) block["attrs"] = Json{{"id", uuid(id)}};
  block["content"] = Json::array({Json{{"type", "text"}, {"text", std::string(text)}}});
  return block;
}
Json list(Json item) {
  return Json{
      {"type", "bulletList"},
      {"content",
       Json::array({Json{{"type", "listItem"}, {"content", Json::array({std::move(item)})}}})}};
}
Json heading(std::string_view text, int id) {
  return Json{{"type", "heading"},
              {"attrs", Json{{"id", uuid(id)}, {"level", 2}}},
              {"content", Json::array({Json{{"type", "text"}, {"text", std::string(text)}}})}};
}

// Blocks whose ids the conversion derives from their neighbours, and lists
// the conversion numbers through the document.
std::vector<Json> base_blocks() {
  return {heading("章", 1), para("一", 2),    para("二"),   list(para("三", 3)),
          para("四"),       list(para("五")), para("六", 4)};
}

Json doc(const std::vector<Json>& blocks) {
  return Json{{"type", "doc"}, {"content", Json(blocks)}};
}
Json run(std::size_t from, std::size_t to) { return Json::array({from, to}); }

struct Edit {
  const char* name;
  Json changes;  // as the page sends them against base_blocks()
  std::vector<Json> result;
  bool changed = true;
};

std::vector<Edit> edits() {
  auto b = base_blocks();
  auto with = [&](std::initializer_list<Json> blocks) { return std::vector<Json>(blocks); };
  return {
      {"typing inside a block", Json::array({run(0, 1), para("一あ", 2), run(2, 7)}),
       with({b[0], para("一あ", 2), b[2], b[3], b[4], b[5], b[6]})},
      {"splitting a block", Json::array({run(0, 1), para("一", 2), para("あ"), run(2, 7)}),
       with({b[0], para("一", 2), para("あ"), b[2], b[3], b[4], b[5], b[6]})},
      {"joining two blocks", Json::array({run(0, 1), para("一二", 2), run(3, 7)}),
       with({b[0], para("一二", 2), b[3], b[4], b[5], b[6]})},
      {"deleting the first block", Json::array({run(1, 7)}),
       with({b[1], b[2], b[3], b[4], b[5], b[6]})},
      {"deleting a list in the middle", Json::array({run(0, 3), run(4, 7)}),
       with({b[0], b[1], b[2], b[4], b[5], b[6]})},
      {"deleting the last block", Json::array({run(0, 6)}),
       with({b[0], b[1], b[2], b[3], b[4], b[5]})},
      {"a list put first", Json::array({list(para("新")), run(0, 7)}),
       with({list(para("新")), b[0], b[1], b[2], b[3], b[4], b[5], b[6]})},
      {"every block new", Json::array({para("全部")}), with({para("全部")})},
      {"a block typed into and back", Json::array({run(0, 1), para("一", 2), run(2, 7)}), b, false},
  };
}

struct Chapter {
  ProjectCommands c;
  fs::path root = c.create();
  fs::path file = root / "nodes" / "n1.json";

  std::string save(Json args) {
    args["relPath"] = "nodes/n1.json";
    return c.text("cmd_save_node_content", std::move(args));
  }
  // The bytes a save of the whole document writes.
  std::string whole(const std::vector<Json>& blocks) {
    fs::remove(file);
    EXPECT_EQ(save(Json{{"content", doc(blocks)}}), "true");
    return slurp(file);
  }
};

TEST(EditorBlocks, ASplicedSaveWritesTheBytesOfTheWholeSave) {
  Chapter ch;
  for (const Edit& edit : edits()) {
    SCOPED_TRACE(edit.name);
    ASSERT_EQ(ch.whole(base_blocks()).empty(), false);
    // The first save of an opening sends the whole document and names it.
    ASSERT_EQ(ch.save(Json{{"content", doc(base_blocks())}, {"version", "v1"}}), "false");
    EXPECT_EQ(ch.save(Json{{"content", edit.changes}, {"base", "v1"}, {"version", "v2"}}),
              edit.changed ? "true" : "false");
    const std::string spliced = slurp(ch.file);
    const std::string whole = ch.whole(edit.result);
    EXPECT_EQ(spliced, whole);
    // The text spliced is the whole save's (and not a fallback's that hides it).
    auto base = convert_blocks("n1", *whole_blocks(doc(base_blocks())), false);
    ASSERT_TRUE(base) << base.error();
    auto sources = spliced_blocks(*base, edit.changes);
    ASSERT_TRUE(sources);
    auto converted = convert_blocks("n1", *sources, false);
    ASSERT_TRUE(converted) << converted.error();
    EXPECT_EQ(*converted->file, whole);
    // The document written is the one the next splice starts from.
    ASSERT_EQ(ch.save(Json{{"content", doc(edit.result)}, {"version", "v3"}}), "false");
    const Json again = Json::array({run(0, edit.result.size())});
    EXPECT_EQ(ch.save(Json{{"content", again}, {"base", "v3"}, {"version", "v4"}}), "false");
  }
}

TEST(EditorBlocks, WithoutTheDocumentItNamesThePageIsAskedForTheWholeOne) {
  Chapter ch;
  ASSERT_EQ(ch.save(Json{{"content", doc(base_blocks())}, {"version", "v1"}}), "true");
  const std::string before = slurp(ch.file);
  const Json changes = Json::array({run(0, 1), para("一あ", 2), run(2, 7)});
  // Another name, a run past the end, and a project opened again: none is
  // spliced and the file stays.
  EXPECT_EQ(ch.save(Json{{"content", changes}, {"base", "v0"}, {"version", "v2"}}), "null");
  EXPECT_EQ(ch.save(Json{{"content", Json::array({run(0, 8)})}, {"base", "v1"}, {"version", "v2"}}),
            "null");
  ASSERT_EQ(ch.c.text("cmd_close_project"), "null");
  ASSERT_TRUE(ch.c.call("cmd_open_project", Json{{"path", ch.root.string()}}));
  EXPECT_EQ(ch.save(Json{{"content", changes}, {"base", "v1"}, {"version", "v2"}}), "null");
  EXPECT_EQ(slurp(ch.file), before);
}

TEST(EditorBlocks, AFileChangedElsewhereIsSavedWhole) {
  Chapter ch;
  const auto edit = edits()[1];
  const std::vector<std::string> outside = {
      // The same document laid out otherwise, another document, no file.
      json::to_compact(*json::parse(ch.whole(base_blocks()))),
      ch.whole({para("よそ")}),
      "",
  };
  for (const std::string& text : outside) {
    ASSERT_EQ(ch.save(Json{{"content", doc(base_blocks())}, {"version", "v1"}}), "true");
    if (text.empty()) {
      fs::remove(ch.file);
    } else {
      spit(ch.file, text);
    }
    EXPECT_EQ(ch.save(Json{{"content", edit.changes}, {"base", "v1"}, {"version", "v2"}}), "true");
    const std::string spliced = slurp(ch.file);
    EXPECT_EQ(spliced, ch.whole(edit.result));
    fs::remove(ch.file);
  }
}

TEST(EditorBlocks, AFailedSpliceKeepsTheWholeTextAndTheNextOneStillSplices) {
  vp::testing::TempDir data{"vp_recovery_data"};
  vp::testing::ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
  Chapter ch;
  ASSERT_TRUE(ch.c.call("cmd_open_project", Json{{"path", ch.root.string()}}));
  const auto edit = edits()[2];
  ASSERT_EQ(ch.save(Json{{"content", doc(base_blocks())}, {"version", "v1"}}), "true");
  // The disk refuses the file (a folder in its place, as a full disk would).
  fs::remove(ch.file);
  fs::create_directories(ch.file);
  const Json args{{"content", edit.changes}, {"base", "v1"}, {"version", "v2"}};
  EXPECT_TRUE(ch.save(args).starts_with("error: "));
  Json copies = ch.c.ok("cmd_list_recovery_copies", Json::object());
  ASSERT_EQ(copies.size(), 1u) << copies.dump();
  EXPECT_EQ(copies[0]["content"], json::to_compact(doc(edit.result)));
  fs::remove(ch.file);
  // The page tries again against the document it named last.
  EXPECT_EQ(ch.save(args), "true");
  const std::string spliced = slurp(ch.file);
  EXPECT_EQ(spliced, ch.whole(edit.result));
  EXPECT_EQ(ch.c.ok("cmd_list_recovery_copies", Json::object()), Json::array());
}

}  // namespace
}  // namespace vp::commands
