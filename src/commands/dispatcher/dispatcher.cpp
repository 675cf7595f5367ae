/*
 * Runs named commands for a page and for the program's own callers. handle() wraps
 * handle_for_page(), which looks the name up in the command table, applies the debugger window's
 * limit, and then either answers on the caller's thread or moves the work into a job. Both paths
 * meet in Core::run(), which takes the parameters, asks the guards and calls the handler. Jobs
 * pass through one of two lanes, where a Slot holds a place and hands it to the next waiting job
 * when it is destroyed. One mutex covers the tables and lanes and is released before handlers,
 * guards and replies run.
 */
#include "commands/dispatcher/dispatcher.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/json_args.hpp"
#include "base/window_labels.hpp"
#include "runtime/task_pool.hpp"

namespace vp::commands {

std::string command_not_found(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

std::string command_not_available(std::string_view name) {
  return fmt::format("Command {} is not available in this version", name);
}

std::string state_not_registered(std::string_view param, std::string_view command) {
  return fmt::format("state `{}` of command `{}` is not registered", param, command);
}

namespace {

// Reads the value only to learn whether it can be read; the value is dropped and the handler reads
// it again through its CommandArgs.
template <class T>
Status read_as(const Json& args, std::string_view command, std::string_view key) {
  auto value = json::read_arg<T>(args, command, key);
  if (!value) return fail(std::move(value.error()));
  return {};
}

Status read_named(const Json& args, std::string_view command, const Param& param) {
  const Json* value = nullptr;
  // Arguments that are not an object, such as an array, have no keys, so they end in the same
  // missing-key rejection as an object without this key.
  if (args.is_object()) {
    auto it = args.find(param.key);
    if (it != args.end()) value = &*it;
  }
  if (value == nullptr) {
    return fail(
        json::invalid_args(command, param.key, json::missing_key_reason(command, param.key)));
  }
  // add_written() turns such rows away, but check_argument() can also be called directly with a
  // Param that has no reader.
  if (param.named == nullptr || param.named->read == nullptr) {
    return fail(json::invalid_args(command, param.key, "no reader for this type"));
  }
  std::string error;
  if (!param.named->read(*value, error)) return fail(json::invalid_args(command, param.key, error));
  return {};
}

}  // namespace

Status check_argument(std::string_view command, const Param& param,
                      const std::variant<Json, BytesPayload>& payload) {
  // Bytes are refused before the type is looked at, so even an optional argument, which an absent
  // key would satisfy, fails here.
  if (std::holds_alternative<BytesPayload>(payload)) {
    return fail(
        json::invalid_args(command, param.key, json::bytes_payload_reason(command, param.key)));
  }
  const Json& args = std::get<Json>(payload);
  const std::string_view key = param.key;
  switch (param.type) {
    case ArgType::text:
      return read_as<std::string>(args, command, key);
    case ArgType::optional_text:
      return read_as<std::optional<std::string>>(args, command, key);
    case ArgType::flag:
      return read_as<bool>(args, command, key);
    case ArgType::optional_flag:
      return read_as<std::optional<bool>>(args, command, key);
    case ArgType::u32:
      return read_as<std::uint32_t>(args, command, key);
    case ArgType::i32:
      return read_as<std::int32_t>(args, command, key);
    case ArgType::i64:
      return read_as<std::int64_t>(args, command, key);
    case ArgType::u64:
      return read_as<std::uint64_t>(args, command, key);
    case ArgType::number:
      return read_as<double>(args, command, key);
    case ArgType::text_list:
      return read_as<std::vector<std::string>>(args, command, key);
    case ArgType::byte_list:
      return read_as<std::vector<std::uint8_t>>(args, command, key);
    case ArgType::u32_list:
      return read_as<std::vector<std::uint32_t>>(args, command, key);
    case ArgType::json_value:
      return read_as<Json>(args, command, key);
    case ArgType::named:
      return read_named(args, command, param);
  }
  return {};
}

namespace {

// Replies exactly once: a task dropped unrun (the pool shutting down) still
// answers its caller instead of leaving the page waiting for ever.
class ReplyOnce {
 public:
  // The name is kept as a view and must outlive the reply. handle_for_page() passes the table
  // row's name, because the request's own string is gone once it returns.
  ReplyOnce(std::string_view command, PageReplyFn fn) : command_(command), fn_(std::move(fn)) {}
  // The source is emptied explicitly: a moved-from std::function may still hold its target, and
  // its destructor would then send a second, "cancelled" reply.
  ReplyOnce(ReplyOnce&& other) noexcept
      : command_(other.command_), fn_(std::exchange(other.fn_, nullptr)) {}
  ReplyOnce& operator=(ReplyOnce&&) = delete;
  ~ReplyOnce() {
    if (fn_) fn_(std::unexpected(fmt::format("command `{}` was cancelled", command_)));
  }
  void send(PageReply reply) {
    // The callback is taken out before it is called, so a second send() and the destructor both
    // find nothing left to answer.
    auto fn = std::exchange(fn_, nullptr);
    if (fn) fn(std::move(reply));
  }

 private:
  std::string_view command_;
  PageReplyFn fn_;
};

using Job = std::move_only_function<void()>;

// The commands that may wait long on another machine: a web picture's
// download takes up to its whole time limit. They take their places from a
// second set of `max_async`, so that however many of them wait, a save and
// every other command still find a place at once.
bool waits_on_the_network(std::string_view name) {
  static constexpr std::array<std::string_view, 3> fetching = {
      "cmd_get_asset_data", "cmd_internalize_asset", "cmd_prepare_temp_image"};
  return std::find(fetching.begin(), fetching.end(), name) != fetching.end();
}

}  // namespace

struct Dispatcher::Core : std::enable_shared_from_this<Core> {
  // A bound of 0 becomes 1, since with 0 the test in start() would queue each job and no running
  // job would ever free a place for it.
  Core(std::shared_ptr<const StateRegistry> s, runtime::TaskPool& p, std::size_t max)
      : states(std::move(s)), pool(p), max_async(max == 0 ? 1 : max) {}

  std::shared_ptr<const StateRegistry> states;
  runtime::TaskPool& pool;
  const std::size_t max_async;

  // Guards the four members below. It is not recursive, so nothing that may call back into the
  // dispatcher runs while it is held.
  mutable std::mutex mutex;
  // Indexed by StateKind; an empty entry is a kind with no type bound, which state_present()
  // reports as absent.
  std::array<std::optional<std::type_index>, kStateKindCount> state_types;
  // The keys are views of the table rows' names, not of the strings callers pass to add(), which
  // may be short-lived.
  std::map<std::string_view, WrittenHandlerFn, std::less<>> handlers;
  std::map<std::string_view, std::vector<GuardFn>, std::less<>> guards;
  // The places of every command but those that wait on the network, and of
  // those.
  struct Lane {
    std::size_t running = 0;
    std::deque<Job> waiting;
  };
  // Lane 1 is for the commands that wait on the network, lane 0 for the rest. Each has its own
  // max_async places, so with a bound of 16 up to 32 jobs can run together.
  std::array<Lane, 2> lanes;

  // Returns a copy so that the handler can be called without the lock; an empty function means
  // that none is attached.
  WrittenHandlerFn handler_of(std::string_view name) const {
    std::lock_guard lock(mutex);
    auto it = handlers.find(name);
    return it == handlers.end() ? WrittenHandlerFn{} : it->second;
  }

  bool state_present(StateKind kind) const {
    std::optional<std::type_index> type;
    {
      std::lock_guard lock(mutex);
      type = state_types[static_cast<std::size_t>(kind)];
    }
    return type && states->contains(*type);
  }

  // The parameters in declared order, then the handler; the first parameter
  // that cannot be taken decides the rejection and the handler is not called.
  PageReply run(const CommandSpec& row, const WrittenHandlerFn& handler,
                const std::variant<Json, BytesPayload>& payload, const AppHandle& app) const {
    // States and arguments are checked in one pass, so a missing state declared before a bad
    // argument is the one reported.
    for (const Param& param : row.params) {
      if (param.kind == Param::Kind::state) {
        if (!state_present(param.state)) return fail(state_not_registered(param.key, row.name));
      } else if (auto ok = check_argument(row.name, param, payload); !ok) {
        return fail(std::move(ok.error()));
      }
    }
    // A bytes payload gets this far only when the row declares no arguments, because
    // check_argument() refuses it otherwise. The handler still needs some Json to read from, and
    // the shared constant lets both branches give a reference without a copy.
    static const Json no_arguments;
    const Json& args =
        std::holds_alternative<Json>(payload) ? std::get<Json>(payload) : no_arguments;
    CommandArgs reader(row.name, args);
    CommandContext context(row.name, *states, app);
    // The guards are copied under the lock and called outside it. A guard added meanwhile counts
    // from the next call on.
    std::vector<GuardFn> checks;
    {
      std::lock_guard lock(mutex);
      if (auto it = guards.find(row.name); it != guards.end()) checks = it->second;
    }
    // Covers the guards as well as the handler, so a std::exception from either becomes this
    // call's rejection and does not leave the thread.
    try {
      for (const GuardFn& check : checks) {
        if (auto ok = check(context); !ok) return fail(std::move(ok.error()));
      }
      return handler(reader, context);
    } catch (const std::exception& e) {
      return fail(fmt::format("command `{}` failed: {}", row.name, e.what()));
    }
  }

  // Holds one of the `max_async` places; giving it back starts the next
  // waiting command in the same place.
  struct Slot {
    // Keeps the core alive while the job runs, even after the Dispatcher is gone. Moving a Slot
    // leaves this null, so only the last holder gives the place back.
    std::shared_ptr<Core> core;
    std::size_t lane = 0;
    Slot(std::shared_ptr<Core> c, std::size_t l) : core(std::move(c)), lane(l) {}
    Slot(Slot&& other) noexcept = default;
    Slot& operator=(Slot&&) = delete;
    ~Slot() {
      if (core) core->slot_freed(lane);
    }
  };

  // Takes a place if one is free, otherwise queues the job. The launch happens after the lock is
  // released, because destroying a Slot calls slot_freed(), which locks the same mutex.
  void start(Job job, std::size_t lane) {
    {
      std::lock_guard lock(mutex);
      Lane& places = lanes[lane];
      if (places.running >= max_async) {
        places.waiting.push_back(std::move(job));
        return;
      }
      ++places.running;
    }
    launch(std::move(job), lane);
  }

  // Each command gets a thread of its own rather than a worker of the pool: a
  // command waits for the broker, and the pool's few workers serve the saves
  // and timers that the broker's other callers wait for in turn.
  void launch(Job job, std::size_t lane) {
    // The Slot lives in the task beside the job and goes with it, so a place is freed whether the
    // task ran or was dropped. The reply is sent inside job(), so a caller may have its answer
    // while running() still counts the command.
    pool.spawn_dedicated(
        [job = std::move(job), slot = Slot(shared_from_this(), lane)]() mutable { job(); });
  }

  void slot_freed(std::size_t lane) {
    Job next;
    {
      std::lock_guard lock(mutex);
      Lane& places = lanes[lane];
      // The count drops only when nobody waits; otherwise the place passes on and the count stays.
      // With a bound of 2, a and b running and c waiting, the end of b starts c and `running`
      // remains 2.
      if (places.waiting.empty()) {
        --places.running;
        return;
      }
      next = std::move(places.waiting.front());
      places.waiting.pop_front();
    }
    launch(std::move(next), lane);
  }
};

Dispatcher::Dispatcher(std::shared_ptr<const StateRegistry> states, runtime::TaskPool& pool,
                       std::size_t max_async)
    : core_(std::make_shared<Core>(std::move(states), pool, max_async)) {}

Dispatcher::~Dispatcher() {
  // Commands still waiting for a place are answered now; running ones keep
  // the core alive until they have replied.
  std::array<std::deque<Job>, 2> dropped;
  // Declared after `dropped`, so the lock is released first and the jobs are destroyed afterwards.
  // Their "cancelled" replies therefore run without the mutex held.
  std::lock_guard lock(core_->mutex);
  for (std::size_t lane = 0; lane < dropped.size(); ++lane) {
    dropped[lane].swap(core_->lanes[lane].waiting);
  }
}

void Dispatcher::bind_state_type(StateKind kind, std::type_index type) {
  std::lock_guard lock(core_->mutex);
  core_->state_types[static_cast<std::size_t>(kind)] = type;
}

// The handler is converted to a WrittenHandlerFn, its Json becoming a json::Reply, so one map
// serves both kinds.
Status Dispatcher::add(std::string_view name, CommandHandlerFn handler) {
  return add_written(name, std::move(handler));
}

Status Dispatcher::add_written(std::string_view name, WrittenHandlerFn handler) {
  const CommandSpec* row = find_command(name);
  if (row == nullptr) return fail(fmt::format("`{}` is not in the command table", name));
  if (row->name == kFormatVersionCommand) {
    return fail(fmt::format("`{}` is answered by the dispatcher itself", name));
  }
  // An argument that could not be read is reported when the handler is attached, not at the first
  // call.
  for (const Param& param : row->params) {
    if (param.type == ArgType::named && (param.named == nullptr || param.named->read == nullptr)) {
      return fail(fmt::format("argument `{}` of `{}` has no reader yet", param.key, name));
    }
  }
  std::lock_guard lock(core_->mutex);
  // try_emplace leaves an existing entry alone, so a refused second handler does not replace the
  // first.
  auto [it, inserted] = core_->handlers.try_emplace(row->name, std::move(handler));
  if (!inserted) return fail(fmt::format("`{}` has its handler already", name));
  return {};
}

// Needs only the table row, so a guard may be added before or after the row's handler.
Status Dispatcher::add_guard(std::string_view name, GuardFn guard) {
  const CommandSpec* row = find_command(name);
  if (row == nullptr) return fail(fmt::format("`{}` is not in the command table", name));
  std::lock_guard lock(core_->mutex);
  core_->guards[row->name].push_back(std::move(guard));
  return {};
}

bool Dispatcher::has_handler(std::string_view name) const {
  return static_cast<bool>(core_->handler_of(name));
}

// Turns a written reply back into a value with take_value(); text that does not parse reaches the
// caller as a rejection.
bool Dispatcher::handle(CommandRequest request, AppHandle app, ReplyFn reply) {
  return handle_for_page(std::move(request), std::move(app), [reply](PageReply answer) {
    if (!answer) return reply(std::unexpected(std::move(answer.error())));
    reply(std::move(*answer).take_value());
  });
}

bool Dispatcher::handle_for_page(CommandRequest request, AppHandle app, PageReplyFn reply) {
  const CommandSpec* row = find_command(request.name);
  if (row == nullptr) return false;
  // Comes before the version reply and the handler lookup, so a refused window learns nothing
  // about either. The format version command is not on the list of reads and is refused there too.
  if (is_debugger_window(app.window_label) && !debugger_may_call(row->name)) {
    reply(std::unexpected(refused_in_debugger(row->name)));
    return true;
  }
  if (row->name == kFormatVersionCommand) {
    reply(Json(kSupportedFormatVersion));
    return true;
  }
  WrittenHandlerFn handler = core_->handler_of(row->name);
  if (!handler) {
    reply(std::unexpected(command_not_available(row->name)));
    return true;
  }
  // Runs outside the lanes, so a synchronous command is neither counted nor held up by the bound.
  if (row->mode == Mode::sync) {
    reply(core_->run(*row, handler, request.payload, app));
    return true;
  }
  const std::size_t lane = waits_on_the_network(row->name) ? 1 : 0;
  // The job owns its payload, window handle and handler, since the request ends with this call;
  // only the table row is held by pointer. If the job is destroyed unrun, `once` sends the
  // cancellation.
  core_->start(
      [core = core_, row, handler = std::move(handler), payload = std::move(request.payload),
       app = std::move(app), once = ReplyOnce(row->name, std::move(reply))]() mutable {
        once.send(core->run(*row, handler, payload, app));
      },
      lane);
  return true;
}

bool debugger_may_call(std::string_view name) {
  // The machines, the flow log and the error codes it shows, and its own
  // logger's lines: none of these changes a project, a setting or a file.
  static constexpr std::array<std::string_view, 9> reads = {
      "get_system_definition", "get_runtime_snapshot", "get_fsm_definition",
      "get_fsm_state",         "get_fsm_telemetry",    "get_flow_logs",
      "cmd_get_error_codes",   "get_log_info",         "log_batch"};
  // The list names what is allowed, so a command new to the table stays refused until it is added
  // above.
  return std::find(reads.begin(), reads.end(), name) != reads.end();
}

std::string refused_in_debugger(std::string_view name) {
  return fmt::format("The debugger window only reads: {} is refused there", name);
}

// Sums both lanes, so the result can reach twice max_async.
std::size_t Dispatcher::running() const {
  std::lock_guard lock(core_->mutex);
  return core_->lanes[0].running + core_->lanes[1].running;
}

std::size_t Dispatcher::waiting() const {
  std::lock_guard lock(core_->mutex);
  return core_->lanes[0].waiting.size() + core_->lanes[1].waiting.size();
}

}  // namespace vp::commands
