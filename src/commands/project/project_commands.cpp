/*
 * Registers the project commands with the dispatcher. It fills in the options the caller left out,
 * moves them into one set of services and passes that set to each family's add function, so the
 * handlers share its clock, caches and recovery copies. The write guards come last, after the
 * families have added their handlers. The small helpers before it give handlers the time, log
 * entries and parsed replies.
 */
#include "commands/project/project_commands.hpp"

#include <utility>

#include "base/json_reader.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"
#include "commands/project/project_internal.hpp"
#include "commands/project/project_write_lock.hpp"
#include "logging/log_manager.hpp"

namespace vp::commands {

namespace project_cmds {

std::string Services::now_text() const { return format_rfc3339(options.clock->utc_now()); }

void log_entry(logging::LogLevel level, logging::LogCode code, std::string_view message) {
  if (logging::LogManager* manager = logging::global_log_manager_if_set()) {
    manager->write_log(level, logging::LogOrigin::Core, logging::log_code_number(code),
                       logging::log_code_name(code), message);
  }
}

Result<Json> json_reply(std::string_view text) { return json::parse(text); }

}  // namespace project_cmds

Status register_project_commands(Dispatcher& dispatcher, ProjectCommandOptions options) {
  auto services = std::make_shared<project_cmds::Services>();
  // Filled in before the move below, because now_text() dereferences the clock without checking
  // it.
  if (!options.new_id) options.new_id = [] { return new_uuid_v7().to_string(); };
  if (!options.clock) options.clock = platform::default_clock();
  services->options = std::move(options);
  const project_cmds::SharedServices shared = services;
  for (auto add : {project_cmds::add_lifecycle_commands, project_cmds::add_node_commands,
                   project_cmds::add_bind_commands, project_cmds::add_tree_commands,
                   project_cmds::add_settings_commands, project_cmds::add_search_commands,
                   project_cmds::add_sample_commands}) {
    // The first failure ends registration before the guards are attached.
    if (auto added = add(dispatcher, shared); !added) return added;
  }
  // The asset commands among them are guarded here too: a guard needs only
  // the row, whichever family attaches its handler.
  return guard_project_writes(dispatcher);
}

}  // namespace vp::commands
