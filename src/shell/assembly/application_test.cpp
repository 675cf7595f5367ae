/*
 * Tests how the application is put together in two stages. The constructor registers the states
 * that need no window; on_ready adds the services once the main window exists, stamps the set-up
 * time and announces the path from the command line. Further tests build the generated context on
 * a thread of its own and check how its failures are reported. The in-memory windows and an event
 * sink stand in for a real interface, so the results can be read back directly.
 */
#include "shell/assembly/application.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "commands/app/layer_commands.hpp"
#include "logging/log_manager.hpp"
#include "project/project_lock_manager.hpp"
#include "shell/app/lifecycle_manager.hpp"
#include "shell/app/shared_states.hpp"
#include "shell/app/shell_texts.hpp"
#include "shell/assembly/context_thread.hpp"
#include "storage/broker/broker_state.hpp"
#include "workflow/extension_registry.hpp"
#include "workflow/extension_runner.hpp"
#include "workflow/task_manager.hpp"

namespace vp::shell::assembly {
namespace {

AppContext context() {
  auto made = generate_context();
  EXPECT_TRUE(made.has_value()) << made.error();
  return std::move(*made);
}

// The events the shell sends to its pages.
class EventLog final : public webview::EventSink {
 public:
  void deliver(std::string_view, std::string_view event, const Json& payload) override {
    // The mutex guards the list against deliveries from other threads; named() takes it too and
    // returns copies, which stay valid after it is released.
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
  }
  std::vector<std::pair<std::string, Json>> named(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, Json>> found;
    for (const auto& entry : events_) {
      if (entry.first == event) found.push_back(entry);
    }
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

TEST(ApplicationTest, RegistersTheSharedStatesInOrderWithTheirInitialValues) {
  auto made = context();
  webview::WebShell shell(made.config, made.permissions, *made.assets);
  auto machines = workflow::create_fsm_manager();
  // Taken before the machines are moved into the application, so the test can check below that the
  // very same manager was registered.
  const auto manager = machines.manager;
  Application application(shell, std::move(machines));

  // The order is part of the check, not just the names; the set-up test relies on exactly these
  // eight entries coming first.
  EXPECT_EQ(application.registration_order(),
            (std::vector<std::string>{"FsmManager", "LangState", "RecentProjectsState",
                                      "StartupPendingPath", "WindowStateStore", "AppIoLocks",
                                      "ActiveProjectPath", "ActiveBindId"}));
  const auto& states = application.states();
  EXPECT_EQ(states.find<workflow::FsmManager>(), manager);
  EXPECT_EQ(app::current_lang(*states.find<app::LangState>()), "en");
  EXPECT_TRUE((*states.find<app::RecentProjectsState>()->projects.lock())->empty());
  EXPECT_FALSE((*states.find<app::StartupPendingPath>()->path.lock())->has_value());
  EXPECT_EQ((*states.find<app::WindowStateStore>()->dimensions.lock())->sidebar_width, 256.0);
  EXPECT_NE(states.find<project::AppIoLocks>(), nullptr);
  // Both shared texts are registered from the start but hold no value until a project is active.
  EXPECT_FALSE(app::read_shared_text(states.find<app::ActiveProjectPath>()->path).has_value());
  EXPECT_FALSE(app::read_shared_text(states.find<app::ActiveBindId>()->id).has_value());
  // Nothing of set-up exists before the event loop is ready.
  EXPECT_EQ(states.find<logging::LogManager>(), nullptr);
  EXPECT_EQ(application.exit_services(), nullptr);
}

// The only test of this binary that runs set-up: the log manager and the
// set-up time are process-wide and set once.
TEST(ApplicationTest, SetUpRunsOnceAfterTheMainWindowExists) {
  testing::TempDir data("vp_assembly");
  // Set before the application is built, so that set-up writes its logs below the temporary
  // directory. That directory is declared first and therefore outlives everything that uses it.
  testing::ScopedEnv data_home("XDG_DATA_HOME", data.path().c_str());
  auto made = context();
  webview::WebShell shell(made.config, made.permissions, *made.assets);
  EventLog events;
  shell.add_sink(&events);
  Application application(shell, workflow::create_fsm_manager(), "no/such/project");

  // Entry 1 is the set-up time; zero means that set-up has not completed.
  EXPECT_EQ(commands::startup_timestamps()[1], 0U);

  // A copy of the configuration without windows makes the first attempt fail. It must leave
  // neither a log manager nor a time stamp behind, so that the next call can still run the whole
  // set-up.
  webview::AppConfig windowless = made.config;
  windowless.windows.clear();
  webview::MemoryWindows none(windowless);
  EXPECT_FALSE(application.on_ready(none).has_value());
  EXPECT_EQ(application.states().find<logging::LogManager>(), nullptr);
  EXPECT_EQ(commands::startup_timestamps()[1], 0U);

  webview::MemoryWindows windows(made.config);
  ASSERT_TRUE(application.on_ready(windows).has_value());
  const auto order = application.registration_order();
  // Skips the eight states registered by the constructor and compares only what set-up added.
  EXPECT_EQ(std::vector<std::string>(order.begin() + 8, order.end()),
            (std::vector<std::string>{"LogManager", "LifecycleManager", "WritingRhythmManager",
                                      "ProjectLockManager", "BrokerState", "TaskManager",
                                      "ExtensionRunner", "ExtensionRegistry",
                                      "ExportFolderApprovals", "ExportHistory", "ExtensionHooks"}));
  const auto& states = application.states();
  EXPECT_FALSE(states.find<project::ProjectLockManager>()->held_lock_file().has_value());
  const auto& extensions = states.find<workflow::ExtensionRegistry>()->extensions();
  ASSERT_EQ(extensions.size(), 1U);
  EXPECT_EQ(extensions[0].id, "writing_rhythm");
  // A missing state name is replaced by "unstarted", so the check fails both for an unknown
  // machine and for one reporting that state.
  EXPECT_NE(states.find<workflow::FsmManager>()->get_fsm_state_name("app").value_or("unstarted"),
            "unstarted");
  EXPECT_NE(application.exit_services(), nullptr);
  // The log file under the temporary directory shows that the redirected data home was really
  // used.
  EXPECT_TRUE(std::filesystem::exists(data / "com.virako.pennwick" / "logs" /
                                      "virako-pennwick.current.log"));

  // The path from the command line is kept for the interface and announced,
  // unchanged and untested.
  EXPECT_EQ(**states.find<app::StartupPendingPath>()->path.lock(), "no/such/project");
  const auto announced = events.named("load-project");
  ASSERT_EQ(announced.size(), 1U);
  EXPECT_EQ(announced[0].second, Json("no/such/project"));

  const auto stamps = commands::startup_timestamps();
  EXPECT_NE(stamps[1], 0U);
  // A repeated call reports success but does nothing: the number of states, the time stamps and
  // the single load-project event all stay as they were.
  EXPECT_TRUE(application.on_ready(windows).has_value());
  EXPECT_EQ(application.registration_order().size(), order.size());
  EXPECT_EQ(commands::startup_timestamps(), stamps);
  EXPECT_EQ(events.named("load-project").size(), 1U);
  // The log is destroyed before the shell, being declared after it, so it must be taken out while
  // the shell still holds its address.
  shell.remove_sink(&events);
}

TEST(ContextThreadTest, BuildsTheContextOnAThreadWithAnEightMebibyteStack) {
  // Written by the builder on the other thread and read only after create_context_on_thread has
  // returned its result.
  std::size_t stack = 0;
  auto built = create_context_on_thread([&]() -> Result<AppContext> {
    pthread_attr_t attributes;
    // Asks for the attributes of the running thread; a freshly initialised attribute object would
    // show only the defaults. The call fills in an object that must be destroyed again.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return generate_context();
  });
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_EQ(stack, 8U * 1024 * 1024);
  EXPECT_EQ(built->config.windows.front().label, "main");
}

TEST(ContextThreadTest, AFailureInsideTheThreadIsItsError) {
  auto failed =
      create_context_on_thread([]() -> Result<AppContext> { return fail("no configuration"); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "no configuration");
  // An exception that left the thread's function would end the process, so it has to come back as
  // an error, here with its text unchanged.
  auto threw = create_context_on_thread(
      []() -> Result<AppContext> { throw std::runtime_error("broken table"); });
  ASSERT_FALSE(threw.has_value());
  EXPECT_EQ(threw.error(), "broken table");
}

TEST(ContextThreadDeathTest, AFailedContextEndsTheProcessWithStatus101) {
  // The call runs in a child process, so its exit does not end the test program; both the status
  // and the text on standard error must match.
  EXPECT_EXIT(context_creation_failed("broken table"), ::testing::ExitedWithCode(101),
              "the generated application context failed during creation: broken table\n");
}

}  // namespace
}  // namespace vp::shell::assembly
