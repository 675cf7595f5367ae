/*
 * Routes each integrity request to the function that does the work. The overloads share one name
 * and one parameter shape, so the request's static type alone picks the operation. Requests that
 * carry a path may work on that folder instead of the open project; the scan and the resource
 * cleanup take the open root directly. Results and errors are handed back unchanged.
 */
#include "storage/integrity_requests.hpp"

#include "storage/resource_cleanup.hpp"
#include "storage/validation_commands.hpp"

namespace vp::storage {

namespace fs = std::filesystem;
namespace rq = broker_requests;

namespace {

// The request's own path wins over the open project. With neither set, the result is an empty
// optional, which the serve function receives as it is. Returns a reference to one of its
// arguments, so both must outlive its use.
const std::optional<fs::path>& folder_of(const std::optional<fs::path>& path,
                                         const std::optional<fs::path>& open_root) {
  return path ? path : open_root;
}

}  // namespace

// The one overload that uses the scan options. Without an open project the answer is an empty
// report, not an error.
Result<ConsistencyReport> serve_integrity_request(rq::ScanConsistency&,
                                                  const std::optional<fs::path>& open_root,
                                                  const ScanOptions& scan) {
  return serve_scan_consistency(open_root, scan);
}

Result<std::uint32_t> serve_integrity_request(rq::CleanupUnusedResources&,
                                              const std::optional<fs::path>& open_root,
                                              const ScanOptions&) {
  return serve_cleanup_unused_resources(open_root);
}

Result<RepairReport> serve_integrity_request(rq::CheckProjectData& request,
                                             const std::optional<fs::path>& open_root,
                                             const ScanOptions&) {
  return serve_check_project_data(folder_of(request.path, open_root));
}

Result<RepairReport> serve_integrity_request(rq::RepairProjectData& request,
                                             const std::optional<fs::path>& open_root,
                                             const ScanOptions&) {
  return serve_repair_project_data(folder_of(request.path, open_root));
}

Result<std::optional<project::MigrationCheck>> serve_integrity_request(
    rq::CheckMigrationNeeded& request, const std::optional<fs::path>& open_root,
    const ScanOptions&) {
  return serve_check_migration_needed(folder_of(request.path, open_root));
}

Result<project::MigrationReport> serve_integrity_request(rq::MigrateProject& request,
                                                         const std::optional<fs::path>& open_root,
                                                         const ScanOptions&) {
  return serve_migrate_project(folder_of(request.path, open_root));
}

// The node id and the dry-run flag go through untouched; only the folder is resolved here.
Result<RepairReport> serve_integrity_request(rq::CheckNodeData& request,
                                             const std::optional<fs::path>& open_root,
                                             const ScanOptions&) {
  return serve_check_node_data(folder_of(request.path, open_root), request.node_id,
                               request.dry_run);
}

}  // namespace vp::storage
