/*
 * Puts the application together around a web shell and takes it apart in order at exit. The
 * constructor fills the shared state container and the command dispatcher, register_services
 * connects the shell's services to the window backend, and on_ready runs the rest of the set-up
 * once the main window exists. That set-up starts logging, the lifecycle participants, the storage
 * broker, the extension runner and the state machine actor, each step using states put by earlier
 * ones. Its start_fsm_runtime step publishes the ExitServices bundle under a mutex; until then
 * exit commands fail and a window close is not held back. Exit requests, window closes and second
 * starts all consult that bundle.
 */
#include "app/application.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/fatal.hpp"
#include "app/hooks/dialog_callbacks.hpp"
#include "app/hooks/exit_sequence.hpp"
#include "app/hooks/window_hooks.hpp"
#include "app/state/app_menu.hpp"
#include "app/state/recent_projects.hpp"
#include "app/state/state_commands.hpp"
#include "app/state/window_dimensions.hpp"
#include "assets/project_absolute_assets.hpp"
#include "commands/app/layer_commands.hpp"
#include "commands/app/register_commands.hpp"
#include "commands/interchange/import_commands.hpp"
#include "commands/shell/shell_handler.hpp"
#include "fsm/transition_trace.hpp"
#include "lifecycle/lifecycle_manager.hpp"
#include "lifecycle/shared_states.hpp"
#include "lifecycle/shell_texts.hpp"
#include "logging/error_dialog.hpp"
#include "logging/log_config.hpp"
#include "logging/log_manager.hpp"
#include "platform/known_folders.hpp"
#include "project/project_layout.hpp"
#include "project/project_lock_manager.hpp"
#include "rhythm/rhythm_actions.hpp"
#include "rhythm/rhythm_manager.hpp"
#include "shell/webview/builtin_services.hpp"
#include "shell/webview/fs_service.hpp"
#include "shell/webview/path_service.hpp"
#include "shell/webview/store_service.hpp"
#include "shell/webview/system_services.hpp"
#include "shell/webview/updater/updater_service.hpp"
#include "shell/webview/window_state.hpp"
#include "stats/export_store/stats_export_history.hpp"
#include "storage/broker/broker.hpp"
#include "storage/broker/broker_state.hpp"
#include "storage/https_download.hpp"
#include "storage/stores.hpp"
#include "workflow/extension_hooks.hpp"
#include "workflow/extension_registry.hpp"
#include "workflow/extension_runner.hpp"
#include "workflow/fsm_actor.hpp"
#include "workflow/request_forwarder.hpp"
#include "workflow/task_manager.hpp"
#include "workflow/transition_services.hpp"

namespace vp::app {

// How long the exit waits for the automatic exports still being written.
constexpr std::chrono::seconds kExportExitLimit{30};

namespace {

namespace fs = std::filesystem;

// The error dialog of a command, shown by the window shell's dialogs over the
// window that called.
class ShellDialogs final : public logging::DialogService {
 public:
  ShellDialogs(std::shared_ptr<shell::webview::DialogBackend> backend, std::string window)
      : backend_(std::move(backend)), window_(std::move(window)) {}

  // The request is handed to the backend and the user's answer is dropped, so the caller learns
  // nothing of how the message was closed. A kind that is neither Error nor Warning is shown as
  // "info".
  void show_message(std::string title, std::string text, logging::MessageDialogKind kind) override {
    shell::webview::DialogRequest request;
    request.kind = shell::webview::DialogKind::Message;
    request.window_label = window_;
    request.title = std::move(title);
    request.message = std::move(text);
    request.level = kind == logging::MessageDialogKind::Error     ? "error"
                    : kind == logging::MessageDialogKind::Warning ? "warning"
                                                                  : "info";
    backend_->show(std::move(request), [](shell::webview::DialogAnswer) {});
  }

 private:
  std::shared_ptr<shell::webview::DialogBackend> backend_;
  std::string window_;
};

// The project lock manager lives below the shell; this is its part in the
// orderly shutdown.
class LockReleaseParticipant final : public lifecycle::ShutdownParticipant {
 public:
  explicit LockReleaseParticipant(std::shared_ptr<project::ProjectLockManager> locks)
      : locks_(std::move(locks)) {}
  Status shutdown() override { return locks_->release_all_project_locks(); }

 private:
  std::shared_ptr<project::ProjectLockManager> locks_;
};

// Opens statistics.db in the application-data folder; the rest of the start-up
// neither waits for it nor notices a failure (only a project's set-up waits,
// bounded, for the opening to end).
void init_statistics_db(const std::shared_ptr<rhythm::WritingRhythmManager>& manager) {
  auto folder = platform::app_data_dir();
  // A failed folder lookup becomes the opening's result, so one log line below reports either
  // failure.
  Status opened = folder ? Status{} : fail(folder.error());
  if (folder) {
    // Whether the folder could be made is not checked here; the result that counts is that of
    // opening the database.
    std::error_code ignored;
    fs::create_directories(*folder, ignored);
    opened = manager->open_statistics_db(*folder / "statistics.db");
  }
  if (!opened) {
    logging::log_core(logging::LogLevel::Error, logging::LogCode::AppIoError,
                      "Failed to initialize WritingRhythm database: " + opened.error());
  }
  // Reached after success and failure alike. It ends the wait that setup_app announced with
  // expect_opening(); skipping it on a failure would leave waiters to run into their time limit.
  manager->db_pool.end_opening();
}

std::uint64_t now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count, and the cast to an unsigned type would turn -1
  // ms into 18446744073709551615, so the program stops instead.
  if (since_epoch.count() < 0) fatal("Time went backwards");
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

}  // namespace

// ---- The application handle.

ShellAppHandle::ShellAppHandle(shell::webview::WebShell& shell, const Application& application)
    : shell_(shell), application_(application) {}

Status ShellAppHandle::emit(std::string_view event, const Json& payload) {
  shell_.emit(event, payload);
  return {};
}

// The shell passes a payload and a call context, while lifecycle listeners take the payload alone,
// so the wrapper drops the context. The returned id is the one unlisten() expects.
std::uint64_t ShellAppHandle::listen(std::string event, lifecycle::PageEventListener listener) {
  return shell_.listen(
      std::move(event),
      [listener = std::move(listener)](const Json& payload, const shell::webview::CallContext&) {
        listener(payload);
      });
}

void ShellAppHandle::unlisten(std::uint64_t id) { shell_.unlisten(id); }

void ShellAppHandle::set_backend(BackendControls controls) {
  std::lock_guard lock(mutex_);
  backend_ = std::move(controls);
}

// Returns a copy made under the lock, so callers run the controls without holding the mutex, and a
// control may itself come back into this handle.
BackendControls ShellAppHandle::backend() const {
  std::lock_guard lock(mutex_);
  return backend_;
}

// Does nothing until set_backend() has supplied both post_main and quit. The decision is made
// inside the posted task: with no exit services yet it quits at once, otherwise it quits only if
// the exit hook answers Default. Any other answer leaves the ending of the process to the exit
// sequence.
void ShellAppHandle::request_exit(int code) {
  BackendControls controls = backend();
  if (!controls.post_main || !controls.quit) return;
  controls.post_main([this, code, quit = controls.quit] {
    auto services = application_.exit_services();
    if (!services || hooks::handle_run_event(*services, hooks::RunEvent::ExitRequested) ==
                         hooks::HookAnswer::Default) {
      quit(code);
    }
  });
}

void ShellAppHandle::request_restart() {
  // Set before the exit is requested, so the flag is already in place when the posted task quits.
  restart_ = true;
  request_exit(0);
}

void ShellAppHandle::clear_browsing_data() {
  if (auto clear = backend().clear_browsing_data) clear();
}

// ---- The application.

template <class T>
void Application::put_state(std::shared_ptr<T> value, std::string_view type_name) {
  // A state that cannot be put ends the program, as later code dereferences what it finds without
  // checking. The name joins order_ only after the put succeeded, so registration_order() lists
  // just what is really there.
  if (auto put = states_->put(std::move(value), type_name); !put) fatal(put.error());
  order_.emplace_back(type_name);
}

// The machine manager is copied into two shares before it is moved into the shared states:
// forwarder_share_ is used up by the request forwarder, and actor_share_ by the actor and then the
// exit services. The command end is kept apart until start_fsm_runtime moves it into the actor
// tasks.
Application::Application(shell::webview::WebShell& shell, workflow::CreatedFsmManager machines,
                         std::optional<std::string> startup_path)
    : shell_(shell),
      app_(std::make_shared<ShellAppHandle>(shell, *this)),
      startup_path_(std::move(startup_path)),
      forwarder_share_(machines.manager),
      actor_share_(machines.manager),
      fsm_commands_(std::move(machines.commands)) {
  put_state(std::move(machines.manager), "FsmManager");
  put_state(std::make_shared<lifecycle::LangState>(), "LangState");
  put_state(std::make_shared<lifecycle::RecentProjectsState>(), "RecentProjectsState");
  put_state(std::make_shared<lifecycle::StartupPendingPath>(), "StartupPendingPath");
  put_state(std::make_shared<lifecycle::WindowStateStore>(), "WindowStateStore");
  put_state(std::make_shared<project::AppIoLocks>(), "AppIoLocks");
  put_state(std::make_shared<lifecycle::ActiveProjectPath>(), "ActiveProjectPath");
  put_state(std::make_shared<lifecycle::ActiveBindId>(), "ActiveBindId");
  // Where the menu is built: the window's own, not one of the shared states
  // whose order start-up keeps.
  if (auto put = states_->put(std::make_shared<state::AppMenuHost>(), "AppMenuHost"); !put) {
    fatal(put.error());
  }
  // Must follow the puts above, because it dereferences the window state store and the recent
  // projects it looks up.
  load_shell_files();

  dispatcher_ = std::make_shared<commands::Dispatcher>(states_, pool_);
  commands::bind_landed_states(*dispatcher_);
  // Bound by type and kind only; the lifecycle manager itself is not put until setup_app.
  dispatcher_->bind_state<lifecycle::LifecycleManager>(commands::StateKind::LifecycleManager);
  dispatcher_->bind_state<lifecycle::LangState>(commands::StateKind::LangState);
  dispatcher_->bind_state<lifecycle::RecentProjectsState>(commands::StateKind::RecentProjectsState);
  dispatcher_->bind_state<lifecycle::StartupPendingPath>(commands::StateKind::StartupPendingPath);
  dispatcher_->bind_state<lifecycle::ActiveProjectPath>(commands::StateKind::ActiveProjectPath);
  dispatcher_->bind_state<lifecycle::ActiveBindId>(commands::StateKind::ActiveBindId);
  storage::DownloadSettings web_assets;
  web_assets.ca_file = storage::trusted_ca_from_environment();
  // The temporary folder is passed as a function, so it is looked up when a command asks for it
  // and a failed lookup does not stop the start.
  if (auto added = commands::register_landed_commands(
          *dispatcher_, [] { return platform::user_temp_dir(); }, web_assets);
      !added) {
    fatal(added.error());
  }
  // The commands over the application's own state belong to this layer.
  if (auto added = state::register_shell_state_commands(
          *dispatcher_, {.temp_folder = [] { return platform::user_temp_dir(); }});
      !added) {
    fatal(added.error());
  }
  install_exit_commands();
  // The handle is built anew for each call, carrying the label of the calling window so that a
  // dialog opens over that window. Dialogs are loaded at call time because register_services
  // stores them later than this; a call before that gets a handle without dialogs.
  shell_.set_async_command_handler(commands::make_async_shell_handler(
      dispatcher_, [this](const shell::webview::CallContext& context) {
        commands::AppHandle handle;
        handle.window_label = context.window_label;
        handle.events = app_;
        if (auto dialogs = shell_dialogs_.load()) {
          handle.dialogs = std::make_shared<ShellDialogs>(dialogs, context.window_label);
        }
        return handle;
      }));
}

Application::~Application() = default;

std::vector<std::string> Application::registration_order() const { return order_; }

// Before the page's first command, so that an early save or add never
// replaces what is stored.
void Application::load_shell_files() {
  auto data = platform::app_data_dir();
  // Without a data folder there is nothing to load, and both states keep their initial content.
  if (!data) return;
  state::load_window_dimensions(*data, *states_->find<lifecycle::WindowStateStore>());
  state::load_recent_projects_into(
      *data, *states_->find<lifecycle::RecentProjectsState>(),
      [this](logging::LogLevel, logging::LogCode code, std::string_view message) {
        // The log manager does not exist yet, so warnings are collected here and written by
        // setup_app once logging runs. The level passed in is dropped, as all of them are logged
        // as Warn.
        early_warnings_.emplace_back(code, std::string(message));
      });
}

void Application::install_exit_commands() {
  // Wraps a plain function over ExitServices as a dispatcher command. The services are fetched on
  // each call rather than at registration, when they do not exist yet, so the same command fails
  // during start-up and works afterwards.
  auto with_services = [this](Json (*command)(const lifecycle::ExitServices&)) {
    return
        [this, command](const commands::CommandArgs&, commands::CommandContext&) -> Result<Json> {
          auto services = exit_services();
          if (!services) return fail("The application is still starting");
          return command(*services);
        };
  };
  // The repair dialog's way out when a project cannot be mended: the final
  // shutdown, without the save handshake.
  for (auto [name, command] : {std::pair{"cmd_begin_app_exit", &hooks::cmd_begin_app_exit},
                               std::pair{"cmd_final_shutdown", &hooks::cmd_final_shutdown},
                               std::pair{"cmd_force_exit", &hooks::cmd_final_shutdown}}) {
    if (auto added = dispatcher_->add(name, with_services(command)); !added) fatal(added.error());
  }
}

namespace {

// The configured update address, unless the environment names a test server
// in VIRAKO_PENNWICK_UPDATER_ENDPOINT (https only, as always); its trust is
// every download's (storage::trusted_ca_from_environment). The update itself
// must still carry a signature of the configured key.
shell::webview::UpdaterSettings updater_settings_for(const shell::webview::AppConfig& config) {
  auto settings = shell::webview::updater_settings(config);
  // A variable that is set but empty counts as unset and leaves the configured address in place.
  if (const char* endpoint = std::getenv("VIRAKO_PENNWICK_UPDATER_ENDPOINT"); endpoint && *endpoint)
    settings.endpoint = endpoint;
  settings.ca_file = storage::trusted_ca_from_environment();
  return settings;
}

}  // namespace

// Needs to run before attach_menu, which copies menu_services_ into its event handler. The window
// backend is captured by reference in the menu callbacks and handed to the window services, so it
// must outlive them.
void Application::register_services(shell::webview::WindowBackend& windows,
                                    std::shared_ptr<shell::webview::DialogBackend> dialogs,
                                    shell::webview::Launcher launcher) {
  if (auto data = platform::app_data_dir()) shell_.set_app_data_dir(*data);
  // Read after the data folder is set above, since the updater, the key-value stores and the
  // window state file all get their paths from this value.
  const fs::path app_data = shell_.path_places().app_data;
  shell::webview::register_app_service(shell_);
  shell::webview::register_event_service(shell_);
  shell::webview::register_path_service(shell_);
  std::error_code ec;
  // Linux exposes the running executable as this link. The error-code overload does not throw; if
  // the link cannot be read, the path is empty.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  shell::webview::register_updater_service(
      shell_, {updater_settings_for(shell_.config()), app_data / "updates", self});
  shell::webview::register_os_service(shell_);
  shell::webview::register_store_service(
      shell_, std::make_shared<shell::webview::KeyValueStores>(app_data));
  shell::webview::register_dialog_service(shell_, dialogs);
  // From here on, commands get dialogs in their handles. The pointer is moved, so the menu
  // services below load it back from shell_dialogs_.
  shell_dialogs_.store(std::move(dialogs));
  shell::webview::register_fs_service(shell_);
  menu_services_ = std::make_shared<state::MenuEventServices>();
  menu_services_->app = app_;
  menu_services_->dialogs = shell_dialogs_.load();
  menu_services_->open_address = launcher;
  // A folder goes through the same launcher as a web address, after being turned into a file URI.
  menu_services_->open_folder = [launcher](const std::string& path) {
    return launcher(shell::webview::file_uri(path));
  };
  menu_services_->recent = states_->find<lifecycle::RecentProjectsState>();
  menu_services_->lang = states_->find<lifecycle::LangState>();
  menu_services_->main_work_area = [&windows]() -> std::optional<state::WorkArea> {
    std::optional<shell::webview::ScreenRect> area;
    // The area is read right after with_windows returns, so this relies on the callback having
    // finished by then. A missing area is passed on as an empty result.
    windows.with_windows([&] { area = windows.work_area(hooks::kMainWindowLabel); });
    if (!area) return std::nullopt;
    return state::WorkArea{area->x, area->y, area->width, area->height};
  };
  menu_services_->place_main = [&windows](const state::WindowPlacement& p) {
    windows.with_windows([&] {
      windows.set_size_and_position(hooks::kMainWindowLabel, {p.x, p.y, p.width, p.height});
    });
  };
  if (const shell::webview::WindowConfig* main = shell_.config().window(hooks::kMainWindowLabel)) {
    // Negative sizes are raised to 0 first, because converting a negative double to an unsigned
    // integer is undefined. A configured 640.5 becomes 640 and -1 becomes 0. With no configuration
    // for the main window, the minimum keeps its default.
    menu_services_->main_minimum = {static_cast<std::uint32_t>(std::max(main->min_width, 0.0)),
                                    static_cast<std::uint32_t>(std::max(main->min_height, 0.0))};
  }
  menu_services_->app_data_dir = [] { return platform::app_data_dir(); };
  menu_services_->app_log_dir = [] { return platform::app_log_dir(); };
  menu_services_->app_temp_dir = [] { return platform::app_temp_dir(); };
  // Gives the sample folder only while the sample project is the open one, judged by the held
  // lock: its file must lie directly in that folder. With another project open, no lock held or no
  // temporary folder, the result is empty.
  menu_services_->open_sample_folder = [states = states_]() -> std::optional<fs::path> {
    auto locks = states->find<project::ProjectLockManager>();
    auto temp = platform::user_temp_dir();
    if (!locks || !temp) return std::nullopt;
    auto held = locks->held_lock_file();
    const fs::path sample = project::sample_project_folder(*temp);
    if (!held || held->parent_path() != sample) return std::nullopt;
    return sample;
  };
  menu_services_->terms_address = std::string(state::kProductSiteAddress) + "/terms";
  menu_services_->support_address = std::string(state::kSupportForumAddress);
  menu_services_->log = workflow::process_log_writer();
  // The last use of the launcher, so it can be moved; the menu callbacks above hold their own
  // copies.
  shell::webview::register_opener_service(shell_, std::move(launcher));
  // The open project's pictures and videos are shown through the asset
  // protocol; its folder is the one whose lock is held.
  // Looked up at each request: the lock manager is made after the services.
  const auto open_project = [states = states_]() -> std::optional<fs::path> {
    auto locks = states->find<project::ProjectLockManager>();
    if (!locks) return std::nullopt;
    auto held = locks->held_lock_file();
    if (!held) return std::nullopt;
    // The lock file lies directly in the project folder, so its parent is the project root.
    return held->parent_path();
  };
  shell_.set_project_root(open_project);
  // A picture the project keeps outside its folder is picked in a dialog
  // only in the run that added it; in later runs its record alone allows it.
  shell_.set_project_asset_file(
      [open_project, shown = std::make_shared<assets::ProjectAbsoluteAssets>()](
          const fs::path& requested) -> std::optional<fs::path> {
        auto folder = open_project();
        if (!folder) return std::nullopt;
        return shown->file_to_show(*folder, requested);
      });
  shell::webview::register_window_service(shell_, windows);
  shell::webview::register_webview_service(shell_, windows);
  shell::webview::register_window_state_service(shell_, windows,
                                                app_data / shell::webview::kWindowStateFile);
}

void Application::attach_menu(shell::webview::MenuBackend& menus) {
  // The menu host was put by the constructor, so the lookup finds it. The event handler holds its
  // own share of menu_services_ and ignores events if that was still null when the menu was
  // attached.
  states_->find<state::AppMenuHost>()->attach(&menus);
  menus.set_menu_event_handler([services = menu_services_](const std::string& id) {
    if (services) state::handle_menu_event(*services, id);
  });
}

// Returns true when the close is to be prevented. Events other than a close request are left
// alone, and so is a close that comes before the exit services exist, though the main window's
// geometry is saved even then.
bool Application::window_event(const shell::webview::WindowEvent& event,
                               shell::webview::WindowBackend& windows) {
  if (event.kind != shell::webview::WindowEventKind::CloseRequested) return false;
  auto services = exit_services();
  if (event.label == hooks::kMainWindowLabel) {
    // Where the window was is kept before anything else can end the process.
    (void)shell::webview::save_window_state(
        shell_.path_places().app_data / shell::webview::kWindowStateFile, event.label,
        windows.geometry(event.label));
  }
  if (!services) return false;
  return hooks::handle_window_event(*services, event.label, true) == hooks::HookAnswer::Prevent;
}

Status Application::on_ready(const shell::webview::WindowBackend& windows) {
  // A repeated call succeeds without setting up again. A missing main window returns before the
  // flag is set, so a later call can still do the work, while setting the flag ahead of setup_app
  // keeps a call arriving during the set-up from starting a second one.
  if (set_up_.load()) return {};
  if (!windows.has_window(hooks::kMainWindowLabel)) {
    return fail("the window `main` was not created");
  }
  set_up_ = true;
  setup_app();
  return {};
}

// Returns false, without passing the arguments on, while this instance is exiting or has been
// asked to close. If the exit services do not exist yet, the second start is handled normally.
bool Application::second_instance(std::vector<std::string> arguments,
                                  const std::string& working_directory) {
  if (auto services = exit_services();
      services && (services->exit->in_progress() || services->exit->close_requested())) {
    return false;
  }
  hooks::single_instance_callback(app_, std::move(arguments), working_directory);
  return true;
}

// The caller gets its own share, so the bundle stays alive after the lock is released; null means
// that start-up has not reached start_fsm_runtime.
std::shared_ptr<const lifecycle::ExitServices> Application::exit_services() const {
  std::lock_guard lock(exit_mutex_);
  return exit_services_;
}

// The order matters: logging comes first, the lifecycle manager before its participants, and the
// rhythm manager, request channel, registry and task manager before the runner that takes them.
// The state machine starts last because it looks up the runner, the rhythm manager and the log
// manager among the states. Failing to get a log directory or a log manager ends the program.
void Application::setup_app() {
  auto log_dir = platform::app_log_dir();
  if (!log_dir) fatal("Failed to get log dir: " + log_dir.error());
  auto log = logging::init_log_manager(logging::application_log_config(*log_dir));
  if (!log) fatal("Failed to init logger: " + log.error());
  put_state(*log, "LogManager");
  for (const auto& [code, message] : early_warnings_) {
    logging::log_core(logging::LogLevel::Warn, code, message);
  }
  early_warnings_.clear();
  // Imports killed on the way leave their folders beside the writer's books;
  // the next start clears them wherever the next import goes.
  if (auto recent = states_->find<lifecycle::RecentProjectsState>()->projects.lock()) {
    std::vector<std::string> paths;
    for (const lifecycle::RecentProject& project : **recent) paths.push_back(project.path);
    pool_.spawn([paths = std::move(paths)] { commands::sweep_abandoned_imports(paths); });
  }

  auto lifecycle = std::make_shared<lifecycle::LifecycleManager>();
  put_state(lifecycle, "LifecycleManager");

  auto rhythm = rhythm::WritingRhythmManager::create({.pool = &pool_});
  rhythm->attach_app_handle(app_);
  pool_.spawn([lifecycle, rhythm] { lifecycle::register_participant_task(lifecycle, rhythm); });
  // Announced before the task is spawned; otherwise the opening could end before anyone expected
  // it, and a later expect_opening() would wait for an end that had already passed.
  rhythm->db_pool.expect_opening();
  pool_.spawn([rhythm] { init_statistics_db(rhythm); });
  put_state(rhythm, "WritingRhythmManager");

  auto locks = std::make_shared<project::ProjectLockManager>(*log);
  // Held in a member as well as by the registration task, so the participant lives on with the
  // application after that task is done.
  lock_participant_ = std::make_shared<LockReleaseParticipant>(locks);
  pool_.spawn([lifecycle, participant = lock_participant_] {
    lifecycle::register_participant_task(lifecycle, participant);
  });
  put_state(locks, "ProjectLockManager");

  // The channel's two ends part here: the forwarder reads requests with the receiver and the
  // machine manager, and the extension runner created below gets the sender.
  auto requests = workflow::make_machine_request_channel();
  forwarder_ = std::make_unique<workflow::RequestForwarder>(std::move(requests.receiver),
                                                            std::move(forwarder_share_));

  auto registry =
      workflow::ExtensionRegistry::build({std::make_shared<const rhythm::WritingRhythmExtension>(
                                             rhythm, rhythm::process_action_services(pool_))},
                                         app_);

  // Split like the request channel: the broker task owns the receiving end and the project stores,
  // while the state put below is what others use to reach it.
  auto broker_queue = storage::make_broker_queue();
  broker_ = std::make_unique<storage::BrokerTask>(std::move(broker_queue.receiver),
                                                  storage::create_project_stores());
  put_state(std::make_shared<storage::BrokerState>(std::move(broker_queue.state)), "BrokerState");

  auto tasks = std::make_shared<workflow::TaskManager>(workflow::kDefaultTaskLimit);
  put_state(tasks, "TaskManager");

  auto runner =
      workflow::new_extension_runner(registry, app_, rhythm, std::move(requests.sender), tasks);
  put_state(runner, "ExtensionRunner");
  // The registry is built as a pointer to const, but the lookup is by the plain type, so the const
  // is cast away for the put. The runner keeps using the pointer it was given.
  put_state(std::const_pointer_cast<workflow::ExtensionRegistry>(registry), "ExtensionRegistry");

  start_fsm_runtime();
  hand_over_startup_path();
  // The menu starts in English; the page switches it with update_menu_labels.
  (void)state::build_app_menu(
      *states_->find<state::AppMenuHost>(), *states_->find<lifecycle::LangState>(),
      *states_->find<lifecycle::RecentProjectsState>(), std::string(lifecycle::kDefaultLang));
  // Recorded last, so the time covers the menu and the startup path too.
  commands::set_setup_completed_ms(now_ms());
}

void Application::start_fsm_runtime() {
  (void)fsm::set_transition_observer(
      std::make_shared<const fsm::TransitionObserver>([](const fsm::MachineTraceEvent&) {}));
  // These are the shared holders rather than their present text, so the functions below read the
  // current project path and bind id at each call, after a project change too.
  auto active_path = states_->find<lifecycle::ActiveProjectPath>()->path;
  auto active_bind = states_->find<lifecycle::ActiveBindId>()->id;
  workflow::TransitionServices transitions;
  transitions.app = app_;
  transitions.runner = states_->find<workflow::ExtensionRunner>();
  transitions.active_project_path = [active_path] {
    return lifecycle::read_shared_text(active_path);
  };
  auto hooks = std::make_shared<workflow::ExtensionHooks>(
      workflow::HookSources{transitions.active_project_path,
                            [active_bind] { return lifecycle::read_shared_text(active_bind); }});
  // Joined before the hooks are put and handed to the transitions, so that neither the save
  // command nor the actor sees them without the automatic export.
  auto export_tasks = join_auto_export(*hooks);
  // The node-save command runs "on_save" through the registered hooks.
  put_state(hooks, "ExtensionHooks");
  transitions.hooks = std::move(hooks);

  // The actor is started first, and its tasks then take over the command end. fsm_commands_ is
  // moved from there and reset afterwards, so this function can run only once.
  workflow::start_fsm_actor(*actor_share_, transitions);
  actor_ = std::make_unique<workflow::FsmActorTasks>(actor_share_, transitions,
                                                     std::move(*fsm_commands_));
  fsm_commands_.reset();

  auto services = std::make_shared<lifecycle::ExitServices>();
  services->app = app_;
  services->lifecycle = states_->find<lifecycle::LifecycleManager>();
  // The last use of actor_share_, moved after the actor tasks have taken their copy.
  services->machines = std::move(actor_share_);
  services->transitions = transitions;
  services->shutdown_runner = [runner = transitions.runner] { runner->shutdown(); };
  services->flush_logs = [log = states_->find<logging::LogManager>()] { log->flush_log_sinks(); };
  // Waits up to kExportExitLimit, 30 seconds, and drops the result, so an export that is still
  // unfinished does not stop the exit.
  services->await_exports = [export_tasks] { (void)export_tasks->finish(kExportExitLimit); };
  services->exit = lifecycle::process_exit_state();
  // The bundle is complete before the lock is taken, so another thread sees either null or all of
  // it.
  std::lock_guard lock(exit_mutex_);
  exit_services_ = std::move(services);
}

// Every hook run with an open project starts one automatic-export task. The
// export history lives in statistics.db, shared with the manual exports and the
// statistics commands; while that database is not open nothing is recorded
// and no interval holds a plan back.
std::shared_ptr<interchange::AutoExportTasks> Application::join_auto_export(
    workflow::ExtensionHooks& hooks) {
  auto tasks = std::make_shared<interchange::AutoExportTasks>();
  put_state(tasks, "AutoExportTasks");
  auto approvals = std::make_shared<interchange::ExportFolderApprovals>(
      shell_.path_places().app_data / std::string(interchange::kExportFoldersFile));
  put_state(approvals, "ExportFolderApprovals");
  // The pool is asked for at each use, because the database opens in the background and may not be
  // ready when this runs. A null pool stands for a database that is not open.
  std::shared_ptr<interchange::ExportHistory> history = std::make_shared<stats::StatsExportHistory>(
      [rhythm = states_->find<rhythm::WritingRhythmManager>()] {
        return rhythm ? rhythm->db_pool.get() : nullptr;
      });
  put_state(history, "ExportHistory");
  // Both hooks share one task set, which is also returned, so the wait at exit covers exports
  // started by a save as well as those started by the exit.
  for (std::string_view hook : {workflow::kOnSaveHook, workflow::kOnExitHook}) {
    hooks.join(hook, "auto_export",
               [tasks, approvals, history](const workflow::HookContext& context) {
                 tasks->start({.hook = context.hook,
                               .project_root = context.project_path,
                               .active_bind_id = context.active_bind_id,
                               .history = history,
                               .approvals = approvals});
               });
  }
  return tasks;
}

// The path is both stored and sent as an event. The stored copy serves a page that was not
// listening yet when the event went out; it is written first, so a page reacting to the event
// already finds it. Without a startup path neither happens.
void Application::hand_over_startup_path() {
  if (!startup_path_) return;
  if (auto pending = states_->find<lifecycle::StartupPendingPath>()) {
    if (auto guard = pending->path.lock()) **guard = *startup_path_;
  }
  (void)app_->emit(hooks::kLoadProjectEvent, Json(*startup_path_));
}

}  // namespace vp::app
