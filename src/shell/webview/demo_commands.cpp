/*
 * Wires an event listener and a command handler into a WebShell, with one mutex-guarded state
 * between them. The listener stores each payload it receives, and a later command reads back the
 * newest one. The handler compares the name with its commands in turn, and an unknown name ends in
 * an error.
 */
#include "shell/webview/demo_commands.hpp"

#include <fmt/format.h>

namespace vp::shell::webview {

namespace {

struct DemoState {
  std::mutex mutex;
  Json last_page_event;
};

// A missing key, a value of another type and arguments that are no object all give an empty
// string.
std::string text_of(const Json& args, const char* key) {
  return args.is_object() && args.contains(key) && args[key].is_string()
             ? args[key].get<std::string>()
             : std::string();
}

}  // namespace

void install_demo_commands(WebShell& shell, std::shared_ptr<ScriptedDialogs> dialogs) {
  // Both lambdas hold this pointer, so the state outlives this function; the shell is held by
  // reference only.
  auto state = std::make_shared<DemoState>();
  shell.listen("demo-page-event", [state](const Json& payload, const CallContext&) {
    std::lock_guard lock(state->mutex);
    state->last_page_event = payload;
  });
  shell.set_command_handler([state, &shell, dialogs](
                                std::string_view name, const Json& args,
                                const CallContext&) -> std::expected<Json, std::string> {
    if (name == "ping") return Json{{"pong", text_of(args, "text")}};
    if (name == "echo") return args;
    if (name == "demo_emit") {
      const std::string event = text_of(args, "event");
      if (event.empty())
        return fail("invalid args `event` for command `demo_emit`: expected a string");
      shell.emit(event, args.is_object() ? args.value("payload", Json()) : Json());
      return Json();
    }
    if (name == "demo_last_page_event") {
      std::lock_guard lock(state->mutex);
      return state->last_page_event;
    }
    if (name == "demo_fail") return fail(text_of(args, "text"));
    // Without scripted dialogs the name falls through to the not-found error below.
    if (name == "demo_queue_dialog" && dialogs) {
      if (auto queued = dialogs->queue(args.is_object() ? args.value("answer", Json()) : Json());
          !queued) {
        return fail(queued.error());
      }
      return Json();
    }
    return fail(fmt::format("Command {} not found", name));
  });
}

}  // namespace vp::shell::webview
