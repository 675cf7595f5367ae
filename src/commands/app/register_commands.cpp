/*
 * Connects command names to the functions that answer them. Binding tells the dispatcher which
 * registry type stands behind each state kind; registration then adds a table of small adapters,
 * followed by the handlers of the other families. An adapter runs on each call: it takes the raw
 * arguments, looks up the states it needs through the context and passes both to the subsystem's
 * function. The sample project command holds the most logic here, since it deletes a folder and
 * must first make sure that no open project lives in it.
 */
#include "commands/app/register_commands.hpp"

#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "assets/asset_capabilities.hpp"
#include "base/json_record.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "commands/app/layer_commands.hpp"
#include "commands/app/legal_texts.hpp"
#include "commands/assets/asset_commands.hpp"
#include "commands/background/background_commands.hpp"
#include "commands/export/export_commands.hpp"
#include "commands/interchange/import_commands.hpp"
#include "commands/project/project_commands.hpp"
#include "commands/rhythm/rhythm_commands.hpp"
#include "commands/stats/stats_commands.hpp"
#include "document/feature.hpp"
#include "document/feature_registry.hpp"
#include "interchange/export/page_calculator.hpp"
#include "lifecycle/shared_states.hpp"
#include "logging/log_commands.hpp"
#include "logging/log_manager.hpp"
#include "platform/known_folders.hpp"
#include "project/project_commands.hpp"
#include "project/project_layout.hpp"
#include "project/project_lock_manager.hpp"
#include "rhythm/rhythm_manager.hpp"
#include "storage/broker/broker_state.hpp"
#include "storage/broker/broker_validation.hpp"
#include "storage/commands/validation_commands.hpp"
#include "workflow/diagnostics_commands.hpp"
#include "workflow/extension_registry.hpp"
#include "workflow/extension_runner.hpp"
#include "workflow/fsm_manager.hpp"
#include "workflow/machine_commands.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;

// A window without dialogs (tests, a shell still being assembled): the dialog
// is dropped, as a failure to post it would be.
class NoDialogs final : public logging::DialogService {
 public:
  void show_message(std::string, std::string, logging::MessageDialogKind) override {}
};

Result<Json> calculate_pages(const CommandArgs& args, CommandContext&) {
  // Arguments are read one at a time and the first that fails ends the call, so the error names
  // that argument. Only whole numbers that fit 32 unsigned bits pass: 40.5 and 4294967296 are both
  // refused.
  auto chars = args.get<std::uint32_t>("charCount");
  if (!chars) return fail(std::move(chars.error()));
  auto per_line = args.get<std::uint32_t>("charsPerLine");
  if (!per_line) return fail(std::move(per_line.error()));
  auto per_page = args.get<std::uint32_t>("linesPerPage");
  if (!per_page) return fail(std::move(per_page.error()));
  // Lines and pages both round up, and a zero line or page size gives 0 pages: with 40 characters
  // a line and 28 lines a page, 1120 characters fill one page and 1121 need two.
  return Json(interchange::page_count(*chars, *per_line, *per_page));
}

Result<Json> greet(const CommandArgs& args, CommandContext&) {
  auto name = args.get<std::string>("name");
  if (!name) return fail(std::move(name.error()));
  return Json(greeting(*name));
}

// Whether `folder` is a project this process has open: the one whose lock it
// holds, or the one its commands read and write (the sample is opened without
// a lock). Paths are compared as the same folder on disk, so a trailing
// separator, a "file://" prefix or a link does not hide it.
bool is_open_project(const fs::path& folder, CommandContext& context) {
  auto same_folder = [&folder](const fs::path& other) {
    // The overload with an error code does not report a missing or unreadable folder by throwing;
    // such a folder counts as a different one, so a stale path does not block the sample command.
    std::error_code ec;
    return fs::equivalent(folder, other, ec) && !ec;
  };
  // Both states are optional here: without a lock manager or an active path that source is
  // skipped, and the answer comes from the other one. The lock file lies directly in the project
  // folder, so its parent is the folder to compare.
  if (auto locks = context.shared_state<project::ProjectLockManager>()) {
    if (auto held = locks->held_lock_file(); held && same_folder(held->parent_path())) return true;
  }
  if (auto active = context.shared_state<lifecycle::ActiveProjectPath>()) {
    if (auto path = lifecycle::read_shared_text(active->path)) {
      std::string_view text = *path;
      if (text.starts_with("file://")) text.remove_prefix(std::string_view("file://").size());
      if (same_folder(path_from_utf8(text))) return true;
    }
  }
  return false;
}

// The sample folder is emptied for a new sample project, but never under an
// open project's lock, and a deletion that stopped half-way is reported rather
// than handed on as a fresh folder.
Result<Json> sample_project_path(const TempFolderFn& temp_folder, CommandContext& context) {
  auto temp = temp_folder ? temp_folder() : platform::temp_dir();
  if (!temp) return fail(std::move(temp.error()));
  const fs::path folder = project::sample_project_folder(*temp);
  // This has to come before the deletion below, which removes everything in the folder and cannot
  // be undone.
  if (is_open_project(folder, context)) {
    return fail("The sample project is open; close it before starting a new one");
  }
  std::error_code ec;
  // A folder that does not exist is no error for remove_all, so the first sample project on a
  // machine passes through here as well.
  fs::remove_all(folder, ec);
  if (ec) {
    return fail(fmt::format("Failed to delete the previous sample project {}: {}",
                            path_to_utf8(folder), os_error_text(ec)));
  }
  auto path = project::sample_project_path(*temp);
  if (!path) return fail(std::move(path.error()));
  return Json(*path);
}

// One row of the table below. The name is a view and the rows use string literals, so it stays
// valid after the table is gone.
struct Entry {
  std::string_view name;
  CommandHandlerFn handler;
};

}  // namespace

// Only types are tied to kinds here, no instance is created. A command whose state was never put
// into the registry is still found, and answers with an error that names the missing state.
void bind_landed_states(Dispatcher& dispatcher) {
  dispatcher.bind_state<storage::BrokerState>(StateKind::BrokerState);
  dispatcher.bind_state<workflow::FsmManager>(StateKind::FsmManager);
  dispatcher.bind_state<logging::LogManager>(StateKind::LogManager);
  dispatcher.bind_state<workflow::ExtensionRunner>(StateKind::ExtensionRunner);
  dispatcher.bind_state<workflow::ExtensionRegistry>(StateKind::ExtensionRegistry);
  dispatcher.bind_state<project::ProjectLockManager>(StateKind::ProjectLockManager);
  dispatcher.bind_state<project::AppIoLocks>(StateKind::AppIoLocks);
  dispatcher.bind_state<rhythm::WritingRhythmManager>(StateKind::WritingRhythmManager);
}

// Stops at the first handler or family that cannot be added and returns its error; what was added
// before stays in the dispatcher.
Status register_landed_commands(Dispatcher& dispatcher, TempFolderFn temp_folder,
                                storage::DownloadSettings web_assets) {
  using storage::BrokerState;
  // Wraps the broker state anew for each call, so the state is looked up when a command runs and
  // may be registered after the handlers. It captures nothing, so each storage row can hold its
  // own copy.
  auto broker = [](CommandContext& c) {
    return storage::BrokerValidation<BrokerState>(c.state<BrokerState>());
  };
  const Entry entries[] = {
      // Logging and error reporting.
      {"cmd_get_error_codes",
       [](const CommandArgs& a, CommandContext&) { return logging::cmd_get_error_codes(a.raw()); }},
      {"cmd_show_error_dialog",
       [](const CommandArgs& a, CommandContext& c) {
         NoDialogs none;
         auto& dialogs =
             c.app().dialogs ? *c.app().dialogs : static_cast<logging::DialogService&>(none);
         return logging::cmd_show_error_dialog(a.raw(), dialogs);
       }},
      {"get_log_info", [](const CommandArgs&, CommandContext&) { return logging::get_log_info(); }},
      {"log_batch",
       [](const CommandArgs& a, CommandContext& c) {
         return logging::log_batch(a.raw(), c.state<logging::LogManager>());
       }},
      // Project model.
      {"cmd_get_sample_project_path",
       [temp_folder](const CommandArgs&, CommandContext& c) {
         return sample_project_path(temp_folder, c);
       }},
      {"cmd_lock_project",
       [](const CommandArgs& a, CommandContext& c) {
         return project::cmd_lock_project(a.raw(), c.state<project::ProjectLockManager>());
       }},
      {"cmd_unlock_project",
       [](const CommandArgs& a, CommandContext& c) {
         return project::cmd_unlock_project(a.raw(), c.state<project::ProjectLockManager>());
       }},
      // Document features of the project's own format.
      {"get_feature_registry",
       [](const CommandArgs&, CommandContext&) -> Result<Json> {
         return document::feature_registry_to_json(
             document::build_feature_registry(document::project_format_features()));
       }},
      // Storage and integrity.
      {"check_node_data",
       [broker](const CommandArgs& a, CommandContext& c) {
         return storage::check_node_data(a.raw(), broker(c));
       }},
      {"check_project_data",
       [broker](const CommandArgs& a, CommandContext& c) {
         return storage::check_project_data(a.raw(), broker(c));
       }},
      {"cmd_check_migration_needed",
       [broker](const CommandArgs& a, CommandContext& c) {
         return storage::cmd_check_migration_needed(a.raw(), broker(c));
       }},
      {"cmd_migrate_project",
       [broker](const CommandArgs& a, CommandContext& c) {
         return storage::cmd_migrate_project(a.raw(), broker(c));
       }},
      {"repair_project_data",
       [broker](const CommandArgs& a, CommandContext& c) {
         return storage::repair_project_data(a.raw(), broker(c));
       }},
      // State machines and diagnostics.
      {"get_flow_logs",
       [](const CommandArgs& a, CommandContext& c) {
         return workflow::get_flow_logs(a.raw(), c.state<logging::LogManager>());
       }},
      {"get_fsm_definition",
       [](const CommandArgs& a, CommandContext& c) {
         return workflow::get_fsm_definition(a.raw(), c.state<workflow::FsmManager>());
       }},
      {"get_fsm_state",
       [](const CommandArgs& a, CommandContext& c) {
         return workflow::get_fsm_state(a.raw(), c.state<workflow::FsmManager>());
       }},
      {"get_fsm_telemetry",
       [](const CommandArgs& a, CommandContext& c) {
         return workflow::get_fsm_telemetry(a.raw(), c.state<workflow::FsmManager>());
       }},
      {"get_runtime_snapshot",
       [](const CommandArgs& a, CommandContext& c) {
         return workflow::get_runtime_snapshot(
             a.raw(), c.state<workflow::FsmManager>(), c.state<workflow::ExtensionRunner>(),
             c.state<workflow::ExtensionRegistry>(), c.state<logging::LogManager>());
       }},
      {"get_system_definition",
       [](const CommandArgs& a, CommandContext& c) {
         // The events come from the handle of the calling window, unlike the managers, which come
         // from the state registry.
         return workflow::get_system_definition(a.raw(), c.app().events,
                                                c.state<workflow::FsmManager>(),
                                                c.state<workflow::ExtensionRegistry>());
       }},
      {"send_fsm_event",
       [](const CommandArgs& a, CommandContext& c) {
         return workflow::send_fsm_event(a.raw(), c.state<workflow::FsmManager>());
       }},
      // Assets.
      {"get_asset_capability_catalog",
       [](const CommandArgs&, CommandContext&) -> Result<Json> {
         return assets::asset_capability_catalog_json();
       }},
      // This layer.
      {"calculate_pages", &calculate_pages},
      {"get_legal_data",
       [](const CommandArgs&, CommandContext&) -> Result<Json> {
         return json::to_json(legal_data());
       }},
      {"get_startup_timestamps",
       [](const CommandArgs&, CommandContext&) -> Result<Json> { return startup_timestamps(); }},
      {"greet", &greet},
  };
  // Handlers are copied out of the table, which is destroyed when this function returns.
  for (const auto& entry : entries) {
    if (auto ok = dispatcher.add(entry.name, entry.handler); !ok) return ok;
  }
  if (auto ok = register_export_commands(dispatcher); !ok) return ok;
  if (auto ok = register_project_commands(dispatcher); !ok) return ok;
  if (auto ok = register_asset_commands(dispatcher, temp_folder, web_assets); !ok) return ok;
  if (auto ok = register_rhythm_commands(dispatcher); !ok) return ok;
  if (auto ok = register_background_commands(dispatcher); !ok) return ok;
  // The statistics commands get a function and not a pool: the rhythm manager is looked up on each
  // call, so it need not exist at registration, and a pool that is set later is picked up.
  if (auto ok = register_stats_commands(
          dispatcher,
          [](CommandContext& c) { return c.state<rhythm::WritingRhythmManager>().db_pool.get(); });
      !ok) {
    return ok;
  }
  if (auto ok = register_import_commands(dispatcher); !ok) return ok;
  return {};
}

}  // namespace vp::commands
