#pragma once
// What a command handler is given: its arguments, read through the strict
// argument kit under their camelCase keys, and its context — the shared states
// of its row, looked up by type, and the window that called.
//
//   Result<Json> calculate_pages(const CommandArgs& args, CommandContext&) {
//     auto count = args.get<std::uint32_t>("charCount");
//     if (!count) return fail(count.error());
//     ...
//   }
//
// The dispatcher has checked every argument and state of the row before the
// handler runs, so reading them again only fails for keys the row does not
// declare.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/json.hpp"
#include "base/json_args.hpp"
#include "base/result.hpp"
#include "commands/dispatcher/state_registry.hpp"
#include "logging/error_dialog.hpp"
#include "workflow/event_emitter.hpp"

namespace vp::commands {

class CommandArgs {
 public:
  CommandArgs(std::string_view command, const Json& args) : command_(command), args_(args) {}

  // The argument under `key` as T; std::optional<T> for optional ones.
  template <class T>
  Result<T> get(std::string_view key) const {
    return json::read_arg<T>(args_, command_, key);
  }

  // The whole argument value as the page sent it (an object, normally).
  const Json& raw() const noexcept { return args_; }
  std::string_view command() const noexcept { return command_; }

 private:
  std::string_view command_;
  const Json& args_;
};

// The calling window, and what a command reaches through it: the events to
// the pages and the native dialogs. Either may be absent (tests, a shell being
// assembled).
struct AppHandle {
  std::string window_label = "main";
  workflow::AppHandle events;
  std::shared_ptr<logging::DialogService> dialogs;
};

class CommandContext {
 public:
  CommandContext(std::string_view command, const StateRegistry& states, AppHandle app)
      : command_(command), states_(states), app_(std::move(app)) {}

  // A state of the command's row. Asking for a state the registry does not
  // hold is a wiring fault of the handler; it throws, and the dispatcher turns
  // that into the call's rejection.
  template <class T>
  T& state() const {
    auto value = states_.find<T>();
    if (!value) {
      throw std::logic_error(
          fmt::format("command `{}` asked for a state that is not registered", command_));
    }
    return *value;
  }
  template <class T>
  std::shared_ptr<T> shared_state() const {
    return states_.find<T>();
  }

  const AppHandle& app() const noexcept { return app_; }
  std::string_view command() const noexcept { return command_; }

 private:
  std::string_view command_;
  const StateRegistry& states_;
  AppHandle app_;
};

using CommandHandlerFn = std::function<Result<Json>(const CommandArgs&, CommandContext&)>;

}  // namespace vp::commands
