/*
 * Runs one export for the broker and packs the outcome with the project identity that the export
 * history needs. It settles the fallback file name first, looking up the plan only when the
 * request brings no usable name of its own, and then hands all options to the export runner. A
 * failed run returns the runner's error and builds no reply.
 */
#include "storage/broker/export_request.hpp"

#include <utility>

#include "base/paths.hpp"
#include "interchange/export/auto_export.hpp"
#include "interchange/export/export_options.hpp"

namespace vp::storage {

Result<ExportReply> serve_export_request(const broker_requests::RunExport& request,
                                         const std::filesystem::path& open_root,
                                         const interchange::ExportLog& log) {
  const std::string root = path_to_utf8(open_root);
  // An export without a file name is named after its plan, as the automatic
  // runs of the same plan are.
  std::string default_name = request.default_file_name;
  if (!interchange::names_a_file(request.file_name) && request.plan_id) {
    // Settings that cannot be read do not fail the export: the request's default name stays.
    if (auto plans = interchange::read_convert_settings_file(open_root)) {
      for (const auto& plan : *plans) {
        // A plan with the right id but no usable name is passed over. The loop runs to the end, so
        // of several plans with the same id the last usable name wins.
        if (plan.id == *request.plan_id && interchange::names_a_file(plan.name)) {
          default_name = plan.name;
        }
      }
    }
  }
  // The requested name and the fallback travel separately, so the runner still sees whether the
  // caller gave a name.
  auto outcome = interchange::run_export_internal(
      interchange::ExportRun{.project_root = root,
                             .format = request.format,
                             .target = request.target,
                             .bind_id = request.target_bind_id,
                             .include_export_states = request.include_export_states,
                             .default_name = default_name,
                             .file_name = request.file_name,
                             .encoding = request.encoding,
                             .ruby_style = request.ruby_style,
                             .local_path = request.local_path,
                             .line_ending = request.line_ending,
                             .aozora_notes = request.aozora_notes},
      log);
  if (!outcome) return fail(std::move(outcome.error()));
  return ExportReply{std::move(*outcome), root, interchange::export_history_project_id(root)};
}

}  // namespace vp::storage
