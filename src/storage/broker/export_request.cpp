#include "storage/broker/export_request.hpp"

#include <utility>

#include "base/paths.hpp"
#include "interchange/export/auto_export.hpp"

namespace vp::storage {

Result<ExportReply> serve_export_request(const broker_requests::RunExport& request,
                                         const std::filesystem::path& open_root,
                                         const interchange::ExportLog& log) {
  const std::string root = path_to_utf8(open_root);
  auto outcome = interchange::run_export_internal(
      interchange::ExportRun{.project_root = root,
                             .format = request.format,
                             .target = request.target,
                             .bind_id = request.target_bind_id,
                             .include_export_states = request.include_export_states,
                             .default_name = request.default_file_name,
                             .file_name = request.file_name,
                             .encoding = request.encoding,
                             .ruby_style = request.ruby_style,
                             .local_path = request.local_path,
                             .line_ending = request.line_ending},
      log);
  if (!outcome) return fail(std::move(outcome.error()));
  return ExportReply{std::move(*outcome), root, interchange::export_history_project_id(root)};
}

}  // namespace vp::storage
