#pragma once
// The windowed application assembled over our web-view shell, whichever
// backend serves it. The constructor does what comes before the windows: the
// shared states in their order (the machine manager first) and the dispatcher
// as the shell's command handler, with the two exit commands. The backend
// then registers the standard services over its windows, routes their events
// here and, once the window "main" exists, calls on_ready, which runs the
// set-up hook once.
//
// Everything set-up creates lives until the process ends: the process ends
// from inside the exit handling, never by tearing this object down.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/state/menu_events.hpp"
#include "base/result.hpp"
#include "commands/dispatcher/dispatcher.hpp"
#include "commands/dispatcher/state_registry.hpp"
#include "interchange/export/auto_export.hpp"
#include "lifecycle/app_handle.hpp"
#include "lifecycle/exit_services.hpp"
#include "logging/log_code.hpp"
#include "runtime/task_pool.hpp"
#include "shell/webview/dialog_service.hpp"
#include "shell/webview/native_menu.hpp"
#include "shell/webview/system_services.hpp"
#include "shell/webview/web_shell.hpp"
#include "shell/webview/window_service.hpp"
#include "workflow/extension_hooks.hpp"
#include "workflow/fsm_manager.hpp"

namespace vp::storage {
class BrokerTask;
}
namespace vp::workflow {
class FsmActorTasks;
class RequestForwarder;
}  // namespace vp::workflow

namespace vp::app {

class Application;

// What the application needs of the loop it runs in: running work on the main
// thread, ending the loop with an exit code, and the web views' stored data.
struct BackendControls {
  std::function<void(std::function<void()>)> post_main;
  std::function<void(int code)> quit;
  std::function<void()> clear_browsing_data;
};

// The application handle over the web-view shell. An exit request goes to the
// run-event handler on the main thread and ends the loop only when that lets
// it pass; before set-up there is nothing to shut down, so it always passes.
class ShellAppHandle final : public lifecycle::AppHandle {
 public:
  ShellAppHandle(shell::webview::WebShell& shell, const Application& application);

  Status emit(std::string_view event, const Json& payload) override;
  std::uint64_t listen(std::string event, lifecycle::PageEventListener listener) override;
  void unlisten(std::uint64_t id) override;
  void request_exit(int code) override;
  void request_restart() override;
  void clear_browsing_data() override;

  void set_backend(BackendControls controls);
  [[nodiscard]] bool restart_requested() const noexcept { return restart_.load(); }

 private:
  BackendControls backend() const;

  shell::webview::WebShell& shell_;
  const Application& application_;
  mutable std::mutex mutex_;
  BackendControls backend_;
  std::atomic<bool> restart_{false};
};

class Application {
 public:
  Application(shell::webview::WebShell& shell, workflow::CreatedFsmManager machines,
              std::optional<std::string> startup_path = std::nullopt);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const std::shared_ptr<ShellAppHandle>& app() const noexcept { return app_; }
  const commands::StateRegistry& states() const noexcept { return *states_; }
  // The type names of the registered states, in registration order.
  std::vector<std::string> registration_order() const;

  // The standard services over the backend's windows, in their order.
  void register_services(shell::webview::WindowBackend& windows,
                         std::shared_ptr<shell::webview::DialogBackend> dialogs,
                         shell::webview::Launcher launcher);

  // The window's menu bar: the menu is built in it at set-up and its custom
  // items come back to the menu's actions.
  void attach_menu(shell::webview::MenuBackend& menus);

  // A window's event; true prevents what it would do. A close of the main
  // window keeps its place first, then starts the exit handshake.
  bool window_event(const shell::webview::WindowEvent& event,
                    shell::webview::WindowBackend& windows);

  // The event loop is ready: the first call runs the set-up hook, later ones
  // nothing. Refused, without set-up, while the window "main" is missing.
  Status on_ready(const shell::webview::WindowBackend& windows);

  // A second launch handed its command line over; false (not taken) once
  // the main window was closed or the exit has begun, so that the launch
  // opens a window of its own.
  bool second_instance(std::vector<std::string> arguments, const std::string& working_directory);

  // What every exit path reaches; null until set-up has finished.
  std::shared_ptr<const lifecycle::ExitServices> exit_services() const;

 private:
  template <class T>
  void put_state(std::shared_ptr<T> value, std::string_view type_name);
  void setup_app();
  void start_fsm_runtime();
  std::shared_ptr<interchange::AutoExportTasks> join_auto_export(workflow::ExtensionHooks& hooks);
  void hand_over_startup_path();
  void install_exit_commands();
  void load_shell_files();

  shell::webview::WebShell& shell_;
  std::shared_ptr<commands::StateRegistry> states_ = std::make_shared<commands::StateRegistry>();
  std::vector<std::string> order_;
  std::shared_ptr<ShellAppHandle> app_;
  std::optional<std::string> startup_path_;

  // Captured for set-up: two shares of the manager and its command queue.
  std::shared_ptr<workflow::FsmManager> forwarder_share_;
  std::shared_ptr<workflow::FsmManager> actor_share_;
  std::optional<runtime::Receiver<workflow::FsmCommand>> fsm_commands_;

  runtime::TaskPool pool_;
  std::shared_ptr<commands::Dispatcher> dispatcher_;
  std::atomic<std::shared_ptr<shell::webview::DialogBackend>> shell_dialogs_;

  std::atomic<bool> set_up_{false};
  std::shared_ptr<lifecycle::ShutdownParticipant> lock_participant_;
  std::unique_ptr<workflow::RequestForwarder> forwarder_;
  std::unique_ptr<storage::BrokerTask> broker_;
  std::unique_ptr<workflow::FsmActorTasks> actor_;

  // What the menu's items reach, once the services exist; and what loading
  // the shell's files had to say before the log was open.
  std::shared_ptr<state::MenuEventServices> menu_services_;
  std::vector<std::pair<logging::LogCode, std::string>> early_warnings_;

  mutable std::mutex exit_mutex_;
  std::shared_ptr<const lifecycle::ExitServices> exit_services_;
};

}  // namespace vp::app
