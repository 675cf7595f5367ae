/*
 * Calls the request handlers directly, with no broker or queue, to pin down which folder each
 * answer is about. Two projects with different versions tell the answers apart: the open one is at
 * 0.1.0, the other at 0.0.9.
 */
#include "storage/broker/integrity_requests.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "base/paths.hpp"
#include "project/project_version.hpp"
#include "storage/integrity_test_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using integrity_testing::TempProject;

// What the broker answers: a request's own path takes the open folder's place.
TEST(IntegrityRequests, PathTakesThePlaceOfTheOpenFolder) {
  TempProject opened;
  opened.project_file("0.1.0");
  TempProject other;
  other.project_file("0.0.9");
  const std::optional<fs::path> open_root = opened.root();

  // Without a path the first result names the open project's file; with one it names the other
  // project's, though open_root is the same in both calls.
  broker_requests::CheckProjectData own;
  EXPECT_EQ(serve_integrity_request(own, open_root)->results.at(0).file,
            path_to_utf8(opened / "project.json.vpen"));
  broker_requests::CheckProjectData by_path{.path = other.root(), .reply = {}};
  EXPECT_EQ(serve_integrity_request(by_path, open_root)->results.at(0).file,
            path_to_utf8(other / "project.json.vpen"));

  // Version 0.1.0 needs no migration, so the answer is a success holding no check. The folder at
  // 0.0.9 gives a check that carries its version.
  broker_requests::CheckMigrationNeeded check_own;
  EXPECT_EQ(serve_integrity_request(check_own, open_root), std::nullopt);
  broker_requests::CheckMigrationNeeded check_other{.path = other.root(), .reply = {}};
  EXPECT_EQ(serve_integrity_request(check_other, open_root), project::no_migration_plan("0.0.9"));

  // With neither a path nor an open folder, the handlers succeed with empty reports and a count of
  // zero.
  broker_requests::CheckNodeData node{.node_id = "x", .dry_run = true, .path = {}, .reply = {}};
  EXPECT_EQ(serve_integrity_request(node, std::nullopt), RepairReport{});
  broker_requests::MigrateProject migrate;
  EXPECT_EQ(serve_integrity_request(migrate, std::nullopt), project::MigrationReport{});
  broker_requests::ScanConsistency scan;
  EXPECT_EQ(serve_integrity_request(scan, std::nullopt), ConsistencyReport{});
  broker_requests::CleanupUnusedResources cleanup;
  EXPECT_EQ(serve_integrity_request(cleanup, std::nullopt), 0u);
}

}  // namespace
}  // namespace vp::storage
