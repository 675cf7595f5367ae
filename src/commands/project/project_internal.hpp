#pragma once
// What the command files of this module share: the options with their
// defaults filled in, the per-bind locks, and one way to reach the broker.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "commands/dispatcher/dispatcher.hpp"
#include "commands/project/editor_blocks.hpp"
#include "commands/project/editor_save_memo.hpp"
#include "commands/project/project_options.hpp"
#include "commands/project/recovery_copies.hpp"
#include "logging/log_code.hpp"
#include "logging/log_level.hpp"
#include "project/project_lock_manager.hpp"
#include "storage/broker/broker_state.hpp"

namespace vp::commands::project_cmds {

struct Services {
  ProjectCommandOptions options;  // new_id and clock always set
  // One lock per bind id around load, change and save of the tree commands
  // and bind saves, so that two overlapping changes of a bind both survive.
  mutable project::AppIoLocks bind_locks;
  // What the node saves last converted from the editor's JSON.
  mutable EditorSaveMemo editor_documents;
  // The chapter the editor saved last, block by block.
  mutable EditorBlocks editor_blocks;
  // The texts saves could not put into their project.
  RecoveryCopies recovery;

  std::string new_id() const { return options.new_id(); }
  std::string now_text() const;
};
using SharedServices = std::shared_ptr<const Services>;

inline const storage::BrokerState& broker(CommandContext& context) {
  return context.state<storage::BrokerState>();
}

// A coded entry of the core when the process has its log manager (tests and
// tools without one write nothing).
void log_entry(logging::LogLevel level, logging::LogCode code, std::string_view message);

// Parses a record text the broker answered into JSON for the reply.
Result<Json> json_reply(std::string_view text);

Status add_lifecycle_commands(Dispatcher& dispatcher, const SharedServices& services);
Status add_node_commands(Dispatcher& dispatcher, const SharedServices& services);
Status add_bind_commands(Dispatcher& dispatcher, const SharedServices& services);
Status add_tree_commands(Dispatcher& dispatcher, const SharedServices& services);
Status add_settings_commands(Dispatcher& dispatcher, const SharedServices& services);
Status add_search_commands(Dispatcher& dispatcher, const SharedServices& services);
Status add_sample_commands(Dispatcher& dispatcher, const SharedServices& services);

}  // namespace vp::commands::project_cmds
