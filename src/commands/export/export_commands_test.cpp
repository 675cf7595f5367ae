/*
 * Runs the export commands against a live broker and a project in a temporary folder, checking
 * both the replies and the files written. The fixture creates the project, saves one bind that
 * holds node n1, then stores that node's document, so a test starts from an exportable book. Tests
 * build their arguments with args(), change single keys and send them through run(), which
 * supplies the fixture's history, folder approvals and a fixed clock. Page counting and folder
 * approval are called directly, and the last test uses a broker with no project open.
 */
#include "commands/export/export_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/json_parser.hpp"
#include "base/paths.hpp"
#include "base/testing/temp_dir.hpp"
#include "document/ir_writer.hpp"
#include "project/project_bind.hpp"
#include "storage/broker/test_support.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;
using document::KvzIrElement;
using document::KvzIrNode;

// Members are built in declaration order and destroyed in reverse. tmp_ has to stay before
// approvals_, whose file path is made from it, and it also outlives the broker that works inside
// the folder.
class ExportCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The project comes first because the bind and node saves below go into it; a broker with no
    // project answers "No active project path set".
    auto meta = broker_.state().call(
        storage::BrokerRequest::CreateProject{.path = path_to_utf8(root()), .name = "P"});
    ASSERT_TRUE(meta) << meta.error();
    project_id_ = meta->id;
    project::ProjectBind bind{.id = "b1", .name = "B"};
    // The state "wip" matches includeExportStates in args(). Changing one without the other would
    // leave the tests without the node whose text they expect.
    bind.nodes["n1"] = {.id = "n1", .link_type = "primary", .export_state = "wip"};
    bind.edges.push_back({"root", "n1", "a"});
    ASSERT_TRUE(broker_.state().call(storage::BrokerRequest::SaveBind{
        .bind_id = "b1", .content = project::project_bind_to_json(bind)}));
    document::ElementList elements;
    // The paragraph counts as 5 characters, 3 of plain text and 2 of ruby base; NodePages depends
    // on that number. In the plain text export it becomes the line あいう漢字(かんじ).
    elements.push_back(KvzIrElement::with_fresh_id(KvzIrNode::paragraph(
        {KvzIrNode::text("あいう"), KvzIrNode::ruby({KvzIrNode::text("漢字")}, "かんじ")})));
    elements.push_back(KvzIrElement::with_fresh_id(KvzIrNode::heading(1, {KvzIrNode::text("h")})));
    save_node("n1", KvzIrNode::root(std::move(elements)));
  }

  // A failed ASSERT here leaves this helper only; the failure is recorded, but the caller runs on.
  void save_node(const std::string& id, const KvzIrNode& doc) {
    ASSERT_TRUE(broker_.state().call(
        storage::BrokerRequest::SaveNode{.name = id, .content = *document::ir_node_to_json(doc)}));
  }

  Result<Json> run(Json args) {
    return cmd_run_export(args, broker_.state(),
                          {.history = &history_, .approvals = &approvals_, .clock = [] {
                             // A constant time makes the history row predictable: 1234 is the
                             // value ManualExportWithAPlanJoinsItsHistory expects.
                             return std::int64_t{1234};
                           }});
  }
  // Builds arguments that succeed as they are. The options default to an empty object and not to
  // null, since a null or absent value is refused.
  static Json args(Json options = Json::object()) {
    return Json{{"format", "txt"},
                {"target", "project"},
                {"targetBindId", "b1"},
                {"includeExportStates", {"wip"}},
                {"options", std::move(options)}};
  }
  fs::path root() const { return tmp_ / "project"; }

  vp::testing::TempDir tmp_{"vp_export_commands"};
  storage::testing::RunningBroker broker_;
  interchange::InMemoryExportHistory history_;
  interchange::ExportFolderApprovals approvals_{tmp_ / "app" / "export_folders.json"};
  std::string project_id_;
};

TEST_F(ExportCommands, ManualExportWithAPlanJoinsItsHistory) {
  Json a = args(Json{{"file_name", "章"}});
  a["planId"] = "plan-1";
  auto out = run(a);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, Json(path_to_utf8(root() / "exports" / "章.txt")));
  EXPECT_EQ(vp::testing::slurp(root() / "exports" / "章.txt"), "あいう漢字(かんじ)\nh");
  // The row joins the plan id from the arguments, the id the broker gave the project, the word
  // "manual" and the time from the fixture's clock.
  const std::vector<interchange::ExportSuccess> rows{{"plan-1", project_id_, "manual", 1234}};
  EXPECT_EQ(history_.rows(), rows);

  // Without a plan id, or when the export fails, nothing joins the history.
  ASSERT_TRUE(run(args()));
  // With no file_name in the options the file is called export.txt.
  EXPECT_TRUE(fs::exists(root() / "exports" / "export.txt"));
  Json failing = args();
  // A plan id is set on purpose, so that the failure alone accounts for the missing history row.
  failing["planId"] = "plan-2";
  failing["format"] = "pdf";
  EXPECT_EQ(run(failing).error(), "Unsupported format for export: pdf");
  EXPECT_EQ(history_.rows().size(), 1u);
}

TEST_F(ExportCommands, AozoraNotesReachTheExport) {
  const std::string head =
      "-------------------------------------------------------\n"
      "【テキスト中に現れる記号について】";
  // Both settings are tried under different file names, so the second export cannot be mistaken
  // for the first one's file.
  for (const bool notes : {true, false}) {
    Json a = args(Json{{"aozora_notes", notes}, {"file_name", notes ? "on" : "off"}});
    a["format"] = "aozora";
    ASSERT_TRUE(run(a));
    const std::string text =
        vp::testing::slurp(root() / "exports" / (notes ? "on.txt" : "off.txt"));
    // Comparing with notes checks both directions at once: the header must open on.txt and must
    // not open off.txt.
    EXPECT_EQ(text.starts_with(head), notes) << text;
  }
}

TEST_F(ExportCommands, FoldersAreApprovedPerProjectOnThisComputer) {
  const std::string project = path_to_utf8(root());
  const Json out{{"projectPath", project}, {"folder", "/home/writer/out"}};
  // Same folder, different project: the approval given below for the first project must not carry
  // over to this one.
  Json other = out;
  other["projectPath"] = "/elsewhere/project";
  EXPECT_EQ(cmd_is_export_folder_approved(out, &approvals_).value(), Json(false));
  ASSERT_TRUE(cmd_approve_export_folder(out, &approvals_));
  EXPECT_EQ(cmd_is_export_folder_approved(out, &approvals_).value(), Json(true));
  EXPECT_TRUE(approvals_.is_approved(project, "/home/writer/out"));
  EXPECT_EQ(cmd_is_export_folder_approved(other, &approvals_).value(), Json(false));
  // Without the approvals store nothing counts as approved.
  EXPECT_EQ(cmd_is_export_folder_approved(out, nullptr).value(), Json(false));
  // The two commands treat a missing store differently: asking answers false, while approving is
  // an error because nothing could be remembered.
  EXPECT_FALSE(cmd_approve_export_folder(out, nullptr));

  // A missing folder, an empty folder and a missing project. Both commands must answer with an
  // error here, not with a plain false.
  const Json refused[] = {Json{{"projectPath", project}},
                          Json{{"projectPath", project}, {"folder", ""}}, Json{{"folder", "/x"}}};
  for (const Json& args : refused) {
    EXPECT_FALSE(cmd_approve_export_folder(args, &approvals_)) << args.dump();
    EXPECT_FALSE(cmd_is_export_folder_approved(args, &approvals_)) << args.dump();
  }
}

TEST_F(ExportCommands, OptionsAreReadStrictly) {
  struct Case {
    Json args;
    std::string error;
  };
  // Removing the key and passing null are separate cases with separate messages: the first reports
  // a missing required key, the second an invalid type.
  Json missing = args();
  missing.erase("options");
  const Case cases[] = {
      {missing,
       "invalid args `options` for command `cmd_run_export`: command cmd_run_export missing "
       "required key options"},
      {args(Json()),
       "invalid args `options` for command `cmd_run_export`: invalid type: null, expected struct "
       "ExportOptions"},
      {args(Json{{"encoding", 5}}),
       "invalid args `options` for command `cmd_run_export`: invalid type: integer `5`, expected "
       "a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args).error(), c.error) << c.args.dump();
  // The refusals come before any output, so not even the exports folder has been made.
  EXPECT_FALSE(fs::exists(root() / "exports"));
}

// The approval is a side effect of the export itself; cmd_approve_export_folder is not called
// here.
TEST_F(ExportCommands, ALocalFolderUsedByHandIsRememberedForTheProject) {
  vp::testing::TempDir out{"vp_export_local"};
  Json a = args(Json{{"local_path", path_to_utf8(out.path())}});
  a["target"] = "local";
  ASSERT_TRUE(run(a));
  EXPECT_TRUE(fs::exists(out / "export.txt"));
  EXPECT_TRUE(approvals_.is_approved(path_to_utf8(root()), path_to_utf8(out.path())));
}

TEST_F(ExportCommands, NodePages) {
  struct Case {
    std::string rel_path;
    std::uint32_t per_line, per_page;
    Result<Json> reply;
  };
  // Pages are rounded up: 5 characters at 2 per line make 3 lines, and at 1 line per page 3 pages.
  // With 5 per line the answer is 1, so the heading's "h" is not counted. Zero characters per line
  // gives 0 pages instead of a division by zero. The path needs the nodes/ prefix, a forward slash
  // and a lower-case .json.
  const Case cases[] = {
      {"nodes/n1.json", 2, 1, Json(3)},  // 5 characters: あいう and the ruby base
      {"nodes/n1.json", 5, 1, Json(1)},
      {"nodes/n1.json", 0, 1, Json(0)},
      {"nodes/n1.JSON", 2, 1, fail("Invalid node path format: nodes/n1.JSON")},
      {"nodes\\n1.json", 2, 1, fail("Invalid node path format: nodes\\n1.json")},
      {"n1.json", 2, 1, fail("Invalid node path format: n1.json")},
  };
  for (const auto& c : cases) {
    const Json a{
        {"relPath", c.rel_path}, {"charsPerLine", c.per_line}, {"linesPerPage", c.per_page}};
    // Whole results are compared, so a row can expect either a page count or an exact error text.
    EXPECT_EQ(calculate_node_pages(a, broker_.state()), c.reply) << c.rel_path;
  }
  // The path is well formed but no such node is stored, which must be an error and not zero pages.
  auto missing = calculate_node_pages(
      Json{{"relPath", "nodes/none.json"}, {"charsPerLine", 1}, {"linesPerPage", 1}},
      broker_.state());
  EXPECT_FALSE(missing);
}

// Uses a plain TEST because the ExportCommands fixture would open a project in SetUp.
TEST(ExportCommandsWithoutAProject, AnswerTheBrokersError) {
  storage::testing::RunningBroker broker;
  auto pages = calculate_node_pages(
      Json{{"relPath", "nodes/a.json"}, {"charsPerLine", 1}, {"linesPerPage", 1}}, broker.state());
  EXPECT_EQ(pages.error(), "No active project path set");
  // The services are left empty: no history, no approvals and no clock. The arguments are
  // complete, so the error comes from the broker and not from reading them.
  auto exported = cmd_run_export(Json{{"format", "txt"},
                                      {"target", "project"},
                                      {"targetBindId", "b"},
                                      {"includeExportStates", Json::array()},
                                      {"options", Json::object()}},
                                 broker.state(), {});
  EXPECT_EQ(exported.error(), "No active project path set");
  // The exact text also fixes the order of the formats and of the keys, and it needs no open
  // project.
  EXPECT_EQ(json::to_compact(export_formats_json()),
            R"j([{"id":"txt","extensions":["txt"],"label":"Plain Text (.txt)"},)j"
            R"j({"id":"aozora","extensions":["txt"],"label":"Aozora Bunko (.txt)"},)j"
            R"j({"id":"rtf","extensions":["rtf"],"label":"Rich Text Format (.rtf)"}])j");
}

}  // namespace
}  // namespace vp::commands
