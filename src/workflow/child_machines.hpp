#pragma once
// Child machines run only while their parent is in one of a fixed set of
// states. After every change of a machine's state the walk starts the children
// whose parent has entered one of their states and stops, with all their
// descendants, those whose parent has left them.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "workflow/fsm_manager.hpp"
#include "workflow/fsm_transition_event.hpp"
#include "workflow/transition_services.hpp"

namespace vp::workflow {

struct FsmParentRule {
  std::string_view parent;
  std::span<const std::string_view> parent_states;
  std::string_view child;
};

namespace detail {
inline constexpr std::array<std::string_view, 3> kProjectIoParentStates{"Restore", "Main",
                                                                        "Exiting"};
inline constexpr std::array<std::string_view, 2> kUiPanelParentStates{"Restore", "Main"};
inline constexpr std::array<std::string_view, 1> kOpenedParentStates{"Opened"};
}  // namespace detail

// In table order; the walk visits the rows of a parent in this order.
inline constexpr std::array<FsmParentRule, 4> kFsmParentRules{{
    {"app", detail::kProjectIoParentStates, "project_io"},
    {"app", detail::kUiPanelParentStates, "ui_panel"},
    {"project_io", detail::kOpenedParentStates, "editor"},
    {"project_io", detail::kOpenedParentStates, "auto_export"},
}};

// Stops every running child of the machine and, depth first, their children,
// appending each stop to `stopped` (a machine before its children), all with
// the given source. Called with the map's write lock held.
Status apply_parent_rules(MachineMap& machines, std::string_view fsm_id,
                          std::vector<StateChange>& stopped, std::string_view source);

// The starts and stops the rules call for after `fsm_id` entered `new_state`,
// applied to the machines under the map's write lock: starts first, then
// stops, each in the order they happened. A handle whose start or stop fails
// ends the walk with its text; what was changed before stays changed.
Result<std::vector<StateChange>> apply_child_rules(FsmManager& manager, std::string_view fsm_id,
                                                   std::string_view new_state);

// The whole walk: apply_child_rules, then the follow-up of every change in
// order, each to completion. Runs with the transition lock the caller holds.
Status sync_child_fsms(const TransitionLock& held, FsmManager& manager,
                       const TransitionServices& services, std::string_view fsm_id,
                       std::string_view new_state);

// The same, taking the transition lock itself.
Status sync_child_fsms(FsmManager& manager, const TransitionServices& services,
                       std::string_view fsm_id, std::string_view new_state);

}  // namespace vp::workflow
