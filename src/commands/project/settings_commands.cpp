// The open project's settings files: the interface state, the export plans
// and the two named lists. Their content is the interface's; only which list
// files may be reached is decided here.

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/json.hpp"
#include "commands/project/project_internal.hpp"

namespace vp::commands::project_cmds {
namespace {

using BR = storage::BrokerRequest;

Status check_config_name(std::string_view name) {
  if (name == "todos.json" || name == "schedule.json") return {};
  return fail(fmt::format("Config file not allowed: {}", name));
}

template <class Request>
Result<Json> load(CommandContext& c) {
  return broker(c).call(Request{});
}

// Instantiated only with request types that have `value` and `reply` members, since it fills them
// by name. A missing or unreadable "data" argument returns its error before the broker is called,
// and a successful save answers with JSON null.
template <class Request>
Result<Json> save(const CommandArgs& args, CommandContext& c) {
  auto data = args.get<Json>("data");
  if (!data) return fail(std::move(data.error()));
  if (auto saved = broker(c).call(Request{.value = std::move(*data), .reply = {}}); !saved) {
    return fail(std::move(saved.error()));
  }
  return Json(nullptr);
}

Result<Json> load_config(const CommandArgs& args, CommandContext& c) {
  auto name = args.get<std::string>("name");
  if (!name) return fail(std::move(name.error()));
  if (auto ok = check_config_name(*name); !ok) return fail(std::move(ok.error()));
  return broker(c).call(BR::LoadConfigFile{.name = std::move(*name), .reply = {}});
}

// Both arguments are read before the name is checked, so a call with a disallowed name and no
// "data" reports the argument error. The broker is reached only after all three checks pass.
Result<Json> save_config(const CommandArgs& args, CommandContext& c) {
  auto name = args.get<std::string>("name");
  if (!name) return fail(std::move(name.error()));
  auto data = args.get<Json>("data");
  if (!data) return fail(std::move(data.error()));
  if (auto ok = check_config_name(*name); !ok) return fail(std::move(ok.error()));
  if (auto saved = broker(c).call(
          BR::SaveConfigFile{.name = std::move(*name), .value = std::move(*data), .reply = {}});
      !saved) {
    return fail(std::move(saved.error()));
  }
  return Json(nullptr);
}

}  // namespace

Status add_settings_commands(Dispatcher& dispatcher, const SharedServices&) {
  // The load rows need a lambda because a handler takes arguments and a context, while `load`
  // takes only the context.
  const std::pair<std::string_view, CommandHandlerFn> rows[] = {
      {"cmd_load_ui_state",
       [](const CommandArgs&, CommandContext& c) { return load<BR::LoadUiState>(c); }},
      {"cmd_save_ui_state", save<BR::SaveUiState>},
      {"cmd_load_convert_settings",
       [](const CommandArgs&, CommandContext& c) { return load<BR::LoadConvertSettings>(c); }},
      {"cmd_save_convert_settings", save<BR::SaveConvertSettings>},
      {"cmd_load_config_file", load_config},
      {"cmd_save_config_file", save_config},
  };
  for (const auto& [name, handler] : rows) {
    // The first refused name ends the loop and its error is returned. Rows added before it are not
    // taken back.
    if (auto added = dispatcher.add(name, handler); !added) return added;
  }
  return {};
}

}  // namespace vp::commands::project_cmds
