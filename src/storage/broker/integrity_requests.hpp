#pragma once
// The broker requests of the integrity family, and what the broker answers
// for each: the scan, the cleanup of unused resources, the project and node
// data checks and the migration. The broker serves them in queue order like
// every other request, so their file work never overlaps another request's.
//
// The validation requests carry an optional `path`: the folder to examine
// instead of the open project's (the interface asks about a folder before it
// opens it). That folder is examined as it is, without being opened.
//
// In the broker's dispatch every one of them is served by
//   serve_integrity_request(request, open_root, scan_options)
// with the broker's open folder (none while no project is open).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "project/project_version.hpp"
#include "runtime/oneshot.hpp"
#include "storage/data_check.hpp"
#include "storage/integrity_scan.hpp"
#include "storage/reply_records.hpp"

namespace vp::storage {

namespace broker_requests {

template <class T>
using IntegrityReply = runtime::OneShotSender<Result<T>>;

struct ScanConsistency {
  using Value = ConsistencyReport;
  IntegrityReply<Value> reply;
};
// The number of files removed.
struct CleanupUnusedResources {
  using Value = std::uint32_t;
  IntegrityReply<Value> reply;
};
struct CheckProjectData {
  using Value = RepairReport;
  std::optional<std::filesystem::path> path;
  DataCheckScope scope = DataCheckScope::whole;
  IntegrityReply<Value> reply;
};
// Checks exactly like CheckProjectData; nothing is repaired.
struct RepairProjectData {
  using Value = RepairReport;
  std::optional<std::filesystem::path> path;
  IntegrityReply<Value> reply;
};
struct CheckMigrationNeeded {
  using Value = std::optional<project::MigrationCheck>;
  std::optional<std::filesystem::path> path;
  IntegrityReply<Value> reply;
};
struct MigrateProject {
  using Value = project::MigrationReport;
  std::optional<std::filesystem::path> path;
  IntegrityReply<Value> reply;
};
struct CheckNodeData {
  using Value = RepairReport;
  std::string node_id;
  bool dry_run = true;
  std::optional<std::filesystem::path> path;
  IntegrityReply<Value> reply;
};

}  // namespace broker_requests

// The answers. `open_root` is the broker's open folder; a request's own
// `path` takes its place when given.
Result<ConsistencyReport> serve_integrity_request(
    broker_requests::ScanConsistency& request,
    const std::optional<std::filesystem::path>& open_root, const ScanOptions& scan = {});
Result<std::uint32_t> serve_integrity_request(broker_requests::CleanupUnusedResources& request,
                                              const std::optional<std::filesystem::path>& open_root,
                                              const ScanOptions& scan = {});
Result<RepairReport> serve_integrity_request(broker_requests::CheckProjectData& request,
                                             const std::optional<std::filesystem::path>& open_root,
                                             const ScanOptions& scan = {});
Result<RepairReport> serve_integrity_request(broker_requests::RepairProjectData& request,
                                             const std::optional<std::filesystem::path>& open_root,
                                             const ScanOptions& scan = {});
Result<std::optional<project::MigrationCheck>> serve_integrity_request(
    broker_requests::CheckMigrationNeeded& request,
    const std::optional<std::filesystem::path>& open_root, const ScanOptions& scan = {});
Result<project::MigrationReport> serve_integrity_request(
    broker_requests::MigrateProject& request, const std::optional<std::filesystem::path>& open_root,
    const ScanOptions& scan = {});
Result<RepairReport> serve_integrity_request(broker_requests::CheckNodeData& request,
                                             const std::optional<std::filesystem::path>& open_root,
                                             const ScanOptions& scan = {});

}  // namespace vp::storage
