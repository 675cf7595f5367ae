#pragma once
// The broker's export request: one export of a bind of the open project, run
// on the broker task between two other requests so that no node or bind file
// changes while the export reads it. The reply also names the project folder
// and the id the export history files the project under, so that the command
// records a manual run under the same id as an automatic one.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "interchange/export/export_runner.hpp"
#include "runtime/oneshot.hpp"

namespace vp::storage {

struct ExportReply {
  interchange::ExportOutcome outcome;
  std::string project_root;
  std::string project_id;
};

namespace broker_requests {

struct RunExport {
  using Value = ExportReply;
  std::string format;
  std::string target;
  std::string target_bind_id;
  std::vector<std::string> include_export_states;
  std::optional<std::string> file_name;
  std::string default_file_name;
  std::optional<std::string> encoding;
  std::optional<std::string> ruby_style;
  std::optional<std::string> local_path;
  std::optional<std::string> line_ending;
  std::optional<bool> aozora_notes;
  // The plan whose name stands for an empty file name.
  std::optional<std::string> plan_id;
  runtime::OneShotSender<Result<Value>> reply;
};

}  // namespace broker_requests

// The export on the open folder; the runner's failure text unchanged.
Result<ExportReply> serve_export_request(
    const broker_requests::RunExport& request, const std::filesystem::path& open_root,
    const interchange::ExportLog& log = interchange::core_export_log());

}  // namespace vp::storage
