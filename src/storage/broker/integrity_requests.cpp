/*
 * Answers the integrity requests on the broker's side, one overload per request type, so the
 * dispatch can call a single name for the whole family. The scan and the cleanup work on the open
 * folder alone. The other overloads build a short-lived DirectValidation around the open folder
 * and pass the request's own path along, which leaves the choice between the two folders to that
 * class.
 */
#include "storage/broker/integrity_requests.hpp"

#include <utility>

#include "storage/resource_cleanup.hpp"
#include "storage/validation.hpp"

namespace vp::storage {

namespace fs = std::filesystem;
namespace rq = broker_requests;

namespace {

// The validation requests run the same operations as a direct caller, with
// the broker's open folder standing for the open project.
DirectValidation validation_at(const std::optional<fs::path>& open_root) {
  // The lambda refers to the caller's open_root and does not copy it, so the returned object must
  // not outlive that reference. The callers below use it up within one expression. Having no open
  // project is passed on as a successful empty value, not as an error.
  return DirectValidation([&open_root]() -> Result<std::optional<fs::path>> { return open_root; });
}

}  // namespace

// The one overload that uses the scan options; the others take them only to keep the call shape
// the same.
Result<ConsistencyReport> serve_integrity_request(rq::ScanConsistency&,
                                                  const std::optional<fs::path>& open_root,
                                                  const ScanOptions& scan) {
  return serve_scan_consistency(open_root, scan);
}

// Takes no folder from the request, so files are only ever removed from the open project.
Result<std::uint32_t> serve_integrity_request(rq::CleanupUnusedResources&,
                                              const std::optional<fs::path>& open_root,
                                              const ScanOptions&) {
  return serve_cleanup_unused_resources(open_root);
}

// The path is passed as a copy, so the request stays whole for the code that sends its reply.
Result<RepairReport> serve_integrity_request(rq::CheckProjectData& request,
                                             const std::optional<fs::path>& open_root,
                                             const ScanOptions&) {
  return validation_at(open_root).check_project_data(request.path, request.scope);
}

Result<RepairReport> serve_integrity_request(rq::RepairProjectData& request,
                                             const std::optional<fs::path>& open_root,
                                             const ScanOptions&) {
  return validation_at(open_root).repair_project_data(request.path);
}

Result<std::optional<project::MigrationCheck>> serve_integrity_request(
    rq::CheckMigrationNeeded& request, const std::optional<fs::path>& open_root,
    const ScanOptions&) {
  return validation_at(open_root).check_migration_needed(request.path);
}

Result<project::MigrationReport> serve_integrity_request(rq::MigrateProject& request,
                                                         const std::optional<fs::path>& open_root,
                                                         const ScanOptions&) {
  return validation_at(open_root).migrate_project(request.path);
}

// An empty path means the node is looked for in the open project.
Result<RepairReport> serve_integrity_request(rq::CheckNodeData& request,
                                             const std::optional<fs::path>& open_root,
                                             const ScanOptions&) {
  return validation_at(open_root).check_node_data(request.path, request.node_id, request.dry_run);
}

}  // namespace vp::storage
