/*
 * Checks the node path rules on plain strings, then sends project commands through one
 * ProjectCommands fixture while project_io's state text is set by hand. The second test first
 * opens a project and saves the bind "b1", and only then walks its table, so what one row writes
 * is still there for the rows after it.
 */
#include "commands/project/project_guards.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/project/test_support.hpp"

namespace vp::commands {
namespace {

using testing::ProjectCommands;

TEST(NodePath, OnlyNodesFolderJsonFilesWithPlainNames) {
  const std::vector<std::pair<std::string, std::string>> accepted = {
      {"nodes/abc.json", "abc"}, {"nodes/.json", ""}, {"nodes/a.b.json", "a.b"}};
  for (const auto& [path, id] : accepted) EXPECT_EQ(node_id_from_path(path).value(), id) << path;
  // The less obvious refusals: "nodes/..json" leaves "." as its id, "nodes/json" has 10 characters
  // where 11 are the least, and the trailing space in "nodes/abc.json " breaks the suffix match.
  const std::vector<std::string> refused = {"nodes/abc.JSON",
                                            "Nodes/abc.json",
                                            "nodes/abc.json ",
                                            "abc.json",
                                            "nodes/../x.json",
                                            "nodes/a/b.json",
                                            "nodes/a\\b.json",
                                            "nodes/c:x.json",
                                            "nodes/..json",
                                            "nodes/json",
                                            ""};
  for (const auto& path : refused) {
    auto id = node_id_from_path(path);
    ASSERT_FALSE(id) << path;
    EXPECT_EQ(id.error(), "Invalid node path format: " + path);
  }
  EXPECT_FALSE(is_plain_node_id("."));
  EXPECT_FALSE(is_plain_node_id(".."));
  // Only the exact names "." and ".." are refused, so three dots pass as a plain name.
  EXPECT_TRUE(is_plain_node_id("..."));
}

// Each writing command against each project_io state: the refusal text, or
// "" where the command goes ahead (its answer is then not a guard's).
TEST(ProjectGuards, StateAndCommandGiveTheRefusalOrProceed) {
  ProjectCommands c;
  const auto root = c.create();
  ASSERT_TRUE(c.call("cmd_open_project", Json{{"path", root.string()}}));
  // The guards in project_guards.cpp do not build this text; their refusals speak of creating or
  // renaming. Rows that expect it show a command stopped by the writable-state check instead.
  const std::string write = "Cannot write: project_io is not in a writable lifecycle state (state=";
  struct Row {
    std::string command;
    Json args;
    // Pairs of a state to set and the refusal expected in it, run in the order listed.
    std::vector<std::pair<std::string, std::string>> by_state;
  };
  const Json bind = Json{{"id", "b1"}, {"name", "B"}};
  ASSERT_TRUE(c.call("cmd_save_bind", Json{{"bind", bind}}));
  // "Closing" separates the two kinds of check: the saving commands listed with it go ahead, while
  // creating and renaming are refused. "weird" reads as Closed for a node rename, whereas
  // "unstarted" lets a create proceed, since that guard refuses just the four states it names.
  const std::vector<Row> rows = {
      {"cmd_rename_project",
       Json{{"newName", "N"}},
       {{"Closed", ""},
        {"Loading", "Cannot rename project while Loading"},
        {"Opened", ""},
        {"Saving", "Cannot rename project while Saving"},
        {"Closing", "Cannot rename project while Closing"}}},
      {"cmd_save_node_content",
       Json{{"relPath", "nodes/n.json"}, {"content", R"({"type":"doc","content":[]})"}},
       {{"Closed", write + "Closed)"},
        {"Loading", write + "Loading)"},
        {"Opened", ""},
        {"Saving", write + "Saving)"},
        {"Closing", ""}}},
      {"cmd_save_bind",
       Json{{"bind", bind}},
       {{"Closed", write + "Closed)"}, {"Loading", write + "Loading)"}, {"Closing", ""}}},
      {"cmd_delete_bind_file",
       Json{{"bindId", "b1"}},
       {{"Loading", write + "Loading)"}, {"Opened", ""}}},
      {"cmd_add_node",
       Json{{"title", "T"}, {"nodeType", "section"}, {"bindId", "b1"}},
       {{"Saving", write + "Saving)"}, {"Opened", ""}}},
      {"cmd_reorder_nodes",
       Json{{"activeId", "x"}, {"bindId", "b1"}},
       {{"Closed", write + "Closed)"}, {"Closing", ""}}},
      {"cmd_rename_node",
       Json{{"nodeId", "x"}, {"newTitle", "T"}},
       {{"Closed", "Cannot rename node while Closed"},
        {"Closing", "Cannot rename node while Closing"},
        {"Loading", "Cannot rename node while Loading"},
        {"weird", "Cannot rename node while Closed"},
        {"Opened", ""}}},
      {"cmd_create_project",
       Json{{"path", c.temp.path().string()}, {"name", "second"}},
       {{"Closed", ""},
        {"Loading", "Cannot create project while Loading"},
        {"Opened", "Cannot create project while Opened"},
        {"Saving", "Cannot create project while Saving"},
        {"Closing", "Cannot create project while Closing"},
        {"unstarted", ""}}},
  };
  for (const Row& row : rows) {
    for (const auto& [state, refusal] : row.by_state) {
      SCOPED_TRACE(row.command + " while " + state);
      *c.io_state = state;
      auto reply = c.call(row.command, row.args);
      if (refusal.empty()) {
        // Going ahead does not mean success: a command may still fail for its own reasons, such as
        // a node "x" that was not set up here. Only an error starting with "Cannot " counts as a
        // refusal.
        if (!reply) {
          EXPECT_FALSE(reply.error().starts_with("Cannot ")) << reply.error();
        }
      } else {
        // The reply must be known to be a failure before its error is read on the next line.
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), refusal);
      }
    }
  }
}

}  // namespace
}  // namespace vp::commands
