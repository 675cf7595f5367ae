/*
 * Routes what the pages send. Service commands pass the debugger filter and the permission table
 * on their way to a registered service, while other commands go to the program's one handler,
 * synchronous or asynchronous. Page events reach the core's listeners first and then the sinks.
 * Asset requests are resolved against roots gathered anew for each request. One mutex guards the
 * handlers, services, listeners, sinks and paths; the methods copy what they need under it and
 * call handlers, listeners and sinks after releasing it, so these may call back into the shell
 * without a deadlock.
 */
#include "shell/webview/web_shell.hpp"

#include <algorithm>
#include <array>
#include <future>
#include <memory>

#include <fmt/format.h>

#include "base/json_writer.hpp"
#include "base/paths.hpp"
#include "base/window_labels.hpp"

namespace vp::shell::webview {

bool debugger_may_use(std::string_view service_command) {
  // Listening to the core's events, reading the settings for the page's
  // language, and the program's name and version.
  static constexpr std::array<std::string_view, 13> reads = {
      "event|listen",      "event|unlisten", "store|load",     "store|get", "store|has",
      "store|keys",        "store|entries",  "store|length",   "app|name",  "app|version",
      "app|shell_version", "app|identifier", "app|bundle_type"};
  // The whole "service|command" text has to match, so a command that is new to a service stays
  // refused until it is listed here.
  return std::find(reads.begin(), reads.end(), service_command) != reads.end();
}

// The configuration and the table are moved in, but `assets` is kept by reference and must outlive
// the shell.
WebShell::WebShell(AppConfig config, PermissionTable permissions, const EmbeddedAssets& assets)
    : config_(std::move(config)), permissions_(std::move(permissions)), assets_(assets) {}

void WebShell::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
  // At most one kind of handler is set at a time. The calls look for the asynchronous one first,
  // so one left in place would hide the new handler.
  async_handler_ = nullptr;
}

void WebShell::set_async_command_handler(AsyncCommandHandler handler) {
  std::lock_guard lock(mutex_);
  async_handler_ = std::move(handler);
  handler_ = nullptr;
}

namespace {

// This caller waits for the answer; call_async is the way not to.
std::expected<json::Reply, std::string> wait_for(const AsyncCommandHandler& handler,
                                                 std::string_view name, const Json& args,
                                                 const CallContext& context) {
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto answer = std::make_shared<std::promise<std::expected<json::Reply, std::string>>>();
  auto future = answer->get_future();
  handler(name, args, context, [answer](std::expected<json::Reply, std::string> reply) {
    answer->set_value(std::move(reply));
  });
  // Blocks until the reply arrives, so the handler must not need this very thread to finish the
  // command.
  return future.get();
}

}  // namespace

std::expected<std::string, std::string> WebShell::call_text(std::string_view name, const Json& args,
                                                            const CallContext& context) {
  AsyncCommandHandler handler;
  // A service name leaves `handler` empty and falls through to call(), where the checks are.
  if (!is_service_command(name)) {
    std::lock_guard lock(mutex_);
    handler = async_handler_;
  }
  if (handler) {
    auto reply = wait_for(handler, name, args, context);
    if (!reply) return fail(std::move(reply.error()));
    return std::move(*reply).take_text();
  }
  auto reply = call(name, args, context);
  if (!reply) return fail(std::move(reply.error()));
  return json::to_compact(*reply);
}

void WebShell::call_async(std::string_view name, const Json& args, const CallContext& context,
                          ReplyCallback reply) {
  AsyncCommandHandler handler;
  if (!is_service_command(name)) {
    std::lock_guard lock(mutex_);
    handler = async_handler_;
  }
  // Services end up here too, so call() applies the same checks to them as in the waiting form.
  if (!handler) {
    reply(call(name, args, context));
    return;
  }
  handler(name, args, context, std::move(reply));
}

void WebShell::register_service(std::string name, ServiceHandler handler) {
  std::lock_guard lock(mutex_);
  // A call already under way keeps the copy it took, so replacing a service does not disturb it.
  services_[std::move(name)] = std::move(handler);
}

std::expected<Json, std::string> WebShell::call(std::string_view name, const Json& args,
                                                const CallContext& context) {
  // Program commands meet neither of the checks below; the handler gets `context` and can tell the
  // calling window from it.
  if (!is_service_command(name)) {
    CommandHandler handler;
    AsyncCommandHandler async_handler;
    {
      std::lock_guard lock(mutex_);
      handler = handler_;
      async_handler = async_handler_;
    }
    if (async_handler) {
      auto reply = wait_for(async_handler, name, args, context);
      if (!reply) return fail(std::move(reply.error()));
      return std::move(*reply).take_value();
    }
    // Calling an empty std::function would throw, so a command that comes before a handler is set
    // gets a rejection text.
    if (!handler) return fail(fmt::format("Command {} not found", name));
    return handler(name, args, context);
  }
  // Stands before the table, so a debugger window is refused a command outside the list even where
  // the table would grant it: "plugin:store|set" is looked up as "store|set", which is not listed.
  if (is_debugger_window(context.window_label) &&
      !debugger_may_use(name.substr(std::string_view("plugin:").size()))) {
    return fail(fmt::format("The debugger window only reads: {} is refused there", name));
  }
  // Nothing of a service runs before the table has allowed the call.
  auto permit = permissions_.check(name, {context.window_label, context.own_page});
  if (!permit) return fail(permit.error());
  // For "plugin:window|show" the key is "window|show", the service "window" and the command
  // "show". If a key had no bar, npos + 1 would wrap to 0 and both parts would be the whole key.
  const std::string_view key = name.substr(std::string_view("plugin:").size());
  const std::size_t bar = key.find('|');
  const std::string_view service = key.substr(0, bar);
  ServiceHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (const auto it = services_.find(service); it != services_.end()) handler = it->second;
  }
  if (!handler) return fail(fmt::format("The service `{}` is not available", service));
  // ServiceCall holds views of and references to this call's arguments and the local permit, so a
  // service must not keep it after returning.
  return handler(ServiceCall{key.substr(bar + 1), args, context, *permit, *this});
}

void WebShell::page_event(std::string_view event, const Json& payload, const CallContext& context) {
  // A page that only looks sends nothing on (an "auto-save-done" from it
  // would end an exit's wait for the writer's page).
  if (is_debugger_window(context.window_label)) return;
  // Copied so that a callback may listen or unlisten while the loop runs. A listener removed after
  // the copy still gets this event.
  std::vector<EventListener> callbacks;
  {
    std::lock_guard lock(mutex_);
    for (const Listener& l : listeners_) {
      if (l.event == event) callbacks.push_back(l.callback);
    }
  }
  for (const EventListener& callback : callbacks) callback(payload, context);
  emit(event, payload);
}

Result<ServedFile> WebShell::serve(std::string_view target, std::string_view origin,
                                   bool brotli) const {
  return serve_embedded(
      assets_, target,
      {config_.security.modify_csp ? std::string_view(config_.security.csp) : std::string_view(),
       origin, brotli});
}

void WebShell::emit(std::string_view event, const Json& payload) { emit_to("", event, payload); }

void WebShell::emit_to(std::string_view window_label, std::string_view event, const Json& payload) {
  std::vector<EventSink*> sinks;
  {
    std::lock_guard lock(mutex_);
    sinks = sinks_;
  }
  for (EventSink* sink : sinks) sink->deliver(window_label, event, payload);
}

std::uint64_t WebShell::listen(std::string event, EventListener listener) {
  std::lock_guard lock(mutex_);
  // Ids count up from 1 and are not handed out again, so a late unlisten() cannot remove someone
  // else's listener.
  const std::uint64_t id = next_listener_++;
  listeners_.push_back({id, std::move(event), std::move(listener)});
  return id;
}

void WebShell::unlisten(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void WebShell::add_sink(EventSink* sink) {
  std::lock_guard lock(mutex_);
  sinks_.push_back(sink);
}

// Does not wait for a delivery already under way on another thread, so the sink has to stay alive
// until that ends.
void WebShell::remove_sink(EventSink* sink) {
  std::lock_guard lock(mutex_);
  std::erase(sinks_, sink);
}

void WebShell::add_picked_path(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  places_.picked.push_back(path);
}

PathPlaces WebShell::path_places() const {
  std::lock_guard lock(mutex_);
  return places_;
}

void WebShell::set_app_data_dir(std::filesystem::path dir) {
  std::lock_guard lock(mutex_);
  places_.app_data = std::move(dir);
}

void WebShell::allow_asset_root(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  asset_roots_.push_back(path);
}

void WebShell::set_project_root(std::function<std::optional<std::filesystem::path>()> current) {
  std::lock_guard lock(mutex_);
  project_root_ = std::move(current);
}

void WebShell::set_project_asset_file(ProjectAssetFile lookup) {
  std::lock_guard lock(mutex_);
  project_asset_file_ = std::move(lookup);
}

AssetAnswer WebShell::serve_asset(std::string_view decoded_path) const {
  std::vector<std::filesystem::path> roots;
  std::function<std::optional<std::filesystem::path>()> project_root;
  ProjectAssetFile project_asset_file;
  {
    std::lock_guard lock(mutex_);
    roots = asset_roots(places_, asset_roots_);
    project_root = project_root_;
    project_asset_file = project_asset_file_;
  }
  // Called without the lock, as the function comes from outside and may use the shell. With no
  // project open it can return nullopt, which adds no root.
  if (project_root) {
    if (auto folder = project_root()) roots.push_back(std::move(*folder));
  }
  AssetAnswer answer = resolve_asset(decoded_path, roots);
  // Only a 403 goes on to the project's lookup; any other status stands. A path with a NUL byte
  // stops here as well, because system file calls would read the name only up to that byte.
  if (answer.status != 403 || !project_asset_file ||
      decoded_path.find('\0') != std::string_view::npos) {
    return answer;
  }
  const std::filesystem::path requested = path_from_utf8(decoded_path);
  if (!requested.is_absolute()) return answer;
  if (auto file = project_asset_file(requested)) return asset_file_answer(std::move(*file));
  return answer;
}

}  // namespace vp::shell::webview
