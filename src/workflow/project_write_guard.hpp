#pragma once
// Every command that changes files of the open project asks this guard first:
// writes go through only while project_io is Opened (a project is open) or
// Closing (the exit sequence is closing it).

#include "base/result.hpp"
#include "workflow/app_machines/machine_types.hpp"

namespace vp::workflow {

class FsmManager;

// project_io's state as the guard sees it: its current-state text read as a
// state, Closed for any other text and when no project_io machine exists.
ProjectIoState project_io_state_for_writes(const FsmManager& manager);

// Success while Opened or Closing; otherwise "Cannot write: project_io is not
// in a writable lifecycle state (state=<Closed|Loading|Saving>)". Changes
// nothing and holds no lock afterwards: a state change between the check and
// the write is not excluded.
Status ensure_project_io_writable(const FsmManager& manager);

}  // namespace vp::workflow
