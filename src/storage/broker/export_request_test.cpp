// The export request through the broker queue.

#include <gtest/gtest.h>

#include "base/json_parser.hpp"
#include "base/paths.hpp"
#include "project/project_bind.hpp"
#include "storage/broker/broker_state.hpp"
#include "storage/broker/test_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using testing::RunningBroker;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// No project is created first, so the broker has no open folder. The refusal comes back as an
// ordinary error reply, and the waiting caller is released with its text.
TEST(BrokerExport, WithoutAProjectNothingIsWritten) {
  RunningBroker broker;
  auto reply = broker.state().call(BrokerRequest::RunExport{
      .format = "txt", .target = "project", .target_bind_id = "b", .default_file_name = "export"});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "No active project path set");
}

// Builds a project with one bind and one node through the broker itself, so the export reads files
// that earlier requests in the same queue have written.
TEST(BrokerExport, ExportsTheOpenProjectAndNamesItsHistoryId) {
  TempDir tmp;
  RunningBroker broker;
  const fs::path root = tmp / "project";
  // Creating the project also opens it; the saves and exports below name no folder and rely on
  // that.
  auto meta = broker.state().call(BrokerRequest::CreateProject{.path = root.string(), .name = "P"});
  ASSERT_TRUE(meta) << meta.error();
  project::ProjectBind bind{.id = "b1", .name = "B"};
  // The state "wip" has to match include_export_states in the exports below, which list the states
  // to take in.
  bind.nodes["n1"] = {.id = "n1", .link_type = "primary", .export_state = "wip"};
  // The edge ties the node to the bind's root under the same id as the entry in nodes.
  bind.edges.push_back({"root", "n1", "a"});
  ASSERT_TRUE(broker.state().call(
      BrokerRequest::SaveBind{.bind_id = "b1", .content = project::project_bind_to_json(bind)}));
  auto content = json::parse(
      R"({"type":"root","data":[{"node":{"type":"paragraph","data":[{"type":"text","data":"本文"}]},"attributes":{"id":"0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b","extra":{}}}]})");
  ASSERT_TRUE(broker.state().call(BrokerRequest::SaveNode{.name = "n1", .content = *content}));

  auto reply = broker.state().call(BrokerRequest::RunExport{.format = "aozora",
                                                            .target = "project",
                                                            .target_bind_id = "b1",
                                                            .include_export_states = {"wip"},
                                                            .file_name = std::nullopt,
                                                            .default_file_name = "export",
                                                            .line_ending = "CRLF"});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->outcome.path, path_to_utf8(root / "exports" / "export.txt"));
  EXPECT_EQ(reply->project_root, path_to_utf8(root));
  EXPECT_EQ(reply->project_id, meta->id);
  // The text has one paragraph, so the file holds just its characters: no line ending follows,
  // even though CRLF was asked for.
  EXPECT_EQ(slurp(root / "exports" / "export.txt"), "本文");

  // Without a file name the export is named after its plan.
  spit(
      root / "config" / "convert.json",
      R"({"cards":[{"id":"p1","name":"投稿用","format":"aozora","target":"project","options":{}}]})");
  // One row of the naming table: the two inputs that decide the name, and the file expected in the
  // exports folder.
  struct Named {
    std::optional<std::string> file_name;
    std::optional<std::string> plan_id;
    std::string written;
  };
  // An absent and an empty file name both give way to the plan's name, while "mine" beats it. A
  // plan id that is not in the settings, such as "gone", falls back to the default "export", just
  // as no plan id does.
  const Named names[] = {
      {std::nullopt, "p1", "投稿用.txt"},
      {"", "p1", "投稿用.txt"},
      {"mine", "p1", "mine.txt"},
      {std::nullopt, "gone", "export.txt"},
      {std::nullopt, std::nullopt, "export.txt"},
  };
  // The rows share one folder and some expect a name that an earlier export has already written,
  // such as export.txt. The repeated run must report that same path, not a variant of it.
  for (const auto& n : names) {
    auto named = broker.state().call(BrokerRequest::RunExport{.format = "aozora",
                                                              .target = "project",
                                                              .target_bind_id = "b1",
                                                              .include_export_states = {"wip"},
                                                              .file_name = n.file_name,
                                                              .default_file_name = "export",
                                                              .plan_id = n.plan_id});
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(named->outcome.path, path_to_utf8(root / "exports" / n.written));
  }

  // The project is open and the bind exists, so the format alone causes this failure. The runner's
  // text must arrive through the queue unchanged.
  auto refused = broker.state().call(BrokerRequest::RunExport{
      .format = "Rtf", .target = "project", .target_bind_id = "b1", .default_file_name = "x"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Unsupported format for export: Rtf");
}

}  // namespace
}  // namespace vp::storage
