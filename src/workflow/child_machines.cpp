/*
 * Starts and stops child machines to match kFsmParentRules after a parent has changed state.
 * sync_child_fsms first lets apply_child_rules change the machines under the map's write lock and
 * collect the changes, then runs follow_up_change for each, with the transition lock held
 * throughout. Stops descend through apply_parent_rules; a start goes one level and does not look
 * at the started child's own children.
 */
#include "workflow/child_machines.hpp"

#include <algorithm>
#include <string>

#include "workflow/change_follow_up.hpp"

namespace vp::workflow {

namespace {

// Null stands for an unregistered id as well as an empty handle; both callers then skip the rule.
fsm::StateMachineHandle* find_machine(MachineMap& machines, std::string_view id) {
  auto it = machines.find(id);
  return it == machines.end() ? nullptr : it->second.get();
}

bool lists_state(const FsmParentRule& rule, std::string_view state) {
  return std::find(rule.parent_states.begin(), rule.parent_states.end(), state) !=
         rule.parent_states.end();
}

// Stops one running machine and records the change.
Status stop_child(fsm::StateMachineHandle& child, std::string_view source,
                  std::vector<StateChange>& stopped) {
  // Read before the stop, since the record needs the state being left.
  std::string old = child.current_state();
  auto result = child.stop(source);
  if (!result) {
    return fail(std::move(result.error()));
  }
  stopped.push_back(StateChange{child.id(), std::move(old), std::string(kStoppedText)});
  return {};
}

}  // namespace

// For app with everything running, the order of stops is project_io, editor, auto_export,
// ui_panel.
Status apply_parent_rules(MachineMap& machines, std::string_view fsm_id,
                          std::vector<StateChange>& stopped, std::string_view source) {
  for (const FsmParentRule& rule : kFsmParentRules) {
    if (rule.parent != fsm_id) {
      continue;
    }
    fsm::StateMachineHandle* child = find_machine(machines, rule.child);
    // A child that is not running ends this branch: its own children are not looked at.
    if (child == nullptr || !child->is_running()) {
      continue;
    }
    if (auto done = stop_child(*child, source, stopped); !done) {
      return done;
    }
    if (auto done = apply_parent_rules(machines, rule.child, stopped, source); !done) {
      return done;
    }
  }
  return {};
}

Result<std::vector<StateChange>> apply_child_rules(FsmManager& manager, std::string_view fsm_id,
                                                   std::string_view new_state) {
  return manager.write_machines([&](MachineMap& machines) -> Result<std::vector<StateChange>> {
    std::vector<StateChange> started;
    std::vector<StateChange> stopped;
    // If app enters Exiting, project_io's row lists that state and a running project_io is left
    // alone, while ui_panel's row does not and a running ui_panel is stopped.
    for (const FsmParentRule& rule : kFsmParentRules) {
      if (rule.parent != fsm_id) {
        continue;
      }
      fsm::StateMachineHandle* child = find_machine(machines, rule.child);
      if (child == nullptr) {
        continue;
      }
      if (lists_state(rule, new_state)) {
        // A running child keeps its state, so app going from Restore to Main does not restart
        // project_io.
        if (child->is_running()) {
          continue;
        }
        std::string old = child->current_state();
        auto entered = child->start();
        if (!entered) {
          return fail(std::move(entered.error()));
        }
        started.push_back(StateChange{child->id(), std::move(old), std::move(*entered)});
      } else {
        if (!child->is_running()) {
          continue;
        }
        // The parent's id is the source of every stop of this walk, the
        // descendants' included.
        if (auto done = stop_child(*child, fsm_id, stopped); !done) {
          return fail(std::move(done.error()));
        }
        if (auto done = apply_parent_rules(machines, rule.child, stopped, fsm_id); !done) {
          return fail(std::move(done.error()));
        }
      }
    }
    started.insert(started.end(), std::make_move_iterator(stopped.begin()),
                   std::make_move_iterator(stopped.end()));
    return started;
  });
}

Status sync_child_fsms(const TransitionLock& held, FsmManager& manager,
                       const TransitionServices& services, std::string_view fsm_id,
                       std::string_view new_state) {
  auto changes = apply_child_rules(manager, fsm_id, new_state);
  if (!changes) {
    return fail(std::move(changes.error()));
  }
  // The map's lock is released: readers may see a child's new state before
  // the interface has heard of it.
  for (const StateChange& change : *changes) {
    follow_up_change(held, manager, services, change);
  }
  return {};
}

Status sync_child_fsms(FsmManager& manager, const TransitionServices& services,
                       std::string_view fsm_id, std::string_view new_state) {
  // Held across the machine changes and all their follow-ups, so another holder of the lock cannot
  // slip in between.
  const TransitionLock held = manager.lock_transitions();
  return sync_child_fsms(held, manager, services, fsm_id, new_state);
}

}  // namespace vp::workflow
