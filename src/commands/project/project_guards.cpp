/*
 * Decides from project_io's state name whether a project or node command may go on, and takes a
 * node id out of its file path. The two project guards list the states that refuse and let the
 * rest pass, a missing state included; the node guard lets only "Opened" pass.
 */
#include "commands/project/project_guards.hpp"

#include <fmt/format.h>

#include "workflow/app_machines/machine_ids.hpp"
#include "workflow/fsm_manager.hpp"

namespace vp::commands {
namespace {

std::optional<std::string> project_io_state(const workflow::FsmManager& manager) {
  return manager.get_fsm_state_name(workflow::kProjectIoFsmId);
}

bool is_one_of(const std::optional<std::string>& state,
               std::initializer_list<std::string_view> names) {
  if (!state) return false;
  for (std::string_view name : names) {
    if (*state == name) return true;
  }
  return false;
}

}  // namespace

Status guard_project_create(const workflow::FsmManager& manager) {
  const auto state = project_io_state(manager);
  // is_one_of is false for an empty state, so *state is read only when there is a value.
  if (is_one_of(state, {"Loading", "Opened", "Saving", "Closing"})) {
    return fail(fmt::format("Cannot create project while {}", *state));
  }
  return {};
}

Status guard_project_rename(const workflow::FsmManager& manager) {
  const auto state = project_io_state(manager);
  if (is_one_of(state, {"Loading", "Saving", "Closing"})) {
    return fail(fmt::format("Cannot rename project while {}", *state));
  }
  return {};
}

Status guard_node_rename(const workflow::FsmManager& manager) {
  auto state = project_io_state(manager);
  if (state == "Opened") return {};
  // This also fills an empty state, which the *state below needs.
  if (!is_one_of(state, {"Loading", "Saving", "Closing"})) state = "Closed";
  return fail(fmt::format("Cannot rename node while {}", *state));
}

bool is_plain_node_id(std::string_view id) {
  return id != "." && id != ".." && id.find_first_of("/\\:") == std::string_view::npos;
}

Result<std::string> node_id_from_path(std::string_view rel_path) {
  constexpr std::string_view kPrefix = "nodes/";
  constexpr std::string_view kSuffix = ".json";
  // With at least 6 + 5 characters the length below cannot wrap. "nodes/.json" has exactly 11 and
  // gives an empty id, which is accepted.
  if (rel_path.size() >= kPrefix.size() + kSuffix.size() && rel_path.starts_with(kPrefix) &&
      rel_path.ends_with(kSuffix)) {
    const std::string_view id =
        rel_path.substr(kPrefix.size(), rel_path.size() - kPrefix.size() - kSuffix.size());
    if (is_plain_node_id(id)) return std::string(id);
  }
  return fail(fmt::format("Invalid node path format: {}", rel_path));
}

}  // namespace vp::commands
