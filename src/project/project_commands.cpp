/*
 * Turns interface calls into calls on the lock manager and the project layout: a failure hands on
 * the error text, and success replies null or a single value.
 */
#include "project/project_commands.hpp"

#include "base/json_args.hpp"
#include "project/project_layout.hpp"
#include "project/project_version.hpp"

namespace vp::project {

Result<Json> cmd_lock_project(const Json& args, ProjectLockManager& lock_state) {
  auto path = json::read_arg<std::string>(args, "cmd_lock_project", "path");
  if (!path) return fail(path.error());
  if (auto ok = lock_state.lock_project_folder(*path); !ok) return fail(ok.error());
  return Json(nullptr);
}

Result<Json> cmd_unlock_project(const Json&, ProjectLockManager& lock_state) {
  if (auto ok = lock_state.unlock_project_folder(); !ok) return fail(ok.error());
  return Json(nullptr);
}

Result<Json> cmd_get_sample_project_path(const Json&) {
  // More than a lookup: it also removes the previous sample project and creates the parent folder.
  auto path = sample_project_path();
  if (!path) return fail(path.error());
  return Json(*path);
}

Result<Json> cmd_get_supported_format_version(const Json&) { return Json(kSupportedFormatVersion); }

}  // namespace vp::project
