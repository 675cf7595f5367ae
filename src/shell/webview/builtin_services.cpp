/*
 * Answers the page's calls for application facts and for events. Each register function installs
 * one handler under a service name, and the handler picks its action by the command, ending in a
 * refusal for a name it does not know. String arguments go through string_arg, which returns the
 * text or a refusal.
 */
#include "shell/webview/builtin_services.hpp"

#include <fmt/format.h>

namespace vp::shell::webview {

Result<std::string> string_arg(const ServiceCall& call, std::string_view key) {
  // The order matters: the key is looked up only in an object, and its type is read only once it
  // is there.
  if (!call.args.is_object() || !call.args.contains(key) ||
      !call.args[std::string(key)].is_string()) {
    return fail(
        fmt::format("invalid args `{}` for command `{}`: expected a string", key, call.command));
  }
  return call.args[std::string(key)].get<std::string>();
}

void register_app_service(WebShell& shell) {
  shell.register_service("app", [](const ServiceCall& call) -> Result<Json> {
    const AppConfig& config = call.shell.config();
    if (call.command == "name") return Json(config.product_name);
    if (call.command == "version") return Json(config.version);
    if (call.command == "identifier") return Json(config.identifier);
    if (call.command == "shell_version") return Json(kShellVersion);
    if (call.command == "bundle_type") return Json("deb");
    if (call.command == "register_listener" || call.command == "remove_listener") return Json();
    return fail(fmt::format("Command {} not found in the app service", call.command));
  });
}

void register_event_service(WebShell& shell) {
  shell.register_service("event", [](const ServiceCall& call) -> Result<Json> {
    // Every page receives every event and picks its own: listening costs the
    // core nothing.
    if (call.command == "listen" || call.command == "unlisten") return Json();
    auto event = string_arg(call, "event");
    if (!event) return fail(event.error());
    // string_arg has already refused args that are no object, so this lookup has one to work on; a
    // missing payload becomes an empty Json.
    const Json payload = call.args.value("payload", Json());
    if (call.command == "emit") {
      call.shell.page_event(*event, payload, call.context);
      return Json();
    }
    if (call.command == "emit_to") {
      auto target = string_arg(call, "target");
      if (!target) return fail(target.error());
      call.shell.emit_to(*target, *event, payload);
      return Json();
    }
    return fail(fmt::format("Command {} not found in the event service", call.command));
  });
}

}  // namespace vp::shell::webview
