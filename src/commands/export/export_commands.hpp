#pragma once
// The export panel's commands.
//
//   cmd_run_export   {format, target, targetBindId, includeExportStates, planId?, options}
//                    the written file's path (and the nodes left out); with a
//                    plan id the success joins the plan's export history
//   cmd_get_supported_export_formats   the three formats
//   calculate_node_pages {relPath, charsPerLine, linesPerPage}  pages of a stored node
//
// The export history and the remembered local folders are shared states the
// application registers (interchange::ExportHistory and
// interchange::ExportFolderApprovals); without them an export still runs and
// records nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "commands/dispatcher/dispatcher.hpp"
#include "interchange/export/auto_export.hpp"
#include "interchange/export/export_history.hpp"
#include "storage/broker/broker_state.hpp"

namespace vp::commands {

struct ExportFormat {
  std::string id;
  std::vector<std::string> extensions;
  std::string label;
};

// "txt", "aozora", "rtf", in this order.
std::vector<ExportFormat> list_export_formats();
Json export_formats_json();

struct ExportCommandServices {
  interchange::ExportHistory* history = nullptr;
  interchange::ExportFolderApprovals* approvals = nullptr;
  std::function<std::int64_t()> clock;  // wall-clock milliseconds; unix time when empty
};

Result<Json> cmd_run_export(const Json& args, const storage::BrokerState& broker,
                            const ExportCommandServices& services);
Result<Json> calculate_node_pages(const Json& args, const storage::BrokerState& broker);

// Whether the project's automatic exports may write into a folder
// ({projectPath, folder} → bool), and the approval of one the user chose
// through the folder dialog on this computer ({projectPath, folder} → null).
Result<Json> cmd_is_export_folder_approved(const Json& args,
                                           const interchange::ExportFolderApprovals* approvals);
Result<Json> cmd_approve_export_folder(const Json& args,
                                       interchange::ExportFolderApprovals* approvals);

Status register_export_commands(Dispatcher& dispatcher);

}  // namespace vp::commands
