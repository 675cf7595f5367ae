// The integrity requests served by a running broker, and the validation
// commands sent through it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/json_writer.hpp"
#include "base/paths.hpp"
#include "project/project_metadata.hpp"
#include "storage/broker/broker_validation.hpp"
#include "storage/broker/test_support.hpp"
#include "storage/commands/validation_commands.hpp"
#include "storage/integrity_test_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using integrity_testing::TempProject;

// Flattens a reply to one string, so a single comparison covers both outcomes and a failed command
// shows its error text in the test output.
std::string reply(const Result<Json>& r) { return r ? json::to_compact(*r) : "ERR " + r.error(); }

Json path_args(const fs::path& folder) {
  Json a = Json::object();
  a["path"] = path_to_utf8(folder);
  return a;
}

// Each command goes through BrokerValidation into the queue and back, so this also shows that an
// empty answer survives the round trip as a success. The last two requests have no command here
// and are sent to the broker directly.
TEST(IntegrityThroughTheBroker, WithoutAProjectEveryAnswerIsEmpty) {
  testing::RunningBroker broker;
  const BrokerValidation<BrokerState> backend(broker.state());
  EXPECT_EQ(reply(check_project_data(Json::object(), backend)),
            R"({"total_files":0,"issues_found":0,"fixed_files":0,"results":[]})");
  EXPECT_EQ(reply(repair_project_data(Json::object(), backend)),
            R"({"total_files":0,"issues_found":0,"fixed_files":0,"results":[]})");
  // With no folder to look in, even an id containing a slash gives the empty report and no error.
  EXPECT_EQ(reply(check_node_data(Json{{"nodeId", "a/b"}, {"dryRun", true}}, backend)),
            R"({"total_files":0,"issues_found":0,"fixed_files":0,"results":[]})");
  // The empty optional becomes JSON null, which sets "nothing to migrate" apart from a failure.
  EXPECT_EQ(reply(cmd_check_migration_needed(Json::object(), backend)), "null");
  EXPECT_EQ(reply(cmd_migrate_project(Json::object(), backend)),
            R"({"from_version":"","to_version":"","steps":[],"backup_path":null,"dry_run":false})");
  EXPECT_EQ(broker.state().call(BrokerRequest::ScanConsistency{}), ConsistencyReport{});
  EXPECT_EQ(broker.state().call(BrokerRequest::CleanupUnusedResources{}), 0u);
}

// Keeps one project open while the commands work on a second folder by path, then checks that the
// broker still answers for the first. The steps build on each other, so their order matters.
TEST(IntegrityThroughTheBroker, OpenProjectAndAnUnopenedFolder) {
  testing::RunningBroker broker;
  const BrokerValidation<BrokerState> backend(broker.state());
  TempProject opened;
  auto created = broker.state().call(
      BrokerRequest::CreateProject{.path = path_to_utf8(opened.root()), .name = "Open"});
  ASSERT_TRUE(created) << created.error();
  // Nothing in the project refers to this file, which makes it the one find of the scan and the
  // one file the cleanup removes at the end.
  opened.write("resources/unused.png", "u");
  opened.node("chapter", {});

  TempProject other;
  other.project_file("0.0.9");
  // A lone brace is not valid JSON, so this node file needs repair.
  other.write("nodes/bad.json", "{");

  auto own = check_project_data(Json::object(), backend);
  ASSERT_TRUE(own) << own.error();
  EXPECT_EQ((*own)["results"][0]["file"], path_to_utf8(opened / "project.json.vpen"));
  EXPECT_EQ(reply(cmd_check_migration_needed(Json::object(), backend)), "null");
  auto node = check_node_data(Json{{"nodeId", "chapter"}, {"dryRun", true}}, backend);
  ASSERT_TRUE(node);
  EXPECT_EQ((*node)["issues_found"], 0);

  // The other folder, by path, while the first stays open.
  EXPECT_EQ(
      reply(cmd_check_migration_needed(path_args(other.root()), backend)),
      R"({"from_version":"0.0.9","to_version":"0.0.9","changes":[],"requires_confirmation":false})");
  Json node_args = path_args(other.root());
  node_args["nodeId"] = "bad";
  // Turning the dry run off allows the file to be rewritten. The repaired file counts under
  // fixed_files and not under issues_found, hence 1 and 0.
  node_args["dryRun"] = false;
  auto bad = check_node_data(node_args, backend);
  ASSERT_TRUE(bad);
  EXPECT_EQ((*bad)["issues_found"], 0);
  EXPECT_EQ((*bad)["fixed_files"], 1);
  EXPECT_NE(other.read("nodes/bad.json"), "{");
  auto migrated = cmd_migrate_project(path_args(other.root()), backend);
  ASSERT_TRUE(migrated) << migrated.error();
  // A migration that did work names its backup, unlike the empty report of the first test, where
  // backup_path is null.
  EXPECT_FALSE((*migrated)["backup_path"].is_null());
  EXPECT_EQ(project::read_project_version(other.root()), "0.1.0");

  // The open project is still the one the broker answers for.
  auto scan = broker.state().call(BrokerRequest::ScanConsistency{});
  // The scan has to come before the cleanup, which deletes the very file it lists. Neither request
  // carries a path, so both results show that the open folder was not swapped for the other one.
  ASSERT_TRUE(scan) << scan.error();
  EXPECT_EQ(scan->unimported_files, std::vector<std::string>{"resources/unused.png"});
  EXPECT_EQ(broker.state().call(BrokerRequest::CleanupUnusedResources{}), 1u);
  EXPECT_FALSE(opened.has("resources/unused.png"));
}

}  // namespace
}  // namespace vp::storage
