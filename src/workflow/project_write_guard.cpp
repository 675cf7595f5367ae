/*
 * Turns the state text of project_io into a decision about writes: one function reads the text as
 * a state, the other lets two states pass and names any other in its refusal.
 */
#include "workflow/project_write_guard.hpp"

#include <type_traits>

#include <fmt/format.h>

#include "workflow/app_machines/machine_ids.hpp"
#include "workflow/fsm_manager.hpp"

namespace vp::workflow {

ProjectIoState project_io_state_for_writes(const FsmManager& manager) {
  const auto text = manager.get_fsm_state_name(kProjectIoFsmId);
  if (!text) {
    return ProjectIoState::Closed;
  }
  // The empty type_identity object only tells parse_state which state type to read.
  return parse_state(std::type_identity<ProjectIoState>{}, *text).value_or(ProjectIoState::Closed);
}

Status ensure_project_io_writable(const FsmManager& manager) {
  const ProjectIoState state = project_io_state_for_writes(manager);
  if (state == ProjectIoState::Opened || state == ProjectIoState::Closing) {
    return {};
  }
  return fail(
      fmt::format("Cannot write: project_io is not in a writable lifecycle state (state={})",
                  project_io_state_name(state)));
}

}  // namespace vp::workflow
