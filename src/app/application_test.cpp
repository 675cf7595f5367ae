/*
 * Drives the assembled application without a real window system: a generated context feeds a web
 * shell, the application is built over that shell, and in-memory windows stand in for a backend.
 * The first tests look at the registered states before and after on_ready. The later ones go
 * through AssembledProgram, which runs set-up in its constructor and then talks to the application
 * mainly through the page's commands, waiting where work goes on in the background. Process-wide
 * values such as the set-up time outlive a single test, so the order of the tests matters. The
 * last tests cover building the context on a thread of its own and how its failures are reported.
 */
#include "app/application.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/context_thread.hpp"
#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"
#include "commands/app/layer_commands.hpp"
#include "interchange/export/auto_export.hpp"
#include "lifecycle/exit_services.hpp"
#include "lifecycle/lifecycle_manager.hpp"
#include "lifecycle/shared_states.hpp"
#include "lifecycle/shell_texts.hpp"
#include "logging/log_manager.hpp"
#include "project/project_lock_manager.hpp"
#include "shell/webview/page_dialogs.hpp"
#include "storage/broker/broker_state.hpp"
#include "workflow/extension_registry.hpp"
#include "workflow/extension_runner.hpp"
#include "workflow/task_manager.hpp"

namespace vp::app {
namespace {

AppContext context() {
  auto made = generate_context();
  EXPECT_TRUE(made.has_value()) << made.error();
  return std::move(*made);
}

// The events the shell sends to its pages.
class EventLog final : public shell::webview::EventSink {
 public:
  // Keeps all events in order of arrival, whatever their name, and drops the first argument, so a
  // test can't tell from this log where an event was sent. The lock allows deliveries from other
  // threads while a test reads.
  void deliver(std::string_view, std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
  }
  // Copies the matching entries out under the lock, so the caller can examine them while further
  // events arrive.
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
  shell::webview::WebShell shell(made.config, made.permissions, *made.assets);
  auto machines = workflow::create_fsm_manager();
  // Taken before the move below, which hands the manager over to the application; the later
  // comparison shows that the registered state is this very object and not another one.
  const auto manager = machines.manager;
  Application application(shell, std::move(machines));

  // Order and count both matter: the set-up test skips exactly these eight names to reach the ones
  // that set-up adds.
  EXPECT_EQ(application.registration_order(),
            (std::vector<std::string>{"FsmManager", "LangState", "RecentProjectsState",
                                      "StartupPendingPath", "WindowStateStore", "AppIoLocks",
                                      "ActiveProjectPath", "ActiveBindId"}));
  const auto& states = application.states();
  EXPECT_EQ(states.find<workflow::FsmManager>(), manager);
  EXPECT_EQ(lifecycle::current_lang(*states.find<lifecycle::LangState>()), "en");
  // The first dereference reaches the guard that lock() gives, the second the guarded value. The
  // guard is a temporary, so the state is held only until the end of the statement.
  EXPECT_TRUE((*states.find<lifecycle::RecentProjectsState>()->projects.lock())->empty());
  EXPECT_FALSE((*states.find<lifecycle::StartupPendingPath>()->path.lock())->has_value());
  EXPECT_EQ((*states.find<lifecycle::WindowStateStore>()->dimensions.lock())->sidebar_width, 256.0);
  EXPECT_NE(states.find<project::AppIoLocks>(), nullptr);
  EXPECT_FALSE(
      lifecycle::read_shared_text(states.find<lifecycle::ActiveProjectPath>()->path).has_value());
  EXPECT_FALSE(lifecycle::read_shared_text(states.find<lifecycle::ActiveBindId>()->id).has_value());
  // Nothing of set-up exists before the event loop is ready.
  EXPECT_EQ(states.find<logging::LogManager>(), nullptr);
  // Exit paths test this pointer for null, so it has to stay null until set-up has finished, not
  // merely begun.
  EXPECT_EQ(application.exit_services(), nullptr);
}

// The first test of this binary that runs set-up: the log manager and the
// set-up time are process-wide and set once, and this test sees them unset.
// The commands over the application's own state are this layer's to register.
TEST(ApplicationTest, AnswersTheCommandsOverItsOwnState) {
  // Declared before the application and so destroyed after it: the folder outlasts whatever writes
  // into it. The variable makes the application keep its data here and not in the user's own data
  // folder.
  testing::TempDir data("vp_assembly");
  testing::ScopedEnv data_home("XDG_DATA_HOME", data.path().c_str());
  auto made = context();
  shell::webview::WebShell shell(made.config, made.permissions, *made.assets);
  Application application(shell, workflow::create_fsm_manager(), "no/such/project");
  // on_ready is never called in this test, so both commands must answer from what the constructor
  // put in place. The recent list is an empty array, not null, when nothing was stored.
  auto recent = shell.call("get_recent_projects", Json::object(), {"main", true});
  ASSERT_TRUE(recent) << recent.error();
  EXPECT_EQ(*recent, Json::array());
  auto catalog = shell.call("get_editor_action_catalog", Json::object(), {"main", true});
  ASSERT_TRUE(catalog) << catalog.error();
  EXPECT_FALSE(catalog->empty());
}

// Covers set-up from refusal to repetition: a call without the main window changes nothing, the
// next one with it does the whole work, and a third succeeds but adds no state, time stamp or
// event.
TEST(ApplicationTest, SetUpRunsOnceAfterTheMainWindowExists) {
  testing::TempDir data("vp_assembly");
  testing::ScopedEnv data_home("XDG_DATA_HOME", data.path().c_str());
  // A recent project beside the folder an import killed on the way left.
  const std::filesystem::path abandoned =
      data / "books" / (".novel." + std::string(32, 'a') + ".importing");
  // The leftover folder lies in "books", the parent of the listed project "books/p". The project
  // folder itself is never created, so the clean-up has to work from the listed path alone.
  testing::spit(abandoned / ".lock", "");
  testing::spit(data / "com.virako.pennwick" / "recent_projects.json",
                Json::array({{{"name", "p"}, {"path", (data / "books" / "p").string()}}}).dump());
  auto made = context();
  shell::webview::WebShell shell(made.config, made.permissions, *made.assets);
  EventLog events;
  // Added before on_ready, because the start-up path is announced during set-up and a later sink
  // would miss it.
  shell.add_sink(&events);
  Application application(shell, workflow::create_fsm_manager(), "no/such/project");

  // Entry 1 is the set-up time, zero until set-up runs. It is shared by the whole process, so a
  // test that calls on_ready successfully must not run before this one.
  EXPECT_EQ(commands::startup_timestamps()[1], 0U);

  // Only this copy loses its windows; made.config keeps "main" for the successful call further
  // down.
  shell::webview::AppConfig windowless = made.config;
  windowless.windows.clear();
  shell::webview::MemoryWindows none(windowless);
  // A refusal must not use up the single set-up: the same application is set up successfully a few
  // lines below.
  EXPECT_FALSE(application.on_ready(none).has_value());
  EXPECT_EQ(application.states().find<logging::LogManager>(), nullptr);
  EXPECT_EQ(commands::startup_timestamps()[1], 0U);

  shell::webview::MemoryWindows windows(made.config);
  ASSERT_TRUE(application.on_ready(windows).has_value());
  const auto order = application.registration_order();
  // Skips the eight states the constructor registered and compares the twelve that set-up adds,
  // twenty in all. A state registered in a new place in set-up must be added here at the same
  // place.
  EXPECT_EQ(std::vector<std::string>(order.begin() + 8, order.end()),
            (std::vector<std::string>{"LogManager", "LifecycleManager", "WritingRhythmManager",
                                      "ProjectLockManager", "BrokerState", "TaskManager",
                                      "ExtensionRunner", "ExtensionRegistry", "AutoExportTasks",
                                      "ExportFolderApprovals", "ExportHistory", "ExtensionHooks"}));
  const auto& states = application.states();
  // A path on the command line does not lock a project by itself; the page asks for the lock with
  // a command.
  EXPECT_FALSE(states.find<project::ProjectLockManager>()->held_lock_file().has_value());
  const auto& extensions = states.find<workflow::ExtensionRegistry>()->extensions();
  ASSERT_EQ(extensions.size(), 1U);
  EXPECT_EQ(extensions[0].id, "writing_rhythm");
  // The fallback equals the value compared against, so a machine without a state name fails the
  // check just as an unstarted one does.
  EXPECT_NE(states.find<workflow::FsmManager>()->get_fsm_state_name("app").value_or("unstarted"),
            "unstarted");
  EXPECT_NE(application.exit_services(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(data / "com.virako.pennwick" / "logs" /
                                      "virako-pennwick.current.log"));
  // The start clears it.
  for (int i = 0; i < 500 && std::filesystem::exists(abandoned); ++i) {
    // 500 rounds of 10 ms allow about five seconds, since the folder need not be gone yet when
    // on_ready returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(std::filesystem::exists(abandoned));

  // The path from the command line is kept for the interface and announced,
  // unchanged and untested.
  EXPECT_EQ(**states.find<lifecycle::StartupPendingPath>()->path.lock(), "no/such/project");
  const auto announced = events.named("load-project");
  ASSERT_EQ(announced.size(), 1U);
  EXPECT_EQ(announced[0].second, Json("no/such/project"));

  const auto stamps = commands::startup_timestamps();
  EXPECT_NE(stamps[1], 0U);
  // Success, not an error, is the answer to a repeated call, so a backend may report readiness
  // more than once.
  EXPECT_TRUE(application.on_ready(windows).has_value());
  EXPECT_EQ(application.registration_order().size(), order.size());
  EXPECT_EQ(commands::startup_timestamps(), stamps);
  EXPECT_EQ(events.named("load-project").size(), 1U);
  // The log is declared after the shell and destroyed before it, so the shell must give up its
  // pointer while the log still exists.
  shell.remove_sink(&events);
}

// The assembled program with a project open, driven through the page's
// commands as the interface drives it.
class AssembledProgram {
 public:
  AssembledProgram()
      : made_(context()),
        shell_(made_.config, made_.permissions, *made_.assets),
        application_(shell_, workflow::create_fsm_manager()),
        windows_(made_.config) {
    // Set-up is part of construction, so each test using this class starts with the services and
    // machines already there. A failure is only recorded here, because a constructor cannot use
    // the ASSERT macros.
    EXPECT_TRUE(application_.on_ready(windows_).has_value());
  }
  // The machines' running trees end with the runner, as at exit; the task
  // pool could not drain otherwise.
  ~AssembledProgram() {
    // Runs before any member is destroyed, so the application is still whole. The pointer is null
    // when set-up failed, and then there is nothing to end. Exports are awaited first, while the
    // runner is still up, and only then is the runner shut down.
    if (auto services = application_.exit_services()) {
      services->await_exports();
      services->shutdown_runner();
    }
  }

  // Hands an error back instead of recording it, for callers that expect one or poll until it goes
  // away.
  Result<Json> call(std::string_view name, const Json& args) {
    return shell_.call(name, args, shell::webview::CallContext{});
  }
  // For commands that must succeed: a failure is recorded with the command's name and its error,
  // and a null value is returned so that the test can go on.
  Json ok(std::string_view name, const Json& args) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply) << name << ": " << reply.error();
    return reply ? *reply : Json();
  }

  // Waits until a command answers as `done` says; statistics.db opens and the
  // machines move in the background. False when it never did.
  template <class Done>
  bool wait_for(std::string_view name, const Json& args, Done done) {
    // At most 1000 pauses of 10 ms, so about ten seconds plus the time the calls take. The command
    // is repeated on each round and must therefore be one that can be asked again without effect.
    for (int i = 0; i < 1000; ++i) {
      if (done(call(name, args))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  bool state_is(const std::string& machine, const std::string& state) {
    // An error reply counts as "not yet" and not as a failure, so only running out of rounds gives
    // false.
    return wait_for("get_fsm_state", Json{{"fsmId", machine}},
                    [&](const Result<Json>& r) { return r && *r == Json(state); });
  }
  // Checks only that the event was accepted. The machine moves later, so a caller that depends on
  // the new state has to follow this with state_is.
  void send(const std::string& machine, const std::string& event) {
    ok("send_fsm_event", Json{{"fsmId", machine}, {"event", event}});
  }

  // project_io runs while the application is past its start-up screens.
  void reach_main() {
    for (const char* event : {"LANGUAGE_SELECTED", "SKIN_SELECTED", "LEGAL_ACCEPTED",
                              "INIT_SUCCESS", "UPDATER_DONE", "RESTORE_DONE"}) {
      // The six events go out without a wait between them, so they must be handled in the order
      // sent; only the final state is waited for.
      send("app", event);
    }
    EXPECT_TRUE(state_is("app", "Main"));
  }

  // Creates the project and brings project_io to Opened; answers its id.
  std::string create_and_open(const std::filesystem::path& parent, const std::string& name) {
    // The id comes from the reply and is what the statistics are kept under; name and folder serve
    // only to find the project on disk.
    const Json created = ok("cmd_create_project", Json{{"path", parent.string()}, {"name", name}});
    // The page locks a project before it loads it; writes refuse without the lock.
    ok("cmd_lock_project", Json{{"path", (parent / name).string()}});
    send("project_io", "LOAD_START");
    send("project_io", "LOAD_SUCCESS");
    EXPECT_TRUE(state_is("project_io", "Opened"));
    // Gives an empty string when the reply has no id.
    return created.value("id", std::string());
  }

  void close_project() {
    // The machine is brought to Closed before the command closes the project itself, and the wait
    // keeps the two steps from overlapping.
    send("project_io", "CLOSE_PROJECT");
    EXPECT_TRUE(state_is("project_io", "Closed"));
    ok("cmd_close_project", Json::object());
  }

  // Saves one paragraph as node n1 of the open project. The reply is true when the content changed
  // and was written, false when it was the same as before. The text goes into the JSON unescaped,
  // so it must contain no quotation marks, backslashes or control characters.
  Result<Json> save(const std::string& text) {
    const std::string doc =
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":")" +
        text + R"("}]}]})";
    return call("cmd_save_node_content", Json{{"relPath", "nodes/n1.json"}, {"content", doc}});
  }

  Json export_stats(const std::string& project_id) {
    // From zero to the largest 64-bit value, so no recorded export falls outside the range because
    // of its time.
    return ok("get_wr_export_stats", Json{{"projectId", project_id},
                                          {"fromMs", 0},
                                          {"toMs", std::numeric_limits<std::int64_t>::max()}});
  }

  // The shell services as a loopback run registers them, its page's chooser
  // for the dialogs; nothing is launched.
  void register_services() {
    // The chooser gives no path, so no file counts as picked by the user, and the launcher answers
    // with an error, so a launch could not pass unnoticed as a success.
    application_.register_services(
        windows_,
        std::make_shared<shell::webview::PageDialogs>(
            [](std::string_view, const Json&) {},
            [] { return std::optional<std::filesystem::path>(); }),
        [](const std::string&) -> Status { return fail("nothing is launched in a test"); });
  }
  shell::webview::AssetAnswer serve_asset(const std::filesystem::path& file) const {
    return shell_.serve_asset(file.string());
  }

  // Every automatic export started so far has finished.
  // Waits for the automatic exports under way; the next save still starts its own.
  void await_exports() {
    auto tasks = application_.states().find<interchange::AutoExportTasks>();
    // Ends only this helper, not the test that called it; without set-up the state would be
    // missing.
    ASSERT_NE(tasks, nullptr);
    EXPECT_TRUE(tasks->wait_idle(std::chrono::seconds(60)));
  }

 private:
  // The order of these members is a rule: each of the later three is built from ones above it, and
  // destruction runs the other way, so the application goes before the shell it holds a reference
  // to.
  AppContext made_;
  shell::webview::WebShell shell_;
  Application application_;
  shell::webview::MemoryWindows windows_;
};

// A bind "b1" holding the node n1, and the export plans: "every" on each
// save, "spaced" at most every five minutes.
void add_bind_and_plans(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "config");
  // The edge hangs n1 below "root", and n1 is the node that save() writes, so a saved text is what
  // both plans export. Its state "wip" is the one the manual export asks for later.
  testing::spit(root / "binds" / "b1.json",
                R"({"id":"b1","name":"Book","nodes":{"n1":{"id":"n1","export_state":"wip"}},)"
                R"("edges":[{"parent":"root","child":"n1","rank":"0|h00000:"}]})");
  // Both plans name the bind "b1" and react to a save; they differ in the interval, which only
  // "spaced" has. The plan names become the file names every.txt and spaced.txt.
  testing::spit(root / "config" / "convert.json",
                R"({"cards":[)"
                R"({"id":"every","name":"every","format":"txt","target":"project",)"
                R"("trigger":"on_save","targetBindId":"b1","options":{}},)"
                R"({"id":"spaced","name":"spaced","format":"txt","target":"project",)"
                R"("trigger":"on_save","targetBindId":"b1","autoExportIntervalMin":5,)"
                R"("options":{}}]})");
}

TEST(ApplicationTest, AChangedSaveExportsTheProjectsOnSavePlansAndRecordsThem) {
  testing::TempDir data("vp_assembly");
  testing::ScopedEnv data_home("XDG_DATA_HOME", data.path().c_str());
  testing::TempDir projects("vp_assembly_projects");
  AssembledProgram program;
  program.reach_main();
  // The query is only a probe: its answer does not matter, just that it is no longer an error.
  // Exports are counted in that database, so the test must not start before it is open.
  ASSERT_TRUE(program.wait_for("get_wr_export_stats",
                               Json{{"projectId", "none"}, {"fromMs", 0}, {"toMs", 0}},
                               [](const Result<Json>& r) { return r.has_value(); }))
      << "statistics.db did not open";

  const std::string one_id = program.create_and_open(projects.path(), "one");
  const std::filesystem::path one = projects / "one";
  // Written after the project was opened; the plans take effect with the next save all the same.
  add_bind_and_plans(one);
  ASSERT_EQ(program.save("春の雨"), Json(true));
  program.await_exports();
  EXPECT_EQ(testing::slurp(one / "exports" / "every.txt"), "春の雨");
  EXPECT_EQ(testing::slurp(one / "exports" / "spaced.txt"), "春の雨");
  // Neither plan has a history yet, so the one save runs both: two exports by two plans, all
  // counted under the save trigger.
  EXPECT_EQ(program.export_stats(one_id), (Json{{"total_count", 2},
                                                {"plan_count", 2},
                                                {"trigger_manual_count", 0},
                                                {"trigger_on_save_count", 2},
                                                {"trigger_on_exit_count", 0}}));

  // A save that writes nothing starts no export.
  std::filesystem::remove_all(one / "exports");
  // The same text again. The exports folder was removed just before, so an export started by
  // mistake would show by bringing it back.
  ASSERT_EQ(program.save("春の雨"), Json(false));
  program.await_exports();
  EXPECT_FALSE(std::filesystem::exists(one / "exports"));

  // The next changed save: the spaced plan's recorded success holds it back.
  ASSERT_EQ(program.save("秋の雨"), Json(true));
  program.await_exports();
  // Only a few seconds have passed since the first save, far less than five minutes. So "every"
  // runs and "spaced" does not, and the total goes from 2 to 3.
  EXPECT_EQ(testing::slurp(one / "exports" / "every.txt"), "秋の雨");
  EXPECT_FALSE(std::filesystem::exists(one / "exports" / "spaced.txt"));
  EXPECT_EQ(program.export_stats(one_id)["total_count"], 3);

  // Another project's plans of the same ids are not held back by these.
  program.close_project();
  const std::string two_id = program.create_and_open(projects.path(), "two");
  // The history is kept per project id, so equal ids would make the checks that follow
  // meaningless.
  ASSERT_NE(two_id, one_id);
  const std::filesystem::path two = projects / "two";
  add_bind_and_plans(two);
  ASSERT_EQ(program.save("冬の雨"), Json(true));
  program.await_exports();
  EXPECT_EQ(testing::slurp(two / "exports" / "spaced.txt"), "冬の雨");
  // Both plans ran in the second project although their ids are the same as in the first, whose
  // total stays at 3.
  EXPECT_EQ(program.export_stats(two_id)["total_count"], 2);
  EXPECT_EQ(program.export_stats(one_id)["total_count"], 3);

  // A manual run of a plan joins the same project's history, so it holds the
  // plan's next automatic run back.
  ASSERT_TRUE(program.call("cmd_run_export", Json{{"format", "txt"},
                                                  {"target", "project"},
                                                  {"targetBindId", "b1"},
                                                  {"includeExportStates", {"wip"}},
                                                  {"planId", "spaced"},
                                                  {"options", Json::object()}}));
  EXPECT_EQ(program.export_stats(two_id)["trigger_manual_count"], 1);
  // Removed so that the file's absence after the next save shows that the plan did not run;
  // otherwise the old file would hide it.
  std::filesystem::remove(two / "exports" / "spaced.txt");
  ASSERT_EQ(program.save("春の雪"), Json(true));
  program.await_exports();
  EXPECT_EQ(testing::slurp(two / "exports" / "every.txt"), "春の雪");
  EXPECT_FALSE(std::filesystem::exists(two / "exports" / "spaced.txt"));
}

// An "absolute" asset record of the project at `root`, as the picker stores a
// picture added from a file outside it.
void add_absolute_record(const std::filesystem::path& root, const std::string& id,
                         const std::filesystem::path& file) {
  // Writes the record straight into the project folder, past the picker, so a test can name a file
  // that the picker has never seen.
  testing::spit(root / "AssetMetadata" / (id + ".json"),
                Json{{"id", id},
                     {"asset_type", "image"},
                     {"source", "absolute"},
                     {"path", file.string()},
                     {"title", id},
                     {"kind", "blob"},
                     {"created_at", "2025-01-01T00:00:00+09:00"},
                     {"updated_at", "2025-01-01T00:00:00+09:00"}}
                    .dump());
}

TEST(ApplicationTest, ShowsTheOpenProjectsPicturesOutsideItWhenNothingWasPicked) {
  testing::TempDir data("vp_assembly");
  testing::ScopedEnv data_home("XDG_DATA_HOME", data.path().c_str());
  testing::TempDir projects("vp_assembly_projects");
  const std::filesystem::path pics = projects / "pics";
  // The eight bytes of the PNG signature and the name of the first chunk, twelve bytes in all:
  // enough to be recognised as a picture, though not one that could be drawn.
  const std::string png("\x89PNG\r\n\x1A\nIHDR", 12);
  for (const char* name : {"a.png", "b.png", "beside.png"}) testing::spit(pics / name, png);
  // A picture by its name but text by its content, to show that a record and a suffix alone do not
  // get a file served.
  testing::spit(pics / "notes.png", "root:x:0:0:root:/root:/bin/bash\n");
  AssembledProgram program;  // a new run: no dialog has picked anything
  program.register_services();
  for (const char* name : {"one", "two"}) {
    // Creating a project does not open it, which is why the first request below is still refused
    // although a record for the picture exists.
    program.ok("cmd_create_project", Json{{"path", projects.path().string()}, {"name", name}});
  }
  add_absolute_record(projects / "one", "00000000-0000-7000-8000-00000000000a", pics / "a.png");
  add_absolute_record(projects / "one", "00000000-0000-7000-8000-00000000000b", pics / "notes.png");
  add_absolute_record(projects / "one", "00000000-0000-7000-8000-00000000000c", "/etc/passwd");
  add_absolute_record(projects / "two", "00000000-0000-7000-8000-00000000000d", pics / "b.png");

  EXPECT_EQ(program.serve_asset(pics / "a.png").status, 403);  // no project open
  // The lock command is enough to make the project's records count; no event is sent to the
  // machines in this test.
  program.ok("cmd_lock_project", Json{{"path", (projects / "one").string()}});
  const shell::webview::AssetAnswer a = program.serve_asset(pics / "a.png");
  EXPECT_EQ(a.status, 200);
  // Compared in canonical form, because the answer names the resolved file and the temporary
  // folder may be reached through a symbolic link.
  EXPECT_EQ(a.file, std::filesystem::canonical(pics / "a.png"));
  EXPECT_EQ(a.content_type, "image/png");
  // Each is refused for its own reason: beside.png is a picture without a record, notes.png has a
  // record but no picture content, b.png is recorded only in the other project, and the last has a
  // record but is no picture.
  for (const std::filesystem::path& refused :
       {pics / "beside.png", pics / "notes.png", pics / "b.png",
        std::filesystem::path("/etc/passwd")}) {
    EXPECT_EQ(program.serve_asset(refused).status, 403) << refused;
  }

  // Another project open: its own records, not the last one's.
  program.ok("cmd_unlock_project", Json::object());
  program.ok("cmd_lock_project", Json{{"path", (projects / "two").string()}});
  // The answers for the two pictures change places: what counts is the project locked now, and a
  // file served earlier earns no lasting permission.
  EXPECT_EQ(program.serve_asset(pics / "b.png").status, 200);
  EXPECT_EQ(program.serve_asset(pics / "a.png").status, 403);
}

TEST(ContextThreadTest, BuildsTheContextOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  auto built = create_context_on_thread([&]() -> Result<AppContext> {
    pthread_attr_t attributes;
    // Asks for the attributes of the running thread, a GNU extension, so the size is the one in
    // effect and not just the one requested. The attributes must be destroyed after use.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return generate_context();
  });
  ASSERT_TRUE(built.has_value()) << built.error();
  // 8 × 1024 × 1024 is 8388608 bytes. The variable is written on the other thread and can be read
  // here because the call returns only with that thread's result.
  EXPECT_EQ(stack, 8U * 1024 * 1024);
  EXPECT_EQ(built->config.windows.front().label, "main");
}

TEST(ContextThreadTest, AFailureInsideTheThreadIsItsError) {
  // A returned failure and a thrown exception reach the caller in the same form. The exception
  // must be caught on the new thread, since one that leaves a thread's function ends the process;
  // its what() text becomes the error.
  auto failed =
      create_context_on_thread([]() -> Result<AppContext> { return fail("no configuration"); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "no configuration");
  auto threw = create_context_on_thread(
      []() -> Result<AppContext> { throw std::runtime_error("broken table"); });
  ASSERT_FALSE(threw.has_value());
  EXPECT_EQ(threw.error(), "broken table");
}

// The exit happens in a child process, so the test run itself goes on. Both the status 101 and the
// message on standard error are checked. The suite name ends in DeathTest, which makes GoogleTest
// run it ahead of the other suites, before they have started threads.
TEST(ContextThreadDeathTest, AFailedContextEndsTheProcessWithStatus101) {
  EXPECT_EXIT(context_creation_failed("broken table"), ::testing::ExitedWithCode(101),
              "the generated application context failed during creation: broken table\n");
}

}  // namespace
}  // namespace vp::app
