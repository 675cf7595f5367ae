/*
 * Runs project commands in-process by sending each one through a real dispatcher and waiting for
 * its reply on a one-shot channel. The constructor fills the state registry, binds the state kinds
 * on the dispatcher and then registers the commands. The fixture keeps shared pointers to several
 * of the registered states, so a test can change or inspect the same objects the commands use.
 * Project state is not simulated: the machine repeats a string that the test owns.
 */
#pragma once
// The project commands as the page reaches them: a dispatcher with the shell's
// shared states, a broker over a temporary folder, and a project_io machine
// that reports whatever state a test sets.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "base/testing/temp_dir.hpp"
#include "commands/dispatcher/dispatcher.hpp"
#include "commands/project/project_commands.hpp"
#include "lifecycle/shared_states.hpp"
#include "project/project_lock_manager.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task_pool.hpp"
#include "storage/broker/test_support.hpp"
#include "workflow/extension_hooks.hpp"
#include "workflow/extension_registry.hpp"
#include "workflow/extension_runner.hpp"
#include "workflow/fsm_manager.hpp"

namespace vp::commands::testing {

// project_io reporting the state text it is given.
class TextMachine final : public fsm::StateMachineHandle {
 public:
  // The string is shared with the fixture, so assigning to `*io_state` changes what later calls
  // report, even after the machine has moved into the manager.
  explicit TextMachine(std::shared_ptr<std::string> state) : state_(std::move(state)) {}
  Result<std::string> start() override { return *state_; }
  Result<std::string> stop(std::string_view) override { return *state_; }
  // The event is ignored and causes no transition. If the string is "Opened", any event returns
  // "Opened" until a test writes something else.
  Result<std::string> handle_event(std::string_view, std::string_view) override { return *state_; }
  std::string current_state() const override { return *state_; }
  std::string id() const override { return "project_io"; }
  bool is_running() const override { return true; }
  fsm::TimeoutCheck check_timeout() const override { return {}; }
  std::string telemetry() const override { return {}; }
  fsm::FsmDefinition definition() const override { return {}; }

 private:
  std::shared_ptr<std::string> state_;
};

// Member order matters: `dispatcher` is constructed from `states` and `pool`, so both must be
// declared before it, and it is destroyed before them. The constructor's callbacks capture `this`,
// so the fixture must stay at one address while they can run.
struct ProjectCommands {
  vp::testing::TempDir temp{"vp_project_cmds"};
  storage::testing::RunningBroker broker;
  std::shared_ptr<StateRegistry> states = std::make_shared<StateRegistry>();
  runtime::TaskPool pool{4};
  Dispatcher dispatcher{states, pool};
  std::shared_ptr<std::string> io_state = std::make_shared<std::string>("Opened");
  std::shared_ptr<lifecycle::ActiveProjectPath> active =
      std::make_shared<lifecycle::ActiveProjectPath>();
  std::shared_ptr<lifecycle::ActiveBindId> active_bind =
      std::make_shared<lifecycle::ActiveBindId>();
  std::shared_ptr<lifecycle::StartupPendingPath> startup =
      std::make_shared<lifecycle::StartupPendingPath>();
  std::shared_ptr<workflow::ExtensionRunner> runner = std::make_shared<workflow::ExtensionRunner>(
      std::make_shared<workflow::ExtensionRegistry>(), nullptr, nullptr, std::nullopt, nullptr);
  std::shared_ptr<workflow::ExtensionHooks> hooks;
  // Atomic so that a hook running on another thread can count while the test reads.
  std::atomic<int> on_save_runs{0};
  std::shared_ptr<int> ids = std::make_shared<int>(0);

  ProjectCommands() {
    auto created = workflow::create_fsm_manager();
    // The machine has to be inserted here, because the manager is moved into the registry further
    // down.
    created.manager->write_machines([this](workflow::MachineMap& machines) {
      machines.emplace("project_io", std::make_unique<TextMachine>(io_state));
    });
    // The first source reads `active` each time it is asked, so hooks see the project path of that
    // moment rather than the one at construction. The second yields an empty optional.
    hooks = std::make_shared<workflow::ExtensionHooks>(
        workflow::HookSources{[this] { return lifecycle::read_shared_text(active->path); },
                              [] { return std::optional<std::string>(); }});
    hooks->join(workflow::kOnSaveHook, "test",
                [this](const workflow::HookContext&) { ++on_save_runs; });
    EXPECT_TRUE(states->put(std::make_shared<storage::BrokerState>(broker.state()), "BrokerState"));
    EXPECT_TRUE(states->put(std::move(created.manager), "FsmManager"));
    EXPECT_TRUE(states->put(active, "ActiveProjectPath"));
    EXPECT_TRUE(states->put(active_bind, "ActiveBindId"));
    EXPECT_TRUE(states->put(startup, "StartupPendingPath"));
    EXPECT_TRUE(states->put(std::make_shared<project::AppIoLocks>(), "AppIoLocks"));
    EXPECT_TRUE(states->put(runner, "ExtensionRunner"));
    EXPECT_TRUE(states->put(hooks, "ExtensionHooks"));
    dispatcher.bind_state<storage::BrokerState>(StateKind::BrokerState);
    dispatcher.bind_state<workflow::FsmManager>(StateKind::FsmManager);
    dispatcher.bind_state<lifecycle::ActiveProjectPath>(StateKind::ActiveProjectPath);
    dispatcher.bind_state<lifecycle::ActiveBindId>(StateKind::ActiveBindId);
    dispatcher.bind_state<lifecycle::StartupPendingPath>(StateKind::StartupPendingPath);
    dispatcher.bind_state<project::AppIoLocks>(StateKind::AppIoLocks);
    dispatcher.bind_state<workflow::ExtensionRunner>(StateKind::ExtensionRunner);
    ProjectCommandOptions options;
    options.new_id = [counter = ids] {
      // The text is 36 characters plus the terminator, which fits in 40. The counter is
      // incremented first, so the first id ends in 000000000001 and the next in 000000000002.
      // Copies of the lambda share the counter through `ids`, keeping the sequence predictable for
      // tests.
      char text[40];
      std::snprintf(text, sizeof text, "0195726d-1111-7000-8000-%012d", ++*counter);
      return std::string(text);
    };
    options.clock = storage::testing::RunningBroker::fixed_clock();
    auto ok = register_project_commands(dispatcher, options);
    EXPECT_TRUE(ok) << ok.error();
  }

  CommandReply call(std::string name, Json args = Json::object()) {
    auto channel = runtime::OneShot<CommandReply>::make();
    // The shared pointer keeps the callback copyable even if the sender itself can only be moved.
    auto sender = std::make_shared<runtime::OneShotSender<CommandReply>>(std::move(channel.sender));
    AppHandle app{.window_label = "main", .events = nullptr, .dialogs = nullptr};
    EXPECT_TRUE(dispatcher.handle({std::move(name), std::move(args)}, app,
                                  [sender](CommandReply r) { sender->send(std::move(r)); }));
    auto got = channel.receiver.recv();
    // A receive that yields nothing becomes an ordinary error reply, so callers handle one result
    // type.
    return got ? *got : CommandReply(std::unexpected(std::string("no reply")));
  }
  // The reply as compact JSON, or "error: <text>".
  std::string text(std::string name, Json args = Json::object()) {
    auto reply = call(std::move(name), std::move(args));
    return reply ? json::to_compact(*reply) : "error: " + reply.error();
  }
  Json ok(std::string name, Json args = Json::object()) {
    // `name` is copied, not moved, because the failure message below still needs it. A failed
    // expectation does not stop the test; the caller then gets a default `Json`.
    auto reply = call(name, std::move(args));
    EXPECT_TRUE(reply) << name << ": " << reply.error();
    return reply ? *reply : Json();
  }

  // Creates a project named `name` in the temporary folder and opens it.
  std::filesystem::path create(std::string name = "novel") {
    // The machine reports "Closed" only while the create command runs, then returns to whatever
    // the test had set. `ok` records a failed reply without leaving the function, so the restore
    // still happens and the path is returned either way.
    const std::string previous = *io_state;
    *io_state = "Closed";
    ok("cmd_create_project", Json{{"path", temp.path().string()}, {"name", name}});
    *io_state = previous;
    return temp / name;
  }
  std::optional<bool> board(std::string_view key) const {
    return runner->blackboard()->get_bool(key);
  }
};

}  // namespace vp::commands::testing
