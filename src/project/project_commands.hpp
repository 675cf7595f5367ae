#pragma once
// The bodies of the interface commands of this module, as plain functions over
// the call's JSON arguments. The command table registers them by name.

#include "base/json.hpp"
#include "base/result.hpp"
#include "project/project_lock_manager.hpp"

namespace vp::project {

// Argument `path` (text): the project folder to lock. Replies null.
Result<Json> cmd_lock_project(const Json& args, ProjectLockManager& lock_state);
// No arguments. Replies null.
Result<Json> cmd_unlock_project(const Json& args, ProjectLockManager& lock_state);
// No arguments. Replies the sample project's "file://" path text.
Result<Json> cmd_get_sample_project_path(const Json& args);
// No arguments. Replies the format version this build supports.
Result<Json> cmd_get_supported_format_version(const Json& args);

}  // namespace vp::project
