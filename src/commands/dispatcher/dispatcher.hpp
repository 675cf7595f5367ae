#pragma once
// The command dispatcher: finds a request's command by its exact name in the
// command table, takes the row's parameters in declared order (arguments from
// the request, states from the registry), runs the handler and replies once.
//
// A synchronous command runs to its end inside handle(), on the caller's
// thread, and has replied when handle() returns. An asynchronous one is moved
// onto a thread of its own, owned by the task pool but none of its workers,
// and replies from there whenever its handler finishes, so replies come in
// completion order and a command waiting for the broker holds no worker. At
// most `max_async` of them run at once; the rest wait in arrival order
// without holding a thread.
//
//   Dispatcher dispatcher(states, pool);
//   dispatcher.bind_state<project::ProjectLockManager>(StateKind::ProjectLockManager);
//   dispatcher.add("cmd_unlock_project", &unlock_handler);
//   if (!dispatcher.handle({.name = name, .payload = args}, app, reply))
//     reply(std::unexpected(command_not_found(name)));

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/json_reply.hpp"
#include "base/result.hpp"
#include "commands/dispatcher/command_context.hpp"
#include "commands/dispatcher/command_table.hpp"
#include "commands/dispatcher/state_registry.hpp"

namespace vp::runtime {
class TaskPool;
}

namespace vp::commands {

// A raw byte payload, which the shell can carry instead of JSON; no command
// takes one.
using BytesPayload = std::vector<std::uint8_t>;

struct CommandRequest {
  std::string name;
  std::variant<Json, BytesPayload> payload = Json::object();
};

// A success value, or the rejection text the page's call fails with.
using CommandReply = std::expected<Json, std::string>;
using ReplyFn = std::function<void(CommandReply)>;
// The same for the page: the value may be the text its command wrote itself.
using PageReply = std::expected<json::Reply, std::string>;
using PageReplyFn = std::function<void(PageReply)>;

// A handler that may answer with the compact text it wrote itself
// (json::Reply::written) instead of a value.
using WrittenHandlerFn = std::function<Result<json::Reply>(const CommandArgs&, CommandContext&)>;

// "Command {name} not found": the shell's answer for a name handle() refused.
std::string command_not_found(std::string_view name);
// The rejection of a row whose subsystem has not attached its handler yet.
std::string command_not_available(std::string_view name);
// The rejection for a state the registry lacks, naming parameter and command.
std::string state_not_registered(std::string_view param, std::string_view command);

// Whether a debugger window (is_debugger_window) may call the command: only
// the commands that read the machines and the diagnostics, and its logger's.
bool debugger_may_call(std::string_view name);
// "The debugger window only reads: {name} is refused there": the reply to any
// other command from such a window, before its arguments are looked at.
std::string refused_in_debugger(std::string_view name);

// Reads one argument parameter of `command` from the request as its type and
// gives the call's rejection text when that fails.
Status check_argument(std::string_view command, const Param& param,
                      const std::variant<Json, BytesPayload>& payload);

inline constexpr std::size_t kDefaultMaxAsync = 16;

class Dispatcher {
 public:
  Dispatcher(std::shared_ptr<const StateRegistry> states, runtime::TaskPool& pool,
             std::size_t max_async = kDefaultMaxAsync);
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Which registry type stands for a state kind of the table. A kind left
  // unbound is never found.
  template <class T>
  void bind_state(StateKind kind) {
    bind_state_type(kind, std::type_index(typeid(T)));
  }

  // Attaches the handler of the row `name`. Refused for a name that is not in
  // the table, for a row that has its handler already, and for a row with an
  // argument type that has no reader yet.
  Status add(std::string_view name, CommandHandlerFn handler);
  // The same for a handler that writes its reply's text itself.
  Status add_written(std::string_view name, WrittenHandlerFn handler);
  bool has_handler(std::string_view name) const;

  // A check that runs before the handler of the row `name`, once its
  // arguments and states have been taken: its failure is the call's rejection
  // and the handler does not run. Guards of one row run in the order added.
  // Refused for a name that is not in the table.
  using GuardFn = std::function<Status(CommandContext&)>;
  Status add_guard(std::string_view name, GuardFn guard);

  // False, without replying, when the name is not a command; true otherwise,
  // and `reply` is called exactly once (before returning for synchronous
  // commands, later from the task for asynchronous ones).
  bool handle(CommandRequest request, AppHandle app, ReplyFn reply);
  // The same, answered as the page receives it: a reply its command wrote as
  // text stays that text, and is not read back into a value.
  bool handle_for_page(CommandRequest request, AppHandle app, PageReplyFn reply);

  // Asynchronous commands running now, and those waiting for a slot.
  std::size_t running() const;
  std::size_t waiting() const;

 private:
  struct Core;
  void bind_state_type(StateKind kind, std::type_index type);
  std::shared_ptr<Core> core_;
};

}  // namespace vp::commands
