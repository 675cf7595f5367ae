#pragma once
// The core side of our web-view shell, shared by both backends: the page's
// command calls and events arrive here, are checked against the permission
// table and handed to the shell's services or to the program's command
// handler; events for the pages leave through the sinks the backends add.
//
// The command handler plugs the program's dispatcher in. It and the services
// may be called from any thread, several calls at a time.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_reply.hpp"
#include "base/result.hpp"
#include "shell/webview/app_config.hpp"
#include "shell/webview/asset_protocol.hpp"
#include "shell/webview/embedded_files.hpp"
#include "shell/webview/permission_table.hpp"
#include "shell/webview/serving.hpp"

namespace vp::shell::webview {

class WebShell;

// Who is calling.
struct CallContext {
  std::string window_label = "main";
  bool own_page = true;  // the page is the program's embedded one
};

// The program's commands: name, argument object, caller. The reply is JSON or
// the rejection text the page sees.
using CommandHandler = std::function<std::expected<Json, std::string>(
    std::string_view name, const Json& args, const CallContext&)>;

// The one reply of a command call, as the page receives it: a value, or the
// text its command wrote itself.
using ReplyCallback = std::function<void(std::expected<json::Reply, std::string>)>;
// The program's commands answered without holding the calling thread: the
// handler returns at once and calls `reply` exactly once, from whichever
// thread finishes the command (before returning, for a quick one).
using AsyncCommandHandler = std::function<void(std::string_view name, const Json& args,
                                               const CallContext&, ReplyCallback reply)>;

// A listener of events from the pages.
using EventListener = std::function<void(const Json& payload, const CallContext&)>;

// One service command call, after the permission check.
struct ServiceCall {
  std::string_view command;  // the part after "|"
  const Json& args;
  const CallContext& context;
  const Permit& permit;
  WebShell& shell;
};
using ServiceHandler = std::function<Result<Json>(const ServiceCall&)>;

// Where a backend delivers events to its pages. An empty label means every
// window.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void deliver(std::string_view window_label, std::string_view event,
                       const Json& payload) = 0;
};

// Whether a debugger window (is_debugger_window) may call the service
// command "<service>|<command>": only those that read. Every other one, and
// every event such a page sends, is refused before anything runs.
bool debugger_may_use(std::string_view service_command);

class WebShell {
 public:
  WebShell(AppConfig config, PermissionTable permissions, const EmbeddedAssets& assets);
  WebShell(const WebShell&) = delete;
  WebShell& operator=(const WebShell&) = delete;

  const AppConfig& config() const { return config_; }
  const EmbeddedAssets& assets() const { return assets_; }

  void set_command_handler(CommandHandler handler);
  // Takes the place of a handler set before, and of set_command_handler's.
  void set_async_command_handler(AsyncCommandHandler handler);
  // A service answers the commands "plugin:<name>|...". A second service of
  // the same name replaces the first.
  void register_service(std::string name, ServiceHandler handler);

  // ---- From the pages.
  // A command call. Service commands are checked against the permission table
  // before their service runs; the program's commands go to the handler.
  std::expected<Json, std::string> call(std::string_view name, const Json& args,
                                        const CallContext& context);
  // The same call's reply as the compact text the page receives, without a
  // value in between where its command wrote the text itself.
  std::expected<std::string, std::string> call_text(std::string_view name, const Json& args,
                                                    const CallContext& context);
  // The same call answered through `reply`: with an asynchronous handler the
  // calling thread is not held while a command waits; services and a
  // synchronous handler answer before this returns.
  void call_async(std::string_view name, const Json& args, const CallContext& context,
                  ReplyCallback reply);
  // An event a page sent: to the core's listeners, and on to every page.
  void page_event(std::string_view event, const Json& payload, const CallContext& context);
  // An interface file for a request target, with the page policy and origin;
  // `brotli`: as stored, for a client that takes brotli.
  Result<ServedFile> serve(std::string_view target, std::string_view origin,
                           bool brotli = false) const;

  // ---- To the pages.
  void emit(std::string_view event, const Json& payload);
  void emit_to(std::string_view window_label, std::string_view event, const Json& payload);

  // ---- Core listeners of page events. The id undoes the listen.
  std::uint64_t listen(std::string event, EventListener listener);
  void unlisten(std::uint64_t id);

  void add_sink(EventSink* sink);
  void remove_sink(EventSink* sink);

  // Folders and files the user picked in a dialog: the file-system commands
  // may reach them from then on.
  void add_picked_path(const std::filesystem::path& path);
  PathPlaces path_places() const;
  void set_app_data_dir(std::filesystem::path dir);

  // A folder (or file) the asset protocol may serve from, besides the picked
  // paths and the application-data folder: the open project's folder.
  void allow_asset_root(const std::filesystem::path& path);
  // The open project's folder, asked at every asset request so that it
  // follows the project that is open at that moment.
  void set_project_root(std::function<std::optional<std::filesystem::path>()> current);
  // Asked only for an absolute path outside every root: the file to serve
  // for it when the open project's own records name it and it may be shown,
  // none otherwise (403).
  using ProjectAssetFile =
      std::function<std::optional<std::filesystem::path>(const std::filesystem::path& requested)>;
  void set_project_asset_file(ProjectAssetFile lookup);
  // The file an asset request names, when it lies inside an allowed root.
  AssetAnswer serve_asset(std::string_view decoded_path) const;

 private:
  struct Listener {
    std::uint64_t id;
    std::string event;
    EventListener callback;
  };

  AppConfig config_;
  PermissionTable permissions_;
  const EmbeddedAssets& assets_;

  mutable std::mutex mutex_;
  CommandHandler handler_;
  AsyncCommandHandler async_handler_;
  std::map<std::string, ServiceHandler, std::less<>> services_;
  std::vector<Listener> listeners_;
  std::vector<EventSink*> sinks_;
  std::uint64_t next_listener_ = 1;
  PathPlaces places_;
  std::vector<std::filesystem::path> asset_roots_;
  std::function<std::optional<std::filesystem::path>()> project_root_;
  ProjectAssetFile project_asset_file_;
};

}  // namespace vp::shell::webview
