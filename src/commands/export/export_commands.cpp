/*
 * Answers the application's export commands: listing formats, running an export, checking or
 * approving an export folder, and counting a node's pages. A handler that takes arguments reads
 * them from JSON first and passes a failure on as its own result before it touches the broker or
 * the approvals. Exporting and loading nodes go through the broker, while approvals and history
 * come in as pointers that may be null. A successful local export approves its folder in the same
 * approvals that the two folder commands query and extend. register_export_commands ties the
 * handlers to their command names and looks up the shared state for each call.
 */
#include "commands/export/export_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/json_args.hpp"
#include "base/time.hpp"
#include "document/ir_reader.hpp"
#include "interchange/export/export_options.hpp"
#include "interchange/export/page_calculator.hpp"

namespace vp::commands {

namespace {

// Handed to the argument reader, and through folder_args into error texts. The two folder names
// also serve as registration keys below; the other two are written out again there, so a rename
// has to change both places.
constexpr std::string_view kRunExport = "cmd_run_export";
constexpr std::string_view kNodePages = "calculate_node_pages";
constexpr std::string_view kFolderApproved = "cmd_is_export_folder_approved";
constexpr std::string_view kApproveFolder = "cmd_approve_export_folder";

}  // namespace

// The id is what tells formats apart, not the extension: "txt" and "aozora" both write .txt files.
std::vector<ExportFormat> list_export_formats() {
  return {
      {.id = "txt", .extensions = {"txt"}, .label = "Plain Text (.txt)"},
      {.id = "aozora", .extensions = {"txt"}, .label = "Aozora Bunko (.txt)"},
      {.id = "rtf", .extensions = {"rtf"}, .label = "Rich Text Format (.rtf)"},
  };
}

Json export_formats_json() {
  // Starting from an explicit array keeps the reply a list even if there were no formats to add.
  Json rows = Json::array();
  for (const auto& format : list_export_formats()) {
    rows.push_back(
        Json{{"id", format.id}, {"extensions", format.extensions}, {"label", format.label}});
  }
  return rows;
}

// Arguments are read one by one and the first bad one ends the command, so nothing is exported on
// incomplete input. Approval and history come after the broker's success, because both need the
// project named in its reply.
Result<Json> cmd_run_export(const Json& args, const storage::BrokerState& broker,
                            const ExportCommandServices& services) {
  auto format = json::read_arg<std::string>(args, kRunExport, "format");
  if (!format) return fail(std::move(format.error()));
  auto target = json::read_arg<std::string>(args, kRunExport, "target");
  if (!target) return fail(std::move(target.error()));
  auto bind_id = json::read_arg<std::string>(args, kRunExport, "targetBindId");
  if (!bind_id) return fail(std::move(bind_id.error()));
  auto states = json::read_arg<std::vector<std::string>>(args, kRunExport, "includeExportStates");
  if (!states) return fail(std::move(states.error()));
  // Two layers: the outer result says whether reading worked, the inner optional whether a plan
  // was named. Hence !plan_id tests for an error, *plan_id for presence, and **plan_id is the
  // text.
  auto plan_id = json::read_arg<std::optional<std::string>>(args, kRunExport, "planId");
  if (!plan_id) return fail(std::move(plan_id.error()));
  auto options = json::read_arg<interchange::ExportOptions>(args, kRunExport, "options");
  if (!options) return fail(std::move(options.error()));

  // With a file name "book" the broker receives "book" as both file_name and default_file_name;
  // with none, file_name stays empty and the default is "export".
  const std::string fallback = options->file_name.value_or("export");
  // format, bind_id and states are moved because nothing reads them again. target and plan_id are
  // copied, since the steps after the call still test them.
  auto reply =
      broker.call(storage::BrokerRequest::RunExport{.format = std::move(*format),
                                                    .target = *target,
                                                    .target_bind_id = std::move(*bind_id),
                                                    .include_export_states = std::move(*states),
                                                    .file_name = options->file_name,
                                                    .default_file_name = fallback,
                                                    .encoding = options->encoding,
                                                    .ruby_style = options->ruby_style,
                                                    .local_path = options->local_path,
                                                    .line_ending = options->line_ending,
                                                    .aozora_notes = options->aozora_notes,
                                                    .plan_id = *plan_id});
  if (!reply) return fail(std::move(reply.error()));

  // The user chose this folder for this project and exported into it here:
  // the project's automatic exports may use it from now on.
  if (*target == "local" && options->local_path && services.approvals) {
    (void)services.approvals->approve(reply->project_root, *options->local_path);
  }
  // Only exports tied to a plan are recorded. The result is dropped on purpose: the export is
  // already done, so a failed record must not turn it into an error.
  if (*plan_id && services.history) {
    // A supplied clock is used as it is; the system time is raised to at least 0, so a reading of
    // -5 is recorded as 0.
    const std::int64_t now =
        services.clock ? services.clock() : std::max<std::int64_t>(unix_millis(), 0);
    (void)services.history->record_export_success({.plan_id = **plan_id,
                                                   .project_id = reply->project_id,
                                                   .trigger_type = "manual",
                                                   .success_at_ms = now});
  }
  return Json(interchange::export_reply_text(reply->outcome));
}

namespace {

struct FolderArgs {
  std::string project;
  std::string folder;
};

// Shared by both folder commands; the command name is passed in so that errors name the one that
// was called. Empty strings are refused as well as unreadable values.
Result<FolderArgs> folder_args(const Json& args, std::string_view command) {
  auto project = json::read_arg<std::string>(args, command, "projectPath");
  if (!project) return fail(std::move(project.error()));
  auto folder = json::read_arg<std::string>(args, command, "folder");
  if (!folder) return fail(std::move(folder.error()));
  if (project->empty() || folder->empty()) {
    return fail(fmt::format("{}: the project and the folder must be named", command));
  }
  // Filled by position, and both members are strings, so swapping them would still compile.
  return FolderArgs{std::move(*project), std::move(*folder)};
}

}  // namespace

Result<Json> cmd_is_export_folder_approved(const Json& args,
                                           const interchange::ExportFolderApprovals* approvals) {
  auto a = folder_args(args, kFolderApproved);
  if (!a) return fail(std::move(a.error()));
  // Without an approvals store the answer is false, not an error: nothing counts as approved.
  return Json(approvals != nullptr && approvals->is_approved(a->project, a->folder));
}

Result<Json> cmd_approve_export_folder(const Json& args,
                                       interchange::ExportFolderApprovals* approvals) {
  auto a = folder_args(args, kApproveFolder);
  if (!a) return fail(std::move(a.error()));
  // Unlike the query above, this must fail without a store, or the caller would believe an
  // approval was kept. Bad arguments are reported before this.
  if (approvals == nullptr) return fail("Export folder approvals are not available");
  if (auto ok = approvals->approve(a->project, a->folder); !ok) {
    return fail(fmt::format("Failed to approve the export folder: {}", ok.error()));
  }
  // Success carries no data, so the reply is JSON null.
  return Json(nullptr);
}

Result<Json> calculate_node_pages(const Json& args, const storage::BrokerState& broker) {
  auto rel_path = json::read_arg<std::string>(args, kNodePages, "relPath");
  if (!rel_path) return fail(std::move(rel_path.error()));
  auto per_line = json::read_arg<std::uint32_t>(args, kNodePages, "charsPerLine");
  if (!per_line) return fail(std::move(per_line.error()));
  auto per_page = json::read_arg<std::uint32_t>(args, kNodePages, "linesPerPage");
  if (!per_page) return fail(std::move(per_page.error()));

  // The broker loads nodes by id, so the path is turned into one first; a path that gives no id
  // ends the command before any load.
  auto id = interchange::node_id_from_rel_path(*rel_path);
  if (!id) return fail(std::move(id.error()));
  auto content = broker.call(storage::BrokerRequest::LoadNode{.name = std::move(*id)});
  if (!content) return fail(std::move(content.error()));
  auto node = document::parse_ir_node(std::move(*content));
  if (!node) return fail(std::move(node.error()));
  const std::uint32_t chars = interchange::count_document_chars(*node);
  return Json(interchange::page_count(chars, *per_line, *per_page));
}

// Stops at the first name the dispatcher refuses and returns that error; commands added before it
// are not taken back.
Status register_export_commands(Dispatcher& dispatcher) {
  // The return type is spelled out because export_formats_json returns plain Json, which would
  // otherwise become the lambda's type instead of Result<Json>.
  if (auto ok = dispatcher.add("cmd_get_supported_export_formats",
                               [](const CommandArgs&, CommandContext&) -> Result<Json> {
                                 return export_formats_json();
                               });
      !ok) {
    return ok;
  }
  if (auto ok = dispatcher.add(
          "cmd_run_export",
          [](const CommandArgs& a, CommandContext& c) {
            // These local handles keep both objects alive while cmd_run_export uses the raw
            // pointers taken from them, so they must outlive the call. Either may be null, which
            // skips the matching step.
            auto history = c.shared_state<interchange::ExportHistory>();
            auto approvals = c.shared_state<interchange::ExportFolderApprovals>();
            return cmd_run_export(a.raw(), c.state<storage::BrokerState>(),
                                  {.history = history.get(), .approvals = approvals.get()});
          });
      !ok) {
    return ok;
  }
  if (auto ok = dispatcher.add(kFolderApproved,
                               [](const CommandArgs& a, CommandContext& c) {
                                 auto approvals =
                                     c.shared_state<interchange::ExportFolderApprovals>();
                                 return cmd_is_export_folder_approved(a.raw(), approvals.get());
                               });
      !ok) {
    return ok;
  }
  if (auto ok = dispatcher.add(kApproveFolder,
                               [](const CommandArgs& a, CommandContext& c) {
                                 auto approvals =
                                     c.shared_state<interchange::ExportFolderApprovals>();
                                 return cmd_approve_export_folder(a.raw(), approvals.get());
                               });
      !ok) {
    return ok;
  }
  // The last registration's status is the result of the whole function.
  return dispatcher.add("calculate_node_pages", [](const CommandArgs& a, CommandContext& c) {
    return calculate_node_pages(a.raw(), c.state<storage::BrokerState>());
  });
}

}  // namespace vp::commands
