#pragma once
// The workflow checks and the node path check of the project commands. Each
// reads project_io's state once; a change between the check and the broker
// request is not excluded (a node save carries its project root for that).

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vp::workflow {
class FsmManager;
}

namespace vp::commands {

// Creating a project (and the sample project): refused while project_io is
// Loading, Opened, Saving or Closing with "Cannot create project while <state>".
Status guard_project_create(const workflow::FsmManager& manager);

// Renaming the open project: refused while Loading, Saving or Closing with
// "Cannot rename project while <state>"; with no project open the broker
// answers for itself.
Status guard_project_rename(const workflow::FsmManager& manager);

// Renaming a node: only while Opened, else "Cannot rename node while <state>"
// (no machine, or a state text it does not know, reads as Closed).
Status guard_node_rename(const workflow::FsmManager& manager);

// Whether `id` may name a file in "nodes": no "/", "\\" or ":", not "." or "..".
bool is_plain_node_id(std::string_view id);

// The node id of "nodes/<id>.json" (letter case counting), or "Invalid node
// path format: <rel_path>".
Result<std::string> node_id_from_path(std::string_view rel_path);

}  // namespace vp::commands
