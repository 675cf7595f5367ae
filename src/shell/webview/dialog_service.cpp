/*
 * Turns a page's dialog command into a typed request, shows it through a backend and turns the
 * answer into the JSON reply. The registered service checks the arguments first, so a refused
 * command never reaches the backend's show. It then blocks its thread on a future until the
 * backend calls back. Paths from an answer are checked and recorded with the shell before the
 * reply goes out. ScriptedDialogs is a backend that replies at once from a mutex-guarded queue.
 */
#include "shell/webview/dialog_service.hpp"

#include <future>

#include <fmt/format.h>

#include "base/paths.hpp"

namespace vp::shell::webview {

namespace {

// Absent and null both succeed with an empty string; only a value of another type is refused.
Result<std::string> optional_text(const Json& args, std::string_view command, const char* key) {
  if (!args.contains(key) || args[key].is_null()) return std::string();
  if (!args[key].is_string()) {
    return fail(fmt::format("invalid args `{}` for command `{}`: expected a string", key, command));
  }
  return args[key].get<std::string>();
}

// One malformed entry refuses the whole list, while an absent or null list succeeds as an empty
// one.
Result<std::vector<DialogFilter>> filters_of(const Json& args, std::string_view command) {
  std::vector<DialogFilter> out;
  if (!args.contains("filters") || args["filters"].is_null()) return out;
  // The doubled braces are fmt escapes and print as single ones.
  const std::string refusal = fmt::format(
      "invalid args `filters` for command `{}`: expected a list of {{name, extensions}}", command);
  if (!args["filters"].is_array()) return fail(refusal);
  for (const Json& f : args["filters"]) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
        !f.contains("extensions") || !f["extensions"].is_array()) {
      return fail(refusal);
    }
    DialogFilter filter{f["name"].get<std::string>(), {}};
    for (const Json& e : f["extensions"]) {
      if (!e.is_string()) return fail(refusal);
      filter.extensions.push_back(e.get<std::string>());
    }
    out.push_back(std::move(filter));
  }
  return out;
}

}  // namespace

Result<DialogRequest> dialog_request(std::string_view command, const Json& args_in) {
  // Arguments that are no object count as an empty one, so the lookups below always work on an
  // object.
  const Json args = args_in.is_object() ? args_in : Json::object();
  DialogRequest r;
  if (command == "open") {
    r.kind = DialogKind::Open;
  } else if (command == "save") {
    r.kind = DialogKind::Save;
  } else if (command == "message") {
    r.kind = DialogKind::Message;
  } else if (command == "ask") {
    r.kind = DialogKind::Ask;
  } else if (command == "confirm") {
    r.kind = DialogKind::Confirm;
  } else {
    return fail(fmt::format("Command {} not found in the dialog service", command));
  }
  // Each JSON key is paired with the address of the field it fills; the first value of a wrong
  // type ends the parse.
  for (auto [key, into] :
       {std::pair{"title", &r.title}, std::pair{"okLabel", &r.ok_label},
        std::pair{"cancelLabel", &r.cancel_label}, std::pair{"defaultPath", &r.default_path}}) {
    auto value = optional_text(args, command, key);
    if (!value) return fail(value.error());
    *into = std::move(*value);
  }
  if (r.kind == DialogKind::Open || r.kind == DialogKind::Save) {
    auto filters = filters_of(args, command);
    if (!filters) return fail(filters.error());
    r.filters = std::move(*filters);
    // Only an open dialog takes these two flags; on a save they stay false whatever the page sent.
    r.directory = r.kind == DialogKind::Open && args.value("directory", false);
    r.multiple = r.kind == DialogKind::Open && args.value("multiple", false);
    return r;
  }
  if (!args.contains("message") || !args["message"].is_string()) {
    return fail(fmt::format("invalid args `message` for command `{}`: expected a string", command));
  }
  r.message = args["message"].get<std::string>();
  auto level = optional_text(args, command, "kind");
  if (!level) return fail(level.error());
  // An absent, null or empty kind leaves the level at its default, "info".
  if (!level->empty()) {
    if (*level != "info" && *level != "warning" && *level != "error") {
      return fail(fmt::format(
          "invalid args `kind` for command `{}`: expected info, warning or error", command));
    }
    r.level = *level;
  }
  return r;
}

void ScriptedDialogs::show(DialogRequest request, DialogDone done) {
  // With nothing queued this stays as built, no paths and not accepted, which reads as cancelled.
  DialogAnswer answer;
  {
    std::lock_guard lock(mutex_);
    shown_.push_back(std::move(request));
    if (!answers_.empty()) {
      answer = std::move(answers_.front());
      answers_.pop_front();
    }
  }
  // Called after the lock is released, so the callback may itself use queue or shown without
  // deadlocking on the mutex.
  done(std::move(answer));
}

Status ScriptedDialogs::queue(const Json& answer) {
  // Built completely before the lock is taken: a list such as ["/a", 3] fails on its second entry
  // and queues nothing.
  DialogAnswer a;
  if (answer.is_boolean()) {
    a.accepted = answer.get<bool>();
  } else if (answer.is_string()) {
    a.paths.push_back(path_from_utf8(answer.get<std::string>()));
  } else if (answer.is_array()) {
    for (const Json& p : answer) {
      if (!p.is_string()) return fail("A dialog answer lists paths as texts");
      a.paths.push_back(path_from_utf8(p.get<std::string>()));
    }
  } else if (!answer.is_null()) {
    return fail("A dialog answer is null, a path, a list of paths or a boolean");
  }
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(a));
  return {};
}

std::vector<DialogRequest> ScriptedDialogs::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void register_dialog_service(WebShell& shell, std::shared_ptr<DialogBackend> backend) {
  shell.register_service("dialog", [backend](const ServiceCall& call) -> Result<Json> {
    // The backend gets the first look at a command; nullopt sends it on to the dialogs below.
    if (auto served = backend->serve_command(call)) return std::move(*served);
    auto request = dialog_request(call.command, call.args);
    if (!request) return fail(request.error());
    request->window_label = call.context.window_label;
    // Copied out because the request is moved into show, while the reply still depends on both
    // values.
    const DialogKind kind = request->kind;
    const bool multiple = request->multiple;
    // The calling worker waits; the window's own loop goes on while the
    // dialog is open.
    auto promise = std::make_shared<std::promise<DialogAnswer>>();
    auto answered = promise->get_future();
    // The promise is shared because std::function needs a copyable callable and a promise can only
    // be moved. The callback must run exactly once: without it the wait below never ends, and a
    // second set_value throws.
    backend->show(std::move(*request),
                  [promise](DialogAnswer answer) { promise->set_value(std::move(answer)); });
    const DialogAnswer answer = answered.get();
    if (kind == DialogKind::Ask || kind == DialogKind::Confirm) return Json(answer.accepted);
    if (kind == DialogKind::Message) return Json();
    // All paths are checked before the first is recorded, so one relative path in a list leaves
    // the shell with none of them.
    for (const auto& path : answer.paths) {
      if (!path.is_absolute()) return fail("The dialog answered a path that is not absolute");
    }
    for (const auto& path : answer.paths) call.shell.add_picked_path(path);
    // Tested before the multiple branch, so a cancelled multiple choice answers null and not an
    // empty list.
    if (answer.paths.empty()) return Json();
    if (multiple) {
      Json out = Json::array();
      for (const auto& path : answer.paths) out.push_back(path_to_utf8(path));
      return out;
    }
    return Json(path_to_utf8(answer.paths.front()));
  });
}

}  // namespace vp::shell::webview
